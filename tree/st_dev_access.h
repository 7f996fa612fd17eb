#pragma once

// One device reached through the tree: each wrapper binds a device-layer getter to
// st_get_i2c_dev_info, so every per-device reading or battery setting has a tree-level
// name. Also the small per-subsystem getters, the module VPD field, the count of system FRUs
// by kind, fan directions, one device's alarms and the subsystems that carry QSFP ports.

#include <cstdint>

#include "access/record/i2c_dev.h"
#include "common/status.h"
#include "drivers/driver_records.h"
#include "tree/st_device_services.h"

struct subsystem;
struct fru_field;
struct fru_block_fields;
struct battery_capacity_info;
struct battery_reg_info;

// The fan-count form of a device-layer getter: the fan controller, the fan device, the count.
using id_fan_count_getter = tavik_status (*)(i2c_dev* ctrl, i2c_dev* fan, uint32_t* count);

// `getter` called with the device and `output`; the subsystem is only checked.
tavik_status st_get_i2c_dev_info(subsystem* subsys, i2c_dev* dev, void* output, id_dev_getter getter);
tavik_status st_get_i2c_dev_number_of_fans(i2c_dev* ctrl, i2c_dev* fan, uint32_t* count,
                                           id_fan_count_getter getter);

// ---- Readings ----
tavik_status st_get_i2c_dev_temp(subsystem* subsys, i2c_dev* dev, temp_info* temps);
tavik_status st_get_i2c_dev_voltage(subsystem* subsys, i2c_dev* dev, volt_info* volts);
tavik_status st_get_i2c_dev_fan(subsystem* subsys, i2c_dev* dev, fan_speed_info* speeds);
tavik_status st_get_fan_full_speed(subsystem* subsys, i2c_dev* dev, fan_full_speed_info* full);
tavik_status st_get_i2c_dev_power(subsystem* subsys, i2c_dev* dev, power_info* power);
tavik_status st_get_i2c_dev_fw_ver(subsystem* subsys, i2c_dev* dev, fw_ver_info* version);
tavik_status st_get_i2c_dev_fit_min_ver(subsystem* subsys, i2c_dev* dev, fw_ver_info* version);
// The number of fans of `fan`, asked of its controller; the subsystem is not used.
tavik_status st_get_i2c_dev_fan_count(subsystem* subsys, i2c_dev* ctrl, i2c_dev* fan, uint32_t* count);

// ---- Battery units ----
tavik_status st_get_i2c_dev_battery_capacity(subsystem* subsys, i2c_dev* dev,
                                             battery_capacity_info* capacity);
tavik_status st_get_i2c_dev_battery_status(subsystem* subsys, i2c_dev* dev, battery_reg_info* reg);
tavik_status st_get_i2c_dev_battery_safety_alert(subsystem* subsys, i2c_dev* dev, battery_reg_info* reg);
tavik_status st_get_i2c_dev_battery_fw_upgrade_status(subsystem* subsys, i2c_dev* dev, uint8_t* burning);
tavik_status st_get_i2c_dev_battery_cell_voltage(subsystem* subsys, i2c_dev* dev, battery_reg_info* reg);
tavik_status st_get_i2c_dev_battery_gauging_status(subsystem* subsys, i2c_dev* dev, battery_reg_info* reg);
tavik_status st_get_i2c_dev_battery_design(subsystem* subsys, i2c_dev* dev, battery_design_info* design);
tavik_status st_get_i2c_dev_battery_state(subsystem* subsys, i2c_dev* dev, void* state);
tavik_status st_get_i2c_dev_battery_config(subsystem* subsys, i2c_dev* dev, uint16_t* config);
tavik_status st_set_i2c_dev_battery_config(subsystem* subsys, i2c_dev* dev, const uint16_t* config);
tavik_status st_set_i2c_dev_battery_gauge_access_mask(subsystem* subsys, i2c_dev* dev, const uint16_t* mask);
tavik_status st_set_i2c_dev_battery_self_test_time(subsystem* subsys, i2c_dev* dev, const uint8_t* value);
tavik_status st_set_i2c_dev_battery_speed_rate(subsystem* subsys, i2c_dev* dev, const uint8_t* rate);

// ---- Fans and alarms ----
// The directions of the first `num_of_fans` fans (at most FAN_INFO_FANS) of a fan module
// (through the chassis CPLD) or of a fan CPLD. A chassis that reports no directions gives
// "unknown" for the first two fans without touching hardware.
tavik_status st_get_fan_direction(subsystem* subsys, i2c_dev* dev, uint32_t num_of_fans,
                                  fan_direction_info* dirs);
// The device's alarms, with the module's slot name and alias.
tavik_status st_get_i2c_dev_alarms(subsystem* subsys, i2c_dev* dev, alarm_info* alarms);

// ---- FRUs ----
// The FRU-carrying subsystems of the tree (the children, then `subsys` itself), by kind.
tavik_status st_get_system_frus(subsystem* subsys, uint8_t* count, system_frus_info* frus);
// The field named in `field` of the module's FRU.
tavik_status st_get_subsystem_vpd_field(subsystem* subsys, fru_field* field);
// A copy of all blocks of the module's FRU, freed by the caller with fru_free_fields; power
// supplies and battery units keep theirs behind PMBus and answer
// TAVIK_UNSUPPORTED_PMBUS_FRU_REQUEST.
tavik_status st_get_subsystem_all_vpd_field(subsystem* subsys, fru_block_fields** out, int32_t* count);

// ---- Counts and lists ----
// `subsys` itself when it carries QSFP ports, then the subsystems below it that do; room
// and answer as st_access_db's listings.
tavik_status st_get_ports_subsystems(subsystem* subsys, subsystem** list, int32_t* count, int32_t room);
tavik_status st_get_num_of_detachable_subsystems(subsystem* subsys, int32_t* count);
tavik_status st_get_num_of_detachable_i2c_devs(subsystem* subsys, int32_t* count);
// The slot number (from 1) read through the slot-number GPIO; TAVIK_UNSUPPORTED_SUBSYS
// when the subsystem has none.
tavik_status st_get_slot_num_wv(subsystem* subsys, uint8_t* slot);

// ---- Fields of the subsystem record ----
// (st_get_subsystem_hndl, st_get_i2c_master_mode, st_get_i2c_post_switch_mode,
// st_get_is_powered_on and st_get_i2c_health_status are declared with what the device layer
// asks of the tree.)
tavik_status st_get_is_present(subsystem* subsys, uint8_t* value);
tavik_status st_get_is_ignored(subsystem* subsys, uint8_t* value);
tavik_status st_get_is_fatal(subsystem* subsys, uint8_t* value);
tavik_status st_get_fatal_reason(subsystem* subsys, uint8_t* value);
tavik_status st_get_type(subsystem* subsys, uint32_t* type);
tavik_status st_get_hw_rev(subsystem* subsys, uint8_t* value);
tavik_status st_get_is_detachable(subsystem* subsys, uint8_t* value);
tavik_status st_get_fru_status(subsystem* subsys, int32_t* status);
