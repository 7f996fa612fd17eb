// The command and show tables: their rows in order, the lookup, `show`'s argument count, and
// the name tables of pin roles, regulator states and units.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/cmd_tables.h"
#include "cli/commands.h"
#include "common/names.h"
#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

// Holds the command and show tables to a second copy of their names and ids, row by row, so a
// moved, renamed or renumbered row fails. The lookup is tested apart from those tables, with a
// three-row table and a handler that records its call in globals, which the test clears before
// each dispatch. The last tests call cli::cmd_show with argument lists at and beyond its limits,
// and the name functions with values inside and outside their ranges.
struct Row {
    const char* name;
    int32_t id;
};

// clang-format off
const Row k_commands[] = {
    {"Q", 2}, {"q", 1}, {"p", 3}, {"show", 4}, {"init_gpio", 5}, {"set_gpio", 6}, {"set_fan", 7},
    {"set_power", 9}, {"set_led", 11}, {"mgmt_boot", 13}, {"reset_i2cx", 12}, {"ha", 14},
    {"reset_spine", 15}, {"hw_reset", 17}, {"set_quenta", 18}, {"get_quenta", 19}, {"get_quenta_int", 20},
    {"write_quenta", 21}, {"read_quenta", 22}, {"set_cpld", 23}, {"get_cpld", 24}, {"set_cpld_upgrade", 25},
    {"hw_test_func", 26}, {"is_bus_stuck", 27}, {"bus_reset", 28}, {"irq_handler_debug", 34},
    {"refresh_handler_debug", 35}, {"wd_handler_debug", 36}, {"ha_loop_debug", 37}, {"qv", 38}, {"qt", 39},
    {"qa", 40}, {"qa_all", 41}, {"mockup_gen", 42}, {"all-battery-test", 43}, {"battery-test", 44},
    {"get_reset_cause", 32}, {"assert_reset_signal", 33}, {"cpld_update", 45}, {"bios_update", 46},
    {"check_disks", 47}, {"set_battery_charge", 48}, {"set_battery_charge_mask", 49},
    {"set_battery_charge_rate", 50}, {"set_battery", 51}, {"get_battery_design", 52}, {"ps_health", 53},
    {"burn_device", 54}, {"sys_pwr_cycle", 55}, {"chassis_fru", 56},
};
// The ids are not row numbers: fans is the seventh row with id 8, and cpld_pn jumps from 16 to 19.
const Row k_show[] = {
    {"devs", 1}, {"temp", 2}, {"volt", 3}, {"volt-sens", 4}, {"sens", 5}, {"modules", 6}, {"fans", 8},
    {"power", 9}, {"fw_ver", 10}, {"leds", 11}, {"inventory", 12}, {"fru", 13}, {"mac_grp", 14},
    {"health", 15}, {"cpld_ver", 16}, {"cpld_pn", 19}, {"tps_status", 20}, {"tps_ver", 21},
    {"cpu_temp", 22}, {"bios_ver", 23}, {"me_ver", 24}, {"battery", 25}, {"refresh", 26},
    {"battery_fw_ver", 27}, {"ps_fw_ver", 28}, {"all", 29},
};
// clang-format on

TEST(CliTables, RowsInOrder) {
    // The loops below index both arrays with one counter. A differing row count stops the build
    // here instead of reading past the shorter array.
    static_assert(std::size(k_commands) == CMD_TABLE_ROWS);
    static_assert(std::size(k_show) == SHOW_TABLE_ROWS);
    for (int i = 0; i < CMD_TABLE_ROWS; ++i) {
        EXPECT_STREQ(g_cmd_table[i].name, k_commands[i].name) << "row " << i + 1;
        EXPECT_EQ(g_cmd_table[i].id, k_commands[i].id) << g_cmd_table[i].name;
        EXPECT_NE(g_cmd_table[i].help, nullptr);
        // A row without a handler is reported as unknown by dispatch_by_name, so a null in another
        // row would make that command unreachable through it.
        EXPECT_EQ(g_cmd_table[i].handler == nullptr, i == 0)
            << "only Q has no action: " << g_cmd_table[i].name;
    }
    for (int i = 0; i < SHOW_TABLE_ROWS; ++i) {
        EXPECT_STREQ(g_show_table[i].name, k_show[i].name) << "row " << i + 1;
        EXPECT_EQ(g_show_table[i].id, k_show[i].id) << g_show_table[i].name;
        // The show rows carry an empty string, not a null pointer, which EXPECT_STREQ would
        // refuse.
        EXPECT_STREQ(g_show_table[i].help, "");
        EXPECT_NE(g_show_table[i].handler, nullptr);
    }
    // Help texts whose odd spelling is part of the interface.
    EXPECT_STREQ(g_cmd_table[9].help, "Test which has the same  functionality of the mgmt boot");
    // Index 42 is set_battery_charge_mask, the 43rd row. These indexes must move along if a row is
    // inserted above.
    EXPECT_STREQ(g_cmd_table[42].help,
                 "set batteries to given charge mode "
                 "<encharge|discharge|endischarge|disdischarge|bothch|bothdis>");
    // Index 44 is set_battery.
    EXPECT_STREQ(g_cmd_table[44].help, "set batteries to given mod <charge|discharge|both|low|high>");
}

