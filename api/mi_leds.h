#pragma once

// The LEDs of a module through the management interface.

#include <cstdint>

#include "common/status.h"
#include "tree/st_leds.h"

struct mi_handle;

// One LED of a module: its name and its led_color (the tree's LED listing record).
using led_entry = st_led_state;

// The LEDs of module `shndl` (255 the chassis root) as st_get_leds gives them: without
// `entries` only their count; with them, *count is the room on entry and the number filled
// on return (TAVIK_ERROR when the module has more).
tavik_status mi_get_leds(mi_handle* handle, uint32_t shndl, int32_t names_only, led_entry* entries,
                         int32_t* count);
