// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/fan_cpld.h"
#include "drivers/placeholder.h"

// Answers TAVIK_OK but leaves *state as the caller had it, so success here does not mean that a
// state exists.
tavik_status fan_cpld_open(std::unique_ptr<driver_state>* state, i2c_dev* dev) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// The pointer is taken by value, so a state handed in is still destroyed when the call ends.
tavik_status fan_cpld_close(std::unique_ptr<driver_state>) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// From here on the operations answer TAVIK_UNSUPPORTED_DEV and do not touch their arguments, so
// output parameters keep what the caller put there.
tavik_status fan_cpld_init_fan_info(fan_cpld_state*, uint32_t, const fan_info*, uint8_t, const char*,
                                    uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status fan_cpld_get_number_of_fans(fan_cpld_state*, uint32_t, uint32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status fan_cpld_get_fan_speeds(fan_cpld_state*, fan_speed_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status fan_cpld_set_fan_pwm(fan_cpld_state*, uint32_t, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status fan_cpld_get_fan_dir(fan_cpld_state*, fan_direction_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status fan_cpld_get_ctrl_tach_id(fan_cpld_state*, uint32_t, uint32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
