// Handlers of the command and show tables whose commands are not built yet. Each answers
// that it is not there; the change that builds a command removes its line here.
// reset_i2cx closes the handle as well (main leaves the close to that command's handler).

#include <cstdio>

#include "api/mi_handle.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "common/names.h"

tavik_status cli::cmd_not_built(const char* word) {
    printf("-E- tavik: \"%s\" is not built yet\n", word);
    return TAVIK_UNSUPPORTED_FEATURE;
}

#define NOT_BUILT(name)                                   \
    tavik_status cli::name(int argc, char** argv) {       \
        return cmd_not_built(argc > 0 ? argv[0] : #name); \
    }

NOT_BUILT(cmd_p)
NOT_BUILT(cmd_init_gpio)
NOT_BUILT(cmd_set_gpio)
NOT_BUILT(cmd_set_fan)
NOT_BUILT(cmd_set_power)
NOT_BUILT(cmd_set_led)
NOT_BUILT(mgmt_boot)
NOT_BUILT(cmd_ha)
NOT_BUILT(cmd_reset_spine)
NOT_BUILT(cmd_hw_reset)
NOT_BUILT(cmd_is_bus_stuck)
NOT_BUILT(cmd_bus_reset)
NOT_BUILT(cmd_wd_handler_debug)
NOT_BUILT(get_reset_cause)
NOT_BUILT(cmd_assert_reset_signal)
NOT_BUILT(cmd_sys_pwr_cycle)

// Main leaves the close to this command, whose reset needs the tree gone first: without it,
// master mode would never be given back and the tree would leak.
tavik_status cli::cmd_reset_i2cx(int argc, char** argv) {
    const tavik_status rc = cmd_not_built(argc > 0 ? argv[0] : "reset_i2cx");
    if (!g_cli.handle)
        return rc;
    const tavik_status close_rc = mi_close(g_cli.handle);
    g_cli.handle = nullptr;
    if (close_rc != TAVIK_OK)
        printf("-E- tavik: mi_close Failed status(%s:%d)\n", status_name(close_rc), close_rc);
    return rc;
}
