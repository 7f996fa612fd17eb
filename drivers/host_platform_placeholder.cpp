// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/host_platform.h"
#include "drivers/placeholder.h"

// The parameter is unnamed, so the count is left unwritten; callers must look at the status before
// using it.
tavik_status get_cpu_core_num(uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status get_cpu_thresholds(uint32_t*, uint32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status get_cpu_temp(uint8_t, uint8_t, int32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status get_bios_version(bios_version_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The text buffer is not even terminated here, so it must not be printed after this status.
tavik_status get_me_version(char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status run_bios_update(const bios_update_req*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// Unlike the working driver, this does not clear the record: its old contents remain.
tavik_status get_check_disks(disk_list_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status check_disk_health(const char*, disk_health_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
