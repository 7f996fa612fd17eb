// Names of reading statuses, power feeds, fan directions and reset causes, and the debug
// switches read from the environment (also while another thread reads them).
#include "common/report_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "common/debug_env.h"
#include "common/log.h"

namespace {
namespace TAVIK_UNITY_ID {

// Each row names its own lookup, so one loop covers three name tables. The rows sit on the edges:
// the last known value, the first past it (status 9 and 10, fan direction 1 and 2), and below
// zero, where status and fan lookups answer a text of their own.
TEST(ReportNames, ValueNamesWithTheirBounds) {
    struct Case {
        const char* (*lookup)(int);
        int value;
        const char* name;
    };
    // clang-format off
    const Case cases[] = {
        {query_status_name, 0, "OK"},            {query_status_name, 3, "OK"},
        {query_status_name, 5, "BAD|NEXST|NPWR"}, {query_status_name, 9, "BUSY_FW_BURN"},
        {query_status_name, 10, "UNKNOWN"},      {query_status_name, -1, "UNKNOWN (NEGATIVE VALUE)"},
        {ps_input_type_name, 0, "NA"},           {ps_input_type_name, 1, "AC"},
        {ps_input_type_name, 2, "DC"},           {ps_input_type_name, 3, "UNKNOWN"},
        {fan_direction_name, 0, "FAN_BACKWARD"}, {fan_direction_name, 1, "FAN_FORWARD"},
        {fan_direction_name, 2, "UNKNOWN"},      {fan_direction_name, 3, "UNKNOWN"},
        {fan_direction_name, -5, "UNKNOWN (NEGATIVE VALUE)"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_STREQ(c.lookup(c.value), c.name) << c.value;
}

// A single set bit n picks main row n + 1, so 0x200, bit 9, gives row 10. The HA rows run the
// other way: bits 0 to 5 give row 7 - n, bit 7 gives row 1, and bit 6 has no row. Zero is row 0 in
// both; two bits at once or an unlisted bit fall to row 11.
TEST(ReportNames, ResetCauseRows) {
    struct Case {
        uint32_t value;
        int main_row;
        int ha_row;
    };
    // clang-format off
    const Case cases[] = {
        {0x000, 0, 0},   {0x001, 1, 7},   {0x002, 2, 6},   {0x004, 3, 5},  {0x008, 4, 4},
        {0x010, 5, 3},   {0x020, 6, 2},   {0x040, 7, 11},  {0x080, 8, 1},  {0x100, 9, 11},
        {0x200, 10, 11}, {0x400, 11, 11}, {0x003, 11, 11}, {0x81, 11, 11}, {0x80000000, 11, 11},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(reset_cause_index(c.value), c.main_row) << std::hex << c.value;
        EXPECT_EQ(reset_cause_ha_index(c.value), c.ha_row) << std::hex << c.value;
    }
    // Going through the index checks the mapping and the text table together, so a row moved in
    // just one of them shows up here.
    EXPECT_STREQ(reset_cause_name[reset_cause_index(0x200)], "X86 Platform Reset from PCH");
    EXPECT_STREQ(reset_cause_name[reset_cause_index(0x40)], "Watch Dog");
    EXPECT_STREQ(reset_cause_ha_name[reset_cause_ha_index(0x80)], "Power off request from other SMB");
    EXPECT_STREQ(reset_cause_ha_name[reset_cause_ha_index(0x04)], "sw pwr off (SW write into 0x30[2..0]");
    EXPECT_STREQ(reset_cause_ha_name[reset_cause_ha_index(0x40)], "Reset cause not supported");
    // This table shares the main index but names fewer causes: 0x80 gives row 8, which has a cause
    // in the main mapping and the fallback text here.
    EXPECT_STREQ(reset_cause3_name[reset_cause_index(0x20)], "WARM_RST_FROM_PRELLIX");
    EXPECT_STREQ(reset_cause3_name[reset_cause_index(0)], "HOT_SWP_PWR_CYC");
    EXPECT_STREQ(reset_cause3_name[reset_cause_index(0x80)], "Reset cause not supported");
    for (int row = 8; row < RESET_CAUSE_HA_ROWS; ++row)
        EXPECT_STREQ(reset_cause_ha_name[row], "Reset cause not supported") << row;
}

// Sets or clears the debug variables for one scope and restores them and the switches.
struct EnvScope {
    // Clearing the variables leaves the switches at their current values; a test that needs known
    // values assigns them itself.
    EnvScope() : saved(g_tavik_dbg) {
        for (const char* name : k_names) {
            const char* v = getenv(name);
            // The text is copied before unsetenv, because the pointer from getenv need not stay
            // valid once the environment changes.
            old[index(name)] = v ? v : "";
            // Tells an unset variable from an empty one. Restoring an unset one as "" would make
            // later reads store 0 instead of keeping the switch.
            had[index(name)] = v != nullptr;
            unsetenv(name);
        }
    }
    ~EnvScope() {
        for (const char* name : k_names) {
            if (had[index(name)])
                setenv(name, old[index(name)].c_str(), 1);
            else
                unsetenv(name);
        }
        // Assigned rather than read again, since a read would not undo a switch whose variable is
        // unset.
        g_tavik_dbg = saved;
    }
    // Compares the text, not the pointer. An unknown name would share slot 0 with TAVIK_DEBUG, so
    // callers pass entries of k_names only.
    static int index(const char* name) {
        for (int i = 0; i < 9; ++i)
            if (std::string(k_names[i]) == name)
                return i;
        return 0;
    }
    // The length 9 is repeated in old, had and the loop of index(); a new variable has to change
    // them together.
    static constexpr const char* k_names[9] = {"TAVIK_DEBUG", "TAVIK_IGNORE_HACKS", "TAVIK_RW_PRINT",
                                               "TAVIK_CPLD",  "TAVIK_TS",           "TAVIK_IRQ",
                                               "TAVIK_LPC",   "ORVHW_ADM1024",      "TAVIK_WD"};
    tavik_debug_switches saved;
    std::string old[9];
    bool had[9] = {};
};

TEST(DebugEnv, EachVariableSetsItsOwnSwitch) {
    EnvScope env;
    struct Case {
        const char* name;
        // A pointer to member lets the loop read the one switch that belongs to the row's
        // variable.
        debug_switch tavik_debug_switches::*field;
    };
    // clang-format off
    const Case cases[] = {
        {"TAVIK_DEBUG", &tavik_debug_switches::debug},        {"TAVIK_IGNORE_HACKS", &tavik_debug_switches::ignore_hacks},
        {"TAVIK_RW_PRINT", &tavik_debug_switches::rw_print},  {"TAVIK_CPLD", &tavik_debug_switches::cpld},
        {"TAVIK_TS", &tavik_debug_switches::ts},              {"TAVIK_IRQ", &tavik_debug_switches::irq},
        {"TAVIK_LPC", &tavik_debug_switches::lpc},            {"ORVHW_ADM1024", &tavik_debug_switches::adm1024},
        {"TAVIK_WD", &tavik_debug_switches::wd},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A read keeps switches whose variables are unset, so without this reset the 17 of the
        // previous row would still be in the sum.
        g_tavik_dbg = tavik_debug_switches{};
        // No variable of the table sets this one; the 1 must survive the read, and it stays out of
        // the sum.
        g_tavik_dbg.ignore_powered = 1;
        setenv(c.name, "17", 1);
        EXPECT_EQ(read_debug_env(), TAVIK_OK);
        EXPECT_EQ(g_tavik_dbg.*c.field, 17) << c.name;
        // With the row's own switch at 17, a total of 17 leaves nothing for the other eight. Two
        // switches set by one variable would give 34.
        int sum = g_tavik_dbg.debug + g_tavik_dbg.ignore_hacks + g_tavik_dbg.rw_print + g_tavik_dbg.cpld +
                  g_tavik_dbg.ts + g_tavik_dbg.irq + g_tavik_dbg.lpc + g_tavik_dbg.adm1024 + g_tavik_dbg.wd;
        EXPECT_EQ(sum, 17) << c.name << ": another switch moved";
        EXPECT_EQ(g_tavik_dbg.ignore_powered, 1) << c.name;
        unsetenv(c.name);
    }
}

TEST(DebugEnv, UnsetKeepsTheSwitchAndTextCountsAsZero) {
    EnvScope env;
    g_tavik_dbg.debug = 2;
    g_tavik_dbg.wd = 1;
    EXPECT_EQ(read_debug_env(), TAVIK_OK);
    EXPECT_EQ(g_tavik_dbg.debug, 2);
    EXPECT_EQ(g_tavik_dbg.wd, 1);

    struct Case {
        const char* text;
        int value;
    };
    // The leading decimal number counts: "3x" stops at the x and gives 3, "0x10" stops after its
    // first 0, and text without a number gives 0.
    const Case cases[] = {{"yes", 0}, {"", 0}, {"3x", 3}, {" 4", 4}, {"-1", -1}, {"0x10", 0}};
    for (const Case& c : cases) {
        // 9 is no row's result, so an expected 0 must have been written by the read and not left
        // over.
        g_tavik_dbg.debug = 9;
        setenv("TAVIK_DEBUG", c.text, 1);
        read_debug_env();
        EXPECT_EQ(g_tavik_dbg.debug, c.value) << "'" << c.text << "'";
    }
}

// Every handle open reads the switches again while the tree of another handle, on its own
// thread, reads them in its messages (the watchdog runs two trees). A thread-sanitizer run
// finds a data race here unless the switches are atomic.
TEST(DebugEnv, AnOpenRereadsTheSwitchesWhileAnotherTreeReadsThem) {
    EnvScope env;
    // Set before the thread starts and left alone until it is joined, because setenv may not run
    // beside getenv in another thread.
    setenv("TAVIK_DEBUG", "0", 1);
    setenv("TAVIK_RW_PRINT", "0", 1);
    // Being constexpr, it can be used in the lambda without a capture.
    constexpr int kRounds = 2000;
    std::thread opener([] {
        for (int i = 0; i < kRounds; ++i)
            read_debug_env();
    });
    int seen = 0;
    for (int i = 0; i < kRounds; ++i)
        seen += tavik_dbg_on(1) || tavik_rw_trace_on() ? 1 : 0;
    // Must come before the scope ends: EnvScope then rewrites the environment and the switches,
    // and destroying a thread that is still joinable ends the program.
    opener.join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(g_tavik_dbg.debug, 0);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
