// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/placeholder.h"
#include "power/sbs_bbu.h"

// Answers the battery unit's driver entry points without touching a device: create and destroy
// report TAVIK_OK, while the operations between and after them report TAVIK_UNSUPPORTED_DEV.
// Create names its parameters because it checks all three pointers first, yet it stores nothing in
// *state, so the caller's pointer keeps the value it came with. The other functions leave their
// parameters unnamed, so output arguments stay as the caller set them and the status must be
// tested before any output is read.
tavik_status sbs_bbu_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Taking the unique_ptr by value moves ownership in, so the state is freed when the parameter is
// destroyed, although the body never mentions it. An empty pointer is fine too.
tavik_status sbs_bbu_destroy(std::unique_ptr<driver_state>, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status sbs_bbu_get_active(i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_alarms(i2c_dev*, alarm_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// *config is left alone here, as after a failed read, but the status differs from the
// TAVIK_CR_ERROR of a bad packet error code.
tavik_status sbs_bbu_get_config(i2c_dev*, uint16_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_set_config(i2c_dev*, const uint16_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_set_gauge_access(i2c_dev*, const uint16_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_set_self_test_time(i2c_dev*, const uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_set_speed_rate(i2c_dev*, const uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The mode is not examined: 0 to 5 and a value outside sbs_charge_mode get the same answer.
tavik_status sbs_bbu_set_charge(i2c_dev*, uint32_t, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_fru_field(i2c_dev*, fru_attr_row*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_fs_attributes(i2c_dev*, uint32_t*, fs_attr_values*, const char**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_fw_upgrade_status(i2c_dev*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_fw_version(i2c_dev*, dev_fw_ver_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_power(i2c_dev*, power_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_temp(i2c_dev*, temp_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_volt(i2c_dev*, volt_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// *count is not set to zero, so a caller that loops over it without testing the status would use
// its own old value.
tavik_status sbs_bbu_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_get_power_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_query(i2c_dev*, sysfs_query_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The dev and query_status fields filled in beforehand survive the call, as do the measurement
// fields.
tavik_status sbs_bbu_query_capacity(i2c_dev*, battery_capacity_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// No design cache is consulted or filled on this path.
tavik_status sbs_bbu_query_design(i2c_dev*, battery_design_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_query_status(i2c_dev*, battery_reg_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_query_safety_alert(i2c_dev*, battery_reg_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_query_cell_voltage(i2c_dev*, battery_reg_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_query_gauging_status(i2c_dev*, battery_reg_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// *threshold keeps the caller's value, and the stage record, only forward-declared in the header,
// is never dereferenced.
tavik_status sbs_bbu_discharge_handler(i2c_dev*, bbu_stage_cond*, int32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status sbs_bbu_charge_handler(i2c_dev*, bbu_stage_cond*, int32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
