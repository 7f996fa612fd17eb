// Stand-ins for the calls of the tree's open, close and bus resets into parts not built
// yet. Each answers the same in and out of a dry run. One line each: the call, its answer,
// and the issue that replaces it. The interrupt ones come with the interrupts and watchdogs.
//
// clang-format off
//   set_int_masks                  0                                              (interrupts)
//   init_interrupts_gpio           0                                              (interrupts)
// clang-format on

#include "tree/st_open_standins.h"

#include "common/log.h"
#include "tree/st_device_services.h"
#include "tree/subsystem.h"

tavik_status set_int_masks(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status init_interrupts_gpio(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}
