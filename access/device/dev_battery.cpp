// The device layer's battery operations: readings, settings and charge mode of a battery
// unit's smart-battery device, served by the SBS driver on the device's companion.

#include "access/device/dev_cap.h"
#include "access/device/dev_readings.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "power/sbs_bbu.h"

namespace {

// The companion that carries the driver's state, after the capability check.
tavik_status battery_companion(i2c_dev* dev, i2c_dev** companion) {
    // The capability check comes first because it also rejects a null device, which the next line
    // would dereference.
    CHECK_RC(id_support_battery(dev));
    // A battery type without a companion is an internal error and not an unsupported device: the
    // type is right, but the record that holds the driver's state is absent.
    if (!dev->companion)
        return TAVIK_INT_ERROR;
    *companion = dev->companion;
    return TAVIK_OK;
}

// While the unit's firmware burns its gauge does not answer: the record says so.
bool fw_burn_running(i2c_dev* dev, uint32_t* query_status) {
    uint8_t burning = 0;
    // A failed status query counts as not burning, so the reading goes on to the driver and its
    // status decides the outcome.
    if (id_get_dev_fw_upgrade_status(dev, &burning) != TAVIK_OK || !burning)
        return false;
    *query_status = QS_BUSY_FW_BURN;
    return true;
}

// Out is deduced from both the pointer and the driver's signature, so the two have to agree. For
// the setters it becomes a const type, const uint16_t for instance, which lets one helper serve
// reads and writes. A running firmware burn is not checked on this path.
template <class Out>
tavik_status on_unit(i2c_dev* dev, Out* out, tavik_status (*driver)(i2c_dev*, Out*)) {
    CHECK_PARAM(dev);
    CHECK_PARAM(out);
    i2c_dev* unit = nullptr;
    CHECK_RC(battery_companion(dev, &unit));
    return driver(unit, out);
}

template <class Rec>
tavik_status reading_of_unit(i2c_dev* dev, Rec* rec, tavik_status (*driver)(i2c_dev*, Rec*)) {
    CHECK_PARAM(dev);
    CHECK_PARAM(rec);
    i2c_dev* unit = nullptr;
    CHECK_RC(battery_companion(dev, &unit));
    // The burn state is asked of the device itself, while the driver runs on its companion. During
    // a burn the answer is TAVIK_OK with only query_status set in the record, so callers must look
    // at that field before they use the readings.
    if (fw_burn_running(dev, &rec->query_status))
        return TAVIK_OK;
    return driver(unit, rec);
}

}  // namespace

tavik_status id_get_battery_capacity(i2c_dev* dev, battery_capacity_info* capacity) {
    return reading_of_unit(dev, capacity, sbs_bbu_query_capacity);
}

tavik_status id_get_battery_status(i2c_dev* dev, battery_reg_info* reg) {
    return reading_of_unit(dev, reg, sbs_bbu_query_status);
}

tavik_status id_get_battery_safety_alert(i2c_dev* dev, battery_reg_info* reg) {
    return reading_of_unit(dev, reg, sbs_bbu_query_safety_alert);
}

tavik_status id_get_bbu_cell_voltage(i2c_dev* dev, battery_reg_info* reg) {
    return reading_of_unit(dev, reg, sbs_bbu_query_cell_voltage);
}

tavik_status id_get_battery_gauging_status(i2c_dev* dev, battery_reg_info* reg) {
    return reading_of_unit(dev, reg, sbs_bbu_query_gauging_status);
}

tavik_status id_get_battery_design(i2c_dev* dev, battery_design_info* design) {
    return on_unit(dev, design, sbs_bbu_query_design);
}

tavik_status id_get_battery_active(i2c_dev* dev, void* state) {
    CHECK_PARAM(dev);
    CHECK_PARAM(state);
    i2c_dev* unit = nullptr;
    CHECK_RC(battery_companion(dev, &unit));
    return sbs_bbu_get_active(unit);
}

tavik_status id_get_battery_config(i2c_dev* dev, uint16_t* config) {
    return on_unit(dev, config, sbs_bbu_get_config);
}

tavik_status id_set_battery_config(i2c_dev* dev, const uint16_t* config) {
    return on_unit(dev, config, sbs_bbu_set_config);
}

tavik_status id_set_battery_gauge_access_mask(i2c_dev* dev, const uint16_t* mask) {
    return on_unit(dev, mask, sbs_bbu_set_gauge_access);
}

tavik_status id_set_battery_self_test_time(i2c_dev* dev, const uint8_t* value) {
    return on_unit(dev, value, sbs_bbu_set_self_test_time);
}

tavik_status id_set_battery_speed_rate(i2c_dev* dev, const uint8_t* rate) {
    return on_unit(dev, rate, sbs_bbu_set_speed_rate);
}

// The mode is passed on as given, without a range check at this level.
tavik_status id_charge_battery(i2c_dev* dev, uint32_t mode, uint8_t unused) {
    CHECK_PARAM(dev);
    i2c_dev* unit = nullptr;
    CHECK_RC(battery_companion(dev, &unit));
    return sbs_bbu_set_charge(unit, mode, unused);
}

tavik_status id_query_battery(i2c_dev* dev, sysfs_query_info* query) {
    return on_unit(dev, query, sbs_bbu_query);
}
