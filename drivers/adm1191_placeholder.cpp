// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/adm1191.h"
#include "drivers/placeholder.h"

// Nothing in this body assigns *state, so TAVIK_OK here does not mean that a driver state exists.
tavik_status adm1191_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const adm1191_info* table) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(table);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// The parameter owns the state, so returning frees it even though the body does not name it.
tavik_status adm1191_destroy(std::unique_ptr<driver_state>) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Reports an error status, and the body leaves the caller's reading as it was.
tavik_status adm1191_query(adm1191_state*, uint8_t, power_reading*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adm1191_get_max_volt(adm1191_state*, volt_reading*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adm1191_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adm1191_get_power_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
