#pragma once

// One slot row of a system (or the root's own row): constant catalogue data, which the
// subsystem record copies and the catalogue's readers see without the record.

#include <cstdint>

struct subsystem_slot {
    const char* name;
    const char* alias;
    uint32_t subsystem_type;
    uint16_t is_detachable;  // low byte: presence kind of the slot
    uint16_t bus_id;
    uint32_t flags;
};
