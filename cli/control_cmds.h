#pragma once

// What the control commands share with the management boot (the fans of a module set to one
// speed), and device predicates that go with them, which nothing in the front end calls yet.

#include <cstdint>

#include "common/status.h"

struct mi_handle;

namespace cli {

// Sets every present fan device of module `shndl` (255: the whole system), in list order, to
// `percent` on tachometer `tach`. Absent fans are skipped; a fan whose presence read or whose
// setting fails ends the walk with "Set Fan power ... failed" and that status.
tavik_status set_present_fans_power(mi_handle* handle, uint32_t shndl, uint8_t tach, uint32_t percent,
                                    uint8_t set_max);

// The predicates ask the open handle of the front end.

// 1 for a present device of a simple chip type (up to 21, not 13, 16, 17 or 18), 0 for any
// other, or the failing status.
tavik_status dev_is_stress_supported(uint32_t dhndl);
// 1 when the device's hierarchical name is "/MAIN_SW", else 0.
tavik_status dev_is_main_switch(uint32_t dhndl);
// Keeps, in order, the first `count` handles for which dev_is_main_switch answers nonzero;
// *kept is how many.
tavik_status filter_main_switch_devs(uint32_t* dhndls, int32_t count, int32_t* kept);

}  // namespace cli
