// show modules and show inventory: whole outputs of TOLVEK_648 and ZM182 against golden files,
// as a dry run and on the simulated chassis; the marker and ASIC columns of one module; the
// modules the inventory leaves out; bad words.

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

const std::vector<std::vector<std::string>> k_reports = {{"modules"}, {"modules", "-v"}, {"inventory"}};

std::string golden_name(const std::string& dir, const std::vector<std::string>& words) {
    std::string name = dir + "/show";
    for (const std::string& w : words)
        name += "_" + w;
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
    };
    for (const Case& c : cases) {
        auto r = run_cli(dry("TOLVEK_648", c.words));
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
    }
}

}  // namespace
