// Handlers of the command and show tables whose commands are not built yet. Each answers
// that it is not there; the change that builds a command removes its line here.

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

NOT_BUILT(cmd_irq_handler_debug)
