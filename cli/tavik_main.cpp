// The front end: options, the process lock, the open of the management interface, and the
// dispatch of one command line.

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "access/bus/kernel_client.h"
#include "access/bus/orvn_i2c.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "cli/cmd_tables.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/held_signals.h"
#include "cli/int_debug_loop.h"
#include "cli/options.h"
#include "cli/preopen_cmds.h"
#include "cli/refresh_loop.h"
#include "common/debug_env.h"
#include "common/log.h"
#include "common/names.h"
#include "host/dry_run_host.h"
#include "host/fd.h"
#include "host/host.h"

// Turns one command line into one run of the tool and hands back its exit status. tavik_main saves
// the signal actions, then run reads the leading options, takes the process lock, opens the bus
// streams, opens the handle with mi_opend and passes the remaining words to dispatch_by_name. A
// few commands branch off before the handle is opened. The streams, the handle, the lock
// descriptor and the selected module live in g_cli, which run resets at its start. Once the lock
// step is past, run returns through finish, which closes the streams before it releases the lock.
cli_state g_cli;

namespace {

constexpr const char* k_version = "1.0.0";
// Compared as text with the main path in run: another path given with -d drops the second stream,
// while "-d /dev/i2c-1" behaves like the default.
constexpr const char* k_default_bus = "/dev/i2c-1";
// Serves only as something to flock: it is opened read-only and its contents are not used. The
// lock is advisory, so it does not stop the file from being run, but the file has to exist or run
// refuses to go on.
constexpr const char* k_lock_file = "/usr/bin/tavik";
constexpr const char* k_master_dir = "/sys/devices/platform/orvplat/orvreg-io/hwmon/";
constexpr const char* k_chassis_fru_file = "/config/chassis_fru";
// Counts tries, not time: lock_process makes them back to back with no sleep, so how long it waits
// depends on the machine.
constexpr int k_lock_attempts = 500000;
constexpr int k_ha_reopen_attempts = 10;

// One spelling of a type and its number. Several rows may share a number, which gives a type its
// aliases.
struct name_value {
    const char* name;
    int32_t value;
};

// clang-format off
const name_value k_system_names[] = {
    {"ZM102", 0}, {"felnor", 0}, {"ZM101", 1}, {"plovin", 1}, {"ZM103", 2}, {"kasmol", 2},
    {"GENNIL", 3}, {"ZM105", 3}, {"TESSELAR_EVB", 4}, {"WV_SWITCH", 5},
    {"ZM122", 6}, {"plovin_gt", 6}, {"ZM123", 6}, {"ZM124", 6}, {"ZM104", 7},
    {"ZM115", 8}, {"DRAVIN", 8}, {"ZM140", 8}, {"ZM115_I2C0", 9}, {"DRAVIN_I2C0", 9},
    {"ZM106", 10}, {"ZM107", 11}, {"ZM108", 12}, {"ZM117", 13}, {"DRAVIN108", 13},
    {"ZM118", 14}, {"DRAVIN216", 14},
    {"ZM119", 15}, {"DRAVIN324", 15}, {"ZM141", 15}, {"ZM142", 15}, {"ZM143", 15},
    {"ZM133", 16}, {"ZM134", 16}, {"HOSKET", 16}, {"ZM135", 16},
    {"ZM121", 17}, {"ZM120", 17}, {"Fambor", 17}, {"GEN_BOX", 17},
    {"ZM187", 18}, {"ZM136", 19}, {"ZM137", 20}, {"ZM138", 21}, {"ZM139", 22},
    {"QDRQ_SWITCH", 24}, {"QDWV_SWITCH", 25}, {"ZM127", 26}, {"ZM129", 27}, {"ZM130", 28},
    {"BABY", 29}, {"ZM148", 30}, {"PELTRA", 31}, {"HOSKETX", 32}, {"ZM128", 33}, {"ZM149", 34},
    {"ZM150", 35}, {"ZM153", 36}, {"ZM154", 37}, {"ZM190", 38}, {"ZM158", 39},
    {"TOLVEK_648", 40}, {"TOLVEK_324", 41}, {"TOLVEK_216", 42}, {"TOLVEK_108", 43},
    {"ZM169", 44}, {"ZM198", 45}, {"ZM156", 46}, {"ZM155", 47}, {"ZM147", 48}, {"ZM170", 49},
    {"ZM159", 50}, {"ZM171", 51}, {"ZM172", 52}, {"ZM157", 53}, {"TALVORN", 54}, {"Lunkett", 55},
    {"ZM181", 56}, {"ZM182", 57}, {"ROSKAR", 59}, {"MOSKEV", 60}, {"TRILLO", 61}, {"VESPIN", 62},
    {"CALDOR", 63}, {"VESPIN_100G", 64},
};

// These numbers are a separate space from the system types: 2 is ZM102_LEAF here but ZM103 in the
// system table. Both end up in opt.system_type, and the MI_OPEN_SINGLE_BOARD flag set by -st tells
// which table the number came from.
const name_value k_subsystem_names[] = {
    {"ZM112", 18}, {"DRAVIN_LEAF", 18}, {"ZM113", 19}, {"DRAVIN_SPINE", 19},
    {"ZM102_LEAF", 2}, {"FELNOR_LEAF", 2}, {"ZM102_SPINE", 4}, {"FELNOR_SPINE", 4},
    {"DRAVIN_QD_LEAF", 34}, {"DRAVIN_QD_SPINE", 35}, {"TOLVEK_LEAF", 66}, {"TOLVEK_SPINE", 65},
    {"TOLVEK_LEAF2", 82}, {"TOLVEK_SPINE2", 81}, {"QUISSEL_LEAF", 90}, {"QUISSEL_SPINE", 89},
};
// clang-format on

template <size_t N>
int32_t lookup_name(const name_value (&table)[N], const char* name) {
    // A linear search that ignores case, so "tolvek_648" finds 40 as "TOLVEK_648" does. If a name
    // stood in two rows, the first would win.
    for (const auto& row : table) {
        if (strcasecmp(row.name, name) == 0) {
            return row.value;
        }
    }
    // No row holds a negative number, so -1 cannot be mistaken for a type; callers test for a
    // value below 0. A row added with a negative value would break that.
    return -1;
}

// Each usage text follows the common head as one string.
const char* const k_short_usage =
    "Command summary:\n"
    "   -h               - Print this help information.\n"
    "   -v               - Print version and exit.\n"
    "   set_fan   <fan_name>  <Tach_num> <power_persent> [-set_max_power]\n"
    "                     - Set the power percent of the given fan.\n"
    "                       Override the max power register when -set_max_power is specified.\n"
    "   set_led <led_name> <color>\n"
    "                     - Change the color of the specified led to the given color.\n"
    "   show <info_type>  - Show information about the system or specific subsystem\n"
    "                       module (related to -m flag).\n"
    "      The information types are:\n"
    "          devs [-v] : List the i2c components.\n"
    "                      (-v) adds detailed information to the list.\n"
    "          modules [-v]:   List the detachable subsystems modules.\n"
    "                      (-v) adds detailed information to the list.\n"
    "          temp :      The temperatures of the components: ADM1024, LM075, PCF8591.\n"
    "          volt :      The voltage values of all voltage monitor devices.\n"
    "          fans :      The fans speed.\n"
    "          power :     The power/voltage/current values of the power supplies.\n"
    "          leds [mod_name] : \n"
    "                      The leds current colors on module or on main subsystem.\n"
    "          inventory : The inventory of the present modules.\n"
    "          fru <fru_name> :\n"
    "                      The FRU info of the given FRU name.\n"
    "                      NOTE: use \"chassis\" as the FRU name to get the system FRU info.\n"
    "          cpld_ver [<subsystem_name> | <all>] :\n"
    "                      Show cplds version. Optional: particular subsystem name or\n"
    "                      all - show all system CPLDs.\n"
    "          tps_status [<subsystem_name> | <all>] :\n"
    "                      Show tps status. Optional: particular subsystem name or\n"
    "                      all - show all system TPSs.\n"
    "          tps_ver:\n"
    "                      Show tps fw version. \n"
    "          cpu_temp :  Show CPU temperature info.\n"
    "   get_reset_cause - Get reset cause.\n";

// Printed by -h, while a call with no arguments gets the short text. Neither text is built from
// the option parser or from g_cmd_table, so a new option or command has to be added here by hand.
const char* const k_long_usage =
    "Switch summary:\n"
    "----------------- \n"
    "\n"
    "   -h               - Print this help information.\n"
    "\n"
    "   -v               - Print version and exit.\n"
    "\n"
    "   -without_modules - Open only the mgmt module.\n"
    "\n"
    "   -ha_run          - Run the tavik as master/slave.\n"
    "\n"
    "   -no_fru_detect   - In this mode the tavik would not read the FRU EEPROM\n"
    "                      to detect the modules type, it simply would use the base\n"
    "                      topology of the given system (see -s option).\n"
    "\n"
    "   -ignore_modules <number of modules> [ignored modules list] -\n"
    "                      Ignore the given modules, you need to specify the number of the modules.\n"
    "                      NOTE: The name of the modules is without '/' such as: L01 S01 etc.\n"
    "\n"
    "   -use_int         - Configure the GPIO to generate interrupt when needed.\n"
    "\n"
    "   -master_mode     - Add the I2c buses to the virtual I2c.\n"
    "                      If this mode is not specified, tavik assumes that buses are already added\n"
    "\n"
    "   --dryrun         - Prevents access to buses, run from database. System must be specified, f.e.:\n"
    "                      tavik --dryrun -no_fru_detect -s TOLVEK_648 show devs -v\n"
    "\n"
    "Command summary:\n"
    "-----------------\n"
    "\n"
    "   q <i2c_component> - Query an i2c component.\n"
    "                       Supported components: Adm1024, LM075, PCA9555, PCA9505,\n"
    "                                             QUENTA, PCF8591.\n"
    "\n"
    "   qv <i2c_component> - Query an i2c component for voltage.\n"
    "                       Supported components: adm1024.\n"
    "\n"
    "   qt <i2c_component> - Query an i2c component for temperature.\n"
    "                       Supported components: adm1024.\n"
    "\n"
    "   p <i2c_component> - Route the i2c path to the indicated i2c component.\n"
    "\n"
    "   init_gpio <gpio_name>\n"
    "                     - Configure the GPIO pins.\n"
    "\n"
    "   set_gpio  <gpio_name> <pin_name> <value>\n"
    "                     - Set the output value of the given GPIO pin.\n"
    "\n"
    "   set_fan   <fan_name>  <Tach_num> <power_persent> [-set_max_power]\n"
    "                     - Set the power percent of the given fan.\n"
    "                       Override the max power register when -set_max_power is specified.\n"
    "\n"
    "   set_power <module_name> <off/on>\n"
    "                     - Power on/off the specified module.\n"
    "                       Supported modules: ZM102_LEAF, ZM102_SPINE.\n"
    "\n"
    "   set_led <led_name> <color>\n"
    "                     - Change the color of the specified led to the given color.\n"
    "\n"
    "   set_quenta  <quenta_name> <field_name> <value>\n"
    "                     - Set the given quenta field.\n"
    "\n"
    "   get_quenta  <quenta_name> <field_name>\n"
    "                     - Set the given quenta field.\n"
    "\n"
    "   get_quenta_int  <quenta_name>\n"
    "                     - List the changed field's names by checking the interrupts.\n"
    "\n"
    "   set_cpld  <cpld_name> <reg> <value>\n"
    "                     - Set the cpld register.\n"
    "\n"
    "   get_cpld  <cpld_name> <reg>\n"
    "                     - Get the cpld register.\n"
    "\n"
    "   set_cpld_upgrade  <cpld_number> <1/0>\n"
    "                     - Enable/Disable cpld upgrade.\n"
    "\n"
    "   scan              - Scan the i2c slave addresses\n"
    "\n"
    "   show <info_type>  - Show information about the system or specific subsystem\n"
    "                       module (related to -m flag).\n"
    "      The information types are:\n"
    "          devs [-v] : List the i2c components.\n"
    "                      (-v) adds detailed information to the list.\n"
    "          modules :   List the detachable subsystems modules.\n"
    "          temp :      The temperatures of the components: ADM1024, LM075, PCF8591.\n"
    "          volt :      The voltage values of all voltage monitor devices.\n"
    "          volt-sens : The voltage sensors name per subsystem.\n"
    "          fans :      The fans speed.\n"
    "          power :     The power/voltage/current values of the power supplies.\n"
    "          battery :   The batteries capacity.\n"
    "          leds [mod_name] : \n"
    "                      The leds current colors on module or on main subsystem.\n"
    "          inventory : The inventory of the present modules.\n"
    "          fru <fru_name> :\n"
    "                      The FRU info of the given FRU name.\n"
    "                      NOTE: use \"chassis\" as the FRU name to get the system FRU info.\n"
    "          health <mod_name> :\n"
    "                      Switch health of module.\n"
    "          cpld_ver [<subsystem_name> | <all>] :\n"
    "                      Show cplds version. Optional: particular subsystem name or\n"
    "                      all - show all system CPLDs.\n"
    "          tps_status [<subsystem_name> | <all>] :\n"
    "                      Show tps status. Optional: particular subsystem name or\n"
    "                      all - show all system TPSs.\n"
    "          tps_ver:\n"
    "                      Show tps fw version. \n"
    "          cpu_temp :  Show CPU temperature info.\n"
    "          bios_ver :  Show BIOS version.\n"
    "          me_ver :    Show ME version.\n"
    "\n"
    "          battery_fw_ver :\n"
    "                      Show battery FW version.\n"
    "\n"
    "          ps_fw_ver :      Show battery FW version.\n"
    "\n"
    "   reset_i2c         - Reset the i2c bus of the mgmt via the other i2c bus\n"
    "\n"
    "   parse_fru file <file_name>\n"
    "                     - Parse the FRU info data that the given binary file contains.\n"
    "   parse_fru num_file <file_name>\n"
    "                     - Parse the FRU info data that the given numeric file contains.\n"
    "                       NOTE: This file should contain the data as it is displayed by the 'i2c' tool.\n"
    "   parse_fru dev <slave_addr> <addr_width>\n"
    "                     - Parse the FRU info of the I2c device which has the given slave address.\n"
    "\n"
    "   hw_reset      - Send HW reset to the system.\n"
    "\n"
    "   hw_test_func - Prepare functional hw test infrastructure.\n"
    "\n"
    "   is_bus_stuck - Check if main i2c bus is stuck.\n"
    "\n"
    "   bus_reset - Reset main i2c bus.\n"
    "\n"
    "   qa - Query the given device for alarms.\n"
    "\n"
    "   qa_all - Query all the device for alarms.\n"
    "\n"
    "   mockup_gen - Generate mock-up data base.\n"
    "\n"
    "   all-battery-test - Run discgharge/charge test over all available batteries.\n"
    "\n"
    "   battery-test - Run discgharge/charge test.\n"
    "\n"
    "   get_reset_cause - Get reset cause.\n"
    "\n"
    "   assert_reset_signal <signal name> - Assert reset signal (CPLD based only)\n"
    "\n"
    "   cpld_update <cld_name> <cpld_img with full path> [<subsystem>]\n"
    "\n"
    "   bios_update - Update BIOS [me -with ME fw | params - only bios parameters | me_only] [compare]\n"
    "\n"
    "   check_disks - Check health status of SSDs\n"
    "\n"
    "   set_battery_charge - set batteries to given charge mode <charge|discharge|both>\n"
    "\n"
    "   set_battery_charge_mask - set batteries to given charge mode <charge|discharge|bothch|bothdis>\n"
    "\n"
    "   set_battery_charge_rate - set batteries to given charge rate <low|high>\n"
    "\n"
    "   set_battery - set batteries to given mode <charge|discharge|both|low|high>\n"
    "\n"
    "   get_battery_design - get battery design\n"
    "\n"
    "   ps_health - get indication whether all presented PSs are in a good health\n"
    "\n"
    "   burn_device - burn given device with given image\n"
    "\n"
    "   sys_pwr_cycle - make subsystem power cycle [<subsystem>]\n"
    "\n"
    "   chassis_fru - show chassis fru from file system (create file if not exist)\n";

void print_usage_head(const char* prog) {
    printf("\nUsage:\n%s <command> [parameters...]\n\n", prog);
}

// Writes to stdout and adds no newline. Callers that need a formatted message pass "" to get just
// the prefix and print the rest themselves, newline included.
void front_error(const char* message) {
    printf("-E- tavik: ");
    printf("%s", message);
}

// A whole word read with base detection.
bool parse_int_word(const char* word, long* out) {
    // Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, and "010" gives 8.
    char* end = nullptr;
    errno = 0;
    long value = strtol(word, &end, 0);
    // Three refusals: a value out of range for long sets errno, which is why it is cleared first;
    // an empty word leaves end at its start; and trailing characters, as in "3x", leave end before
    // the terminator. On refusal *out keeps its old value.
    if (errno != 0 || end == word || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

// Looks up the master_present_in entry under the hwmon directory and reads its first character.
// Only '1' counts as present; a failed lookup, open or read all give false, so a machine without
// that entry runs as if no master were there.
bool master_present() {
    char path[128] = {};
    if (get_hwmon_name(path, k_master_dir, sizeof(path), "master_present_in") != 0) {
        return false;
    }
    tavik::HostFd fd = tavik::HostFd::open(path, O_RDONLY);
    if (!fd) {
        return false;
    }
    char first = 0;
    return fd.read(&first, 1) == 1 && first == '1';
}

}  // namespace

// Walks the words from argv[1] while they start with '-', and sets `next` to the first that does
// not. For "tavik -s TOLVEK_648 show devs -v", -s takes argv[2] and sets system_type to 40, the
// walk stops at "show", and next is 3, so the -v is left for the command. Only CLI_GO_ON means
// that next is set and the run should continue; any other return is the final exit status,
// including TAVIK_OK after -h or -v.
int cli_parse_options(int argc, char** argv, cli_options& opt, int& next) {
    const char* prog = argv[0];
    int i = 1;
    // Checks only that another word exists, not what it looks like: "-m -v" takes "-v" as the
    // module name.
    auto need_arg = [&](const char* word) {
        if (i + 1 >= argc) {
            front_error("");
            printf("option requires an argument  : %s\n", word);
            return false;
        }
        return true;
    };
    // An empty word also ends the options, since its first character is the terminator, and so
    // becomes the command word.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char* w = argv[i];
        auto is = [w](const char* name) { return strcmp(w, name) == 0; };
        // The options that take one argument share this branch, so the check and the step over the
        // argument are written once. An option added to this list without a branch below has its
        // argument swallowed without effect.
        if (is("-d") || is("-pd") || is("-m") || is("-st") || is("-s") || is("--sleep-time")) {
            if (!need_arg(w)) {
                return TAVIK_ERROR;
            }
            const char* arg = argv[++i];
            if (is("-d")) {
                opt.main_path = arg;
            } else if (is("-m")) {
                opt.module = arg;
            } else if (is("-st")) {
                int32_t type = cli_subsystem_type_by_name(arg);
                if (type < 0) {
                    front_error("");
                    printf("invalid subsystem type : %s\n", arg);
                    return TAVIK_ERROR;
                }
                // The type goes in the same field that -s uses, so the flag is needed to mark it
                // as a subsystem number. subsystem_given lets run refuse the two options together.
                opt.flags |= MI_OPEN_SINGLE_BOARD;
                opt.system_type = type;
                opt.subsystem_given = 1;
            } else if (is("-s")) {
                int32_t type = cli_system_type_by_name(arg);
                if (type < 0) {
                    front_error("");
                    printf("invalid switch system name : %s\n", arg);
                    return TAVIK_ERROR;
                }
                opt.system_type = type;
                opt.system_given = 1;
            }
            // -pd and --sleep-time are accepted for old scripts and change nothing.
        } else if (is("-h")) {
            // Options are handled in order, so -h or -v takes effect only if the words before it
            // were accepted: an unknown name after an earlier -s ends the parse with an error
            // first.
            print_usage(prog);
            return TAVIK_OK;
        } else if (is("-v")) {
            print_version(prog, k_version);
            return TAVIK_OK;
        } else if (is("-refresh")) {
            opt.refresh = 1;
        } else if (is("-reset_switches")) {
            opt.reset_switches = 1;
        } else if (is("--debug-int")) {
            opt.debug_int = 1;
        } else if (is("--dontclose")) {
            opt.dont_close = 1;
        } else if (is("--initdpt")) {
        } else if (is("-without_modules") || is("--without_modules")) {
            // Recorded twice on purpose: the flag goes to mi_opend, and the field tells run that
            // leaving the modules out is final, even with -ha_run.
            opt.flags |= MI_OPEN_WITHOUT_MODULES;
            opt.without_modules = 1;
        } else if (is("-sys_type") || is("--sys_type")) {
            // Sets a flag and takes no argument; a type number still comes from -s or -st.
            opt.flags |= MI_OPEN_GIVEN_SYS_TYPE;
        } else if (is("-no_fru_detect")) {
            opt.flags |= MI_OPEN_NO_FRU_DETECT;
        } else if (is("-ha_run")) {
            // Sets the flag but not opt.without_modules. That difference lets run see that the
            // modules were left out only for the first open and are to be built afterwards by
            // mi_reopen.
            opt.flags |= MI_OPEN_WITHOUT_MODULES | MI_OPEN_HA;
            opt.ha_run = 1;
        } else if (is("-use_int") || is("--use-int")) {
            opt.flags |= MI_OPEN_USE_INT;
        } else if (is("-prod_mode") || is("--prod_mode")) {
            opt.flags |= 0x200;
        } else if (is("--master-mode-force")) {
            opt.flags |= MI_OPEN_MASTER_MODE;
        } else if (is("--dryrun")) {
            opt.flags |= MI_OPEN_DRY_RUN;
        } else if (is("-ignore_powered")) {
            // Goes straight into the global debug settings instead of opt, which is why run clears
            // the field before it parses the options.
            g_tavik_dbg.ignore_powered = 1;
            printf(
                "-W- This mode is only for debugging purpose, it may stick the I2C bus, please avoid using "
                "it.\n");
        } else if (is("-ignore_modules")) {
            if (!need_arg(w)) {
                return TAVIK_ERROR;
            }
            const char* count_word = argv[++i];
            long count = 0;
            // A count beyond an int would be printed cut short.
            if (!parse_int_word(count_word, &count) || count > INT_MAX) {
                front_error("");
                printf(
                    "You need to specify the number of the ignored modules after -ignore_modules, \"%s\" is "
                    "not a "
                    "valid number\n",
                    count_word);
                return TAVIK_ERROR;
            }
            // At this point i is at the count word, so argc - i - 1 words are left. With "tavik
            // -ignore_modules 2 L01 S01 show" argc is 6 and i is 2, which leaves 3, enough for 2
            // names. The command word counts among those left, so this check does not prove that a
            // command follows.
            if (count > 0 && count > long(argc - i - 1)) {
                front_error("");
                printf("You need to specify %d ignored modules as you already asked.\n", int(count));
                return TAVIK_ERROR;
            }
            // Steps over the names, which would otherwise end the option walk at the first of them
            // and make it the command. In the example above i goes from 2 to 4, and the loop's own
            // step then lands on "show". A count of zero or less skips nothing.
            if (count > 0) {
                i += int(count);
            }
            printf("-E- The ignored modules feature is not supported on this version\n");
        } else {
            front_error("");
            printf("invalid option: %s\n", w);
            return TAVIK_ERROR;
        }
    }
    next = i;
    return CLI_GO_ON;
}

namespace {

// Remembers the actions of the three termination signals and puts them back when it goes out of
// scope. Passing a null new action makes sigaction only read the current one. The object lives in
// tavik_main, around the whole of run, so a caller that goes on after tavik_main returns finds its
// own handlers in place.
struct saved_signals {
    struct sigaction old[3];
    static constexpr int k_signals[3] = {SIGINT, SIGHUP, SIGTERM};
    saved_signals() {
        for (int i = 0; i < 3; ++i) {
            sigaction(k_signals[i], nullptr, &old[i]);
        }
    }
    ~saved_signals() {
        for (int i = 0; i < 3; ++i) {
            sigaction(k_signals[i], &old[i], nullptr);
        }
    }
};

// Uses the same signal list as saved_signals, so a signal handled here is also one that gets
// restored. A signal added there needs the array size and both loop bounds raised with it.
void install_ctrl_c_handler() {
    struct sigaction sa = {};
    sa.sa_handler = ctrl_c_handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : saved_signals::k_signals) {
        sigaction(sig, &sa, nullptr);
    }
}

// The commands that write firmware into a unit or a chip, or run the programmer that does.
bool writes_firmware(const char* cmd) {
    for (const char* name : {"burn_device", "cpld_update", "bios_update"}) {
        if (strcmp(cmd, name) == 0) {
            return true;
        }
    }
    return false;
}

// Returns a stream that g_cli keeps until finish passes it to bus_stream_close, whichever way it
// was made. A null result means the open failed, and run tests for it.
bus_stream* open_stream(const char* path, bool dry_run) {
    // A dry run reads no bus: its streams have no descriptor, so a command that does try a
    // transfer fails at that transfer instead of touching the machine.
    if (dry_run) {
        return new bus_stream{-1};
    }
    return bus_stream_open(path);
}

// Closes what the run opened, in the reverse order, and releases the lock.
int finish(int status) {
    bus_stream_close(g_cli.mfile2);
    g_cli.mfile2 = nullptr;
    bus_stream_close(g_cli.mfile);
    g_cli.mfile = nullptr;
    if (g_cli.lock_fd >= 0) {
        unlock_process(g_cli.lock_fd);
        tavik::host().close(g_cli.lock_fd);
        g_cli.lock_fd = -1;
    }
    fflush(stdout);
    return status;
}

// The order of the steps matters: options decide whether the host is guarded, the guard must be in
// force before the machine is touched, the lock must be held before a bus is opened, and the
// streams must exist before mi_opend. Returns ahead of the lock are plain, because nothing is held
// yet; after it they go through finish.
int run(int argc, char** argv) {
    // Starts from a fresh state, so a second call in the same process does not see the streams,
    // the selection or the lock descriptor of the one before.
    g_cli = cli_state{};
    g_tavik_dbg.ignore_powered = 0;
    read_debug_env();
    // argc can be 0, and argv[0] is then null and unfit for printing.
    const char* prog = argc > 0 ? argv[0] : "tavik";
    if (argc <= 1) {
        print_short_usage(prog);
        return TAVIK_OK;
    }

    cli_options opt;
    int cmd_index = argc;
    int rc = cli_parse_options(argc, argv, opt, cmd_index);
    // -h, -v and option errors leave here, before the lock file or a bus is opened, so they work
    // while another process holds the lock.
    if (rc != CLI_GO_ON) {
        return rc;
    }
    const bool dry_run = (opt.flags & MI_OPEN_DRY_RUN) != 0;
    g_cli.dry_run = dry_run ? 1 : 0;
    // From here on a dry run's every host call goes through the guard, which refuses what
    // would reach the buses or change the machine. A guard already in force (a test's) stays.
    std::optional<tavik::DryRunHost> guard;
    // Declared after `guard`, so it is destroyed first, while the guard it was built on still
    // exists. Both last until run returns, which keeps the calls made by finish under the guard as
    // well.
    std::optional<tavik::ScopedHost> guarded;
    if (dry_run && dynamic_cast<tavik::DryRunHost*>(&tavik::host()) == nullptr) {
        guard.emplace(tavik::host());
        guarded.emplace(*guard);
    }
    // A dry run reads nothing of the machine it runs on.
    if (!dry_run && master_present()) {
        // Has the same effect as -without_modules. Setting the field as well as the flag also
        // keeps -ha_run from building the modules further down.
        opt.flags |= MI_OPEN_WITHOUT_MODULES;
        opt.without_modules = 1;
    }
    if (cmd_index >= argc) {
        front_error("No command given.\n");
        return TAVIK_ERROR;
    }
    // Both options write opt.system_type, so the later one would win while the single-board flag
    // of -st stayed set, and a system number could be read as a subsystem number.
    if (opt.system_given && opt.subsystem_given) {
        front_error("Options -st and -s could not be used at the same time.\n");
        return TAVIK_ERROR;
    }
    int cmd_argc = argc - cmd_index;
    char** cmd_argv = argv + cmd_index;
    const char* cmd = cmd_argv[0];
    if (strcmp(cmd, "parse_fru") == 0) {
        // Guards the look at cmd_argv[1] just below.
        if (cmd_argc < 2) {
            front_error("Command \"parse_fru\" needs one argument at least.\n");
            return TAVIK_ERROR;
        }
        // These two forms read a file, so no stream is opened for them. The dev form still gets
        // its streams.
        if (strcmp(cmd_argv[1], "file") == 0 || strcmp(cmd_argv[1], "num_file") == 0) {
            opt.no_bus_device = 1;
        }
    }
    // Has to come before the lock step, since lock_process and unlock_process read the field too.
    // atoi turns a word that is not a number into 0, so TAVIK_NO_LOCK=yes leaves locking on, while
    // 1 turns it off.
    if (const char* no_lock = getenv("TAVIK_NO_LOCK")) {
        g_cli.no_lock = atoi(no_lock);
    }
    // The second path belongs with the default bus. With another main path no second stream is
    // opened, and g_cli.mfile2 is what mi_opend and cmd_reset_i2c are given.
    if (strcmp(opt.main_path, k_default_bus) != 0) {
        opt.second_path = nullptr;
        g_tavik_dbg.ignore_hacks = 1;
    }

    if (g_cli.no_lock == 0) {
        int fd = tavik::host().open(k_lock_file, O_RDONLY);
        if (fd < 0) {
            printf(" -E- Failed to find lock file.\n");
            printf("     You Can set the env variable TAVIK_NO_LOCK to 1 in order to disable tavik sync\n");
            printf("     NOTE: this may cause i2c bus collisions\n");
            return TAVIK_ERROR;
        }
        // Both failures of lock_process end here with the same message: 1 when the tries ran out
        // and -1 for another error. The descriptor is closed directly because g_cli.lock_fd, which
        // finish looks at, is not set yet.
        if (lock_process(fd) != 0) {
            front_error("Semaphore is locked\n");
            tavik::host().close(fd);
            return TAVIK_ERROR;
        }
        // From here on an exit has to go through finish, or the lock would stay held for as long
        // as the process lives.
        g_cli.lock_fd = fd;
    }

    if (!opt.no_bus_device) {
        g_cli.mfile = open_stream(opt.main_path, dry_run);
        if (g_cli.mfile == nullptr) {
            front_error("");
            printf("Failed to open \"%s\" device\n", opt.main_path);
            // finish also covers a partial open: it releases the lock and, when the second stream
            // is the one that failed, closes the first.
            return finish(TAVIK_ERROR);
        }
        if (opt.second_path) {
            g_cli.mfile2 = open_stream(opt.second_path, dry_run);
            if (g_cli.mfile2 == nullptr) {
                front_error("");
                printf("Failed to open \"%s\" device\n", opt.second_path);
                return finish(TAVIK_ERROR);
            }
        }
    }

    // This command and the three after it work without a handle: they run before mi_opend, so they
    // do not depend on the system being opened successfully.
    if (strcmp(cmd, "scan") == 0) {
        rc = cmd_scan(g_cli.mfile);
        if (rc != TAVIK_OK) {
            front_error("");
            printf("The scan operation Failed status(%s:%d)\n", status_name(rc), rc);
        }
        return finish(rc);
    }
    if (strcmp(cmd, "test_i2c") == 0) {
        rc = test_i2c_perf(g_cli.mfile);
        if (rc != TAVIK_OK) {
            front_error("");
            printf("The I2c performance Test Failed status(%s:%d)\n", status_name(rc), rc);
        }
        return finish(rc);
    }
    if (strcmp(cmd, "parse_fru") == 0) {
        return finish(parse_fru(cmd_argc, cmd_argv));
    }
    if (strcmp(cmd, "reset_i2c") == 0) {
        return finish(cmd_reset_i2c(g_cli.mfile2));
    }

    // These run their own loops with their own handles.
    bool without_handle = strcmp(cmd, "irq_handler_debug") == 0 ||
                          strcmp(cmd, "refresh_handler_debug") == 0 || strcmp(cmd, "ha_loop_debug") == 0;
    // When the file exists the command runs without mi_opend. When it does not, the command falls
    // through to the normal path and is dispatched with an open handle.
    if (strcmp(cmd, "chassis_fru") == 0 && tavik::host().access(k_chassis_fru_file, F_OK) == 0) {
        without_handle = true;
        opt.dont_close = 1;
    }
    if (without_handle) {
        rc = dispatch_by_name("command", g_cmd_table, CMD_TABLE_ROWS, cmd, cmd_argc, cmd_argv);
        return finish(rc);
    }

    // A firmware write cut short leaves the unit in its loader with part of an image, or a
    // programmer running on without the lock; and the handler would end the process with 0.
    // So a firmware command holds the termination signals from the open until the handle is
    // closed and the lock released, and the process ends with the command's status.
    const held_signals hold(writes_firmware(cmd));
    // Installed only now, so the commands that returned above ran with the signal actions the
    // process started with.
    install_ctrl_c_handler();
    rc = mi_opend(&g_cli.handle, opt.system_type, g_cli.mfile, g_cli.mfile2, 0, opt.flags, nullptr, 0, 0);
    if (rc != TAVIK_OK) {
        front_error("");
        printf("mi_opend Failed status(%s:%d)\n", status_name(rc), rc);
        // Leaves no pointer from a failed open behind in the shared state.
        g_cli.handle = nullptr;
        return finish(rc);
    }

    bool dispatch = true;
    // without_modules may come from the option or from the master check above; either one leaves
    // the modules out even with -ha_run.
    if (opt.ha_run && !opt.without_modules) {
        // The open above left the modules out: build them now, resetting the bus between tries.
        for (int attempt = 0; attempt < k_ha_reopen_attempts; ++attempt) {
            // A success ends the loop at once. After a failure the bus is reset and the next try
            // follows, up to k_ha_reopen_attempts tries; the last failure is followed by a reset
            // too.
            rc = mi_reopen(g_cli.handle, nullptr, 0);
            if (rc == TAVIK_OK)
                break;
            front_error("");
            printf("mi_reopen Failed status(%s:%d)\n", status_name(rc), rc);
            const tavik_status reset_rc = mi_reset_i2c_bus(g_cli.handle);
            if (reset_rc != TAVIK_OK) {
                front_error("");
                printf("Failed to reset the I2c bus");
                printf(": %s (%d)\n", status_name(reset_rc), reset_rc);
                return finish(reset_rc);
            }
        }
        // rc holds the result of the last try. If all of them failed, the command is skipped, but
        // the handle is still closed below and that status is returned.
        dispatch = rc == TAVIK_OK;
    }
    if (dispatch && opt.module) {
        rc = mi_get_subsystem_by_name(g_cli.handle, opt.module, &g_cli.selected_shndl);
        if (rc != TAVIK_OK) {
            front_error("");
            printf("Did not find module \"%s\" in the systems\n", opt.module);
            // The lookup was given the address of this field, so it is put back to the whole
            // system after a failure. The returned status becomes the plain TAVIK_ERROR, whatever
            // the lookup gave.
            g_cli.selected_shndl = CLI_WHOLE_SYSTEM;
            rc = TAVIK_ERROR;
            dispatch = false;
        } else {
            g_cli.selected = 1;
        }
    }
    // The refresh loop, the interrupt loop and the command form a chain: each runs only if the
    // step before it succeeded, and the first failing status is the one returned. Both loops run
    // ahead of the command, not in place of it.
    if (dispatch && opt.refresh) {
        rc = refresh_stress_loop(g_cli.handle);
        dispatch = rc == TAVIK_OK;
    }
    if (dispatch && opt.debug_int) {
        rc = int_debug_loop(g_cli.handle);
        dispatch = rc == TAVIK_OK;
    }
    if (dispatch) {
        rc = dispatch_by_name("command", g_cmd_table, CMD_TABLE_ROWS, cmd, cmd_argc, cmd_argv);
    }

    // reset_i2cx closes the handle itself, once its handler ran.
    const bool closed_by_command = dispatch && strcmp(cmd, "reset_i2cx") == 0;
    // The test includes `dispatch` because a reset_i2cx that was skipped after an earlier failure
    // has closed nothing, and its handle must still be closed here.
    if (!closed_by_command) {
        // Done before mi_close because it works through the handle. A failure is only printed, and
        // rc keeps the status of the command.
        if (opt.reset_switches) {
            const tavik_status reset_rc = mi_reset_i2c_tree(g_cli.handle);
            if (reset_rc != TAVIK_OK) {
                front_error("");
                printf("Reset I2c switches failed: %s", status_name(reset_rc));
            }
        }
        // A failing close is reported but does not change the exit status. With --dontclose the
        // handle is left open on purpose.
        if (!opt.dont_close) {
            tavik_status close_rc = mi_close(g_cli.handle);
            if (close_rc != TAVIK_OK) {
                front_error("");
                printf("mi_close Failed status(%s:%d)\n", status_name(close_rc), close_rc);
            }
        }
    }
    // Cleared on all paths that reach here, also when the command closed the handle itself, so the
    // shared state keeps no stale pointer.
    g_cli.handle = nullptr;
    return finish(rc);
}

}  // namespace

