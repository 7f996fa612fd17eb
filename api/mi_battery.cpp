/*
 * Finds the battery device behind a device handle, checks that the unit is present and then runs
 * one tree operation on it. Record readings go through read_unit, which reports absence and
 * failure inside the caller's record; configuration and most settings go through on_present_unit,
 * which reports them as the return value. The battery state, the charge mode and the single-unit
 * test carry out these steps themselves. Operations on all units start from the root subsystem and
 * check no unit's presence at this level.
 */
#include "api/mi_battery.h"

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/log.h"
#include "common/report_names.h"
#include "power/sbs_bbu.h"
#include "tree/st_battery.h"
#include "tree/st_dev_access.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

// Sent with each single-unit charge request; callers of mi_charge_set_battery cannot change it.
constexpr uint8_t kChargeModeByte = 100;
constexpr int32_t kAllBatteriesThreshold = 10;

// A failed lookup goes back to the caller as its status, so `dev` may be used only after TAVIK_OK.
tavik_status resolve(mi_handle* handle, uint32_t dhndl, i2c_dev** dev) {
    CHECK_RC(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, dev));
    return TAVIK_OK;
}

bool present(i2c_dev* dev) {
    // The status of the query is ignored, so the zero matters: a query that fails without writing
    // the flag counts as absent.
    uint8_t is_present = 0;
    id_get_present(dev, &is_present);
    return is_present != 0;
}

// A reading whose outcome is the record's status; the tree's own status stays below.
template <class Rec>
tavik_status read_unit(mi_handle* handle, uint32_t dhndl, Rec* rec,
                       tavik_status (*fn)(subsystem*, i2c_dev*, Rec*)) {
    CHECK_PARAM(handle);
    CHECK_PARAM(rec);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve(handle, dhndl, &dev));
    if (!present(dev)) {
        // Absence is an answer, not an error: the call still returns TAVIK_OK, and the tree
        // function is not run.
        rec->query_status = NOT_PRESENT;
        return TAVIK_OK;
    }
    // On success query_status is left as the tree function or the caller set it; nothing here
    // marks the record as good.
    tavik_status rc = fn(dev->parent_subsystem, dev, rec);
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        // The tree's error code goes no further than the log. Callers have to look at
        // query_status, because the return value is TAVIK_OK for a failed reading too.
        rec->query_status = QUERY_ERROR;
    }
    return TAVIK_OK;
}

// A value in or out of a present unit: the tree's answer.
template <class Val>
tavik_status on_present_unit(mi_handle* handle, uint32_t dhndl, Val* value,
                             tavik_status (*fn)(subsystem*, i2c_dev*, Val*)) {
    CHECK_PARAM(handle);
    CHECK_PARAM(value);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve(handle, dhndl, &dev));
    // Unlike read_unit, this has no record to carry the absence, so the return value must.
    if (!present(dev))
        return TAVIK_NOT_EXIST_DEV;
    return fn(dev->parent_subsystem, dev, value);
}

tavik_status state_of_unit(subsystem* subsys, i2c_dev* dev, uint32_t* state) {
    return st_get_i2c_dev_battery_state(subsys, dev, state);
}

}  // namespace

tavik_status mi_get_i2c_dev_battery_capacity(mi_handle* handle, uint32_t dhndl,
                                             battery_capacity_info* capacity) {
    return read_unit(handle, dhndl, capacity, st_get_i2c_dev_battery_capacity);
}
tavik_status mi_get_i2c_dev_battery_status(mi_handle* handle, uint32_t dhndl, battery_reg_info* reg) {
    return read_unit(handle, dhndl, reg, st_get_i2c_dev_battery_status);
}
tavik_status mi_get_i2c_dev_battery_safety_alert(mi_handle* handle, uint32_t dhndl, battery_reg_info* reg) {
    return read_unit(handle, dhndl, reg, st_get_i2c_dev_battery_safety_alert);
}
tavik_status mi_get_i2c_dev_battery_cell_voltage(mi_handle* handle, uint32_t dhndl, battery_reg_info* reg) {
    return read_unit(handle, dhndl, reg, st_get_i2c_dev_battery_cell_voltage);
}
tavik_status mi_get_i2c_dev_battery_gauging_status(mi_handle* handle, uint32_t dhndl, battery_reg_info* reg) {
    return read_unit(handle, dhndl, reg, st_get_i2c_dev_battery_gauging_status);
}
tavik_status mi_get_i2c_dev_battery_design(mi_handle* handle, uint32_t dhndl, battery_design_info* design) {
    return read_unit(handle, dhndl, design, st_get_i2c_dev_battery_design);
}

// Cannot use read_unit, which needs a query_status member: here the plain number itself takes
// NOT_PRESENT for an absent unit.
tavik_status mi_get_i2c_dev_battery_state(mi_handle* handle, uint32_t dhndl, uint32_t* state) {
    CHECK_PARAM(handle);
    CHECK_PARAM(state);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve(handle, dhndl, &dev));
    if (!present(dev)) {
        *state = NOT_PRESENT;
        return TAVIK_OK;
    }
    // A failed reading is logged and still answers TAVIK_OK, with *state as the tree function left
    // it, so the caller should give it a known value beforehand.
    if (tavik_status rc = state_of_unit(dev->parent_subsystem, dev, state); rc != TAVIK_OK)
        LOG_CHECK_RC(rc);
    return TAVIK_OK;
}

