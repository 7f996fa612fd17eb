#pragma once

// Reading sensors, fans, power, alarms and firmware versions through the management
// handle, with the sensor lists, the relations between modules and power-supply health.
//
// Records are the caller's: zero them before the call. The per-device readers answer 0 once
// the device resolved, and the outcome is the record's query_status: 2 for an absent device,
// 1 when the reading failed (also when it failed before reaching the device), otherwise what
// the reading stored. Lists and gatherers that fill the caller's array take its room in
// elements in the count and hand back the count written; one that does not fit answers
// TAVIK_ERROR with the elements that did.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct mi_handle;
struct subsystem;
struct battery_capacity_info;

// ---- Gathering over a subtree (null subsystem: the whole tree; absent: 20) ----
// `read_now` 1 reads every device now; otherwise a record says only present or not.
tavik_status mi_get_all_voltage(mi_handle* handle, subsystem* subsys, volt_info* records, int32_t* count,
                                int read_now);
tavik_status mi_get_all_temp(mi_handle* handle, subsystem* subsys, temp_info* records, int32_t* count,
                             int read_now);
tavik_status mi_get_all_fans(mi_handle* handle, subsystem* subsys, fan_speed_info* records, int32_t* count,
                             int read_now);
tavik_status mi_get_all_power(mi_handle* handle, subsystem* subsys, power_info* records, int32_t* count,
                              int read_now);
tavik_status mi_get_all_power_consumers(mi_handle* handle, subsystem* subsys, power_info* records,
                                        int32_t* count, int read_now);
tavik_status mi_get_all_fw_ver(mi_handle* handle, subsystem* subsys, fw_ver_info* records, int32_t* count,
                               int read_now);
tavik_status mi_get_all_fit_min_ver(mi_handle* handle, subsystem* subsys, fw_ver_info* records,
                                    int32_t* count, int read_now);
tavik_status mi_get_all_alarms(mi_handle* handle, subsystem* subsys, alarm_info* records, int32_t* count,
                               int read_now);
tavik_status mi_get_all_battery_capacity(mi_handle* handle, subsystem* subsys, battery_capacity_info* records,
                                         int32_t* count, int read_now);
tavik_status mi_get_all_battery_fw_ver(mi_handle* handle, subsystem* subsys, dev_fw_ver_info* records,
                                       int32_t* count, int read_now);
tavik_status mi_get_all_ps_fw_ver(mi_handle* handle, subsystem* subsys, dev_fw_ver_info* records,
                                  int32_t* count, int read_now);

// ---- One device, outcome in the record ----
tavik_status mi_get_i2c_dev_temp(mi_handle* handle, uint32_t dhndl, temp_info* temps);
tavik_status mi_get_i2c_dev_voltage(mi_handle* handle, uint32_t dhndl, volt_info* volts);
tavik_status mi_get_i2c_dev_power(mi_handle* handle, uint32_t dhndl, power_info* power);
tavik_status mi_get_fan_full_speed(mi_handle* handle, uint32_t dhndl, fan_full_speed_info* full);
tavik_status mi_get_i2c_dev_fw_ver(mi_handle* handle, uint32_t dhndl, fw_ver_info* version);
tavik_status mi_get_i2c_dev_fit_min_ver(mi_handle* handle, uint32_t dhndl, fw_ver_info* version);
// The fan device's speeds, read through its fan controller.
tavik_status mi_get_i2c_dev_fan(mi_handle* handle, uint32_t dhndl, fan_speed_info* speeds);
// Asks for the number of fans first, so a controller that does not resolve fails the call
// even for an absent device.
tavik_status mi_get_fan_direction(mi_handle* handle, uint32_t dhndl, fan_direction_info* dirs);

// ---- Firmware of one device; an absent device answers TAVIK_NOT_EXIST_DEV ----
tavik_status mi_get_dev_fw_upgrade_status(mi_handle* handle, uint32_t dhndl, uint8_t* burning);
// An absent device gets query status 2 in the record and answers 0.
tavik_status mi_get_dev_fw_version(mi_handle* handle, uint32_t dhndl, dev_fw_ver_info* version);
tavik_status mi_get_battery_fw_version(mi_handle* handle, uint32_t dhndl, dev_fw_ver_info* version);
tavik_status mi_get_ps_fw_version(mi_handle* handle, uint32_t dhndl, dev_fw_ver_info* version);
tavik_status mi_dev_fw_burn(mi_handle* handle, uint32_t dhndl, const char* file_name);

