// Until the tree's own look-ups are built, these answer from the fields that the subsystem
// record already carries, and as a tree without switch ASICs or pin access otherwise.

#include "access/kernel_client.h"
#include "common/log.h"
#include "tree/st_device_services.h"
#include "tree/subsystem.h"

tavik_status st_get_subsystem_hndl(subsystem* subsys, uint32_t* hndl) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(hndl);
    *hndl = subsys->shndl;
    return TAVIK_OK;
}

tavik_status st_get_i2c_bus_num(subsystem* subsys, uint16_t channel, int32_t bus_kind, uint16_t* bus) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(bus);
    if (bus_kind == 2) {
        *bus = 0;
        return TAVIK_OK;
    }
    *bus = 1;
    TAVIK_LOG_D("-D- module_bus = %d, dev_bus = %d\n", subsys->bus_num, channel);
    return com_make_bus_num(subsys->bus_num, channel, bus);
}

tavik_status st_get_cmdif_hndl(subsystem* subsys, void** handle) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(handle);
    *handle = nullptr;
    return TAVIK_OK;
}

tavik_status st_get_parent_ps_health(subsystem* subsys, uint8_t* health) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(health);
    return TAVIK_UNSUPPORTED_SUBSYS;
}

tavik_status st_get_i2c_master_mode(subsystem* subsys, uint8_t* mode) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(mode);
    *mode = subsys->status.master_mode;
    return TAVIK_OK;
}

tavik_status st_get_i2c_post_switch_mode(subsystem* subsys, uint8_t* mode) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(mode);
    *mode = subsys->status.post_switch_mode;
    return TAVIK_OK;
}
