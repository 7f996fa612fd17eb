// The CPLD, regulator and host-platform commands and reports of the front end: CPLD versions,
// part numbers, registers, upgrade mode and field upgrade, regulator statuses, the firmware
// burn, the host CPU's temperatures, BIOS and ME versions, the BIOS update, the disks, and the
// full dump.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access/helper.h"
#include "api/mi_cpld.h"
#include "api/mi_handle.h"
#include "api/mi_host.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "api/mi_show_report.h"
#include "cli/cmd_tables.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/number_word.h"
#include "common/log.h"
#include "common/names.h"

namespace {

constexpr const char* kDumpPath = "/tmp/tavik_dump";
// Bounds both the handle array in show_all and the count passed with it, so the second listing
// call is told no more room than the array has.
constexpr int32_t kMaxSubsystems = 1024;
// Room for 19 characters and the terminator. A longer module name is shortened in the heading
// alone; the lookup uses the word as typed.
constexpr size_t kModuleLabelSize = 20;
// Both limits are compared with strlen, so they count characters without the terminating zero: a
// name of 31 passes, one of 32 is refused.
constexpr size_t kMaxCpldName = 31;
constexpr size_t kMaxImagePath = 254;

// The text goes through "%s", so a percent sign in it is printed as it stands. The newline is
// added here; callers pass lines without one.
void error_line(const char* line) {
    printf("-E- tavik: ");
    printf("%s\n", line);
}

// The front end's line for a failed management call: the failure text, then the status.
tavik_status call_failed(tavik_status rc, const char* what, const char* arg) {
    // `what` is itself the format and must hold exactly one "%s", which takes `arg`. Pass literals
    // for it, not text that came from the command line.
    printf("-E- tavik: ");
    printf(what, arg);
    printf(": %s (%d)\n", status_name(rc), rc);
    return rc;
}

// A CPLD number, upgrade mode, register address or value: one byte, a number in full; anything
// above is refused, not cut.
bool parse_byte(const char* word, uint8_t* value) {
    // The number is parsed at full width before the range test, so 256 is seen as 256 and refused
    // instead of becoming 0. On failure *value is left untouched.
    uint32_t v = 0;
    if (!parse_number_word(word, &v) || v > 0xFF)
        return false;
    *value = static_cast<uint8_t>(v);
    return true;
}

// Prints its own failure line, so a command that calls it passes the status on without adding a
// message. *dhndl is meant for use after TAVIK_OK.
tavik_status find_device(const char* name, uint32_t* dhndl) {
    const tavik_status rc = mi_get_dev_by_name(g_cli.handle, name, dhndl);
    if (rc != TAVIK_OK)
        return call_failed(rc, "Failed to locate device %s ", name);
    return TAVIK_OK;
}

// ---- CPLD versions and regulator statuses ----

// What a module listing reads: the CPLDs and their versions, or the regulators and their
// statuses.
struct component_kind {
    // Goes into headings and totals, such as "CPLD number" or "Total TPS number".
    const char* kind;  // "CPLD", "TPS"
    // Fills names and values together for the whole system, given the room in the array, while
    // list_module yields names alone and leaves each value to a read_one call.
    tavik_status (*list_system)(mi_handle*, int32_t, uint32_t*, system_comp_entry*);
    tavik_status (*list_module)(mi_handle*, uint32_t, dev_name_list*);
    tavik_status (*read_one)(mi_handle*, uint32_t, const char*, uint8_t*);
    // A format with one "%s" for the device name and its own newline, because it goes to printf
    // directly. list_failed goes through error_line, which adds the newline, so it must not carry
    // one.
    const char* read_failed;  // "Failed to get CPLD: %s version\n"
    const char* list_failed;
    // Chooses the row in print_entry: true adds a status name after the byte, false prints the
    // byte as a version.
    bool with_status_name;
};

// The regulator row needs two steps for its name: tps_status_index turns the raw status byte into
// an index and tps_status_name turns that into text. The raw byte is printed as well.
void print_entry(const component_kind& k, const char* name, uint8_t value) {
    if (k.with_status_name)
        printf("%20s\tstatus: 0x%02x %s\n", name, value, tps_status_name(tps_status_index(value)));
    else
        printf("%20s\tversion: 0x%02x\n", name, value);
}

// Serves both listings; `k` supplies the calls and the texts. With no word it lists the selected
// module, with "all" the whole system, and with another word the module of that name. An empty
// word counts as no word.
tavik_status show_components(const component_kind& k, int argc, char** argv) {
    const char* word = argc > 1 ? argv[1] : "";
    char label[kModuleLabelSize];
    snprintf(label, sizeof(label), "%s", "MGMT");
    uint32_t shndl = g_cli.selected_shndl;
    const bool whole = strcmp(word, "all") == 0;
    if (*word != '\0' && !whole) {
        // A successful lookup replaces the selected module's handle in `shndl`. An unknown name
        // ends the command here, before a device is queried.
        if (mi_get_subsystem_by_name(g_cli.handle, word, &shndl) != TAVIK_OK) {
            printf("-E- tavik: ");
            printf("Did not find module \"%s\" in the system\n", word);
            return TAVIK_UNKNOWN_SUBSYSTEM_NAME;
        }
        snprintf(label, sizeof(label), "%s", word);
    }
    if (whole) {
        // Zero-initialised, so an entry the call leaves unfilled has a null name and an empty
        // list. The null name is printed as an empty string below.
        std::vector<system_comp_entry> entries(SHOW_MAX_ENTRIES, system_comp_entry{});
        uint32_t count = 0;
        if (k.list_system(g_cli.handle, SHOW_MAX_ENTRIES, &count, entries.data()) != TAVIK_OK) {
            error_line(k.list_failed);
            return TAVIK_ERROR;
        }
        uint32_t total = 0;
        // The reported count and the array size both limit the walk, so a count above the room
        // given cannot lead past the end. The inner loop bounds each name list in the same way.
        for (uint32_t e = 0; e < count && e < entries.size(); ++e) {
            const system_comp_entry& entry = entries[e];
            printf("%s %s number: %d\n", entry.name ? entry.name : "", k.kind, entry.list.count);
            for (uint32_t i = 0; i < entry.list.count && i < DEV_NAME_LIST_MAX; ++i, ++total)
                print_entry(k, entry.list.names[i], entry.values[i]);
        }
        printf("Total %s number: %d\n", k.kind, total);
        return TAVIK_OK;
    }
    dev_name_list list{};
    if (k.list_module(g_cli.handle, shndl, &list) != TAVIK_OK) {
        error_line(k.list_failed);
        return TAVIK_ERROR;
    }
    uint8_t values[DEV_NAME_LIST_MAX] = {};
    uint32_t total = 0;
    // `list.count` comes from the management call. Both loops below index names and values with
    // this clamped count, which keeps them inside DEV_NAME_LIST_MAX.
    const uint32_t count = std::min<uint32_t>(list.count, DEV_NAME_LIST_MAX);
    for (uint32_t i = 0; i < count; ++i) {
        if (k.read_one(g_cli.handle, shndl, list.names[i], &values[i]) != TAVIK_OK) {
            printf("-E- tavik: ");
            printf(k.read_failed, list.names[i]);
            // A device that cannot be read gets its error line and the walk goes on, so one bad
            // device does not hide the others of the module.
            continue;
        }
        total = list.count;
    }
    printf("%s %s number: %d\n", label, k.kind, list.count);
    for (uint32_t i = 0; i < count; ++i)
        print_entry(k, list.names[i], values[i]);
    printf("Total %s number: %d\n", k.kind, total);
    return TAVIK_OK;
}

// The initialisers are positional and follow the field order of component_kind. Several
// neighbouring fields share a type, so two swapped texts would still compile.
const component_kind kCplds = {"CPLD",
                               mi_get_all_system_cplds,
                               mi_get_all_cplds,
                               mi_get_cpld_version,
                               "Failed to get CPLD: %s version\n",
                               "Failed to receive all CPLDs",
                               false};
const component_kind kRegulators = {"TPS",
                                    mi_get_all_system_tps,
                                    mi_get_all_tps,
                                    mi_get_tps_status,
                                    "Failed to get TPS: %s status\n",
                                    "Failed to receive all TPSs",
                                    true};

// ---- BIOS update options ----

// One option word: its effect on the request, 0, or -1 for a word it does not know.
int parse_bios_update_args(const char* word, bios_update_req* req) {
    // Words match by prefix, so "params_x" also counts as "params". The three kinds overwrite each
    // other and the last one given wins, while "compare" sets a separate field and combines with
    // any of them.
    if (strncmp(word, "params", 6) == 0) {
        req->kind = BIOS_UPDATE_PARAMS;
    } else if (strncmp(word, "me_only", 7) == 0) {
        // Must be tested before "me": "me_only" also starts with those two letters and would be
        // taken for the shorter option.
        req->kind = BIOS_UPDATE_ME_ONLY;
    } else if (strncmp(word, "me", 2) == 0) {
        req->kind = BIOS_UPDATE_WITH_ME;
    } else if (strncmp(word, "compare", 7) == 0) {
        req->compare = 1;
    } else {
        error_line("Incorrect parameter for bios_update");
        return -1;
    }
    return 0;
}

}  // namespace

