#pragma once

// Calls of the bus resets into parts of the tree that are built later; their stand-ins are
// in tree/st_reset_standins.cpp.

#include <cstdint>

#include "common/status.h"

struct subsystem;

// Drives the other management CPU's reset line to `value` and records the new state.
tavik_status st_set_other_cpu_reset(subsystem* subsys, uint8_t value);
// Drives the other management CPU's power line to `value` and records the new state.
tavik_status st_set_other_cpu_power_on(subsystem* subsys, uint8_t value);
// Asks each switch ASIC of a line card whether its firmware is stuck: 74 the first ASIC,
// 79 a later one, 0 none.
tavik_status test_fw_stuck(subsystem* subsys);
