#pragma once

// Facts about the management CPU's own platform: cores and temperatures, BIOS and ME,
// disks. Outside text (image paths, disk names) goes to programs as single arguments.

#include <cstdint>

#include "common/status.h"

struct bios_version_info;  // version, sub-version and release date, 80 characters each
struct bios_update_req;    // image path, update kind, compare flag
struct disk_list_info;     // disk count and up to six names
struct disk_health_info;   // six counters

tavik_status get_cpu_core_num(uint8_t* count);
tavik_status get_cpu_thresholds(uint32_t* crit, uint32_t* max);
tavik_status get_cpu_temp(uint8_t core, uint8_t package, int32_t* temp);
tavik_status get_bios_version(bios_version_info* version);
tavik_status get_me_version(char* text);
tavik_status run_bios_update(const bios_update_req* req);
tavik_status get_check_disks(disk_list_info* disks);
tavik_status check_disk_health(const char* disk, disk_health_info* health);
