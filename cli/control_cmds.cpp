// The control commands: GPIO expanders, fan power, module power and LEDs, the retired point
// command, and the device predicates that go with them.

#include "cli/control_cmds.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "access/bus/com.h"
#include "api/mi_control.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "cli/cmd_device.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/number_word.h"
#include "cli/show_temp_fans.h"
#include "common/log.h"

namespace cli {

namespace {

constexpr uint32_t kFanCapability = 0x4;
// Matched as a whole word in the last position of set_fan, and nowhere else on the line.
constexpr const char* kMaxPowerOption = "-set_max_power";

tavik_status usage(const char* text) {
    printf("-E- tavik: %s\n", text);
    // Returning the error from here lets a handler print its usage and leave in a single return
    // statement.
    return TAVIK_ERROR;
}

// The tach and percent words of set_fan; a bad one prints its line.
bool parse_fan_words(const char* tach_word, const char* percent_word, uint8_t* tach, uint32_t* percent) {
    uint32_t value = 0;
    if (!parse_number_word(tach_word, &value) || uint8_t(value) < 1 || uint8_t(value) > 10) {
        printf("-E- tavik: Illegal Teach number \"%s\", it must be between 1 and 6.\n", tach_word);
        return false;
    }
    *tach = uint8_t(value);
    // *tach is already written at this point, so the outputs may be used only when the function
    // returns true. The percent is compared at full width, so 256 is refused instead of being cut
    // down to 0.
    if (!parse_number_word(percent_word, &value) || value > 100) {
        printf("-E- tavik: Illegal power percent \"%s\", it must be between 1 and 100.\n", percent_word);
        return false;
    }
    *percent = value;
    return true;
}

}  // namespace

tavik_status set_present_fans_power(mi_handle* handle, uint32_t shndl, uint8_t tach, uint32_t percent,
                                    uint8_t set_max) {
    // The array's capacity is also passed to the listing call, which needs it to know how many
    // handles fit. The two have to stay the same constant.
    uint32_t dhndls[CLI_MAX_CAPABLE_DEVS] = {};
    int32_t count = 0;
    char name_format[CLI_NAME_FORMAT_SIZE] = {};
    CHECK_RC(list_devs_by_capability(handle, shndl, kFanCapability, dhndls, &count, CLI_MAX_CAPABLE_DEVS,
                                     "Fans", name_format));
    // The loop stops at the first failure. Fans handled before it keep their new setting and those
    // after it are not touched, so an error can leave the group at mixed speeds.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t present = 0;
        // A fan that cannot be read may still run at its old speed: that is a failure, not
        // an absent fan.
        tavik_status rc = mi_get_i2c_dev_present(handle, dhndls[i], &present);
        // Skipping is right only for a fan that was read successfully and reported as absent.
        if (rc == TAVIK_OK && !present)
            continue;
        // The same rc carries both the presence read and the power setting, so a failure of either
        // reaches the one report below with the name of the fan.
        if (rc == TAVIK_OK)
            rc = mi_set_fan_power(handle, dhndls[i], tach, percent, set_max);
        if (rc != TAVIK_OK) {
            print_failure("Set Fan power \"%s\" failed ", hier_name(handle, dhndls[i]), rc);
            return rc;
        }
    }
    return TAVIK_OK;
}

tavik_status cmd_p(int argc, char** argv) {
    (void)argv;
    // The word stays in the table, but both ways through this handler end in TAVIK_ERROR. The
    // argument count just decides which message is shown.
    if (argc != 2)
        return usage("\"point\" command must get exactly one argument");
    printf("-E- the point command is not available anymore\n");
    return TAVIK_ERROR;
}

tavik_status cmd_init_gpio(int argc, char** argv) {
    if (argc != 2)
        return usage("\"init_gpio\" command must get exactly one argument");
    const char* name = argv[1];
    uint32_t dhndl = 0;
    CHECK_RC(locate_device(g_cli.handle, name, &dhndl));
    const tavik_status rc = mi_init_gpio(g_cli.handle, dhndl);
    if (rc != TAVIK_OK)
        print_failure("Init Gpio device \"%s\" failed ", name, rc);
    return rc;
}

