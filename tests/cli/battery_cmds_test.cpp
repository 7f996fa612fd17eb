// The battery commands and reports: their words and refusals, the reports against golden
// files, and the battery test on the simulated ZM154 with its two units.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "access/record/i2c_dev.h"
#include "api/mi_battery.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/sbs_battery.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tree/st_battery.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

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
    // A number in full: no sign, nothing past 32 bits (2^32 + 20 is not taken as 16).
    for (const char* word : {"100", "0", "x", "12x", "", "-20", "-70", " 20", "+20", "4294967316"}) {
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

// A dry run's units read absent: each setter answers TAVIK_NOT_EXIST_DEV and tells why only
// when asked to, the charge calls with their notice at TAVIK_DEBUG 1, the mask with its
// CHECK_RC line at 2.
TEST(CliBattery, DryRunSettersReportAbsentUnitsOnlyWhenAsked) {
    sim::SimScope s;
    const struct {
        std::vector<std::string> words;
        const char* level;
        const char* line;
    } cases[] = {
        {{"set_battery_charge", "charge"},
         "1",
         "-N- tavik: Rejected charging seting for non present battery\n"},
        {{"set_battery_charge_rate", "low"},
         "1",
         "-N- tavik: Rejected charging seting for non present battery\n"},
        {{"set_battery_charge_mask", "/BBU1/controller", "encharge"},
         "2",
         "-D- tavik: CHECK_RC: set_battery_charge_mask("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const CliResult quiet = dry("ZM154", c.words);
        EXPECT_EQ(quiet.status, TAVIK_NOT_EXIST_DEV);
        EXPECT_EQ(quiet.out, "");
        setenv("TAVIK_DEBUG", c.level, 1);
        const CliResult told = dry("ZM154", c.words);
        unsetenv("TAVIK_DEBUG");
        EXPECT_EQ(told.status, TAVIK_NOT_EXIST_DEV);
        EXPECT_NE(told.out.find(c.line), std::string::npos) << told.out;
    }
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

// ---- The simulated ZM154: two units at 100 %, their open-circuit reading taken ----

class SimZm154 : public ::testing::Test {
protected:
    void build(const sim::ChassisOptions& options = {}) {
        ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM154, chassis, options));
        for (const char* slot : {"BBU1", "BBU2"})
            ASSERT_TRUE(chassis.batteries.count(slot)) << slot;
    }
    void SetUp() override { build(); }
    CliResult run(std::vector<std::string> words) {
        words.insert(words.begin(), {"-no_fru_detect", "-s", "ZM154"});
        return run_cli(words);
    }
    sim::SbsBattery& unit(const char* slot) { return *chassis.batteries.at(slot).chip; }
    std::vector<std::vector<uint8_t>> writes(const char* slot, uint8_t cmd) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& w : unit(slot).writes())
            if (w.cmd == cmd)
                out.push_back(w.value);
        return out;
    }
    uint16_t last_word(const char* slot, uint8_t cmd) {
        auto w = writes(slot, cmd);
        return w.empty() ? 0xFFFF : uint16_t(w.back()[0] | (w.back()[1] << 8));
    }
    // Minutes of the "test done" stages' polls, slept a slice at a time.
    size_t minute_polls() const {
        size_t slices = 0;
        for (uint64_t us : s.sim.sleeps_us())
            slices += us == BBU_TEST_SLEEP_SLICE_US;
        return slices * BBU_TEST_SLEEP_SLICE_US / 60000000u;
    }

    sim::SimScope s;
    sim::Chassis chassis;
};

TEST_F(SimZm154, BatteryTestDischargesChargesAndRestoresTheUnit) {
    unit("BBU1").set(0xD2, 0x0008);  // the low charge rate, kept across the test
    struct sigaction before {};
    sigaction(SIGALRM, nullptr, &before);
    CliResult r = run({"battery-test", "/BBU1/controller", "20"});
    EXPECT_EQ(r.status, 0);
    expect_golden("ZM154/battery-test_BBU1_controller_20.stdout", r.out);
    struct sigaction after {};
    sigaction(SIGALRM, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);

    EXPECT_EQ(unit("BBU1").capacity(), 100);
    EXPECT_NEAR(double(minute_polls()), 160.0, 4.0);
    EXPECT_EQ(last_word("BBU1", 0xD8), 0x0003);
    EXPECT_EQ(last_word("BBU1", 0xD2), 0x0008);
    EXPECT_EQ(unit("BBU1").pec_errors(), 0);
    EXPECT_TRUE(unit("BBU2").writes().empty());
}

