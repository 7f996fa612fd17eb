#pragma once

// Look-ups over an opened tree: a device or a child by name, the board's FRU EEPROM
// devices, and the translation of a GPIO-group name into the device that carries it.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"
#include "tree/st_device_services.h"

struct subsystem;
struct i2c_dev;
struct battery_capacity_info;

// One walk over `subsys` and its descendants, chosen by `code` (db_access). Devices come in
// the order of the device list, then each child with its own subtree.
//  - DB_FIND_DEV a device of the subtree by hierarchical name, DB_FIND_INT_DEV a device of
//    the subsystem itself by plain name, DB_FIND_INT_SUBSYSTEM a direct child by slot name;
//    `result` points to one i2c_dev* or subsystem*. Not found: TAVIK_NOT_EXIST_DEV.
//  - Listings into `result`, an array with room for `room` elements: hierarchical names of
//    the devices (DB_DEVS_NAMES_LIST, const char*) or their handles (DB_DEVS_LIST,
//    uint32_t); names or handles of the descendant subsystems in pre-order
//    (DB_SUBSYSTEMS_NAMES_LIST, DB_SUBSYSTEMS_LIST); the subsystems that carry QSFP ports
//    (DB_SUBSYSTEM_PORTS, subsystem*). A null `result` only counts. An element that does not
//    fit ends the listing with TAVIK_ERROR and the count of those written.
//  - Counts: detachable descendant subsystems (DB_GET_SUBSYS_DETACH_NUM) and detachable
//    devices (DB_GET_I2CDEVS_DETACH_NUM); no result.
// The gathering codes are refused with TAVIK_INT_ERROR at the first device or child the
// walk meets.
tavik_status st_access_db(subsystem* subsys, void* result, int32_t* count, const char* name, uint32_t code,
                          int32_t room);

// st_db_find_dev and st_db_find_int_dev, which the device layer asks too, are declared with
// the other device services.
tavik_status st_find_subsystem(subsystem* subsys, const char* slot_name, subsystem** child);

// Records the board's FRU EEPROM ("FRU_EEPROM", else "power-mon"; none when neither is
// there) and its custom FRU EEPROM ("FRU_EEPROM_CUSTOM", left as it was when absent).
tavik_status st_find_fru_eeprom_devs(subsystem* subsys);

// The device of the first GPIO group whose name begins with `name`;
// TAVIK_UNSUPPORTED_DEV when no group does.
tavik_status st_convert_device_name(subsystem* subsys, const char* name, const char** dev_name);

// ---- Listings (room in elements, as st_access_db) ----
tavik_status st_db_devs_names_list(subsystem* subsys, const char** names, int32_t* count, int32_t room);
tavik_status st_db_devs_list(subsystem* subsys, uint32_t* hndls, int32_t* count, int32_t room);
tavik_status st_db_subsystems_names_list(subsystem* subsys, const char** names, int32_t* count, int32_t room);
tavik_status st_db_subsystems_list(subsystem* subsys, uint32_t* hndls, int32_t* count, int32_t room);
// Handles of the subtree's devices of dev_type `type`.
tavik_status st_list_devs_by_type(subsystem* subsys, uint32_t type, uint32_t* hndls, int32_t* count,
                                  int32_t room);

// Handles of the subtree's devices whose capability set shares a bit with `mask`, stored
// from position `start` of `hndls` on; `list_count` ends at the next free position and
// `found` counts the matching devices (also without `hndls`). A device that would be stored
// at position `max` or later ends the walk with TAVIK_ERROR.
tavik_status st_get_supported_devs(subsystem* subsys, uint32_t mask, int32_t max, int32_t start,
                                   uint32_t* hndls, int32_t* found, int32_t* list_count);
constexpr int32_t ST_MAX_CAPABLE_DEVS = 384;
tavik_status st_get_devs_for_capability(subsystem* subsys, uint32_t mask, uint32_t* hndls, int32_t* found);
tavik_status st_get_devs_for_capabilities(subsystem* subsys, uint32_t mask, int32_t max, uint32_t* hndls,
                                          int32_t* found, int32_t* list_count);

// ---- Gathering ----
//
// One record per device of the subtree that has the code's capability, written densely into
// `records` (room for `room` of them; null only counts). With `read_now` 1 the device
// layer reads the device now (a failed reading gives query status 1 and the walk goes on);
// otherwise the record says only present (0) or not (2). A device whose own present flag is
// clear gets status 2 either way. A record that does not fit ends the walk with TAVIK_ERROR
// and the count of those written.
tavik_status st_gen_get_all(subsystem* subsys, void* records, int32_t* count, int read_now, uint32_t code,
                            int32_t room);