tavik_status cli::show_cpld_ver(int argc, char** argv) {
    return show_components(kCplds, argc, argv);
}

tavik_status cli::cmd_show_tps_status(int argc, char** argv) {
    return show_components(kRegulators, argc, argv);
}

tavik_status cli::show_cpld_pn(int argc, char** argv) {
    // argc counts the command word too, so 2 means one argument, the CPLD number.
    if (argc != 2) {
        error_line("\"show_cpld_pn\" command needs 2 parameters.");
        return TAVIK_ERROR;
    }
    uint8_t number = 0;
    if (!parse_byte(argv[1], &number)) {
        error_line("Illegal cpld number");
        return TAVIK_ERROR;
    }
    uint16_t pn = 0;
    const tavik_status rc = mi_cpld_get_pn(g_cli.handle, number, &pn);
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("Failed to get CPLD %d SN", number);
        printf(": %s (%d)\n", status_name(rc), rc);
        return rc;
    }
    printf("CPLD PN %d 0x%04x\n", number, pn);
    return TAVIK_OK;
}

tavik_status cli::cmd_cpld_update(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        error_line("cpld_update command requires 2 or 3 parameters");
        return -1;
    }
    const char* name = argv[1];
    const char* path = argv[2];
    // A name or path that does not fit is refused: a cut path could name another image.
    for (const auto& [word, limit] : {std::pair{name, kMaxCpldName}, std::pair{path, kMaxImagePath}}) {
        // A word exactly as long as its limit passes. Both words are checked before the module
        // lookup and the update, so a refusal leaves the device alone.
        if (strlen(word) > limit) {
            printf("-E- tavik: ");
            printf("cpld_update: %s is too long\n", word);
            return TAVIK_ERROR;
        }
    }
    uint32_t shndl = g_cli.selected_shndl;
    // The module is optional: with argc 3 the test stops before argv[3] is looked at and the
    // selected module stays in force.
    if (argc == 4 && mi_get_subsystem_by_name(g_cli.handle, argv[3], &shndl) != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("Did not find module \"%s\" in the system\n", argv[3]);
        return TAVIK_UNKNOWN_SUBSYSTEM_NAME;
    }
    const tavik_status rc = mi_update_cpld(g_cli.handle, shndl, name, path);
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("CPLD %s update %s failed\n", name, path);
    }
    return rc;
}

