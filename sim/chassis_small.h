#pragma once

// Small fixed chassis for tavik-sim: the management board's temperature sensors of two
// systems, each behind the bus and address where the catalogue puts it, and nothing else.

#include <cstdint>
#include <string>

#include "sim/sim_host.h"

namespace tavik::sim {

// The system type of a chassis name (as `-s` takes it) or number; -1 when none is offered.
int32_t small_chassis_type(const std::string& value);
// Puts the chassis of `system_type` on the host; false when none is offered for it.
bool build_small_chassis(SimHost& host, int32_t system_type);
// The names of the systems offered, for messages.
const char* small_chassis_names();

}  // namespace tavik::sim