int32_t cli_system_type_by_name(const char* name) {
    return lookup_name(k_system_names, name);
}

// Gives the first row with that number, so the order of the aliases in the table decides the name
// shown: 0 gives "ZM102", not "felnor", and 6 gives "ZM122". A number without a row, such as 58,
// gives null, which callers have to handle.
const char* cli_system_name(int32_t type) {
    for (const auto& row : k_system_names) {
        if (row.value == type) {
            return row.name;
        }
    }
    return nullptr;
}

// Searches the subsystem table only: "TOLVEK_LEAF" gives 66, while a system name such as
// "TOLVEK_648" gives -1 here.
int32_t cli_subsystem_type_by_name(const char* name) {
    return lookup_name(k_subsystem_names, name);
}

int print_usage(const char* prog) {
    print_usage_head(prog);
    printf("%s\n", k_long_usage);
    return 0;
}

int print_short_usage(const char* prog) {
    print_usage_head(prog);
    printf("%s\n", k_short_usage);
    return 0;
}

// The date and time are those at which this source file was compiled, so they stay the same when
// only other files are rebuilt. A line longer than `size` is cut short and still terminated,
// provided size is not 0.
void format_version_line(char* buf, size_t size, const char* prog, const char* version) {
    snprintf(buf, size, "%s %s, built on %s, %s", prog, version, __DATE__, __TIME__);
}

