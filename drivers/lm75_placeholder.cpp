// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/lm75.h"
#include "drivers/placeholder.h"

// Answers the lm, lm75 and tmp102 calls without any bus traffic. Apart from tmp102_init, each
// function logs its own name and returns TAVIK_UNSUPPORTED_DEV, leaving the caller's output
// arguments unwritten.
tavik_status lm_query(i2c_dev*, bus_stream*, uint8_t, lm75_reading*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm_get_temp(i2c_dev*, bus_stream*, uint8_t, lm75_reading*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm_set_threshold(i2c_dev*, bus_stream*, uint8_t, double, double) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm75_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status tmp102_init(i2c_dev* dev) {
    CHECK_PARAM(dev);
    DRIVER_PLACEHOLDER();
    // Success here lets the set-up of a device go through; the later tmp102 calls are the ones
    // that report it as unsupported.
    return TAVIK_OK;
}

tavik_status tmp102_query(i2c_dev*, bus_stream*, uint8_t, float[3]) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status tmp102_get_temp(i2c_dev*, bus_stream*, uint8_t, float*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status tmp102_set_threshold(i2c_dev*, bus_stream*, uint8_t, double, double) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// Neither pointer is written, so a caller has to check the status before using them.
tavik_status tmp102_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
