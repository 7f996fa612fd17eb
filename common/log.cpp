#include "common/log.h"

tavik_debug_switches g_tavik_dbg = {};
