// Stand-ins for what the bus resets call in parts of the tree not built yet. Each answers
// the same in and out of dry run and touches nothing:
//   st_set_other_cpu_reset      0, the other CPU's reset state unchanged   (the HA issue)
//   st_set_other_cpu_power_on   0, the other CPU's power state unchanged   (the HA issue)
//   test_fw_stuck               0, no ASIC firmware stuck                  (the device
//                                                                           initialisation issue)

#include "tree/st_reset_standins.h"

#include "common/log.h"

tavik_status st_set_other_cpu_reset(subsystem* subsys, uint8_t) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_set_other_cpu_power_on(subsystem* subsys, uint8_t) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status test_fw_stuck(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}
