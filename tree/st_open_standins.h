#pragma once

// Calls of the open and close road into tree parts that are not built yet. Each answers as
// tree/st_open_standins.cpp lists; the change that builds the real function moves its
// declaration to the real header and deletes the stand-in.

#include <cstdint>

#include "common/status.h"
#include "tree/st_device_services.h"
#include "tree/st_module_power.h"

struct subsystem;

// ---- Interrupts ----
tavik_status set_int_masks(subsystem* subsys);
tavik_status init_interrupts_gpio(subsystem* subsys);
