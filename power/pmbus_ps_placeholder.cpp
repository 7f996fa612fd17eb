// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/placeholder.h"
#include "power/pmbus_ps.h"

// Stands in for the PMBus power supply driver with entry points that do no device work. The three
// creates check their pointers and end in TAVIK_OK, as do the two destroys and the free, so code
// that sets a supply up and takes it down passes through without an error. The attaches and the
// reads, sensor lists, alarms, fan, firmware and FRU calls end in TAVIK_UNSUPPORTED_DEV and leave
// the caller's output as it was. No state is shared between the functions, and no order of calls
// matters here.
tavik_status pmbus_ps_delta_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                   const sysfs_attr_row* rows) {
    // The arguments are tested ahead of the placeholder, so a null pointer is handled as a
    // parameter error and not as a driver that is absent.
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    DRIVER_PLACEHOLDER();
    // TAVIK_OK here does not promise a state: nothing in this body assigns *state, so a caller
    // that passed an empty pointer still holds an empty one and must test it before use.
    return TAVIK_OK;
}

tavik_status pmbus_ps_acbel_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                   const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    DRIVER_PLACEHOLDER();
    // As in the DELTA create, success leaves *state as the caller passed it.
    return TAVIK_OK;
}

tavik_status pmbus_ps_tolvek_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                    const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// The parameters are unnamed because the body uses none of them; a null handle or device therefore
// gets the same answer as a valid one.
tavik_status pmbus_ps_delta_attach(sysfs_dev*, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_acbel_attach(sysfs_dev*, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_tolvek_attach(sysfs_dev*, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The state comes by value, so the caller has to move it in and gives up ownership; whatever it
// holds is deleted when the parameter goes away, although the body does nothing with it.
tavik_status pmbus_ps_destroy(std::unique_ptr<driver_state>, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status pmbus_ps_acbel_destroy(std::unique_ptr<driver_state>, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Ownership passes in just as for the destroys, and here the two kinds of teardown have the same
// effect.
tavik_status pmbus_ps_free(std::unique_ptr<driver_state>, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// The voltage record is not written, so the caller must look at the status before it uses any
// field.
tavik_status pmbus_ps_query(i2c_dev*, volt_info*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_query_all(i2c_dev*, sysfs_query_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_query_power(i2c_dev*, power_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_get_temp(i2c_dev*, temp_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The count is not set to 0 on this path; a caller that loops over it has to stop at the status
// first.
tavik_status pmbus_ps_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_get_power_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_get_fs_attributes(i2c_dev*, uint32_t*, fs_attr_values*, const char**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_acbel_get_fs_attributes(i2c_dev*, uint32_t*, fs_attr_values*, const char**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_tolvek_get_fs_attributes(i2c_dev*, uint32_t*, fs_attr_values*, const char**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_delta_get_alarms(i2c_dev*, alarm_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_acbel_get_alarms(i2c_dev*, alarm_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// There is no output argument, so the status is the whole answer.
tavik_status pmbus_ps_tolvek_get_alarms(i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_get_number_of_fans(i2c_dev*, uint32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_get_fan_speeds(i2c_dev*, fan_speed_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The percentage is not looked at, so 0, 100 and 255 all end in the same status.
tavik_status pmbus_ps_set_fan_power(i2c_dev*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_get_fw_version(i2c_dev*, fw_ver_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_get_fw_upgrade_status(i2c_dev*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The row stays as passed, including any data left in it from an earlier read.
tavik_status pmbus_ps_get_fru_field(i2c_dev*, fru_attr_row*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_tolvek_get_voltage(i2c_dev*, volt_info*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_tolvek_get_temp(i2c_dev*, temp_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_tolvek_query_power(i2c_dev*, power_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_tolvek_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_tolvek_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status pmbus_ps_tolvek_get_power_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
