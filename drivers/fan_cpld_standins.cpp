// Stand-ins for the tree calls of the CPLD fan controller that are not built yet. One line
// each: the call, its answer, and the issue that replaces it.
//
//   st_get_other_cpu_present       0, absent: only this CPU is known   (high availability)

#include "common/log.h"
#include "drivers/fan_cpld.h"

tavik_status st_get_other_cpu_present(subsystem* subsys, uint8_t* present) {
    CHECK_PARAM(subsys && present);
    *present = 0;
    return TAVIK_OK;
}