// A handler is a plain function taking argc and argv with no context argument, so its traces go to
// globals.
int g_calls = 0;
int g_argc = 0;
std::string g_word0;
tavik_status record(int argc, char** argv) {
    ++g_calls;
    g_argc = argc;
    g_word0 = argv[0];
    // Differs from the 1 that dispatch gives for an unknown word, so a 77 can only have come from
    // this handler.
    return 77;
}

// The pointers lead into the caller's strings, so w must stay alive and unchanged while they are
// used. No closing null is added, so callees must go by argc.
std::vector<char*> words(std::vector<std::string>& w) {
    std::vector<char*> v;
    for (auto& s : w) {
        v.push_back(s.data());
    }
    return v;
}

TEST(CliTables, DispatchByName) {
    // The second "q" has no handler: if the lookup took the last match instead of the first, the
    // case "q" would give 1 and a message instead of 77.
    const cmd_row table[] = {{1, "Q", nullptr, ""}, {2, "q", record, ""}, {3, "q", nullptr, "a second q"}};
    struct Case {
        const char* word;
        int status;
        int calls;
        const char* out;
    };
    const Case cases[] = {
        {"q", 77, 1, ""},                                // the first equal row
        {"Q", 1, 0, "-E- tavik: Unknown thing: Q\n"},    // a row without an action
        {"qq", 1, 0, "-E- tavik: Unknown thing: qq\n"},  // no prefix match
        {"", 1, 0, "-E- tavik: Unknown thing: \n"},
    };
    for (const auto& c : cases) {
        // The handler only counts up, so without this the call made for "q" would still show in
        // the cases after it.
        g_calls = 0;
        std::vector<std::string> w = {c.word, "arg"};
        auto argv = words(w);
        tavik::sim::CapturedOutput capture;
        // "thing" supplies the noun in "Unknown thing: Q". The 3 is the number of rows in table
        // and the 2 the number of words in w, so both must follow those lists.
        int status = dispatch_by_name("thing", table, 3, c.word, 2, argv.data());
        EXPECT_EQ(capture.out(), c.out) << c.word;
        EXPECT_EQ(status, c.status) << c.word;
        EXPECT_EQ(g_calls, c.calls) << c.word;
    }
}

TEST(CliTables, ShowArgumentCount) {
    struct Case {
        // The count excludes "show" itself: lists of one and five words are refused, while the
        // four-word one passes and gets its 48 from looking up the module.
        std::vector<std::string> w;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {{"show"}, 1, "-E- tavik: \"show\" command requires 1, 2 or 3 arguments\n"},
        {{"show", "a", "b", "c", "d"}, 1, "-E- tavik: \"show\" command requires 1, 2 or 3 arguments\n"},
        {{"show", "Devs"}, 1, "-E- tavik: Unknown show option: Devs\n"},
        {{"show", "leds", "x", "y"}, 48, "-E- tavik: Did not find module \"x\" in the systems\n"},
    };
    // Copied on purpose: cases is const, and words() needs strings it can take writable pointers
    // to.
    for (auto c : cases) {
        auto argv = words(c.w);
        tavik::sim::CapturedOutput capture;
        int status = cli::cmd_show(int(argv.size()), argv.data());
        EXPECT_EQ(capture.out(), c.out);
        EXPECT_EQ(status, c.status);
    }
}

TEST(CliTables, NameTables) {
    EXPECT_STREQ(pin_type_name(0), "OUTPUT");
    EXPECT_STREQ(pin_type_name(8), "OVER_CURRENT");
    EXPECT_STREQ(pin_type_name(20), "FW_CTRL");
    // 20 is the last named role and 21 the first value past it. Negative values have a text of
    // their own.
    EXPECT_STREQ(pin_type_name(21), "UNKNOWN");
    EXPECT_STREQ(pin_type_name(-1), "UNKNOWN (NEGATIVE VALUE)");
    const char* tps[] = {"success",     "CRC failure",   "I2C failure",
                         "in progress", "Not supported", "Not supported"};
    // 4 and -7 lie outside the four named states on either side, and both must end at "Not
    // supported".
    const int values[] = {0, 1, 2, 3, 4, -7};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(tps_status_name(tps_status_index(values[i])), tps[i]) << values[i];
    }
    EXPECT_STREQ(unit_suffix_name(0), "");
    EXPECT_STREQ(unit_suffix_name(8), "(10 milliwattHour)");
    EXPECT_STREQ(unit_suffix_name(11), "(Celsius)");
    // An empty suffix inside the table, not its end: 14 still has a name, and 15 is the first to
    // give UNKNOWN.
    EXPECT_STREQ(unit_suffix_name(12), "");
    EXPECT_STREQ(unit_suffix_name(14), "(percents)");
    EXPECT_STREQ(unit_suffix_name(15), "UNKNOWN");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
