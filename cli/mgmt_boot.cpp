// `mgmt_boot`: the management boot of a modular chassis run from the shell: its leaf and spine
// boards powered on, their LEDs set green and their temperatures shown, then the chassis'
// status LED and every present fan at 40 %.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "access/device/dev_cap.h"
#include "api/mi_control.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "cli/commands.h"
#include "cli/control_cmds.h"
#include "cli/front_end.h"
#include "cli/show_temp_fans.h"
#include "common/log.h"
#include "common/names.h"
#include "common/report_names.h"
#include "drivers/driver_records.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

// Bounds the handles a listing may return and the names typed after from_list.
constexpr int32_t kMaxModules = 1024;
constexpr int32_t kMaxTempDevs = 2048;
constexpr uint8_t kFanTach = 1;
constexpr uint32_t kFanPercent = 40;
constexpr const char* kRule = "---------------------------------------------";

// "-E- tavik: ", the failure text and the status.
void fail_line(const char* text, tavik_status rc) {
    printf("-E- tavik: ");
    printf("%s", text);
    printf(": %s (%d)\n", status_name(rc), rc);
}

void too_many_modules(int32_t count) {
    printf("-E- tavik: ");
    printf("Found %d modules in the system, which is more than maximum allowed modules number (%d)\n", count,
           kMaxModules);
}

// The present boards among `list` (from_list) or among every subsystem of the chassis, in
// list order.
tavik_status get_powered_subsystems(std::vector<uint32_t>& list, bool from_list) {
    mi_handle* handle = g_cli.handle;
    if (!from_list) {
        int32_t count = 0;
        tavik_status rc = mi_list_subsystems(handle, ROOT_SHNDL, nullptr, &count);
        if (rc != TAVIK_OK) {
            fail_line("Failed to get number of systems", rc);
            return rc;
        }
        // The first listing call only counts. A count of 1023 is the largest accepted; it is
        // checked before the list is sized.
        if (count >= kMaxModules) {
            too_many_modules(count);
            return TAVIK_ERROR;
        }
        // At least one slot is made, so data() points at real storage even for a count of 0.
        // `count` then tells the second call the capacity and comes back as the number listed.
        list.assign(size_t(count > 0 ? count : 1), 0);
        count = int32_t(list.size());
        rc = mi_list_subsystems(handle, ROOT_SHNDL, list.data(), &count);
        if (rc != TAVIK_OK) {
            fail_line("Failed to get systems", rc);
            return rc;
        }
        list.resize(size_t(count > 0 ? count : 0));
    }
    TAVIK_LOG_D("%s %d\n", __func__, int(list.size()));
    // The kept boards are gathered apart and swapped in at the end. If a reading fails, the
    // function returns early and `list` still holds the unfiltered handles, so callers must not go
    // on with it.
    std::vector<uint32_t> boards;
    for (uint32_t shndl : list) {
        uint8_t present = 0;
        uint32_t type = 0;
        CHECK_RC(mi_get_subsystem_is_present(handle, shndl, &present));
        CHECK_RC(mi_get_subsystem_type(handle, shndl, &type));
        TAVIK_LOG_D("%s %d type=%d is_present=%d\n", __func__, int(shndl), int(type), present);
        // Power is not read here, whatever the function's name suggests: a board that is present
        // but switched off is kept, and that is how one_by_one and from_list get to power it on.
        // Absent subsystems and those that are not blades drop out without a message.
        if (present && mi_check_blade_type(type) == TAVIK_OK)
            boards.push_back(shndl);
    }
    list.swap(boards);
    return TAVIK_OK;
}