tavik_status st_get_all_temp(subsystem* subsys, temp_info* records, int32_t* count, int read_now,
                             int32_t room);
tavik_status st_get_all_voltage(subsystem* subsys, volt_info* records, int32_t* count, int read_now,
                                int32_t room);
tavik_status st_get_all_fans(subsystem* subsys, fan_speed_info* records, int32_t* count, int read_now,
                             int32_t room);
tavik_status st_get_all_power(subsystem* subsys, power_info* records, int32_t* count, int read_now,
                              int32_t room);
tavik_status st_get_all_power_consumers(subsystem* subsys, power_info* records, int32_t* count, int read_now,
                                        int32_t room);
tavik_status st_get_all_fw_ver(subsystem* subsys, fw_ver_info* records, int32_t* count, int read_now,
                               int32_t room);
tavik_status st_get_all_fit_min_ver(subsystem* subsys, fw_ver_info* records, int32_t* count, int read_now,
                                    int32_t room);
tavik_status st_get_all_alarms(subsystem* subsys, alarm_info* records, int32_t* count, int read_now,
                               int32_t room);
tavik_status st_get_all_battery_capacity(subsystem* subsys, battery_capacity_info* records, int32_t* count,
                                         int read_now, int32_t room);
tavik_status st_get_all_battery_fw_ver(subsystem* subsys, dev_fw_ver_info* records, int32_t* count,
                                       int read_now, int32_t room);
tavik_status st_get_all_ps_fw_ver(subsystem* subsys, dev_fw_ver_info* records, int32_t* count, int read_now,
                                  int32_t room);

// ---- Sensor lists ----

// Sensor kinds of the per-kind lists; the command line's word "curr" selects the third.
enum sensor_kind : int {
    SENSOR_KIND_VOLT = 1,
    SENSOR_KIND_TEMP = 2,
    SENSOR_KIND_CURR = 3,  // power, or current where a device reports that
};

// One device's sensors of a kind into `sensors` (room for `room`); another kind answers
// TAVIK_UNSUPPORTED_DEV.
tavik_status st_get_i2c_dev_volt_sensors(subsystem* subsys, i2c_dev* dev, uint32_t* count,
                                         sensor_info* sensors, uint32_t room);
tavik_status st_get_i2c_dev_same_type_sensors(subsystem* subsys, i2c_dev* dev, int kind, uint32_t* count,
                                              sensor_info* sensors, uint32_t room);
// The sensors of the module's own devices, one device entry per device whose list could be
// read, at most MODULE_SENSORS_DEVS of them. With `only_present` an absent module leaves
// `info` untouched. The voltage list names an unnamed slot "MGMT".
tavik_status st_get_module_volt_sensors(subsystem* subsys, uint8_t only_present, module_sensors_info* info);
tavik_status st_get_module_same_type_sensors(subsystem* subsys, int kind, uint8_t only_present,
                                             module_sensors_info* info);
// One element per subsystem of the tree that lists a sensor device (the subsystem itself
// first, then its children), at most `room` of them.
tavik_status st_get_all_volt_sensors(subsystem* subsys, uint8_t only_present, uint8_t* modules,
                                     module_sensors_info* infos, uint32_t room);
tavik_status st_get_all_same_type_sensors(subsystem* subsys, int kind, uint8_t only_present, uint8_t* modules,
                                          module_sensors_info* infos, uint32_t room);

// ---- Relations ----
// The battery unit hosted by the power supply `subsys` (count 1), else count 0 and
// TAVIK_UNSUPPORTED_SUBSYS.
tavik_status st_get_dependent_subsystems(subsystem* subsys, uint32_t* hndl, int32_t* count);
// st_get_depending_subsystem is declared with the device services.
// The module's alert device, else TAVIK_UNSUPPORTED_DEV.
tavik_status st_get_subsystem_alert_device(subsystem* subsys, uint32_t* dhndl);
// The hierarchical name of the module's QSFP ports-reset expander; the text belongs to the
// device. Without one: TAVIK_BAD_PARAMS, as for any missing device.
tavik_status st_get_ports_reset_gpio_name(subsystem* subsys, const char** name);