void print_version(const char* prog, const char* version) {
    char line[1024];
    format_version_line(line, sizeof(line), prog, version);
    printf("%s\n", line);
}

// Returns 0 when the lock is held or locking is turned off, 1 when another holder kept it through
// all the tries, and -1 for any other error. With locking turned off the descriptor is not
// touched.
int lock_process(int fd) {
    if (g_cli.no_lock != 0) {
        return 0;
    }
    for (int i = 0; i < k_lock_attempts; ++i) {
        // LOCK_NB makes flock return at once instead of blocking, which is what lets the number of
        // tries bound the wait.
        if (tavik::host().flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        // EWOULDBLOCK means someone else holds the lock and a new try may succeed. Other errors,
        // such as a bad descriptor, end the loop at once.
        if (errno != EWOULDBLOCK) {
            return -1;
        }
    }
    return 1;
}

// Mirrors lock_process: with locking turned off there is nothing to release and it reports
// success.
int unlock_process(int fd) {
    if (g_cli.no_lock != 0) {
        return 0;
    }
    return tavik::host().flock(fd, LOCK_UN) == 0 ? 0 : -1;
}

// Runs inside a signal, so it keeps to write and _exit, which are allowed there; printf could
// deadlock or corrupt the stream it interrupted. _exit skips destructors and stdio flushing, so
// finish does not run; the kernel closes the descriptors as the process ends.
void ctrl_c_handler(int) {
    // sizeof - 1 leaves out the terminator and relies on k_not_stopped_line being an array; for a
    // pointer it would give the pointer's size. The result is stored only because nothing useful
    // can be done about a failed write here.
    ssize_t ignored = write(STDOUT_FILENO, k_not_stopped_line, sizeof(k_not_stopped_line) - 1);
    (void)ignored;
    _exit(0);
}

// The entry point around run. `saved` is built before run can install its handler and destroyed
// after run has returned, so the caller's signal actions come back on each normal return. The line
// buffering is not undone and stays on stdout afterwards.
int tavik_main(int argc, char** argv) {
    saved_signals saved;
    // Ctrl-C ends the process without flushing its buffers: each whole line goes out as it is
    // printed, also to a pipe or a file, so the lines printed before it are not lost.
    fflush(stdout);
    // A null buffer leaves the allocation to the C library, so no array here has to outlive the
    // stream.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return run(argc, argv);
}
