/*
 * Maps command words to handler functions through two constant tables and runs the handler that
 * matches. A word is looked up from the first row on, and the handler's status goes straight back
 * to the caller. The show command is itself a row of the first table: its handler drops its own
 * word and sends the rest through the same lookup, this time over the second table. The other
 * functions turn status and unit codes into the texts that reports print, by position in fixed
 * arrays, so the order of those arrays is part of their meaning. Nothing here changes after
 * start-up.
 */
#include "cli/cmd_tables.h"

#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "common/names.h"

using namespace cli;

// clang-format off
const cmd_row g_cmd_table[CMD_TABLE_ROWS] = {
    {2,  "Q",                       nullptr,                    "Query all devices of the given type"},
    {1,  "q",                       cmd_q,                      "Query the given device"},
    {3,  "p",                       cmd_p,                      "Point the I2C switches to the given device"},
    {4,  "show",                    cmd_show,                   "Show system status"},
    {5,  "init_gpio",               cmd_init_gpio,              "Init the given gpio"},
    {6,  "set_gpio",                cmd_set_gpio,               "Set the given gpio pin"},
    {7,  "set_fan",                 cmd_set_fan,                "Set the given fan speed"},
    {9,  "set_power",               cmd_set_power,              "Power off/on the specified subsystem"},
    {11, "set_led",                 cmd_set_led,                "change the color of specify led to the given"},
    {13, "mgmt_boot",               mgmt_boot,                  "Test which has the same  functionality of the mgmt boot"},
    {12, "reset_i2cx",              cmd_reset_i2cx,             "Reset the i2c bus"},
    {14, "ha",                      cmd_ha,                     "Interface commands with the other cpu"},
    {15, "reset_spine",             cmd_reset_spine,            "Reset the other spine"},
    {17, "hw_reset",                cmd_hw_reset,               "HW reset the switch"},
    {18, "set_quenta",              cmd_set_quenta,             "Set the given quenta field"},
    {19, "get_quenta",              cmd_get_quenta,             "Get the given quenta field"},
    {20, "get_quenta_int",          cmd_get_quenta_int,         "Get the given quenta's interrupts"},
    {21, "write_quenta",            cmd_write_quenta,           "Write the given quenta field"},
    {22, "read_quenta",             cmd_read_quenta,            "Read the given quenta field"},
    {23, "set_cpld",                cmd_set_cpld,               "Set the cpld register"},
    {24, "get_cpld",                cmd_get_cpld,               "Get the cpld register"},
    {25, "set_cpld_upgrade",        cmd_set_cpld_upgrade,       "Enable/Disable cpld upgrade"},
    {26, "hw_test_func",            prepare_hw_test_functional, "Prepare functional hw test infrastructure"},
    {27, "is_bus_stuck",            cmd_is_bus_stuck,           "Check if main i2c bus is stuck"},
    {28, "bus_reset",               cmd_bus_reset,              "Reset main i2c bus"},
    {34, "irq_handler_debug",       cmd_irq_handler_debug,      "Run irq debug handler - affects system behaviour"},
    {35, "refresh_handler_debug",   cmd_refresh_handler_debug,  "Run refresh debug handler - affects system behaviour"},
    {36, "wd_handler_debug",        cmd_wd_handler_debug,       "Run watchdog debug handler - affects system behaviour"},
    {37, "ha_loop_debug",           cmd_ha_loop_debug,          "Run ha debug handler - affects system behaviour"},
    {38, "qv",                      cmd_qv,                     "Query the given device for voltage sensors"},
    {39, "qt",                      cmd_qt,                     "Query the given device for temperature sensors"},
    {40, "qa",                      cmd_qa,                     "Query the given device for alarms"},
    {41, "qa_all",                  cmd_query_alarm_all,        "Query all the devices for alarms"},
    {42, "mockup_gen",              cmd_mockup_gen,             "Generate mock-up data base"},
    {43, "all-battery-test",        cmd_all_batteries_test,     "Run discharge/charge test over all available batteries"},
    {44, "battery-test",            cmd_battery_test,           "Run battery discharge/charge test"},
    {32, "get_reset_cause",         get_reset_cause,            "Get reset cause"},
    {33, "assert_reset_signal",     cmd_assert_reset_signal,    "Assert reset signal (CPLD based only)"},
    {45, "cpld_update",             cmd_cpld_update,            "Update CPLD <cld_name> <cpld_img with full path> [<subsystem>]"},
    {46, "bios_update",             bios_update,                "Update BIOS [me -with ME fw | params - only bios parameters | me_only] [compare]"},
    {47, "check_disks",             cmd_check_disks,            "Check health status of all SSDs"},
    {48, "set_battery_charge",      set_battery_charge,         "set batteries to given charge mode <charge|discharge|both>"},
    {49, "set_battery_charge_mask", set_battery_charge_mask,    "set batteries to given charge mode <encharge|discharge|endischarge|disdischarge|bothch|bothdis>"},
    {50, "set_battery_charge_rate", set_battery_charge_rate,    "set batteries to given charge rate <low|high>"},
    {51, "set_battery",             cmd_set_battery,            "set batteries to given mod <charge|discharge|both|low|high>"},
    {52, "get_battery_design",      cmd_get_battery_design,     "get batteries design"},
    {53, "ps_health",               cmd_ps_health,              "get indication whether all presented PSs are in a good health"},
    {54, "burn_device",             cmd_burn_device,            "burn given device with given image"},
    {55, "sys_pwr_cycle",           cmd_sys_pwr_cycle,          "subsystem power cycle [<subsystem>]"},
    {56, "chassis_fru",             store_show_chassis_fru,     "show chassis fru from file system"},
};

