#pragma once

// For the *_placeholder.cpp files: the entry points of a driver family that is not built
// yet. A create answers 0 and leaves no state, an operation answers TAVIK_UNSUPPORTED_DEV;
// each names itself in a debug line, so a trace shows which driver the device layer chose.

#include "common/log.h"
#include "common/status.h"

#define DRIVER_PLACEHOLDER() TAVIK_LOG_D("%s: driver not built yet\n", __func__)