// ---- Registers, upgrade mode, burn ----

tavik_status cli::cmd_set_cpld(int argc, char** argv) {
    // Four words: the command, the device name, the register and the value. Both numbers are
    // parsed before the device lookup, so a bad one ends the command before any management call.
    if (argc != 4) {
        error_line("\"set_cpld\" command need 4 parameters.");
        return TAVIK_ERROR;
    }
    uint8_t reg = 0, value = 0;
    if (!parse_byte(argv[2], &reg)) {
        error_line("Illegal register address");
        return TAVIK_ERROR;
    }
    if (!parse_byte(argv[3], &value)) {
        error_line("Illegal cpld register value");
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0;
    CHECK_RC(find_device(argv[1], &dhndl));
    const tavik_status rc = mi_cpld_set(g_cli.handle, dhndl, reg, value);
    if (rc != TAVIK_OK)
        return call_failed(rc, "Set  \"%s\" register failed ", argv[1]);
    return TAVIK_OK;
}

// Follows the same order as cmd_set_cpld: the register is checked first, then the device is found
// by name, then the register is read.
tavik_status cli::cmd_get_cpld(int argc, char** argv) {
    if (argc != 3) {
        error_line("\"get_cpld\" command need 3 parameters.");
        return TAVIK_ERROR;
    }
    uint8_t reg = 0;
    if (!parse_byte(argv[2], &reg)) {
        error_line("Illegal register address");
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0;
    CHECK_RC(find_device(argv[1], &dhndl));
    uint8_t value = 0;
    const tavik_status rc = mi_cpld_get(g_cli.handle, dhndl, reg, &value);
    if (rc != TAVIK_OK)
        return call_failed(rc, "Get \"%s\" register failed ", argv[1]);
    printf("%s reg: 0x%x = 0x%x\n", argv[1], reg, value);
    return TAVIK_OK;
}

tavik_status cli::cmd_set_cpld_upgrade(int argc, char** argv) {
    if (argc != 3) {
        error_line("\"set_cpld_upgrade\" command need 3 parameters.");
        return TAVIK_ERROR;
    }
    uint8_t number = 0, mode = 0;
    if (!parse_byte(argv[1], &number)) {
        error_line("Illegal cpld number");
        return TAVIK_ERROR;
    }
    if (!parse_byte(argv[2], &mode)) {
        error_line("Illegal mode type");
        return TAVIK_ERROR;
    }
    // The mode byte is passed on as given. The message below merely tells zero from nonzero, so a
    // mode of 2 is sent as 2 and reported as "enable".
    const tavik_status rc = mi_cpld_set_upgrade(g_cli.handle, number, mode);
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("Failed to set cpld %d upgrade", number);
        printf(": %s (%d)\n", status_name(rc), rc);
        return rc;
    }
    printf("Set CPLD %d upgrade %s\n", number, mode ? "enable" : "disable");
    return TAVIK_OK;
}

tavik_status cli::cmd_burn_device(int argc, char** argv) {
    if (argc != 3) {
        printf("-E- tavik: ");
        printf(
            "\"burn_device\" command must get exactly two arguments.\n"
            "             burn_device <device name> <file_name> f.e.\n"
            "  tavik burn_device /PS1/PS-CONTROLLER RFWE-SGD009-9G0G1B_V0208.bin");
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0;
    // The name is resolved before the burn starts, so an unknown device ends the command with the
    // image file still unused.
    CHECK_RC(find_device(argv[1], &dhndl));
    const tavik_status rc = mi_dev_fw_burn(g_cli.handle, dhndl, argv[2]);
    if (rc != TAVIK_OK)
        return call_failed(rc, "Failed to burn %s ", argv[1]);
    return TAVIK_OK;
}

// ---- The host platform ----

tavik_status cli::show_cpu_temp(int, char**) {
    uint8_t cores = 0;
    // A count of zero is treated as a failed read even when the call succeeds, because the
    // per-core loop would then print nothing and hide the problem.
    if (mi_get_cpu_core_num(g_cli.handle, &cores) != TAVIK_OK || cores == 0) {
        error_line("Failed to receive CPU core number");
        return TAVIK_ERROR;
    }
    uint32_t crit = 0, max = 0;
    // The critical threshold comes first in this call and the maximum second, the reverse of the
    // order in which they are printed.
    if (mi_get_cpu_thresholds(g_cli.handle, &crit, &max) != TAVIK_OK) {
        error_line("Failed to receive CPU temp thresholds");
        return TAVIK_ERROR;
    }
    // Readings are in thousandths of a degree, so 85000 is printed as 85.00.
    printf("CPU max threshold temperature\t: %5.2f C\n", static_cast<float>(max) / 1000.0f);
    printf("CPU crit threshold temperature\t: %5.2f C\n", static_cast<float>(crit) / 1000.0f);
    int32_t temp = 0;
    // The last argument picks the sensor: 1 asks for the package, 0 in the loop below asks for the
    // core numbered by the argument before it.
    if (mi_get_cpu_temp(g_cli.handle, 0, 1, &temp) != TAVIK_OK) {
        error_line("Failed to receive CPU package temp");
        return TAVIK_ERROR;
    }
    printf("CPU package temperature\t: %5.2f C\n", static_cast<float>(temp) / 1000.0f);
    // The first core that fails ends the command with an error; the lines already printed for
    // earlier cores stay on the screen.
    for (int core = 0; core < cores; ++core) {
        if (mi_get_cpu_temp(g_cli.handle, static_cast<uint8_t>(core), 0, &temp) != TAVIK_OK) {
            printf("-E- tavik: ");
            printf("Failed to receive CPU core %d temp\n", core);
            return TAVIK_ERROR;
        }
        printf("CPU core %d temperature\t: %5.2f C\n", core, static_cast<float>(temp) / 1000.0f);
    }
    return TAVIK_OK;
}

tavik_status cli::show_bios_ver(int, char**) {
    bios_version_info info{};
    if (mi_get_bios_version(g_cli.handle, &info) != TAVIK_OK) {
        error_line("Failed to get BIOS version");
        return TAVIK_ERROR;
    }
    // No newline is added after these three texts, so a line break has to come from the strings
    // themselves.
    printf("BIOS Version:\t\t%s", info.version);
    printf("BIOS SubVersion:\t%s", info.sub_version);
    printf("BIOS Release Date:\t%s", info.release_date);
    return TAVIK_OK;
}

tavik_status cli::show_me_ver(int, char**) {
    char text[HOST_TEXT_SIZE] = {};
    if (mi_get_me_version(g_cli.handle, text) != TAVIK_OK) {
        error_line("Failed to get ME version");
        return TAVIK_ERROR;
    }
    printf("%s", text);
    return TAVIK_OK;
}

tavik_status cli::bios_update(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        error_line("bios_update command requires 1, 2 or 3 parameters");
        return -1;
    }
    bios_update_req req{};
    // Each unknown word adds -1, so parsing goes on and every bad word gets its own line. Two bad
    // words give -2, which is also the status returned; nothing is updated unless the sum is 0.
    int options = 0;
    for (int i = 2; i < argc; ++i)
        options += parse_bios_update_args(argv[i], &req);
    if (options != 0) {
        LOG_CHECK_RC(options);
        return options;
    }
    // A path too long for the request keeps one character more than the update takes, so
    // it is refused rather than cut to another file's name.
    snprintf(req.image_path, sizeof(req.image_path), "%s", argv[1]);
    const tavik_status rc = mi_bios_update(g_cli.handle, &req);
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("BIOS update %s failed\n", argv[1]);
    }
    return rc;
}

