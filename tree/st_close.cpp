// Closing records: children first, then everything the record owns.
#include <cstdio>

#include "access/bus/com.h"
#include "access/fru/fru.h"
#include "access/mh_map.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "tree/st_bus_owner.h"
#include "tree/st_devices.h"
#include "tree/st_irq_lines.h"
#include "tree/st_leds.h"
#include "tree/st_open.h"
#include "tree/st_records.h"
#include "tree/st_watchdogs.h"
#include "tree/tree_context.h"

tavik_status st_close_hw_hook(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

// Steps whose status is ignored cannot stop the close, so a failing one still lets the rest of the
// record be freed. The children go first, while this record's own devices still exist, and the
// record itself goes near the end; the caller's pointer is dead afterwards.
tavik_status st_close(subsystem* subsys, uint8_t mode) {
    CHECK_PARAM(subsys);
    if (subsys->sem_in_use)
        TAVIK_LOG_E("-D- Closing subsystem %s, without releasing the semaphore!!\n", text(subsys->hier_name));
    // Only a record without a parent deletes the context. The pointer is taken here because subsys
    // is gone by the time the context is deleted, and the steps in between may still need it.
    TreeContext* owned = subsys->parent ? nullptr : subsys->tree;
    if (subsys->shndl == ROOT_SHNDL)
        st_reset_shndl(subsys->tree);
    if (!subsys->status.no_hw)
        release_i2c_chassis_master_mode(subsys);
    st_close_free_subsystems(subsys, subsys->num_of_subsystems);
    st_close_hw_hook(subsys);
    fru_free_fields(&subsys->fru_fields);
    subsys->num_of_fru_fields = 0;
    fru_free_fields(&subsys->sys_fru_fields);
    subsys->num_of_sys_fru_fields = 0;
    st_free_leds(subsys);
    st_destroy_i2c_devs(subsys, mode);
    st_release_watchdogs(subsys);
    st_release_irq(subsys);
    com_free_str(subsys->hier_name);
    delete subsys;
    delete owned;
    return TAVIK_OK;
}

// One child that fails to close is logged and the loop goes on, so the answer is TAVIK_OK even
// then.
tavik_status close_subsystems(subsystem** children, int32_t count) {
    for (int32_t i = 0; children && i < count; ++i) {
        tavik_status rc = st_close(children[i], 0);
        if (rc != TAVIK_OK)
            TAVIK_LOG_E("close_subsystems: st_close failed status: %s\n", status_name(rc));
    }
    return TAVIK_OK;
}

// Forgets the map only when it is the one the record holds; the map's storage is not freed here.
tavik_status free_subsystem_cpld_reg_map(subsystem* subsys, const cpld_reg_map* map) {
    CHECK_PARAM(subsys);
    if (map && subsys->cpld_map == map)
        subsys->cpld_map = nullptr;
    return TAVIK_OK;
}

tavik_status st_close_free_subsystems(subsystem* subsys, int32_t count) {
    CHECK_PARAM(subsys);
    if (subsys->cpld_map)
        free_subsystem_cpld_reg_map(subsys, subsys->cpld_map);
    subsystem** children = nullptr;
    int32_t made = 0;
    st_get_children_list(subsys, &children, &made);
    // The smaller number wins: with count 8 and 5 children made, 5 are closed.
    close_subsystems(children, count < made ? count : made);
    st_free_subsys_list(subsys);
    if (subsys->subsystems_map)
        mh_destroy(subsys->subsystems_map);
    // Cleared so that a full close after a partial one does not destroy the map twice.
    subsys->subsystems_map = nullptr;
    return TAVIK_OK;
}

tavik_status st_partial_close(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return st_close_free_subsystems(subsys, subsys->num_of_subsystems);
}