tavik_status mi_get_i2c_dev_battery_fw_upgrade_status(mi_handle* handle, uint32_t dhndl, uint8_t* burning) {
    // Only an absent unit and bad parameters reach the caller. Any other failure, a lookup's
    // included, turns into TAVIK_OK, so that answer alone does not prove `burning` was written.
    if (tavik_status rc = on_present_unit(handle, dhndl, burning, st_get_i2c_dev_battery_fw_upgrade_status);
        rc == TAVIK_NOT_EXIST_DEV || rc == TAVIK_BAD_PARAMS)
        return rc;
    return TAVIK_OK;
}

tavik_status mi_get_i2c_dev_battery_config(mi_handle* handle, uint32_t dhndl, uint16_t* config) {
    return on_present_unit(handle, dhndl, config, st_get_i2c_dev_battery_config);
}

tavik_status mi_set_i2c_dev_battery_config(mi_handle* handle, uint32_t dhndl, uint16_t config) {
    // The cast is needed because Val is deduced from both the pointer and the tree function, and
    // the two must agree on const uint16_t. The pointer refers to this call's own parameter, so it
    // is valid only until the call returns. The other setters work the same way.
    return on_present_unit(handle, dhndl, static_cast<const uint16_t*>(&config),
                           st_set_i2c_dev_battery_config);
}

tavik_status mi_set_i2c_dev_battery_gauge_access_mask(mi_handle* handle, uint32_t dhndl, uint16_t mask) {
    return on_present_unit(handle, dhndl, static_cast<const uint16_t*>(&mask),
                           st_set_i2c_dev_battery_gauge_access_mask);
}

tavik_status mi_set_i2c_dev_battery_self_test_time(mi_handle* handle, uint32_t dhndl, uint8_t value) {
    return on_present_unit(handle, dhndl, static_cast<const uint8_t*>(&value),
                           st_set_i2c_dev_battery_self_test_time);
}

tavik_status mi_set_i2c_dev_battery_speed_rate(mi_handle* handle, uint32_t dhndl, uint8_t rate) {
    return on_present_unit(handle, dhndl, static_cast<const uint8_t*>(&rate),
                           st_set_i2c_dev_battery_speed_rate);
}

tavik_status mi_charge_set_battery(mi_handle* handle, uint32_t dhndl, uint32_t mode) {
    CHECK_PARAM(handle);
    uint8_t is_present = 0;
    // Presence is asked by handle before the device is resolved, and a failure of that query is
    // returned rather than taken as absence, as present() would do.
    CHECK_RC(mi_get_i2c_dev_present(handle, dhndl, &is_present));
    if (!is_present) {
        TAVIK_LOG_N("Rejected charging seting for non present battery\n");
        return TAVIK_NOT_EXIST_DEV;
    }
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve(handle, dhndl, &dev));
    // The mode is passed on without a range check at this level.
    CHECK_RC(st_charge_set_i2c_dev_battery(dev->parent_subsystem, dev, mode, kChargeModeByte));
    return TAVIK_OK;
}

tavik_status mi_set_all_battery_charging_mode(mi_handle* handle, uint32_t mode) {
    CHECK_PARAM(handle);
    subsystem* root = nullptr;
    // The tree call takes the root subsystem instead of a device, so no device handle is needed.
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, ROOT_SHNDL, &root));
    return st_charge_set_all_battery(root, mode);
}

tavik_status mi_run_battery_test(mi_handle* handle, uint32_t dhndl, int32_t threshold, void* work) {
    CHECK_PARAM(handle);
    // Only checked for null here and then handed on, yet a null pointer ends the call before any
    // lookup.
    CHECK_PARAM(work);
    uint8_t is_present = 0;
    CHECK_RC(mi_get_i2c_dev_present(handle, dhndl, &is_present));
    if (!is_present)
        return TAVIK_NOT_EXIST_DEV;
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve(handle, dhndl, &dev));
    // Runs from the tree's root, not from the device's parent subsystem as the readings and
    // settings do, and with the caller's own threshold.
    return st_run_battery_test(handle->root, dev, threshold, work);
}

tavik_status mi_run_all_batteries_test(mi_handle* handle, uint8_t unused, uint32_t, uint32_t max, void* work,
                                       int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(work);
    CHECK_PARAM(count);
    subsystem* root = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, ROOT_SHNDL, &root));
    // The caller's threshold parameter is unnamed and has no effect: passing 50 still tests with
    // kAllBatteriesThreshold, 10. `unused`, on the other hand, does travel on to the tree.
    CHECK_RC(st_run_all_batteries_test(root, unused, kAllBatteriesThreshold, max, work, count));
    return TAVIK_OK;
}
