#include "api/mi_bus.h"

#include "access/bus/com.h"
#include "api/mi_handle.h"
#include "common/log.h"
#include "tree/st_inventory.h"
#include "tree/st_records.h"

tavik_status mi_get_subsystem_parent_bus(mi_handle* handle, uint32_t shndl, uint16_t* bus) {
    CHECK_PARAM(handle);
    CHECK_PARAM(bus);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    return st_get_parent_bus_num(subsys, bus);
}

tavik_status mi_is_main_bus_stuck(mi_handle* handle) {
    CHECK_PARAM(handle);
    constexpr int attempts = 5;
    tavik_status rc = TAVIK_OK;
    for (int i = 0; i < attempts; ++i) {
        rc = com_check_bus_stuck(handle->root);
        if (rc == TAVIK_OK)
            return TAVIK_OK;
    }
    return rc;
}
