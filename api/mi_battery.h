#pragma once

// The battery units through the management handle: readings and settings of one unit's
// smart-battery device, the charge mode of one or all units, and the battery test.
//
// Readers answer 0 once the device resolved: an absent unit gets query status 2 in the
// record, a failed reading 1. The configuration reader and the setters answer
// TAVIK_NOT_EXIST_DEV for an absent unit, else what the tree answered.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct mi_handle;
struct battery_capacity_info;
struct battery_reg_info;

tavik_status mi_get_i2c_dev_battery_capacity(mi_handle* handle, uint32_t dhndl,
                                             battery_capacity_info* capacity);
tavik_status mi_get_i2c_dev_battery_status(mi_handle* handle, uint32_t dhndl, battery_reg_info* reg);
tavik_status mi_get_i2c_dev_battery_safety_alert(mi_handle* handle, uint32_t dhndl, battery_reg_info* reg);
tavik_status mi_get_i2c_dev_battery_cell_voltage(mi_handle* handle, uint32_t dhndl, battery_reg_info* reg);
tavik_status mi_get_i2c_dev_battery_gauging_status(mi_handle* handle, uint32_t dhndl, battery_reg_info* reg);
tavik_status mi_get_i2c_dev_battery_design(mi_handle* handle, uint32_t dhndl, battery_design_info* design);
// Leaves the record as the caller set it.
tavik_status mi_get_i2c_dev_battery_state(mi_handle* handle, uint32_t dhndl, uint32_t* state);

// An absent unit answers TAVIK_NOT_EXIST_DEV.
tavik_status mi_get_i2c_dev_battery_fw_upgrade_status(mi_handle* handle, uint32_t dhndl, uint8_t* burning);
tavik_status mi_get_i2c_dev_battery_config(mi_handle* handle, uint32_t dhndl, uint16_t* config);
tavik_status mi_set_i2c_dev_battery_config(mi_handle* handle, uint32_t dhndl, uint16_t config);
tavik_status mi_set_i2c_dev_battery_gauge_access_mask(mi_handle* handle, uint32_t dhndl, uint16_t mask);
tavik_status mi_set_i2c_dev_battery_self_test_time(mi_handle* handle, uint32_t dhndl, uint8_t value);
tavik_status mi_set_i2c_dev_battery_speed_rate(mi_handle* handle, uint32_t dhndl, uint8_t rate);

// Charge modes 1 charge, 2 discharge, 3 both, 4 high and 5 low charge rate. An absent unit
// is refused before the bus is touched.
tavik_status mi_charge_set_battery(mi_handle* handle, uint32_t dhndl, uint32_t mode);
tavik_status mi_set_all_battery_charging_mode(mi_handle* handle, uint32_t mode);

// The battery test of one unit (the seven stages) or of every unit with a healthy host,
// at most `max`, always down to 10 %; `work` is required and not read.
tavik_status mi_run_battery_test(mi_handle* handle, uint32_t dhndl, int32_t threshold, void* work);
tavik_status mi_run_all_batteries_test(mi_handle* handle, uint8_t unused, uint32_t unused_threshold,
                                       uint32_t max, void* work, int32_t* count);
