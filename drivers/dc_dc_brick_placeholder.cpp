// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/dc_dc_brick.h"
#include "drivers/placeholder.h"

// Defines the same function as drivers/dc_dc_brick.cpp, so a program can link only one of the two.
// After the parameter checks it reports success without storing a driver state through the
// pointer.
tavik_status dc_dc_brick_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// The state is taken by value, so whatever the caller moves in is released when the parameter goes
// out of scope.
tavik_status dc_dc_brick_destroy(std::unique_ptr<driver_state>, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// The parameters are unnamed, so the caller's record is not filled; the status is the only answer.
tavik_status dc_dc_brick_get_volt(i2c_dev*, volt_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status dc_dc_brick_get_power(i2c_dev*, power_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status dc_dc_brick_query(i2c_dev*, sysfs_query_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status dc_dc_brick_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status dc_dc_brick_get_power_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status dc_dc_brick_get_fs_attributes(i2c_dev*, uint32_t*, fs_attr_values*, const char**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
