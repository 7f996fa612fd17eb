// show modules, show inventory and show health: whole outputs of TOLVEK_648 and ZM182 against
// golden files, as a dry run and on the simulated chassis; the marker and ASIC columns of one
// module; the modules the inventory leaves out; the health each pin pair reads as; bad words.

#include "cli/show_modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Chassis;
using tavik::sim::ChassisOptions;
using tavik::sim::SimScope;
using tavik::test::expect_golden;
using tavik::test::run_cli;

struct Box {
    int32_t system;
    const char* name;
};
const Box k_boxes[] = {{SYS_ZM165, "TOLVEK_648"}, {SYS_ZM182, "ZM182"}};

const std::vector<std::vector<std::string>> k_reports = {
    {"modules"}, {"modules", "-v"}, {"inventory"}, {"health", "/S01"}};

// A module's hierarchical name loses its slash in the file name.
std::string golden_name(const std::string& dir, const std::vector<std::string>& words) {
    std::string name = dir + "/show";
    for (const std::string& w : words)
        name += "_" + (w[0] == '/' ? w.substr(1) : w);
    return name + ".stdout";
}

std::vector<std::string> dry(const char* system, std::vector<std::string> words) {
    words.insert(words.begin(), {"--dryrun", "-no_fru_detect", "-s", system, "show"});
    return words;
}

// tavik-sim's command line: the system is found from its EEPROMs, and with it the modules'
// FRUs are read.
std::vector<std::string> on_sim(std::vector<std::string> words) {
    words.insert(words.begin(), "show");
    return words;
}

TEST(ModuleRows, MarkerAfterTheRow) {
    struct Case {
        uint8_t ignored, bad_fru, fatal, reason;
        const char* marker;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0, 0,  ""},
        {0, 0, 0, 1,  ""},  // a reason without the fatal flag is not shown
        {1, 0, 1, 1,  " -- IGNORED BY USER--"},
        {1, 1, 0, 0,  " -- IGNORED BY USER--"},
        {0, 1, 1, 1,  " -- IGNORED BY TAVIK --"},
        {0, 0, 1, 0,  " -- FATAL --"},
        {0, 0, 1, 1,  " -- FATAL -- ASIC_BAD_HEALTH"},
        {0, 0, 1, 6,  " -- FATAL -- ASIC_HCR_ACCESS_FAILED"},
        {0, 0, 1, 7,  " -- FATAL --"},
        {0, 0, 1, 8,  " -- FATAL --"},
        {0, 0, 1, 9,  " -- FATAL -- BAD_UCD_DEVICE"},
        {0, 0, 1, 12, " -- FATAL -- BAD_ACDC_DEVICE"},
        {0, 0, 1, 13, " -- FATAL --"},
        {0, 0, 1, 200, " -- FATAL --"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(cli::module_marker(c.ignored, c.bad_fru, c.fatal, c.reason), c.marker)
            << int(c.ignored) << int(c.bad_fru) << int(c.fatal) << " reason " << int(c.reason);
    }
}

TEST(ModuleRows, AsicColumn) {
    struct Case {
        uint8_t first, num;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, "  1"},   {5, 2, "  5   6"}, {9, 3, "  9  10  11"}, {13, 4, " 13  14  15  16"},
        {254, 0, "   "}, {1, 5, "   "},     {0, 0, "   "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::asic_ids_text(c.first, c.num), c.text) << int(c.first) << " " << int(c.num);
}

// Without hardware every module is absent: the inventory has the chassis row and the root.
TEST(CliShowModules, DryRunReportsMatchGoldenFiles) {
    for (const Box& box : k_boxes) {
        SimScope scope;
        for (const auto& words : k_reports) {
            auto r = run_cli(dry(box.name, words));
            EXPECT_EQ(r.status, 0) << box.name << " " << words.back();
            expect_golden(golden_name(box.name, words), r.out);
        }
        EXPECT_EQ(scope.sim.transfer_count(), 0u) << box.name;
    }
}

