// The refresh loop run for a few cycles in the foreground on a simulated chassis, the stress
// loop of `-refresh` after a pull, and `show refresh`.

#include "cli/refresh_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/loops.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tests/common/debug_level.h"
#include "tests/common/opened_chassis.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;

struct TurnLimit {
    explicit TurnLimit(uint32_t n) { loop_set_turn_limit(n); }
    ~TurnLimit() { loop_set_turn_limit(0); }
};

// Two cycles a minute apart on the virtual clock, nothing refreshed before the first minute,
// and the loop's handle closed at the end (a leak fails the sanitizer run).
TEST(RefreshLoop, TwoCyclesOnTheVirtualClock) {
    tavik::sim::SimScope scope;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
    TurnLimit turns(2);
    tavik::test::DebugLevel level(1);
    std::string out;
    {
        CapturedOutput capture;
        EXPECT_EQ(refresh_work_thread_create(0), TAVIK_OK);
        out = capture.out();
    }
    tavik::test::expect_golden("ZM171/refresh_loop_two_cycles.stdout", out);
    std::vector<uint64_t> minutes;
    for (uint64_t us : scope.sim.sleeps_us())
        if (us == 60000000)
            minutes.push_back(us);
    EXPECT_EQ(minutes.size(), 2u);
}

// A start-up that fails answers its status with its line, whatever the debug level: the second
// bus missing, and buses on which no board answers (the open finds them stuck). Nothing is
// refreshed.
TEST(RefreshLoop, StartUpFailureAnswersItsStatus) {
    struct Case {
        const char* what;
        bool through_main;  // the whole command line, else the loop alone
        bool empty;         // two buses and no board, else ZM171 with its bus 0 removed
        tavik_status status;
        const char* out;
    };
    const Case cases[] = {
        {"no bus 0", false, false, TAVIK_ERROR, "-IRQ- tavik: Failed to open \"/dev/i2c-0\" device\n"},
        {"no board", false, true, TAVIK_I2C_BUS_IS_STUCK,
         "-IRQ- tavik: mi_opend Failed status(TAVIK_I2C_BUS_IS_STUCK:43)\n"},
        {"no board, command", true, true, TAVIK_I2C_BUS_IS_STUCK,
         "-IRQ- tavik: mi_opend Failed status(TAVIK_I2C_BUS_IS_STUCK:43)\n"},
    };
    for (const Case& c : cases) {
        tavik::sim::SimScope scope;
        tavik::sim::Chassis chassis;
        if (c.empty) {
            scope.sim.add_bus(0);
            scope.sim.add_bus(1);
        } else {
            ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
            scope.sim.remove_bus(0);
        }
        TurnLimit turns(1);
        tavik_status rc = TAVIK_OK;
        std::string out;
        if (c.through_main) {
            const auto r = tavik::test::run_cli({"refresh_handler_debug"});
            rc = tavik_status(r.status);
            out = r.out;
        } else {
            tavik::test::DebugLevel level(0);
            CapturedOutput capture;
            rc = refresh_work_thread_create(0);
            out = capture.out();
        }
        EXPECT_EQ(rc, c.status) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        for (uint64_t us : scope.sim.sleeps_us())
            EXPECT_NE(us, 60000000u) << c.what;
    }
}

// After a pull, the stress loop's first scan lists the module and stops.
TEST(RefreshLoop, StressLoopListsThePulledModule) {
    tavik::test::OpenedChassis c(SYS_ZM171);
    ASSERT_EQ(c.rc, TAVIK_OK);
    ASSERT_TRUE(tavik::sim::pull_module(c.scope.sim, c.chassis, "FAN2"));
    CapturedOutput capture;
    EXPECT_EQ(refresh_stress_loop(c.handle), TAVIK_OK);
    EXPECT_EQ(capture.out(),
              "-D- ---------------------------- stress loop: 0 ----------------------------\n"
              "-D- num_of_changed = 1\n"
              "-D- subsystem[0]: /FAN2\n");
}

TEST(RefreshLoop, ShowRefreshOfOneModule) {
    tavik::test::OpenedChassis c(SYS_ZM171);
    ASSERT_EQ(c.rc, TAVIK_OK);
    g_cli.handle = c.handle;
    struct Case {
        std::vector<std::string> words;
        tavik_status rc;
        std::string out;
    };
    const Case cases[] = {
        {{"refresh", "/FAN2"}, TAVIK_OK, ""},
        {{"refresh", "/NOPE"},
         TAVIK_NOT_EXIST_SUBSYS,
         "-E- tavik: Did not find module \"/NOPE\" in the systems\n"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> words = k.words;
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        CapturedOutput capture;
        EXPECT_EQ(cli::show_refresh(int(argv.size()), argv.data()), k.rc) << words[1];
        EXPECT_EQ(capture.out(), k.out) << words[1];
    }
    g_cli.handle = nullptr;
}

// `show refresh` of a module and of a name no module has, as a dry run (nothing to reopen) and
// on the simulated chassis.
TEST(RefreshLoop, ShowRefreshMatchesGoldenFiles) {
    struct Case {
        const char* module;
        int status;
    };
    const Case cases[] = {{"/FAN2", 0}, {"/NOPE", TAVIK_NOT_EXIST_SUBSYS}};
    for (const Case& k : cases) {
        const std::string file = std::string("show_refresh_") + (k.module + 1) + ".stdout";
        {
            tavik::sim::SimScope scope;
            auto r = tavik::test::run_cli(
                {"--dryrun", "-no_fru_detect", "-s", "ZM171", "show", "refresh", k.module});
            EXPECT_EQ(r.status, k.status) << k.module;
            tavik::test::expect_golden("ZM171/dryrun_" + file, r.out);
            EXPECT_EQ(scope.sim.transfer_count(), 0u);
        }
        tavik::sim::SimScope scope;
        tavik::sim::Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
        auto r = tavik::test::run_cli({"show", "refresh", k.module});
        EXPECT_EQ(r.status, k.status) << k.module;
        tavik::test::expect_golden("ZM171/sim/" + file, r.out);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
