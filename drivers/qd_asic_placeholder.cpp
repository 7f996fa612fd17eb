// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/placeholder.h"
#include "drivers/qd_asic.h"

// Null arguments are still rejected, but on success `*state` is left as the caller passed it, so a
// success result does not promise a state object.
tavik_status qd_open(std::unique_ptr<driver_state>* state, uint8_t, i2c_dev* dev) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Takes ownership, so any state passed in is destroyed by the parameter itself even though the
// body does nothing with it.
tavik_status qd_close(std::unique_ptr<driver_state>) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Registration fails here instead of being skipped quietly, so callers that check the result learn
// that no fan was recorded.
tavik_status qd_init_fan_info(qd_fan_state*, uint32_t, const fan_info*, uint8_t, const char*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status qd_get_number_of_fans(qd_fan_state*, uint32_t, uint32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status qd_get_fan_dev_info_by_index(qd_fan_state*, uint32_t, const qd_fan_entry**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The speeds and their count stay as they were before the call.
tavik_status qd_get_fan_speeds(qd_fan_state*, fan_speed_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status qd_set_fan_power(qd_fan_state*, uint32_t, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status qd_get_ctrl_tach_id(qd_fan_state*, uint32_t, uint32_t, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status qd_get_temp(qd_fan_state*, qd_temp_reading*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// `volts` is not written, so it must not be used as an expected voltage after this error.
tavik_status qd_import_expected_voltage(qd_fan_state*, double*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status qd_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status get_gbox_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status asic_get_gbox_temp(i2c_dev*, temp_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pseudo_fw_set_pin(i2c_dev*, const char*, uint32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// Unlike the call that opens the ASIC, this checks no pointer, and the caller's color keeps its
// earlier value.
tavik_status pseudo_fw_get_led_color(i2c_dev*, const char*, int32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
