// The management CPU's platform: its cores and coretemp readings, BIOS and ME versions, the
// BIOS update and the solid-state disks, read through fixed commands, hwmon files and the
// switch operating system's scripts.

#include "drivers/host_platform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access/bus/kernel_client.h"
#include "access/helper.h"
#include "common/log.h"
#include "host/read_only_programs.h"

namespace {

constexpr const char* kCoretempDir = "/sys/devices/platform/coretemp.0/hwmon";
// Six characters cover a milli-degree reading up to 999999. Longer text is cut rather than
// refused, so "1234567" would read as 123456.
constexpr int kHwmonValueChars = 6;
constexpr int kPathSize = 256;
// The refusal of a core number names 4 as the limit, whatever the count: the line stays as
// scripts that read the output know it.
constexpr int kShownCoreLimit = 4;
constexpr int kHealthLines = 6;
constexpr int kScriptLineSize = 255;

constexpr const char* kBiosUpdateScript = "/opt/tms/bin/bios_update.sh";

// Logs the line and yields TAVIK_ERROR, so a failed step can report and leave in one return
// statement.
tavik_status failed(const char* line) {
    TAVIK_LOG_E("%s\n", line);
    return TAVIK_ERROR;
}

// The decimal number at the start of the first characters of an hwmon file.
tavik_status read_hwmon_value(const char* path, int32_t* value) {
    // One zeroed byte more than is read, so strtol finds a terminator even when all six characters
    // are filled. It stops at the file's newline, and text without digits gives 0 with TAVIK_OK.
    char buf[kHwmonValueChars + 1] = {};
    if (helper_read_file(path, buf, kHwmonValueChars) != 0)
        return TAVIK_ERROR;
    *value = static_cast<int32_t>(strtol(buf, nullptr, 10));
    return TAVIK_OK;
}

// The coretemp hwmon directory's file `attr`.
tavik_status coretemp_path(char* path, const char* attr) {
    // The lookup is told the buffer holds kPathSize bytes, so a caller must pass one of at least
    // that size.
    return get_hwmon_name(path, kCoretempDir, kPathSize, attr) == 0 ? TAVIK_OK : TAVIK_ERROR;
}

}  // namespace

// Takes the number after the first colon of the command's first line: "Core Count: 4" gives 4,
// strtoul skipping the blank. A line with no colon fails and leaves *count untouched.
tavik_status get_cpu_core_num(uint8_t* count) {
    CHECK_PARAM(count);
    char line[128] = {};
    if (helper_get_shell_str(tavik::k_dmi_core_count, line, 1, sizeof(line)) != 0)
        return failed("Failed to find core num");
    const char* colon = strchr(line, ':');
    if (!colon)
        return failed("Failed to find core num");
    *count = static_cast<uint8_t>(strtoul(colon + 1, nullptr, 10));
    return TAVIK_OK;
}

// Reads two files in turn through one path buffer. *crit is stored before the second file is
// tried, so when only that one fails the caller gets TAVIK_ERROR with *crit already changed.
tavik_status get_cpu_thresholds(uint32_t* crit, uint32_t* max) {
    CHECK_PARAM(crit);
    CHECK_PARAM(max);
    char path[kPathSize];
    int32_t value = 0;
    if (coretemp_path(path, "temp1_crit") != TAVIK_OK || read_hwmon_value(path, &value) != TAVIK_OK)
        return failed("Failed access package crit temp");
    *crit = static_cast<uint32_t>(value);
    if (coretemp_path(path, "temp1_max") != TAVIK_OK || read_hwmon_value(path, &value) != TAVIK_OK)
        return failed("Failed access package max temp");
    *max = static_cast<uint32_t>(value);
    return TAVIK_OK;
}

