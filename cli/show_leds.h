#pragma once

// show leds: the LED colours of the chassis root, of one module, or of the root and every
// present module.

#include <cstdint>

#include "common/status.h"

struct mi_handle;

namespace cli {

// At most this many LEDs are shown for one module.
constexpr int32_t CLI_MAX_LEDS = 128;

// argv[0] is "leds"; argv[1] (optional) a module's hierarchical name or "all".
tavik_status show_leds(mi_handle* handle, int argc, char** argv);

}  // namespace cli
