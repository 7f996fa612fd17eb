// The service loops' shared parts: the mode word of their debug commands, their start-up on a
// simulated chassis (the module list, the leaf and spine types, slave mode, the traced line of
// each module) and its failures, which print whatever the debug level.

#include "cli/loops.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "common/enums.h"
#include "common/names.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::Chassis;
using tavik::sim::ChassisOptions;
using tavik::sim::SimScope;

TEST(Loops, ModeWord) {
    struct Case {
        std::vector<std::string> words;  // after the command word
        int rc;
        uint8_t mode;
    };
    const Case cases[] = {
        {{}, 0, 0},     {{"1"}, 0, 1},        {{"0x1"}, 0, 1}, {{"010"}, 0, 8},     {{"abc"}, 0, 0},
        {{"2x"}, 0, 2}, {{"0x1FF"}, 0, 0xFF}, {{"257"}, 0, 1}, {{"1", "2"}, -1, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "refresh_handler_debug");
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        uint8_t mode = 0xEE;
        CapturedOutput capture;
        const int rc = loop_mode_word("refresh_handler_debug", int(argv.size()), argv.data(), &mode);
        const std::string out = capture.out();
        const std::string where = words.size() > 1 ? words[1] : "(none)";
        EXPECT_EQ(rc, c.rc) << where;
        EXPECT_EQ(mode, c.mode) << where;
        EXPECT_EQ(out, c.rc ? "-E- tavik: refresh_handler_debug command requires 0 or 1 parameters\n" : "")
            << where;
    }
}

struct Started {
    explicit Started(int32_t system, uint8_t mode, const ChassisOptions& options = {}) {
        EXPECT_TRUE(tavik::sim::build_chassis(scope.sim, system, chassis, options));
        mods = std::make_unique<loop_modules>();
        *mods = {};
        tavik::test::DebugLevel level(0);
        CapturedOutput capture;
        rc = loop_start_up(mods.get(), mode, names);
        out = capture.out();
    }
    ~Started() { loop_shut_down(mods.get()); }
    SimScope scope;
    Chassis chassis;
    std::unique_ptr<loop_modules> mods;
    char names[LOOP_MAX_MODULES][LOOP_NAME_LEN] = {};
    tavik_status rc = TAVIK_ERROR;
    std::string out;
};

// ZM182 with one spine switched off and one leaf pulled: the root first, then the slots in
// order; a type only for a present leaf or spine, whatever its power.
TEST(Loops, StartUpListsTheModules) {
    ChassisOptions options;
    options.powered_off = {"S02"};
    options.pulled = {"L03"};
    Started s(SYS_ZM182, 0, options);
    ASSERT_EQ(s.rc, TAVIK_OK) << s.out;
    ASSERT_NE(s.mods->handle, nullptr);
    EXPECT_EQ(s.out, "");
    system_extra_info d{};
    ASSERT_EQ(get_system_extra_info(SYS_ZM182, &d), TAVIK_OK);
    ASSERT_EQ(s.mods->mod_count, d.num_of_slots + 1);
    EXPECT_EQ(s.mods->handles[0], 255u);
    EXPECT_EQ(s.mods->types[0], 0u);
    EXPECT_STREQ(s.names[0], "MGMT1");
    for (uint32_t i = 0; i < d.num_of_slots; ++i) {
        const subsystem_slot& slot = d.slots[i];
        const std::string name = slot.name;
        SCOPED_TRACE(name);
        EXPECT_EQ(s.mods->handles[i + 1], i + 1);
        // This board sits in the first management slot, so the other one shows as "MGMT2".
        EXPECT_EQ(std::string(s.names[i + 1]), name == "MGMT2" ? name : "/" + name);
        const bool card = name[0] == 'S' || name[0] == 'L';
        EXPECT_EQ(s.mods->types[i + 1], card && name != "L03" ? slot.subsystem_type : 0u);
    }
    EXPECT_EQ(s.mods->slave, 0);
}

// In slave mode only the root is read; the list itself is whole.
TEST(Loops, SlaveModeReadsTheRootOnly) {
    const tavik_debug_switches saved = g_tavik_dbg;
    g_tavik_dbg.irq = 2;
    Started s(SYS_ZM182, 1);
    g_tavik_dbg = saved;
    ASSERT_EQ(s.rc, TAVIK_OK);
    EXPECT_EQ(s.mods->slave, 1);
    EXPECT_GT(s.mods->mod_count, 1u);
    for (uint32_t i = 0; i < s.mods->mod_count; ++i)
        EXPECT_EQ(s.mods->types[i], 0u) << i;
    // One module line, the root's: the management board is no child, so it reads as off. The
    // open's own interrupt traces come before it.
    const std::string line =
        "-IRQ- tavik: MGMT1 ZM180               1   Yes   Off  ignored=0 fatal=0 fatal_reason=0\n";
    ASSERT_GE(s.out.size(), line.size());
    EXPECT_EQ(s.out.substr(s.out.size() - line.size()), line);
    EXPECT_EQ(s.out.find("ignored="), s.out.rfind("ignored=")) << "one module line";
}

TEST(Loops, StartUpFailuresPrintTheirLine) {
    {
        SimScope scope;
        scope.sim.add_bus(1);
        loop_modules mods{};
        CapturedOutput capture;
        EXPECT_EQ(loop_start_up(&mods, 0, nullptr), TAVIK_ERROR);
        EXPECT_EQ(capture.out(), "-IRQ- tavik: Failed to open \"/dev/i2c-0\" device\n");
        EXPECT_EQ(mods.mfile, nullptr);
        EXPECT_EQ(mods.handle, nullptr);
    }
    {
        // Buses without a chassis: nothing to detect the system from.
        SimScope scope;
        scope.sim.add_bus(0);
        scope.sim.add_bus(1);
        loop_modules mods{};
        CapturedOutput capture;
        const tavik_status rc = loop_start_up(&mods, 0, nullptr);
        EXPECT_NE(rc, TAVIK_OK);
        EXPECT_EQ(capture.out(), "-IRQ- tavik: mi_opend Failed status(" + std::string(status_name(rc)) + ":" +
                                     std::to_string(rc) + ")\n");
        EXPECT_EQ(mods.handle, nullptr);
        EXPECT_EQ(mods.mfile, nullptr);
        EXPECT_EQ(mods.mfile2, nullptr);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
