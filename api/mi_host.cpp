/*
 * Forwards host queries and the BIOS update to the platform driver. Null pointers for results,
 * requests or names are refused before the driver is called, and the driver's own status goes back
 * unchanged.
 */
#include "api/mi_host.h"

#include "api/mi_handle.h"
#include "common/log.h"
#include "tree/st_records.h"

tavik_status mi_get_cpu_core_num(mi_handle*, uint8_t* count) {
    CHECK_PARAM(count);
    return get_cpu_core_num(count);
}

tavik_status mi_get_cpu_thresholds(mi_handle*, uint32_t* crit, uint32_t* max) {
    CHECK_PARAM(crit);
    CHECK_PARAM(max);
    return get_cpu_thresholds(crit, max);
}

tavik_status mi_get_cpu_temp(mi_handle*, uint8_t core, uint8_t package, int32_t* temp) {
    CHECK_PARAM(temp);
    return get_cpu_temp(core, package, temp);
}

tavik_status mi_get_bios_version(mi_handle*, bios_version_info* version) {
    CHECK_PARAM(version);
    return get_bios_version(version);
}

tavik_status mi_get_me_version(mi_handle*, char* text) {
    CHECK_PARAM(text);
    return get_me_version(text);
}

tavik_status mi_bios_update(mi_handle* handle, const bios_update_req* req) {
    CHECK_PARAM(req);
    // Without a handle or a built tree the flag is false, so the update runs for real. Only a root
    // that st_is_dryrun confirms limits it to the check.
    return run_bios_update(req, handle && handle->root && st_is_dryrun(handle->root));
}

tavik_status mi_get_check_disks(mi_handle*, disk_list_info* disks) {
    CHECK_PARAM(disks);
    return get_check_disks(disks);
}

tavik_status mi_check_disk_health(mi_handle*, const char* disk, disk_health_info* health) {
    CHECK_PARAM(disk);
    CHECK_PARAM(health);
    return check_disk_health(disk, health);
}
