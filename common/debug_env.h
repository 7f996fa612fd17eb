#pragma once

// The debug switches come from the environment: the front end reads them before it opens
// anything, and every handle open reads them again, so a long-running loop picks up a
// changed setting at its next open.

#include "common/status.h"

// Fills the process-wide debug switches from their variables (decimal; a value that is not
// a number counts as 0). A variable that is not set leaves its switch as it was.
tavik_status read_debug_env();
