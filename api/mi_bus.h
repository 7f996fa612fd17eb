#pragma once

// The management interface to buses: a module's bus, the main bus's state.

#include <cstdint>

#include "common/status.h"

struct mi_handle;

// The module's main bus number (the bus its devices' buses are composed with).
tavik_status mi_get_subsystem_parent_bus(mi_handle* handle, uint32_t shndl, uint16_t* bus);

// Probes the main bus up to five times; TAVIK_OK at the first probe that gets an answer, else
// the last probe's status (TAVIK_I2C_BUS_IS_STUCK). A dry-run handle answers TAVIK_OK.
tavik_status mi_is_main_bus_stuck(mi_handle* handle);
