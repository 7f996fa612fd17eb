#include "access/i2c_dev.h"
#include "common/log.h"
#include "tree/st_device_services.h"
#include "tree/subsystem.h"

// Until the tree's bus test and recovery is built, every bus is taken as healthy.
tavik_status st_i2c_test_and_recover(subsystem* subsys, i2c_dev* dev, uint32_t dhndl) {
    (void)dev;
    (void)dhndl;
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}
