#pragma once

// Calls of the open and close road into tree parts that are not built yet. Each answers as
// tree/st_open_standins.cpp lists; the change that builds the real function moves its
// declaration to the real header and deletes the stand-in.

#include <cstdint>

#include "common/status.h"
#include "tree/st_device_services.h"
#include "tree/st_module_power.h"

struct subsystem;
struct fru_block_fields;

// ---- Interrupts ----
tavik_status set_int_masks(subsystem* subsys);
tavik_status init_interrupts_gpio(subsystem* subsys);

// ---- Module power and FRU of a module ----
// The module's own FRU blocks (owned by the record).
tavik_status st_get_fru(subsystem* subsys, fru_block_fields** blocks, int32_t* count);
tavik_status st_set_presence_status(subsystem* subsys, uint8_t present);