// ---- One device, no presence check: the tree call's status ----
tavik_status mi_get_i2c_dev_volt_sensors(mi_handle* handle, uint32_t dhndl, uint32_t* count,
                                         sensor_info* sensors);
// `kind` is a sensor_kind.
tavik_status mi_get_i2c_dev_same_type_sensors(mi_handle* handle, uint32_t dhndl, int kind, uint32_t* count,
                                              sensor_info* sensors);
tavik_status mi_get_i2c_dev_alarms(mi_handle* handle, uint32_t dhndl, alarm_info* alarms);
tavik_status mi_get_i2c_dev_number_of_fans(mi_handle* handle, uint32_t dhndl, uint32_t* count);

// ---- One module by handle (255 the root) ----
// The battery unit hosted by the power supply (count 1).
tavik_status mi_get_dependent_subsystems(mi_handle* handle, uint32_t shndl, uint32_t* hndl, int32_t* count);
// The power supply hosting the battery unit.
tavik_status mi_get_depending_subsystem(mi_handle* handle, uint32_t shndl, uint32_t* hndl);
tavik_status mi_get_subsystem_alert_device(mi_handle* handle, uint32_t shndl, uint32_t* dhndl);
tavik_status mi_get_module_volt_sensors(mi_handle* handle, uint32_t shndl, uint8_t only_present,
                                        module_sensors_info* info);
tavik_status mi_get_module_same_type_sensors(mi_handle* handle, uint32_t shndl, int kind,
                                             uint8_t only_present, module_sensors_info* info);
// The health pin of the power supply, read on the chassis by the supply's slot name.
tavik_status mi_get_ps_health(mi_handle* handle, uint32_t shndl, uint8_t* health);
// The health of the power supply hosting the battery unit; TAVIK_NOT_EXIST_SUBSYS when none
// hosts it, with `health` untouched.
tavik_status mi_get_battery_ps_health(mi_handle* handle, uint32_t shndl, uint8_t* health);
// What the power supply delivers, its feed (0 A, 1 B) and its input-voltage class (1 the
// higher): TAVIK_NOT_EXIST_SUBSYS for an absent module, TAVIK_UNSUPPORTED_SUBSYS (the feed:
// TAVIK_UNSUPPORTED_SYS) for a module that is no such supply. `type` gets the supply's type.
// A supply in bad health leaves `watts` as it was.
tavik_status mi_get_ps_supplied_power(mi_handle* handle, uint32_t shndl, int32_t* type, int32_t* watts);
tavik_status mi_get_ps_grid(mi_handle* handle, uint32_t shndl, int32_t* type, int32_t* grid);
tavik_status mi_get_ps_voltage(mi_handle* handle, uint32_t shndl, int32_t* type, int32_t* voltage);
// Holds the handle's lock while the host is asked.
tavik_status mi_get_embedded_subsystem_presence(mi_handle* handle, uint32_t shndl, uint32_t* word,
                                                uint8_t* present);

// ---- The whole system ----
// `modules` carries the room of `infos` in and the number of modules listed out.
tavik_status mi_get_all_volt_sensors(mi_handle* handle, uint8_t only_present, uint8_t* modules,
                                     module_sensors_info* infos);
tavik_status mi_get_all_same_type_sensors(mi_handle* handle, int kind, uint8_t only_present, uint8_t* modules,
                                          module_sensors_info* infos);
tavik_status mi_is_all_ps_good_health(mi_handle* handle, uint8_t* all_good);
// The watts the present supplies in good health deliver together.
tavik_status mi_get_system_supplied_power(mi_handle* handle, uint32_t* watts);
// The watts the chassis and its modules draw; TAVIK_UNSUPPORTED_SUBSYS where the system
// offers no figure.
tavik_status mi_get_system_consumed_power(mi_handle* handle, uint32_t* watts);
tavik_status mi_get_system_frus(mi_handle* handle, uint8_t* count, system_frus_info* frus);
