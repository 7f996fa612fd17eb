// The battery commands and reports: their words and refusals, the reports against golden
// files, and the battery test on the simulated ZM154 with its two units.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/sbs_battery.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tree/subsystem.h"

namespace {

using tavik::test::CliResult;
using tavik::test::expect_golden;
using tavik::test::run_cli;
namespace sim = tavik::sim;

// A command line on a dry-run tree of `system`.
CliResult dry(const char* system, std::vector<std::string> words) {
    words.insert(words.begin(), {"--dryrun", "-no_fru_detect", "-s", system});
    return run_cli(words);
}

TEST(CliBattery, WordsAreCheckedAsTheCommandsSay) {
    sim::SimScope s;
    struct {
        std::vector<std::string> words;
        int status;
        std::string out;
    } cases[] = {
        {{"set_battery_charge", "Both"}, 1, "Invalid charge parameter Both\n"},
        {{"set_battery_charge_rate", "fast"}, 1, "Invalid charge rate parameter fast\n"},
        {{"set_battery", "fast"}, 1, "Invalid charge rate parameter fast\n"},
        // The device is looked for before the mask word.
        {{"set_battery_charge_mask", "/BBU9/controller", "nomask"},
         TAVIK_NOT_EXIST_DEV,
         "-E- tavik: Failed to locate device /BBU9/controller : TAVIK_NOT_EXIST_DEV (19)\n"},
        {{"set_battery_charge_mask", "/BBU1/controller", "nomask"}, 1, "Invalid charge parameter nomask\n"},
        {{"set_battery_charge"},
         1,
         "-E- tavik: \"set_battery_charge\" command must get charge argument, (set_battery_charge <charge>), "
         "where\ncharge could be charge|discharge|both\n"},
        {{"get_battery_design"},
         1,
         "-E- tavik: \"get_battery_design\" command must get exactly one argument.\n             "
         "get_battery_design <device name>f.e.\n  tavik get_battery_design /BBU1/BBU-CONTROLLER"},
        {{"all-battery-test", "a", "b"},
         1,
         "-E- tavik: \"all-battery-test\" command must have no arguments one argument\n"},
    };
    for (const auto& c : cases) {
        CliResult r = dry("ZM154", c.words);
        EXPECT_EQ(r.status, c.status) << c.words[0];
        EXPECT_EQ(r.out, c.out) << c.words[0];
    }
}

TEST(CliBattery, ThresholdWordsOfTheBatteryTest) {
    sim::SimScope s;
    const std::string usage =
        "-E- tavik: \"battery-test\" command must have get one or two argument.\n  tavik battery_test "
        "/BBU2/BBU-CONTROLLER <discharge threshold in percent>";
    for (const char* word : {"100", "0", "x", "12x", ""}) {
        CliResult r = dry("ZM154", {"battery-test", "/BBU1/controller", word});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.out, usage) << word;
    }
    CliResult none = dry("ZM154", {"battery-test"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, usage);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

TEST(CliBattery, SystemWithoutUnitsChargesNothing) {
    sim::SimScope s;
    sim::Chassis chassis;
    ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM171, chassis));
    const size_t open_only = [&] {
        run_cli({"-no_fru_detect", "-s", "ZM171", "show", "devs"});
        return s.sim.transfer_count();
    }();
    s.sim.clear_transfers();
    CliResult r = run_cli({"-no_fru_detect", "-s", "ZM171", "set_battery_charge", "charge"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(s.sim.transfer_count(), open_only);
}

TEST(CliBattery, DryRunReports) {
    sim::SimScope s;
    for (const char* what : {"battery", "battery_fw_ver", "ps_fw_ver"}) {
        CliResult r = dry("ZM154", {"show", what});
        EXPECT_EQ(r.status, 0) << what;
        expect_golden(std::string("ZM154/dryrun_show_") + what + ".stdout", r.out);
    }
    CliResult tps = dry("ZM182", {"show", "tps_ver"});
    EXPECT_EQ(tps.status, 0);
    expect_golden("ZM182/dryrun_show_tps_ver.stdout", tps.out);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// A hand-built tree of three battery units: more than the test of all units takes.
TEST(CliBattery, AllBatteriesTestTakesTwoUnitsAtMost) {
    sim::SimScope s;
    subsystem root;
    root.shndl = ROOT_SHNDL;
    subsystem units[3];
    i2c_dev devs[3];
    i2c_dev* lists[3][1];
    subsystem* children[3];
    for (int i = 0; i < 3; ++i) {
        units[i].shndl = uint8_t(i + 1);
        units[i].parent = &root;
        devs[i].dev_info.type = SBS_BBU;
        devs[i].hndl = uint32_t(i + 1) << 8;
        devs[i].parent_subsystem = &units[i];
        lists[i][0] = &devs[i];
        units[i].i2c_devs_list = lists[i];
        units[i].num_of_i2c_devs = 1;
        children[i] = &units[i];
    }
    root.subsystems_list = children;
    root.num_of_subsystems = 3;
    mi_handle handle;
    handle.root = &root;
    g_cli = cli_state{};
    g_cli.handle = &handle;
    char word[] = "all-battery-test";
    char* argv[] = {word, nullptr};
    sim::CapturedOutput out;
    EXPECT_EQ(cli::cmd_all_batteries_test(1, argv), TAVIK_ERROR);
    EXPECT_EQ(out.out(), "-E- tavik: Maximum batteries number is 2, found 3\n");
    g_cli = cli_state{};
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

}  // namespace
