// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/adt7470.h"
#include "drivers/placeholder.h"

// Checks the out pointer and the description but not the device. *state is not assigned in this
// body, so a caller must not take TAVIK_OK as proof of a usable state.
tavik_status adt_open(std::unique_ptr<driver_state>* state, i2c_dev*, const fan_info* fans) {
    CHECK_PARAM(state);
    CHECK_PARAM(fans);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status adt_close(std::unique_ptr<driver_state>) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// The error status stops a caller at the step after adt_open, before it relies on a programmed
// chip.
tavik_status adt_init(adt_state*, bus_stream*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The return value is a count and not a status, so "unsupported" can only be expressed as no fans;
// loops over the fans then do nothing.
uint32_t adt_get_number_of_fans(adt_state*) {
    DRIVER_PLACEHOLDER();
    return 0;
}

tavik_status adt_get_fan_speeds(adt_state*, bus_stream*, uint8_t, fan_speed_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adt_get_full_speed_state(adt_state*, bus_stream*, uint8_t, uint8_t*, uint32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The reading is not filled in, num_of_fans included, so its contents count for nothing after this
// status.
tavik_status adt_query(adt_state*, bus_stream*, uint8_t, adt_reading*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adt_set_fan_power(adt_state*, bus_stream*, uint8_t, uint32_t, uint8_t, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adt_clean_fan_int(adt_state*, bus_stream*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// *threshold keeps the caller's value.
tavik_status adt_get_default_fan_speed_min_threshold(adt_state*, uint32_t, double*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adt_get_curr_fan_speed_min_threshold(adt_state*, uint32_t, double*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adt_change_fan_speed_thresholds(adt_state*, bus_stream*, uint8_t, uint32_t, double) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adt_restore_def_fan_speed_thresholds(adt_state*, bus_stream*, uint8_t, uint32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
