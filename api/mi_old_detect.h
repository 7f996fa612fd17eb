#pragma once

// The older way of telling a chassis apart: which I2C addresses answer on the main bus,
// before the FRU EEPROMs carried the system type.

#include <cstdint>

#include "common/status.h"

struct bus_stream;

// After resetting the switches: the main switch at 0x76, 0x77 or 0x70, the first that
// answers; TAVIK_AUTO_DETECT_FAILED when none does.
tavik_status get_main_switch(bus_stream* mfile, uint8_t* address);
// After resetting the switches: 0x70 when it answers, else 0xDA.
tavik_status get_main_switch_new(bus_stream* mfile, uint8_t* address);
// The old system type (0 to 7) from what answers behind the main switch, which it routes on
// the way; TAVIK_AUTO_DETECT_FAILED for a board it does not know.
tavik_status auto_detect_old_sys_type(bus_stream* mfile, uint8_t main_switch, int32_t* type);