// The core count is fetched before the choice between package and core, so a failure there also
// fails a package reading, which makes no use of the count.
tavik_status get_cpu_temp(uint8_t core, uint8_t package, int32_t* temp) {
    CHECK_PARAM(temp);
    uint8_t cores = 0;
    if (get_cpu_core_num(&cores) != TAVIK_OK)
        return failed("Failed to receive CPU core number");
    char path[kPathSize];
    tavik_status rc = TAVIK_OK;
    if (package) {
        rc = coretemp_path(path, "temp1_input");
    } else {
        if (core > cores) {
            TAVIK_LOG_E("Incorrect CPU core num %d > %d\n", core, kShownCoreLimit);
            return TAVIK_BAD_PARAMS;
        }
        // The name is built in two steps: the path up to "temp", then the number and "_input". The
        // prefix needs its own buffer because snprintf may not read from the buffer it writes.
        char prefix[kPathSize];
        rc = coretemp_path(prefix, "temp");
        // temp1 is the package, so core numbers are shifted by two: core 0 reads temp2_input and
        // core 3 reads temp5_input. A result of kPathSize or more means the path was cut, and it
        // is refused rather than opened as some other file.
        if (rc == TAVIK_OK && snprintf(path, sizeof(path), "%s%d_input", prefix, core + 2) >= kPathSize)
            rc = TAVIK_ERROR;
    }
    if (rc != TAVIK_OK || read_hwmon_value(path, temp) != TAVIK_OK)
        return failed("Failed access package crit temp");
    return TAVIK_OK;
}

// The record is cleared first and filled in order, so after a failure the texts already read
// remain and the later ones are empty.
tavik_status get_bios_version(bios_version_info* version) {
    CHECK_PARAM(version);
    *version = bios_version_info{};
    if (helper_get_shell_str(tavik::k_dmi_bios_version, version->version, 1, HOST_TEXT_SIZE) != 0)
        return failed("Failed to retrieve BIOS version");
    if (helper_get_shell_str(tavik::k_dmi_board_version, version->sub_version, 1, HOST_TEXT_SIZE) != 0)
        return failed("Failed to retrieve BIOS sub-version");
    // The board version is kept only when it contains "0ABZS". Otherwise the OEM string is read
    // over it into the same field.
    if (!strstr(version->sub_version, "0ABZS")) {
        if (helper_get_shell_str(tavik::k_dmi_oem_string, version->sub_version, 1, HOST_TEXT_SIZE) != 0)
            return failed("Failed to retrieve BIOS sub-version");
        // An OEM string still holding the vendor's "O.E.M" filler text says nothing useful, so a
        // fixed text replaces it. That text ends in a newline like the lines the commands print.
        if (strstr(version->sub_version, "O.E.M"))
            snprintf(version->sub_version, HOST_TEXT_SIZE, "%s", "Official AMI Release\n");
    }
    if (helper_get_shell_str(tavik::k_dmi_bios_date, version->release_date, 1, HOST_TEXT_SIZE) != 0)
        return failed("Failed to retrieve BIOS release date");
    return TAVIK_OK;
}

tavik_status get_me_version(char* text) {
    CHECK_PARAM(text);
    if (helper_spawn_argv_lines({tavik::k_bios_version_script, tavik::k_bios_version_me_only}, text, 1,
                                HOST_TEXT_SIZE) != 0)
        return failed("Failed to retrieve ME version");
    return TAVIK_OK;
}

// Builds the script's argument vector once, for the dry run and the real run alike, so both pass
// the same checks and the printed words are the ones that would run. Kind 2 with compare set gives
// the script, the image path, "me", "no_reboot" and "compare", in that order.
tavik_status run_bios_update(const bios_update_req* req, bool dry_run) {
    CHECK_PARAM(req);
    // Indexed by bios_update_kind, so the order must follow the enum. The null entry stands for
    // the plain BIOS update, which adds no word.
    static const char* const kKindWord[] = {nullptr, "params", "me", "me_only"};
    // Must come before kKindWord is indexed: kind is a plain uint32_t from the caller and may hold
    // a value outside the table.
    if (req->kind > BIOS_UPDATE_ME_ONLY)
        return failed("Incorrect bios update type");
    CHECK_RC(helper_check_image_path(req->image_path));
    std::vector<std::string> argv = {kBiosUpdateScript, req->image_path};
    if (kKindWord[req->kind])
        argv.emplace_back(kKindWord[req->kind]);
    argv.emplace_back("no_reboot");
    // A compare request together with the ME-only kind is dropped without an error.
    if (req->compare && req->kind != BIOS_UPDATE_ME_ONLY)
        argv.emplace_back("compare");
    if (dry_run) {
        std::string cmd;
        for (const std::string& word : argv)
            cmd += (cmd.empty() ? "" : " ") + word;
        printf("-I- dry run: would run %s\n", cmd.c_str());
        return TAVIK_OK;
    }
    // The status goes back unchanged instead of being folded into TAVIK_ERROR, so callers can see
    // values other than 0 and 1.
    const int rc = helper_spawn_argv(argv, 0);
    if (rc != 0)
        TAVIK_LOG_E("Failed to make BIOS update.\n");
    return rc;
}

