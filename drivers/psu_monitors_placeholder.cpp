// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/placeholder.h"
#include "drivers/psu_monitors.h"

// The caller's struct is not filled, so its contents mean nothing after this result.
tavik_status pcf8591_query(i2c_dev*, bus_stream*, uint8_t, ps_analog_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// No count is written along with the error: a caller that reads its count afterwards sees whatever
// it held before the call.
tavik_status pcf8591_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pcf8591_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pcf8591_get_power_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pcf8574_query(i2c_dev*, bus_stream*, uint8_t, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// Arguments are not checked here, so null pointers get the same unsupported answer as valid ones.
tavik_status ltc4151_query(i2c_dev*, const ltc4151_info*, bus_stream*, uint8_t, power_reading*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status ltc4151_get_power_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
