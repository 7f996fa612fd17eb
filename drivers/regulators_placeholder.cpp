// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/placeholder.h"
#include "drivers/regulators.h"

// The three arguments are checked before the placeholder runs. The body writes nothing to *state,
// so TAVIK_OK here does not mean that a record exists: the caller still holds whatever it passed
// in.
tavik_status ucd_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status ucd_attach(sysfs_dev*, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The record comes by value, so the caller has given it up and it is freed with the parameter,
// although the body does not use it.
tavik_status ucd_destroy(std::unique_ptr<driver_state>, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status ucd_get_volt(i2c_dev*, bus_stream*, uint8_t, volt_info*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status ucd_query(i2c_dev*, sysfs_query_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// Neither the count nor the sensors are written, so a caller has to check the result before it
// loops up to the count.
tavik_status ucd_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status ucd_get_fs_attributes(i2c_dev*, uint32_t*, fs_attr_values*, const char**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status tps53679_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// As in ucd_destroy, ownership ends here: a record passed in is freed with the parameter.
tavik_status tps53679_destroy(std::unique_ptr<driver_state>, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status tps53679_get_volt(i2c_dev*, bus_stream*, uint8_t, volt_info*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status tps53679_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status tps53679_get_revision(i2c_dev*, fw_ver_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
