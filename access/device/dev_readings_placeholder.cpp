// Device-layer readings that are not built yet. Each answers TAVIK_UNSUPPORTED_DEV and
// touches neither the device nor the record; the tree's gatherers then mark the record
// with query status 1. What replaces them:
//   id_get_fw_ver, id_get_fit_min_ver, id_dev_fw_burn: the firmware issue;
//   id_get_battery_*, id_get_bbu_cell_voltage, id_set_battery_*: the battery issue.

#include "access/device/dev_readings.h"
#include "common/log.h"

namespace {

tavik_status not_built(const char* what) {
    TAVIK_LOG_D("%s: not built yet\n", what);
    return TAVIK_UNSUPPORTED_DEV;
}

}  // namespace

tavik_status id_get_fw_ver(i2c_dev*, fw_ver_info*) {
    return not_built(__func__);
}
tavik_status id_get_fit_min_ver(i2c_dev*, fw_ver_info*) {
    return not_built(__func__);
}
tavik_status id_dev_fw_burn(i2c_dev*, const char*) {
    return not_built(__func__);
}
tavik_status id_get_battery_capacity(i2c_dev*, battery_capacity_info*) {
    return not_built(__func__);
}
tavik_status id_get_battery_status(i2c_dev*, battery_reg_info*) {
    return not_built(__func__);
}
tavik_status id_get_battery_safety_alert(i2c_dev*, battery_reg_info*) {
    return not_built(__func__);
}
tavik_status id_get_bbu_cell_voltage(i2c_dev*, battery_reg_info*) {
    return not_built(__func__);
}
tavik_status id_get_battery_gauging_status(i2c_dev*, battery_reg_info*) {
    return not_built(__func__);
}
tavik_status id_get_battery_design(i2c_dev*, battery_design_info*) {
    return not_built(__func__);
}
tavik_status id_get_battery_active(i2c_dev*, void*) {
    return not_built(__func__);
}
tavik_status id_get_battery_config(i2c_dev*, uint16_t*) {
    return not_built(__func__);
}
tavik_status id_set_battery_config(i2c_dev*, const uint16_t*) {
    return not_built(__func__);
}
tavik_status id_set_battery_gauge_access_mask(i2c_dev*, const uint16_t*) {
    return not_built(__func__);
}
tavik_status id_set_battery_self_test_time(i2c_dev*, const uint8_t*) {
    return not_built(__func__);
}
tavik_status id_set_battery_speed_rate(i2c_dev*, const uint8_t*) {
    return not_built(__func__);
}