tavik_status cmd_set_gpio(int argc, char** argv) {
    if (argc != 4)
        return usage("\"set_gpio\" command must get exactly Three argument");
    const char* name = argv[1];
    uint32_t value = 0;
    if (!parse_number_word(argv[3], &value) || uint8_t(value) > 1) {
        printf("-E- tavik: Illegal Gpio pin value \"%s\", it must be 0 or 1\n", argv[3]);
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0;
    CHECK_RC(locate_device(g_cli.handle, name, &dhndl));
    // The pin word is handed on as text. Whether it names a pin of this device is decided by the
    // call, and a failure is reported under the device name.
    const tavik_status rc = mi_set_gpio_pin(g_cli.handle, dhndl, argv[2], uint8_t(value));
    if (rc != TAVIK_OK)
        print_failure("Set Gpio pin \"%s\" failed ", name, rc);
    return rc;
}

tavik_status cmd_set_fan(int argc, char** argv) {
    // The count includes the command word: 4 words are the name, tach and percent, and the fifth
    // is the optional maximum power switch.
    if (argc != 4 && argc != 5)
        return usage("\"set_fan\" command need 4 or 5 parameters.");
    uint8_t tach = 0;
    uint32_t percent = 0;
    // Both numbers are checked before any device is looked up, so a bad word changes no fan,
    // including when the name is all.
    if (!parse_fan_words(argv[2], argv[3], &tach, &percent))
        return TAVIK_ERROR;
    uint8_t set_max = 0;
    // Only the exact option word sets the flag; with any other fifth word set_max stays 0 and the
    // command goes on as if it had four words.
    if (argc == 5 && strcmp(argv[4], kMaxPowerOption) == 0) {
        set_max = 1;
        printf("-W- This operation may change the max power of the fan(s) to 100%%\n");
    }
    const char* name = argv[1];
    // Tested ahead of the device lookup, so all is never searched for as a device name. It covers
    // the present fans under the selected subsystem, and failures are reported by the called
    // function, one fan at a time.
    if (strcmp(name, "all") == 0)
        return set_present_fans_power(g_cli.handle, g_cli.selected_shndl, tach, percent, set_max);
    uint32_t dhndl = 0;
    CHECK_RC(locate_device(g_cli.handle, name, &dhndl));
    const tavik_status rc = mi_set_fan_power(g_cli.handle, dhndl, tach, percent, set_max);
    if (rc != TAVIK_OK)
        print_failure("Set Fan power \"%s\" failed ", name, rc);
    return rc;
}

tavik_status cmd_set_power(int argc, char** argv) {
    if (argc != 3)
        return usage(
            "\"set_power\" command must get exactly Two argument, (set_power <module_name> <off/on>).");
    const char* name = argv[1];
    uint8_t mode = 0;
    // The mode word ignores case, so OFF and Off work too. It is settled before the subsystem
    // lookup, so a mistyped mode never reaches the module.
    if (strcasecmp(argv[2], "off") == 0) {
        mode = 0;
    } else if (strcasecmp(argv[2], "on") == 0) {
        mode = 1;
    } else {
        printf(
            "-E- tavik: Illegal power mode argument \"%s\", The second argument of set_power should be "
            "on/off\n",
            argv[2]);
        return TAVIK_ERROR;
    }
    uint32_t shndl = 0;
    // The name is that of a subsystem, not of a device, so it goes through the subsystem lookup
    // instead of locate_device.
    tavik_status rc = mi_get_subsystem_by_name(g_cli.handle, name, &shndl);
    if (rc != TAVIK_OK) {
        print_failure("Failed to locate subsystem %s ", name, rc);
        return rc;
    }
    rc = mi_set_module_power_state(g_cli.handle, shndl, mode);
    if (rc != TAVIK_OK)
        print_failure("Set module power \"%s\" failed ", name, rc);
    return rc;
}

tavik_status cmd_set_led(int argc, char** argv) {
    if (argc != 3)
        return usage(
            "\"set_led\" command must get exactly Two argument, (set_led </Subsytem/Led_name> <Color>).");
    const char* path = argv[1];
    // The search starts behind the first character so that a leading slash is not taken for the
    // separator. The test of path[0] is needed for an empty word, where path + 1 would already lie
    // past its terminator.
    const char* slash = path[0] ? strchr(path + 1, '/') : nullptr;
    if (!slash) {
        printf("-E- tavik: Bad led_name %s\n", path);
        return TAVIK_ERROR;
    }
    // The leading slash stays in the module name, and the led name is everything behind the
    // separator: /MAIN/status splits into /MAIN and status. The module has at least one character,
    // since the separator is never the first one, so module[0] below is a real character.
    const std::string module(path, size_t(slash - path));
    const char* led = slash + 1;
    uint32_t shndl = CLI_WHOLE_SYSTEM;
    // A module that starts with a space skips the lookup and keeps CLI_WHOLE_SYSTEM, so the quoted
    // word " /status" addresses the led status without naming a subsystem.
    if (module[0] != ' ' && mi_get_subsystem_by_name(g_cli.handle, module.c_str(), &shndl) != TAVIK_OK) {
        printf("-E- tavik: Did not find module \"%s\" in the systems\n", path);
        return TAVIK_UNKNOWN_SUBSYSTEM_NAME;
    }
    uint32_t color = 0;
    if (com_parse_led_color(argv[2], &color) != TAVIK_OK) {
        printf("-E- tavik: Bad color name %s\n", argv[2]);
        return TAVIK_ERROR;
    }
    const tavik_status rc = mi_set_led(g_cli.handle, shndl, led, color);
    if (rc != TAVIK_OK) {
        // Printed in two steps because the line names both the module and the led;
        // print_status_line then completes it with the status.
        printf("-E- tavik: Set_led on %s for led \"%s\" failed ", module.c_str(), led);
        print_status_line(rc);
    }
    return rc;
}

// ---- Predicates ----

tavik_status dev_is_stress_supported(uint32_t dhndl) {
    uint8_t present = 0;
    CHECK_RC(mi_get_i2c_dev_present(g_cli.handle, dhndl, &present));
    uint32_t type = 0;
    CHECK_RC(mi_get_i2c_dev_type(g_cli.handle, dhndl, &type));
    // Types up to 21 qualify except 13, 16, 17 and 18: type 12 gives 1, while 13 and 22 give 0.
    // The device must also be present for the answer to be 1.
    const bool simple = type <= 21 && type != 13 && type != 16 && type != 17 && type != 18;
    return present && simple ? 1 : 0;
}

tavik_status dev_is_main_switch(uint32_t dhndl) {
    const char* name = nullptr;
    // A device whose name cannot be read counts as not being the main switch. The result is a yes
    // or no answer in a status type, so 1 means a match here and not an error.
    if (mi_get_i2c_dev_hier_name(g_cli.handle, dhndl, &name) != TAVIK_OK || !name)
        return 0;
    return strcmp(name, "/MAIN_SW") == 0 ? 1 : 0;
}

tavik_status filter_main_switch_devs(uint32_t* dhndls, int32_t count, int32_t* kept) {
    CHECK_PARAM(kept);
    // A null list is accepted as long as there is nothing to read from it.
    CHECK_PARAM(dhndls || count <= 0);
    // Matches are moved to the front of the same array in their old order. n never runs ahead of
    // i, so no handle is overwritten before it has been read. With handles 5, 7, 9 where 5 and 9
    // match, the array ends as 5, 9, 9 and *kept is 2; entries from *kept on are leftovers.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (dev_is_main_switch(dhndls[i]))
            dhndls[n++] = dhndls[i];
    *kept = n;
    return TAVIK_OK;
}

}  // namespace cli
