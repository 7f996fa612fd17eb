/*
 * Copies the debug variables of the environment into g_tavik_dbg, one read_switch call per
 * variable. ignore_powered has no variable here, so a new read leaves it as the front end set it.
 */
#include "common/debug_env.h"

#include <cstdlib>

#include "common/log.h"

namespace {

// atoi takes the leading digits, so "2x" gives 2.
void read_switch(const char* name, debug_switch* value) {
    const char* text = getenv(name);
    if (text)
        *value = atoi(text);
}

}  // namespace

tavik_status read_debug_env() {
    read_switch("TAVIK_DEBUG", &g_tavik_dbg.debug);
    read_switch("TAVIK_IGNORE_HACKS", &g_tavik_dbg.ignore_hacks);
    read_switch("TAVIK_RW_PRINT", &g_tavik_dbg.rw_print);
    read_switch("TAVIK_CPLD", &g_tavik_dbg.cpld);
    read_switch("TAVIK_TS", &g_tavik_dbg.ts);
    read_switch("TAVIK_IRQ", &g_tavik_dbg.irq);
    read_switch("TAVIK_LPC", &g_tavik_dbg.lpc);
    read_switch("ORVHW_ADM1024", &g_tavik_dbg.adm1024);
    read_switch("TAVIK_WD", &g_tavik_dbg.wd);
    return TAVIK_OK;
}
