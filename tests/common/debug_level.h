#pragma once

// A test's scoped setting of the debug switches.

#include "common/log.h"

namespace tavik::test {

// Sets the message switches for one scope and puts every switch back afterwards, so a
// failing assertion cannot leave messages on for the tests that follow.
struct DebugLevel {
    explicit DebugLevel(int debug, int rw_print = 0) : saved(g_tavik_dbg) {
        g_tavik_dbg.debug = debug;
        g_tavik_dbg.rw_print = rw_print;
    }
    ~DebugLevel() { g_tavik_dbg = saved; }
    DebugLevel(const DebugLevel&) = delete;
    DebugLevel& operator=(const DebugLevel&) = delete;
    tavik_debug_switches saved;
};

}  // namespace tavik::test
