#pragma once

// Facts about the management CPU's own platform: cores and temperatures, BIOS and ME,
// disks. Outside text (image paths, disk names) goes to programs as single arguments.

#include <cstdint>

#include "common/status.h"

constexpr int HOST_TEXT_SIZE = 80;
constexpr int HOST_IMAGE_PATH_SIZE = 256;
constexpr int HOST_MAX_DISKS = 6;
constexpr int HOST_DISK_NAME_SIZE = 12;

// Each text as the command printed its first line, the newline kept.
struct bios_version_info {
    char version[HOST_TEXT_SIZE];
    char sub_version[HOST_TEXT_SIZE];  // the board's version, or its OEM text
    char release_date[HOST_TEXT_SIZE];
};

enum bios_update_kind : uint32_t {
    BIOS_UPDATE_BIOS = 0,
    BIOS_UPDATE_PARAMS = 1,
    BIOS_UPDATE_WITH_ME = 2,
    BIOS_UPDATE_ME_ONLY = 3,
};

struct bios_update_req {
    char image_path[HOST_IMAGE_PATH_SIZE];
    uint32_t kind;  // bios_update_kind
    uint32_t compare;
};

struct disk_list_info {
    uint32_t count;  // as the script reports it, whatever the number of names
    char names[HOST_MAX_DISKS][HOST_DISK_NAME_SIZE];
};

struct disk_health_info {
    uint32_t avg_erase_count;
    uint32_t max_erase_count;
    uint32_t total_bad_blocks;
    uint32_t later_bad_blocks;
    uint32_t power_on_hours;
    uint32_t power_cycle_count;  // no script reports it
};

// Each answers 0, 1 after its error line, or 5 for a missing argument (and as noted).
tavik_status get_cpu_core_num(uint8_t* count);
// Milli-degrees Celsius, as the coretemp files hold them.
tavik_status get_cpu_thresholds(uint32_t* crit, uint32_t* max);
// The package with `package` set, else core `core` (5: a core above the count).
tavik_status get_cpu_temp(uint8_t core, uint8_t package, int32_t* temp);
tavik_status get_bios_version(bios_version_info* version);
// `text`: HOST_TEXT_SIZE bytes.
tavik_status get_me_version(char* text);
// The update script's status; 1 for an unknown kind, 5 for an image path no program may be
// given (drivers/cpld.h's rule for programmer images). A dry run checks the same and prints
// "-I- dry run: would run <the script and its words>" instead of running it: 0.
tavik_status run_bios_update(const bios_update_req* req, bool dry_run = false);
// The script's disk count and the first six names it lists; a name that is not 1 to 8
// letters and digits is left out.
tavik_status get_check_disks(disk_list_info* disks);
// Missing values stay 0 and the answer is 0, whatever the script did; 5 for a disk name that
// is not 1 to 8 letters and digits.
tavik_status check_disk_health(const char* disk, disk_health_info* health);
