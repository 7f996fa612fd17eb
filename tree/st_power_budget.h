#pragma once

// The power budget of a chassis: what its present, healthy supplies deliver, and whether
// every present supply reports good health.

#include <cstdint>

#include "common/status.h"

struct subsystem;

// The sum over the root's present supplies in good health of each one's figure. A failed
// pin or status read ends the walk with its status, the sum so far in `watts`.
tavik_status st_get_system_supplied_power(subsystem* root, uint32_t* watts);

// 1 when every present power supply or battery-backed supply of the root reports good
// health, also when none is present; 0 at the first that does not.
tavik_status st_is_all_ps_good_health(subsystem* root, uint8_t* all_good);
