// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/kernel_monitors.h"
#include "drivers/placeholder.h"

// Checks its pointers and reports success but puts nothing in *state. These definitions have the
// same signatures as those in kernel_monitors.cpp, so a program can link only one of the two sets.
tavik_status lm87_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Taking the pointer by value means that anything it owns is released when the call ends, even
// though the body does nothing with it.
tavik_status lm87_destroy(std::unique_ptr<driver_state>, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Creation succeeds but readings answer TAVIK_UNSUPPORTED_DEV, so callers must take the status of
// each call and not infer support from lm87_create.
tavik_status lm87_get_temp(i2c_dev*, temp_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm87_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm87_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm87_query(i2c_dev*, bus_stream*, uint8_t, void*, volt_info*, int32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm90_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Unlike lm90_create, this fails: success in creating the device does not carry over to binding
// it.
tavik_status lm90_attach(sysfs_dev*, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm90_destroy(std::unique_ptr<driver_state>, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status lm90_get_fs_attributes(i2c_dev*, uint32_t*, fs_attr_values*, const char**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm90_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status lm90_get_temp(i2c_dev*, temp_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// `query` is not touched, so its contents mean nothing new after this status.
tavik_status lm90_query(i2c_dev*, sysfs_query_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