TEST(CliShowModules, SimulatedChassisReportsMatchGoldenFiles) {
    for (const Box& box : k_boxes) {
        SimScope scope;
        Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, box.system, chassis));
        for (const auto& words : k_reports) {
            auto r = run_cli(on_sim(words));
            EXPECT_EQ(r.status, 0) << box.name << " " << words.back();
            expect_golden(golden_name(std::string(box.name) + "/sim", words), r.out);
        }
    }
}

// A pulled supply, an unpowered card and a card whose FRU cannot be read keep their rows in
// show modules and have none in show inventory.
TEST(CliShowModules, InventoryListsLiveModulesOnly) {
    SimScope scope;
    Chassis chassis;
    ChassisOptions options;
    options.pulled = {"PS2"};
    options.powered_off = {"L01"};
    options.corrupt_fru = {"S02"};
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM182, chassis, options));
    auto modules = run_cli(on_sim({"modules"}));
    auto inventory = run_cli(on_sim({"inventory"}));
    ASSERT_EQ(modules.status, 0);
    ASSERT_EQ(inventory.status, 0);
    for (const char* name : {"/PS2 ", "/L01 ", "/S02 "}) {
        EXPECT_NE(modules.out.find(name), std::string::npos) << name << "\n" << modules.out;
        EXPECT_EQ(inventory.out.find(name), std::string::npos) << name << "\n" << inventory.out;
    }
    EXPECT_NE(modules.out.find(" /S02       -- FATAL --\n"), std::string::npos) << modules.out;
    EXPECT_NE(inventory.out.find("/PS1 "), std::string::npos) << inventory.out;
    EXPECT_NE(inventory.out.find("/L02 "), std::string::npos) << inventory.out;
}

// The health pins of ZM182's cards as each reads; a two-ASIC card (L01, L02) reports its first
// ASIC, whatever its second one says. A card whose ASIC is not good opened fatal, and is still
// asked.
TEST(CliShowHealth, PinsOfTheModulesFirstAsic) {
    SimScope scope;
    Chassis chassis;
    ChassisOptions options;
    options.asic_health["L01"] = {2, 0};
    options.asic_health["L02"] = {0, 2};
    options.asic_health["S01"] = {3};
    options.asic_health["S02"] = {1};
    options.asic_health["S03"] = {0};
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM182, chassis, options));
    struct Case {
        const char* module;
        const char* health;
    };
    const Case cases[] = {
        {"/L01", "GOOD"},  {"/L02", "FAIL"}, {"/L03", "GOOD"}, {"/S01", "BOOT"},
        {"/S02", "INVAL"}, {"/S03", "FAIL"}, {"/S04", "GOOD"},
    };
    for (const Case& c : cases) {
        auto r = run_cli(on_sim({"health", c.module}));
        EXPECT_EQ(r.status, 0) << c.module;
        EXPECT_EQ(r.out, std::string("\nModule: ") + c.module + "\t SW Health status: " + c.health + "\n");
    }
    // Without a module word the one selected with -m is asked, and the word stays empty.
    auto selected = run_cli({"-m", "/S01", "show", "health"});
    EXPECT_EQ(selected.status, 0);
    EXPECT_EQ(selected.out, "\nModule: \t SW Health status: BOOT\n");
}

TEST(CliShowModules, BadWords) {
    SimScope scope;
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {{"modules", "foo"}, 1, "-E- tavik: Bad option \"foo\", after show modules command\n"},
        {{"modules", "-v", "x"}, 1, "-E- tavik: Bad option \"x\", after show modules command\n"},
        {{"inventory", "x"}, 1, "-E- tavik: No arguments should be given to \"inventory\" command\n"},
        {{"health", "/NOPE"}, 48, "-E- tavik: Did not find module \"/NOPE\" in the systems\n"},
        {{"health", "/FAN1"},
         3,
         "-E- tavik: sw_health for module \"/FAN1\" failed : TAVIK_UNSUPPORTED_SUBSYS (3)\n"},
    };
    for (const Case& c : cases) {
        auto r = run_cli(dry("TOLVEK_648", c.words));
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