tavik_status cli::cmd_check_disks(int, char**) {
    disk_list_info disks{};
    tavik_status rc = mi_get_check_disks(g_cli.handle, &disks);
    if (rc != TAVIK_OK) {
        error_line("Can't get disks for check");
        return rc;
    }
    const uint32_t count = std::min<uint32_t>(disks.count, HOST_MAX_DISKS);
    // Stops at the clamped count or at the first empty name, whichever comes first, so unused
    // slots are not queried.
    for (uint32_t i = 0; i < count && disks.names[i][0] != '\0'; ++i) {
        disk_health_info health{};
        rc = mi_check_disk_health(g_cli.handle, disks.names[i], &health);
        // The first disk whose data cannot be read ends the command with that status; disks after
        // it are not tried.
        if (rc != TAVIK_OK) {
            error_line("Can't get disk health data");
            return rc;
        }
        printf("\nDisk:\t\t\t%s\n", disks.names[i]);
        printf("Average Erase Count:\t%d\n", static_cast<int>(health.avg_erase_count));
        printf("Maximum Erase Count:\t%d\n", static_cast<int>(health.max_erase_count));
        printf("Later Bad Blocks:\t%d\n", static_cast<int>(health.later_bad_blocks));
        printf("Total Bad Blocks:\t%d\n", static_cast<int>(health.total_bad_blocks));
        printf("Power On Hours:\t\t%d\n", static_cast<int>(health.power_on_hours));
        printf("Power Cycle Count:\t%d\n", static_cast<int>(health.power_cycle_count));
    }
    return TAVIK_OK;
}

