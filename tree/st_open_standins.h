#pragma once

// Calls of the open and close road into tree parts that are not built yet. Each answers as
// tree/st_open_standins.cpp lists; the change that builds the real function moves its
// declaration to the real header and deletes the stand-in.

#include <cstdint>

#include "common/status.h"
#include "tree/st_device_services.h"
#include "tree/st_module_power.h"

struct subsystem;
struct i2c_dev;
struct fru_block_fields;

// ---- High availability at open ----
tavik_status init_ha(subsystem* subsys);

// ---- Interrupts ----
tavik_status set_int_masks(subsystem* subsys);
tavik_status init_interrupts_gpio(subsystem* subsys);

// ---- High availability ----
// (st_get_other_cpu_present, which a driver asks too, is declared with the device services.)
tavik_status st_set_other_cpu_reset(subsystem* subsys, uint8_t value);
tavik_status st_set_other_cpu_power_on(subsystem* subsys, uint8_t value);
tavik_status st_get_slot_number(subsystem* subsys, uint8_t* slot);
// The HA indications of a root whose children were just built: 0 or 3 let the reopen finish.
tavik_status init_master_indications(subsystem* subsys);

// ---- Module power and FRU of a module ----
// The module's own FRU blocks (owned by the record).
tavik_status st_get_fru(subsystem* subsys, fru_block_fields** blocks, int32_t* count);
tavik_status st_set_presence_status(subsystem* subsys, uint8_t present);

// ---- Fans of the board's CPLD ----
// The direction (fan_direction) of fan `fan_index` (1-based) by the board CPLD's pin.
tavik_status st_get_fan_direction_by_index(subsystem* subsys, uint32_t fan_index, int32_t* direction);