// The ids are labels, not row positions: 7, 17 and 18 do not occur, and the lookup never reads
// them. SHOW_TABLE_ROWS has to equal the number of rows. Too many rows do not compile, but too few
// leave zeroed rows at the end whose null name would reach strcmp. The same holds for
// CMD_TABLE_ROWS and the command table.
const cmd_row g_show_table[SHOW_TABLE_ROWS] = {
    {1,  "devs",           show_devs,           ""},
    {2,  "temp",           show_temp,           ""},
    {3,  "volt",           show_volt,           ""},
    {4,  "volt-sens",      show_volt_sensors,   ""},
    {5,  "sens",           show_sensors,        ""},
    {6,  "modules",        show_modules,        ""},
    {8,  "fans",           show_fans,           ""},
    {9,  "power",          show_power,          ""},
    {10, "fw_ver",         show_fw_ver,         ""},
    {11, "leds",           show_leds,           ""},
    {12, "inventory",      show_inventory,      ""},
    {13, "fru",            show_fru,            ""},
    {14, "mac_grp",        show_mac_grp,        ""},
    {15, "health",         show_health,         ""},
    {16, "cpld_ver",       show_cpld_ver,       ""},
    {19, "cpld_pn",        show_cpld_pn,        ""},
    {20, "tps_status",     cmd_show_tps_status, ""},
    {21, "tps_ver",        show_tps_ver,        ""},
    {22, "cpu_temp",       show_cpu_temp,       ""},
    {23, "bios_ver",       show_bios_ver,       ""},
    {24, "me_ver",         show_me_ver,         ""},
    {25, "battery",        show_battery,        ""},
    {26, "refresh",        show_refresh,        ""},
    {27, "battery_fw_ver", show_battery_ver,    ""},
    {28, "ps_fw_ver",      show_ps_ver,         ""},
    {29, "all",            show_all,            ""},
};
// clang-format on

tavik_status dispatch_by_name(const char* kind, const cmd_row* table, int rows, const char* word, int argc,
                              char** argv) {
    for (int i = 0; i < rows; ++i) {
        // The comparison is exact and case-sensitive, so Q and q are different words with
        // different rows. Abbreviations do not match.
        if (strcmp(table[i].name, word) != 0) {
            continue;
        }
        // A row without an action (`Q`) is refused like a word the table does not know.
        if (table[i].handler == nullptr) {
            break;
        }
        // The search ends at the first match, so if a name were entered twice the later row would
        // never run. The handler's result is passed on unchanged, whether success or failure.
        return table[i].handler(argc, argv);
    }
    printf("-E- tavik: ");
    // kind supplies the wording for the table in use. With "show option" and the word foo the line
    // reads: -E- tavik: Unknown show option: foo.
    printf("Unknown %s: %s\n", kind, word);
    return TAVIK_ERROR;
}

tavik_status cli::cmd_show(int argc, char** argv) {
    // argc includes the word show itself, so 2 to 4 words mean one to three arguments. The lower
    // bound is also what makes argv[1] valid in the call below.
    if (argc < 2 || argc > 4) {
        printf("-E- tavik: ");
        printf("\"show\" command requires 1, 2 or 3 arguments\n");
        return TAVIK_ERROR;
    }
    // Both values shift by one so that the option becomes the handler's own argv[0]. For "show
    // fans x", argc goes from 3 to 2 and the handler sees fans and x. A handler in this table must
    // therefore count its arguments from the option, not from show.
    return dispatch_by_name("show option", g_show_table, SHOW_TABLE_ROWS, argv[1], argc - 1, argv + 1);
}

namespace {

// The position is the index produced by tps_status_index: 0 to 3 are the statuses with a name of
// their own, and the last entry takes everything else. A new text has to be added together with a
// change to that function.
const char* const k_tps_status_names[] = {"success", "CRC failure", "I2C failure", "in progress",
                                          "Not supported"};
// The position is the unit code: 1 gives (volt) and 11 gives (Celsius). Inserting an entry in the
// middle would relabel every later unit. The empty text at 12 belongs to the code that
// cmd_query.cpp prints as a date.
const char* const k_unit_suffix_names[] = {
    "",           "(volt)",          "(millivolt)",        "(amper)",         "(milliamper)", "(watt)",
    "(wattHour)", "(milliwattHour)", "(10 milliwattHour)", "(microwattHour)", "(amper/hour)", "(Celsius)",
    "",           "(minutes)",       "(percents)",
};

template <typename T, size_t N>
constexpr int count_of(T (&)[N]) {
    // The length is deduced from the array type at compile time, so it follows the table when
    // entries are added. Passing a pointer instead of an array does not compile.
    return int(N);
}

}  // namespace

int tps_status_index(int status) {
    // Folds every status outside 0 to 3 onto 4, the last entry of the name table: 2 stays 2, while
    // -1 and 7 both become 4.
    return status >= 0 && status <= 3 ? status : 4;
}

const char* tps_status_name(int index) {
    // Expects an index from tps_status_index, not a raw status. A raw 7 lies beyond the five
    // names, while the index made from it, 4, selects the last one. The length is passed along so
    // the lookup knows where the table ends.
    return enum_value_name(index, k_tps_status_names, count_of(k_tps_status_names));
}

const char* unit_suffix_name(int code) {
    // The sysfs printer passes unit codes straight from the device record, so they may lie outside
    // the table. It also guards the result against null before printing, and other callers should
    // do the same.
    return enum_value_name(code, k_unit_suffix_names, count_of(k_unit_suffix_names));
}
