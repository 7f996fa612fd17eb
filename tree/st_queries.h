#pragma once

// Look-ups over an opened tree: a device or a child by name, the board's FRU EEPROM
// devices, and the translation of a GPIO-group name into the device that carries it.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct i2c_dev;

// One walk over `subsys` and its descendants, chosen by `code` (db_access): for
// DB_FIND_DEV a device of the subtree by hierarchical name, for DB_FIND_INT_DEV a device
// of the subsystem itself by plain name, for DB_FIND_INT_SUBSYSTEM a direct child by slot
// name; `result` then points to one i2c_dev* or subsystem*. Not found: TAVIK_NOT_EXIST_DEV.
// The listing and counting codes are refused with TAVIK_INT_ERROR at the first device or
// child the walk meets.
tavik_status st_access_db(subsystem* subsys, void* result, int32_t* count, const char* name, uint32_t code);

tavik_status st_db_find_dev(subsystem* subsys, const char* hier_name, i2c_dev** dev);
// On a CPLD-managed board a GPIO-group name finds the device that carries the group.
tavik_status st_db_find_int_dev(subsystem* subsys, const char* name, i2c_dev** dev);
tavik_status st_find_subsystem(subsystem* subsys, const char* slot_name, subsystem** child);

// Records the board's FRU EEPROM ("FRU_EEPROM", else "power-mon"; none when neither is
// there) and its custom FRU EEPROM ("FRU_EEPROM_CUSTOM", left as it was when absent).
tavik_status st_find_fru_eeprom_devs(subsystem* subsys);

// The device of the first GPIO group whose name begins with `name`;
// TAVIK_UNSUPPORTED_DEV when no group does.
tavik_status st_convert_device_name(subsystem* subsys, const char* name, const char** dev_name);
