#pragma once

// Device predicates that go with the control commands; nothing in the front end calls them
// yet. Each asks the open handle of the front end.

#include <cstdint>

#include "common/status.h"

namespace cli {

// 1 for a present device of a simple chip type (up to 21, not 13, 16, 17 or 18), 0 for any
// other, or the failing status.
tavik_status dev_is_stress_supported(uint32_t dhndl);
// 1 when the device's hierarchical name is "/MAIN_SW", else 0.
tavik_status dev_is_main_switch(uint32_t dhndl);
// Keeps, in order, the first `count` handles for which dev_is_main_switch answers nonzero;
// *kept is how many.
tavik_status filter_main_switch_devs(uint32_t* dhndls, int32_t count, int32_t* kept);

}  // namespace cli