// Parses one line of the form "Disk count: 2 Disk list: sda sdb". Both labels must be on that
// first line. The count is stored before the list is parsed, so it may be set even when the call
// fails.
tavik_status get_check_disks(disk_list_info* disks) {
    CHECK_PARAM(disks);
    *disks = disk_list_info{};
    char line[kScriptLineSize] = {};
    if (helper_spawn_argv_lines({tavik::k_disk_number_script}, line, 1, sizeof(line)) != 0)
        return failed("Failed to retrieve disks for health check");
    const char* count = strstr(line, "Disk count:");
    if (!count)
        return failed("Failed to get disk number");
    disks->count = static_cast<uint32_t>(strtoul(count + strlen("Disk count:"), nullptr, 10));
    const char* list = strstr(line, "Disk list:");
    if (!list)
        return failed("Failed to get disk list");
    const char* p = list + strlen("Disk list:");
    int stored = 0;
    // Each pass skips blanks, cuts out one word and moves p past it. With eight valid names the
    // loop stops after six, while count still says 8; slots left over stay empty from the clearing
    // above.
    while (*p && stored < HOST_MAX_DISKS) {
        // The cast matters because isspace is undefined for negative values, which a plain char
        // can hold.
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        const char* end = p;
        while (*end && !std::isspace(static_cast<unsigned char>(*end)))
            ++end;
        const std::string name(p, end);
        // Moved on before the name is judged, so the continue below goes to the next word instead
        // of meeting the same one again.
        p = end;
        // Only blanks were left at the end of the line, so there is no further word.
        if (name.empty())
            break;
        // A rejected name takes no slot, so the stored names stay contiguous from index 0.
        if (!tavik::disk_name_ok(name)) {
            TAVIK_LOG_D("%s: disk name %.*s left out\n", __func__, 16, name.c_str());
            continue;
        }
        snprintf(disks->names[stored++], HOST_DISK_NAME_SIZE, "%s", name.c_str());
    }
    if (stored == 0)
        return failed("Failed to find disk in list");
    return TAVIK_OK;
}

// Looks for five labelled numbers in up to six lines of script output. "Power On Hours=1234" on
// any of them sets power_on_hours to 1234, so the order of the lines does not matter.
tavik_status check_disk_health(const char* disk, disk_health_info* health) {
    CHECK_PARAM(disk);
    CHECK_PARAM(health);
    if (!tavik::disk_name_ok(disk))
        return TAVIK_BAD_PARAMS;
    // Zeroed so that lines the script did not print are empty strings, which match no key.
    char lines[kHealthLines][kScriptLineSize] = {};
    const int rc =
        helper_spawn_argv_lines({tavik::k_disk_health_script, disk, tavik::k_disk_health_no_verify},
                                &lines[0][0], kHealthLines, kScriptLineSize);
    // A failing script is only logged; whatever lines it delivered are still parsed below.
    if (rc != 0)
        TAVIK_LOG_D("Retrieve disks health info of %s, rc %d\n", disk, rc);
    *health = disk_health_info{};
    struct key {
        const char* text;
        uint32_t disk_health_info::*field;
    };
    // The texts are matched letter for letter, "Maximu" included, so changing the spelling here
    // changes which output lines are recognised.
    static const key kKeys[] = {
        {"Average Erase Count=", &disk_health_info::avg_erase_count},
        {"Maximu Erase Count=", &disk_health_info::max_erase_count},
        {"Later Bad Block=", &disk_health_info::later_bad_blocks},
        {"Total Bad Block=", &disk_health_info::total_bad_blocks},
        {"Power On Hours=", &disk_health_info::power_on_hours},
    };
    bool matched[std::size(kKeys)] = {};
    int found = 0;
    for (const char* line : lines) {
        for (size_t k = 0; k < std::size(kKeys); ++k) {
            // A key already found is not searched again, so the first line carrying it wins over a
            // repeat.
            const char* at = matched[k] ? nullptr : strstr(line, kKeys[k].text);
            if (!at)
                continue;
            health->*kKeys[k].field = static_cast<uint32_t>(strtoul(at + strlen(kKeys[k].text), nullptr, 10));
            matched[k] = true;
            ++found;
            // One line feeds at most one field, the first unmatched key in table order.
            break;
        }
    }
    if (found != kHealthLines)
        TAVIK_LOG_D("Disk health reported str_num %d less than max available %d\n", found, kHealthLines);
    return TAVIK_OK;
}
