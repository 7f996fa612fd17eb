#pragma once

// Bus questions of the management interface about a module.

#include <cstdint>

#include "common/status.h"

struct mi_handle;

// The module's main bus number (the bus its devices' buses are composed with).
tavik_status mi_get_subsystem_parent_bus(mi_handle* handle, uint32_t shndl, uint16_t* bus);