// One board after its power-on: its LEDs green and the temperatures it reports.
tavik_status mgmt_boot_check_module(uint32_t shndl) {
    mi_handle* handle = g_cli.handle;
    printf("%s\n", kRule);
    uint32_t type = 0;
    const char* name = nullptr;
    CHECK_RC(mi_get_subsystem_type(handle, shndl, &type));
    CHECK_RC(mi_get_subsystem_hier_name(handle, shndl, &name));
    if (!name)
        name = "";
    tavik_status rc = TAVIK_OK;
    // For this type the "FAN" LED is set before the "STATUS" LED, and a failure on it returns
    // before the status LED is touched.
    if (type == SUBSYS_ZM113) {
        rc = mi_set_led(handle, shndl, "FAN", LED_GREEN);
        if (rc != TAVIK_OK) {
            cli::print_error_status("Set fan LED \"%s\" failed ", name, rc);
            return rc;
        }
    }
    rc = mi_set_led(handle, shndl, "STATUS", LED_GREEN);
    if (rc != TAVIK_OK) {
        cli::print_error_status("Set status LED \"%s\" failed ", name, rc);
        return rc;
    }
    // Reached once the LEDs were set. In all_at_once mode the power-on itself was made earlier, by
    // mi_pwr_on_modules.
    printf("-I- Power on \"%s\"             Passed\n", name);

    std::vector<uint32_t> dhndls(kMaxTempDevs, 0);
    int32_t found = 0;
    int32_t written = 0;
    rc = mi_get_devs_for_capabilities(handle, shndl, DEV_CAP_TEMP, kMaxTempDevs, dhndls.data(), &found,
                                      &written);
    if (rc != TAVIK_OK) {
        cli::print_error_status("Get temp devices of \"%s\" failed ", name, rc);
        return rc;
    }
    printf("-I- Get temp devices of \"%s\"  Passed\n", name);
    // The loop below indexes `dhndls` up to `written`, so the number is capped at the size of the
    // vector.
    if (written > kMaxTempDevs)
        written = kMaxTempDevs;
    for (int32_t i = 0; i < written; ++i) {
        temp_info temps{};
        // A device that cannot be read does not stop the board: its status is looked at below and
        // the loop goes on with the next device.
        cli::mark_call_failed(&temps.query_status, mi_get_i2c_dev_temp(handle, dhndls[size_t(i)], &temps));
        const char* dev_name = cli::hier_name(handle, dhndls[size_t(i)]);
        if (temps.query_status == 0) {
            // The reported count is capped at the size of `sensors`, so the index stays inside the
            // array.
            const uint32_t count =
                temps.count < uint32_t(TEMP_INFO_SENSORS) ? temps.count : TEMP_INFO_SENSORS;
            for (uint32_t k = 0; k < count; ++k) {
                printf("%s     ", dev_name);
                // Two decimals: 41.5 is shown as 41.50.
                printf("   %3.02f\n", temps.sensors[k].temp);
            }
        } else if (temps.query_status != QS_NOT_PRESENT) {
            // A device that is not present is passed over in silence; for any other status the
            // line shows its name in place of a temperature.
            printf("%s    ", dev_name);
            printf("%s\n", query_status_name(int(temps.query_status)));
        }
    }
    printf("-I- Show temp of \"%s\"         Passed\n", name);
    // The closing rule is followed by an empty line that separates the boards' blocks.
    printf("%s\n\n", kRule);
    return TAVIK_OK;
}