TEST_F(SimZm154, ThresholdOfTheBatteryTest) {
    struct {
        std::vector<std::string> threshold;
        double polls;  // minutes down to the threshold and back
    } cases[] = {{{}, 180.0}, {{"150"}, 100.0}, {{"0x14"}, 160.0}, {{"020"}, 160.0}};
    for (const auto& c : cases) {
        s.sim.clear_sleeps();
        std::vector<std::string> words = {"battery-test", "/BBU1/controller"};
        words.insert(words.end(), c.threshold.begin(), c.threshold.end());
        CliResult r = run(words);
        EXPECT_EQ(r.status, 0) << words.back();
        EXPECT_NEAR(double(minute_polls()), c.polls, 4.0) << words.back();
    }
}

TEST_F(SimZm154, UnitNotReadyIsRefusedBeforeAnythingIsWritten) {
    unit("BBU1").set_capacity(99);
    CliResult r = run({"battery-test", "/BBU1/controller", "20"});
    EXPECT_EQ(r.status, 1);
    const std::string refused = "Test can not be performed since not all batteries fully charged\n";
    ASSERT_GE(r.out.size(), refused.size());
    EXPECT_EQ(r.out.substr(0, 17), "/BBU1/controller:");
    EXPECT_NE(r.out.find("Capacity (percents)                    99\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - refused.size()), refused);

    unit("BBU1").set_capacity(100);
    unit("BBU1").set_gauging(0, 0, 0);
    r = run({"battery-test", "/BBU1/controller"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Test can not be performed since not all batteries have OCV_Reading_Taken\n"),
              std::string::npos);

    // A capacity that cannot be read: no state block, and the same refusal as a unit not full.
    unit("BBU1").set_gauging(0, 1, 0);
    sim::I2cFault f;
    f.reg = sim::SbsBattery::kCapacity;
    s.sim.add_fault(chassis.batteries.at("BBU1").bus, chassis.batteries.at("BBU1").addr, f);
    r = run({"battery-test", "/BBU1/controller"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, refused);
    EXPECT_TRUE(unit("BBU1").writes().empty());
}

TEST_F(SimZm154, FaultOfTheUnitStillRestoresIt) {
    unit("BBU1").set(0xD2, 0x0008);
    unit("BBU1").set_fault(true);
    CliResult r = run({"battery-test", "/BBU1/controller", "20"});
    EXPECT_EQ(r.status, TAVIK_BBU_TEST_FAULT);
    EXPECT_EQ(last_word("BBU1", 0xD8), 0x0003);
    EXPECT_EQ(last_word("BBU1", 0xD2), 0x0008);
    EXPECT_EQ(r.out.find("RX toggle update detected"), std::string::npos);
}

TEST_F(SimZm154, AllBatteriesTest) {
    const std::map<std::string, uint16_t> saved = {{"BBU1", 0x0008}, {"BBU2", 0x0000}};
    for (const auto& [slot, config] : saved)
        unit(slot.c_str()).set(0xD2, config);
    CliResult r = run({"all-battery-test"});
    EXPECT_EQ(r.status, 0);
    expect_golden("ZM154/all-battery-test.stdout", r.out);
    for (const auto& [slot, config] : saved) {
        EXPECT_EQ(unit(slot.c_str()).capacity(), 100) << slot;
        EXPECT_EQ(writes(slot.c_str(), 0xD5).size(), 1u) << slot << ": tested once";
        EXPECT_EQ(unit(slot.c_str()).gauge_access(), 0x0003) << slot << ": left able to discharge";
        EXPECT_EQ(unit(slot.c_str()).config(), config) << slot;
    }
    EXPECT_NEAR(double(minute_polls()), 360.0, 8.0);

    // A failing unit's test is the command's status; both units are put back all the same.
    unit("BBU2").set_fault(true);
    r = run({"all-battery-test"});
    EXPECT_EQ(r.status, TAVIK_BBU_TEST_FAULT);
    for (const auto& [slot, config] : saved) {
        EXPECT_EQ(unit(slot.c_str()).gauge_access(), 0x0003) << slot;
        EXPECT_EQ(unit(slot.c_str()).config(), config) << slot;
    }
}

// A termination signal during a test, half-way through one of the minute-long waits on the
// virtual clock: the test stops within a second, every unit it changed gets both gauge bits and
// its own configuration back, and the command answers 128 + the signal.
TEST_F(SimZm154, SignalDuringATestPutsTheUnitsBack) {
    const std::map<std::string, uint16_t> saved = {{"BBU1", 0x0008}, {"BBU2", 0x0000}};
    const struct {
        std::vector<std::string> words;
        int sig;
        uint64_t minute;  // of the test, the signal half a minute into it
        std::vector<const char*> tested;
    } cases[] = {
        // BBU1 discharging to 20 %, then charging back.
        {{"battery-test", "/BBU1/controller", "20"}, SIGINT, 10, {"BBU1"}},
        {{"battery-test", "/BBU1/controller", "20"}, SIGHUP, 100, {"BBU1"}},
        // BBU1 charging (after 90 minutes down to 10 %), then BBU2 discharging.
        {{"all-battery-test"}, SIGTERM, 120, {"BBU1"}},
        {{"all-battery-test"}, SIGINT, 200, {"BBU1", "BBU2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + std::to_string(c.sig) + " in minute " + std::to_string(c.minute));
        sim::SimScope fresh;
        sim::Chassis box;
        ASSERT_TRUE(sim::build_chassis(fresh.sim, SYS_ZM154, box));
        for (const auto& [slot, config] : saved)
            box.batteries.at(slot).chip->set(0xD2, config);
        const uint64_t signal_at = c.minute * 60000000u + 30000000u;
        uint64_t slept = 0;
        bool raised = false;
        uint64_t late = 0;  // slept past the signal
        fresh.sim.set_sleep_hook([&](uint64_t us) {
            slept += us;
            if (raised) {
                late += us;
                return;
            }
            if (slept < signal_at)
                return;
            // The signal came during this sleep: what it slept past the signal counts too.
            late = slept - signal_at;
            raised = true;
            // Anywhere else the front end's own handler would end the test program.
            struct sigaction now {};
            sigaction(c.sig, nullptr, &now);
            if (now.sa_handler == ctrl_c_handler || now.sa_handler == SIG_DFL) {
                ADD_FAILURE() << "no handler of the battery test for the signal";
                return;
            }
            raise(c.sig);
        });
        struct sigaction before {};
        sigaction(c.sig, nullptr, &before);

        std::vector<std::string> words = {"-no_fru_detect", "-s", "ZM154"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const CliResult r = run_cli(words);
        fresh.sim.set_sleep_hook(nullptr);
        ASSERT_TRUE(raised);
        EXPECT_EQ(r.status, 128 + c.sig);
        EXPECT_LE(late, 1000000u) << "the test went on after the signal";
        EXPECT_EQ(r.out.find("RX toggle update detected"), std::string::npos);
        struct sigaction after {};
        sigaction(c.sig, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler);

        for (const auto& [slot, config] : saved) {
            sim::SbsBattery& u = *box.batteries.at(slot).chip;
            const bool tested = std::find_if(c.tested.begin(), c.tested.end(),
                                             [&](const char* t) { return slot == t; }) != c.tested.end();
            size_t self_test_writes = 0;
            for (const auto& w : u.writes())
                self_test_writes += w.cmd == sim::SbsBattery::kSelfTestTime;
            EXPECT_EQ(self_test_writes, tested ? 1u : 0u) << slot;
            EXPECT_EQ(u.gauge_access(), 0x0003) << slot;
            EXPECT_EQ(u.config(), config) << slot;
        }
    }
}

TEST_F(SimZm154, ChargeCommandsReachBothUnits) {
    for (const char* slot : {"BBU1", "BBU2"})
        unit(slot).set(0xD2, 0x0008);
    const size_t before = unit("BBU1").writes().size();
    CliResult r = run({"set_battery", "high"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    for (const char* slot : {"BBU1", "BBU2"})
        EXPECT_EQ(unit(slot).config(), 0x0000) << slot;
    // The rate leaves the gauge access alone: one configuration write per unit.
    EXPECT_EQ(unit("BBU1").writes().size(), before + 1);

    r = run({"set_battery_charge", "discharge"});
    EXPECT_EQ(r.status, 0);
    for (const char* slot : {"BBU1", "BBU2"}) {
        EXPECT_EQ(unit(slot).config() & 0x6, 0x2) << slot;
        EXPECT_EQ(unit(slot).gauge_access() & 0x2, 0x2) << slot;
    }
    r = run({"set_battery_charge_rate", "low"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(unit("BBU2").config() & 0x8, 0x8);
    r = run({"set_battery_charge_mask", "/BBU2/controller", "disdischarge"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(unit("BBU2").gauge_access(), 0x0001);
}

TEST(CliBattery, HealthOfTheSupplies) {
    for (bool bad : {false, true}) {
        sim::SimScope s;
        sim::Chassis chassis;
        sim::ChassisOptions options;
        if (bad)
            options.bad_health = {"PS2"};
        ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM154, chassis, options));
        CliResult r = run_cli({"-no_fru_detect", "-s", "ZM154", "ps_health"});
        EXPECT_EQ(r.status, 0) << bad;
        EXPECT_EQ(r.out, bad ? "Not all PSs have good health\n" : "All PSs have good health\n");
    }
}

TEST_F(SimZm154, DesignOfAUnit) {
    CliResult r = run({"get_battery_design", "/BBU1/controller"});
    EXPECT_EQ(r.status, 0);
    expect_golden("ZM154/get_battery_design_BBU1_controller.stdout", r.out);
}

// A unit with no design to show answers its reading's status with the failure line, and
// prints no design of zeros.
TEST(CliBattery, DesignThatCannotBeRead) {
    const struct {
        const char* what;
        std::map<std::string, uint16_t> ps_gpio;
        int failing_register;
        int status;
        const char* out;
    } cases[] = {
        {"no unit behind PS2",
         {{"PS2", 0x0200}},
         -1,
         TAVIK_NOT_EXIST_DEV,
         "-E- tavik: : TAVIK_NOT_EXIST_DEV (19)\n"},
        {"design registers that do not answer", {}, 0x18, TAVIK_ERROR, "-E- tavik: : TAVIK_ERROR (1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimScope s;
        sim::Chassis chassis;
        sim::ChassisOptions options;
        options.ps_gpio = c.ps_gpio;
        ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM154, chassis, options));
        if (c.failing_register >= 0) {
            sim::I2cFault f;
            f.reg = c.failing_register;
            s.sim.add_fault(chassis.batteries.at("BBU2").bus, chassis.batteries.at("BBU2").addr, f);
        }
        CliResult r = run_cli({"-no_fru_detect", "-s", "ZM154", "get_battery_design", "/BBU2/controller"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(SimZm154, ReportsOfTheUnitsAndSupplies) {
    for (const char* what : {"battery", "battery_fw_ver", "ps_fw_ver"}) {
        CliResult r = run({"show", what});
        EXPECT_EQ(r.status, 0) << what;
        expect_golden(std::string("ZM154/show_") + what + ".stdout", r.out);
    }
}

// The regulators of a line card that is not seated get no row.
TEST(CliBattery, RegulatorVersionsOfTheSimulatedZm182) {
    std::string whole;
    for (bool pulled : {false, true}) {
        sim::SimScope s;
        sim::Chassis chassis;
        sim::ChassisOptions options;
        if (pulled)
            options.pulled = {"L05"};
        ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM182, chassis, options));
        CliResult r = run_cli({"-no_fru_detect", "-s", "ZM182", "show", "tps_ver"});
        EXPECT_EQ(r.status, 0);
        if (!pulled) {
            expect_golden("ZM182/show_tps_ver.stdout", r.out);
            whole = r.out;
            continue;
        }
        std::string without;
        size_t at = 0;
        while (at < whole.size()) {
            const size_t end = whole.find('\n', at) + 1;
            const std::string line = whole.substr(at, end - at);
            if (line.rfind("/L05/", 0) != 0)
                without += line;
            at = end;
        }
        EXPECT_NE(without, whole);
        EXPECT_EQ(r.out, without);
    }
}

// The gauge block of one unit for the status words, and a unit that cannot be read between
// two that can.
TEST_F(SimZm154, BatteryReportDecodesTheStatusWords) {
    unit("BBU1").set_status_override(0x8001);
    unit("BBU1").set_gauging(0x00, 0x01, 0x01);
    s.sim.fail_forever(chassis.batteries.at("BBU2").bus, chassis.batteries.at("BBU2").addr);
    CliResult r = run({"show", "battery"});
    EXPECT_EQ(r.status, 0);
    auto line = [&](const std::string& item) {
        const size_t at = r.out.find(item);
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    EXPECT_EQ(line("Battery status"), "Battery status                       0x8001");
    EXPECT_EQ(line("Fault"), "Fault                                0x01");
    for (const char* bit :
         {"Config_change", "Testing_Mode", "Inv_Cond", "Test_Done", "Test_Fault", "Discharging "})
        EXPECT_NE(line(bit).find("0x00"), std::string::npos) << bit;
    EXPECT_EQ(line("LOAD_mode"), "LOAD_mode                            0x01 Constant_Power");
    EXPECT_EQ(line("Discharge_Qualified_for_Learning"), "Discharge_Qualified_for_Learning     0x01 Detected");
    const std::string failed = "/BBU2/controller                                               QUERY_ERROR\n";
    EXPECT_EQ(r.out.substr(r.out.size() - failed.size()), failed);
    // The block's last charging line: Charging 0x01 is the status word's bit 0.
    EXPECT_NE(r.out.find("                          Charging                             0x01\n"),
              std::string::npos);
}

TEST_F(SimZm154, AbsentUnitIsNotChargedNorReported) {
    sim::SimScope fresh;
    sim::Chassis box;
    sim::ChassisOptions options;
    options.ps_gpio["PS2"] = 0x0200;  // no battery unit behind PS2
    ASSERT_TRUE(sim::build_chassis(fresh.sim, SYS_ZM154, box, options));
    mi_handle* handle = nullptr;
    ASSERT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0), TAVIK_OK);
    uint32_t dhndl = 0;
    ASSERT_EQ(mi_get_dev_by_name(handle, "/BBU2/controller", &dhndl), TAVIK_OK);
    fresh.sim.clear_transfers();
    {
        tavik::test::DebugLevel notices(1);
        sim::CapturedOutput out;
        EXPECT_EQ(mi_charge_set_battery(handle, dhndl, 1), TAVIK_NOT_EXIST_DEV);
        EXPECT_EQ(out.out(), "-N- tavik: Rejected charging seting for non present battery\n");
    }
    EXPECT_EQ(fresh.sim.transfer_count(), 0u);
    mi_close(handle);

    CliResult r = run_cli({"-no_fru_detect", "-s", "ZM154", "show", "battery_fw_ver"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("/BBU2/controller                   NOT_PRESENT"), std::string::npos) << r.out;
}

// ---- One fault struck at each transfer of a command in turn ----

using Written = std::set<std::tuple<std::string, uint8_t, std::vector<uint8_t>>>;
struct Outcome {
    int status = 0;
    size_t transfers = 0;
    Written writes;
    std::vector<uint16_t> words;  // each unit's configuration and gauge access afterwards
};

// A fresh ZM154 whose units are at configuration 0x0008 and gauge access 0x0003, and move 10 %
// a minute: a battery test takes 8 or 9 polls each way instead of 80 or 90, alike one to the
// next, and is struck at each of its transfers in a fraction of the time.
void build_units_at_rest(sim::SimHost& host, sim::Chassis& box) {
    EXPECT_TRUE(sim::build_chassis(host, SYS_ZM154, box));
    for (const char* slot : {"BBU1", "BBU2"}) {
        sim::SbsBattery& unit = *box.batteries.at(slot).chip;
        unit.set(sim::SbsBattery::kConfig, 0x0008);
        unit.set(sim::SbsBattery::kGaugeAccess, 0x0003);
        unit.set_percent_per_minute(10);
    }
    host.clear_transfers();
}

// `words` on the ZM154 of build_units_at_rest, with `fault` struck at transfer `k` of the
// command (none: the run without a fault); `log` takes the command's transfers.
Outcome run_struck(const std::vector<std::string>& words, const sim::I2cFault* fault, size_t k,
                   std::vector<sim::Transfer>* log = nullptr) {
    sim::SimScope scope;
    sim::Chassis box;
    build_units_at_rest(scope.sim, box);
    if (fault)
        scope.sim.strike_transfer(k, *fault);
    Outcome o;
    o.status = tavik::test::run_cli_on("ZM154", words).status;
    o.transfers = scope.sim.transfer_count();
    if (log)
        *log = scope.sim.transfers();
    for (const char* slot : {"BBU1", "BBU2"}) {
        const sim::SbsBattery& unit = *box.batteries.at(slot).chip;
        for (const auto& w : unit.writes())
            o.writes.insert({slot, w.cmd, w.value});
        o.words.push_back(unit.config());
        o.words.push_back(unit.gauge_access());
    }
    return o;
}

// A struck run writes nothing that the run without the fault does not write, and a run that
// answers 0 leaves the units as that run does.
void expect_as_clean(const Outcome& clean, const Outcome& o) {
    for (const auto& w : o.writes) {
        const auto& bytes = std::get<2>(w);
        EXPECT_TRUE(clean.writes.count(w))
            << std::get<0>(w) << " register 0x" << std::hex << int(std::get<1>(w)) << " written with "
            << int(bytes.size() > 0 ? bytes[0] : 0) << " " << int(bytes.size() > 1 ? bytes[1] : 0);
    }
    if (o.status == 0) {
        EXPECT_EQ(o.words, clean.words);
    }
}

const std::vector<std::vector<std::string>> kBatteryTests = {{"battery-test", "/BBU1/controller", "20"},
                                                             {"all-battery-test"}};

// A unit that stops driving the bus in the middle of an answer reads 0xFF for the rest of it. A
// short read struck at each transfer of a command in turn, whole or after one byte: every word
// written to a unit is one the run without a fault writes too, as the words the commands write
// back after changing some bits (the configuration for the charge rate, the gauge access for the
// charge mode and the mask, the stage registers of the battery tests and the configuration they
// save and put back) are read with their packet error code and read again when it fails.
TEST_F(SimZm154, AShortReadIsNeverWrittenBack) {
    const struct {
        std::vector<std::string> words;
        std::vector<uint16_t> after;
    } commands[] = {
        {{"set_battery", "high"}, {0x0000, 0x0003, 0x0000, 0x0003}},
        {{"set_battery", "discharge"}, {0x000A, 0x0003, 0x000A, 0x0003}},
        {{"set_battery_charge_mask", "/BBU1/controller", "disdischarge"}, {0x0008, 0x0001, 0x0008, 0x0003}},
        {kBatteryTests[0], {0x0008, 0x0003, 0x0008, 0x0003}},
        {kBatteryTests[1], {0x0008, 0x0003, 0x0008, 0x0003}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.words[0] + " " + c.words.back());
        const Outcome clean = run_struck(c.words, nullptr, 0);
        ASSERT_EQ(clean.status, 0);
        ASSERT_EQ(clean.words, c.after);
        ASSERT_FALSE(clean.writes.empty());
        for (size_t keep : {0u, 1u}) {
            for (size_t k = 0; k < clean.transfers; ++k) {
                SCOPED_TRACE("transfer " + std::to_string(k) + ", bytes kept " + std::to_string(keep));
                sim::I2cFault f;
                f.kind = sim::I2cFault::short_read;
                f.keep = keep;
                // A unit whose presence read is struck is not found: 19.
                expect_as_clean(clean, run_struck(c.words, &f, k));
            }
        }
    }
}

// One transfer that fails (EIO) at each transfer of a battery test in turn. A stage write that is
// lost ends the test with its status, and the writes that put a unit back are tried once more:
// no run answers 0 after a write the unit never got, and no run leaves a unit changed.
TEST_F(SimZm154, ALostTransferIsNeverHiddenByABatteryTest) {
    for (const auto& words : kBatteryTests) {
        SCOPED_TRACE(words[0]);
        const Outcome clean = run_struck(words, nullptr, 0);
        ASSERT_EQ(clean.status, 0);
        for (size_t k = 0; k < clean.transfers; ++k) {
            SCOPED_TRACE("transfer " + std::to_string(k));
            sim::I2cFault f;
            f.kind = sim::I2cFault::fail;
            f.err = EIO;
            const Outcome o = run_struck(words, &f, k);
            expect_as_clean(clean, o);
            EXPECT_EQ(o.words, clean.words);
        }
    }
}

// The writes that put a unit back after its test, the gauge mask 3 and then the saved
// configuration, each failing once or twice: once is mended by the second try; twice leaves the
// unit changed, named on the command's failure line, with the write's status as the answer.
TEST_F(SimZm154, AUnitThatCannotBePutBackIsNamed) {
    const struct {
        uint8_t reg;
        int fails;
        int status;
        std::vector<uint16_t> bbu1;  // configuration and gauge access afterwards
    } cases[] = {
        {sim::SbsBattery::kGaugeAccess, 1, 0, {0x0008, 0x0003}},
        {sim::SbsBattery::kConfig, 1, 0, {0x0008, 0x0003}},
        {sim::SbsBattery::kGaugeAccess, 2, TAVIK_CR_ERROR, {0x0008, 0x0001}},
        // The test's last stage left the unit charging, in its test configuration.
        {sim::SbsBattery::kConfig, 2, TAVIK_CR_ERROR, {0x8009, 0x0003}},
    };
    const std::string line = "-E- tavik: Failed to restore battery /BBU1/controller : TAVIK_CR_ERROR (9)\n";
    for (const auto& words : kBatteryTests) {
        std::vector<sim::Transfer> log;
        const Outcome clean = run_struck(words, nullptr, 0, &log);
        ASSERT_EQ(clean.status, 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(words[0] + ", register " + std::to_string(c.reg) + " failing " +
                         std::to_string(c.fails) + " times");
            sim::SimScope scope;
            sim::Chassis box;
            build_units_at_rest(scope.sim, box);
            const sim::Chassis::Battery& bbu1 = box.batteries.at("BBU1");
            // The transfers to the register before its last write, the one that puts BBU1 back.
            size_t before = 0, seen = 0;
            for (const sim::Transfer& t : log) {
                const bool to_reg = t.bus == bbu1.bus && !t.msgs.empty() && t.msgs[0].addr == bbu1.addr &&
                                    !(t.msgs[0].flags & 1) && !t.msgs[0].bytes.empty() &&
                                    t.msgs[0].bytes[0] == c.reg;
                if (!to_reg)
                    continue;
                if (t.msgs.size() == 1)
                    before = seen;
                ++seen;
            }
            ASSERT_GT(before, 0u);
            sim::I2cFault f;
            f.reg = c.reg;
            f.after = int(before);
            f.times = c.fails;
            scope.sim.add_fault(bbu1.bus, bbu1.addr, f);
            const CliResult r = tavik::test::run_cli_on("ZM154", words);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out.find(line) != std::string::npos, c.fails == 2) << r.out;
            const sim::SbsBattery& unit = *bbu1.chip;
            EXPECT_EQ((std::vector<uint16_t>{unit.config(), unit.gauge_access()}), c.bbu1);
        }
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
