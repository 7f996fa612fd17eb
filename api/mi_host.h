#pragma once

// The management interface's entry to the management CPU's own platform: CPU cores and
// temperatures, BIOS and ME versions, the BIOS update and the disks. These work on the host,
// not on the tree: the handle is not needed, and only the BIOS update reads it, to learn
// whether it was opened as a dry run.

#include <cstdint>

#include "common/status.h"
#include "drivers/host_platform.h"

struct mi_handle;

tavik_status mi_get_cpu_core_num(mi_handle* handle, uint8_t* count);
tavik_status mi_get_cpu_thresholds(mi_handle* handle, uint32_t* crit, uint32_t* max);
tavik_status mi_get_cpu_temp(mi_handle* handle, uint8_t core, uint8_t package, int32_t* temp);
tavik_status mi_get_bios_version(mi_handle* handle, bios_version_info* version);
// `text`: HOST_TEXT_SIZE bytes.
tavik_status mi_get_me_version(mi_handle* handle, char* text);
// With a handle opened as a dry run the update is checked and not run (run_bios_update).
tavik_status mi_bios_update(mi_handle* handle, const bios_update_req* req);
tavik_status mi_get_check_disks(mi_handle* handle, disk_list_info* disks);
tavik_status mi_check_disk_health(mi_handle* handle, const char* disk, disk_health_info* health);