// The boards of `list` (powered on first when asked), then the chassis' status LED and fans.
tavik_status mgmt_boot_com(const std::vector<uint32_t>& list, bool power_on) {
    mi_handle* handle = g_cli.handle;
    for (uint32_t shndl : list) {
        const char* name = nullptr;
        CHECK_RC(mi_get_subsystem_hier_name(handle, shndl, &name));
        // False in all_at_once mode, where the boards were powered together before this call.
        if (power_on) {
            const tavik_status rc = mi_set_module_power_state(handle, shndl, 1);
            if (rc != TAVIK_OK) {
                printf("-E- tavik: ");
                printf("Failed to power on the modules \"%s\" due to %s\n", name ? name : "",
                       status_name(rc));
                // A board that does not power on is reported and skipped: its LEDs and
                // temperatures are left alone, the remaining boards and the chassis steps still
                // run, and the command's answer does not change.
                continue;
            }
        }
        // Unlike a failed power-on, a failed check ends the command here, before the later boards,
        // the chassis LED and the fans.
        CHECK_RC(mgmt_boot_check_module(shndl));
    }
    // The chassis LED is a courtesy: the boards are up whatever it shows.
    mi_set_led(handle, ROOT_SHNDL, "STATUS", LED_GREEN);

    // The fan step gives the command its answer. It is also reached with an empty list, so a
    // chassis without boards still gets its LED and fans set.
    return cli::set_present_fans_power(handle, g_cli.selected_shndl, kFanTach, kFanPercent, 0);
}

}  // namespace

tavik_status cli::mgmt_boot(int argc, char** argv) {
    mi_handle* handle = g_cli.handle;
    // argv[0] is the command itself. No word means one_by_one and a single word is the mode. With
    // two or more, the first is skipped unread and the rest are names: "mgmt_boot x L01 L02"
    // handles two boards as from_list.
    const int words = argc - 1;
    const char* mode = "one_by_one";
    bool named = false;
    std::vector<uint32_t> list;
    if (words >= 2) {
        // The first word only says that module names follow.
        if (words - 1 > kMaxModules) {
            too_many_modules(words - 1);
            return TAVIK_ERROR;
        }
        for (int i = 2; i < argc; ++i) {
            // A slot name is "/" and three characters: "L012" is "/L01".
            char name[5] = "";
            snprintf(name, sizeof(name), "/%.3s", argv[i]);
            uint32_t shndl = 0;
            // All names are resolved before any board is powered, so one unknown name ends the
            // command with the hardware untouched.
            const tavik_status rc = mi_get_subsystem_by_name(handle, name, &shndl);
            if (rc != TAVIK_OK) {
                printf("-E- tavik: ");
                printf("mi_get_subsystem_by_name failed status = %s\n", status_name(rc));
                return TAVIK_ERROR;
            }
            list.push_back(shndl);
        }
        mode = "from_list";
        named = true;
    } else {
        if (words == 1)
            mode = argv[1];
        // This runs before the mode word is checked, so an unknown mode first lists the chassis
        // and is then refused, with nothing powered.
        CHECK_RC(get_powered_subsystems(list, false));
    }

    tavik_status rc = TAVIK_OK;
    if (std::strcmp(mode, "all_at_once") == 0) {
        const uint32_t none = 0;
        // data() of an empty vector may be null, so the address of a dummy handle is passed with a
        // length of 0.
        rc = mi_pwr_on_modules(handle, list.empty() ? &none : list.data(), int32_t(list.size()));
        if (rc != TAVIK_OK) {
            fail_line("mi_pwr_on_modules failed ", rc);
            return rc;
        }
        printf("-I- mi_pwr_on_modules succeeded\n");
        // The list is built anew after the power-on, so the boards checked are those that answer
        // as present now, not those found before it.
        CHECK_RC(get_powered_subsystems(list, false));
        rc = mgmt_boot_com(list, false);
    } else if (std::strcmp(mode, "one_by_one") == 0) {
        rc = mgmt_boot_com(list, true);
    } else if (std::strcmp(mode, "from_list") == 0) {
        // With typed names this filters the given handles, and a name typed twice stays twice and
        // is handled twice. For a lone "from_list" `named` is false, so the chassis is listed
        // again and every present board is taken.
        CHECK_RC(get_powered_subsystems(list, named));
        rc = mgmt_boot_com(list, true);
    } else {
        printf("-E- tavik: ");
        printf("\"mgmt_boot %s\" command is not found.\n", mode);
        return TAVIK_ERROR;
    }
    CHECK_RC(rc);
    return TAVIK_OK;
}