// ---- The full dump ----

tavik_status cli::show_all(int, char**) {
    // The report is built in memory and put in place as a fresh file: whatever sits at the
    // path (a link planted there included) is never opened.
    char* buf = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buf, &size);
    if (!out) {
        printf("-E- tavik: ");
        printf("Failed to create %s: %s\n", kDumpPath, strerror(errno));
        return TAVIK_ERROR;
    }
    std::vector<uint32_t> shndls(kMaxSubsystems, 0);
    int32_t count = 0;
    // The first call has no array and just asks how many subsystems there are; the second fills
    // the handles. If either fails the report stays empty, but the file is still replaced.
    if (mi_list_subsystems(g_cli.handle, CLI_WHOLE_SYSTEM, nullptr, &count) == TAVIK_OK) {
        // A count of 1500 becomes 1024 here, since the same variable tells the second call how
        // much room the array has.
        count = std::min(count, kMaxSubsystems);
        if (mi_list_subsystems(g_cli.handle, CLI_WHOLE_SYSTEM, shndls.data(), &count) == TAVIK_OK)
            show_all_to_stream(g_cli.handle, shndls.data(), count, out);
    }
    // Must come before `buf` and `size` are used: a memory stream brings them up to date when it
    // is flushed or closed, and after the close the buffer belongs to the caller.
    fclose(out);
    // Copies by length, so a zero byte inside the report does not cut it short. The copy is made
    // before the buffer is freed.
    const std::string report(buf ? buf : "", size);
    free(buf);
    // Mode 0600 keeps the dump readable and writable by its owner alone.
    if (!replace_file(kDumpPath, report, 0600)) {
        printf("-E- tavik: ");
        printf("Failed to create %s: %s\n", kDumpPath, strerror(errno));
        return TAVIK_ERROR;
    }
    return TAVIK_OK;
}
