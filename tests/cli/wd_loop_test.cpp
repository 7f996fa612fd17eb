// The watchdog service loop on a simulated ZM171 run for a few passes in the foreground: what
// each mode configures and enables, which devices it clears and how often, the CPLD timer
// windows, a board without watchdogs, and its own tree beside the front end's.

#include "cli/wd_loop.h"

#include <gtest/gtest.h>
#include <linux/watchdog.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "sim/watchdogs.h"
#include "tests/cli/cli_run.h"
#include "tests/common/debug_level.h"
#include "tests/common/opened_chassis.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;

struct TurnLimit {
    explicit TurnLimit(uint32_t n) { loop_set_turn_limit(n); }
    ~TurnLimit() { loop_set_turn_limit(0); }
};

// The switches the loop's own open reads from the environment.
struct EnvVar {
    EnvVar(const char* name, const char* value) : name(name) { setenv(name, value, 1); }
    ~EnvVar() { unsetenv(name); }
    const char* name;
};

// Local time stamps depend on the machine's time zone, and the trace lines name the source line
// they come from ("st_watchdog_config(118)"), which any edit of the file moves.
std::string without_stamps(const std::string& out) {
    static const std::regex stamp("\\d\\d-\\d\\d-\\d{4}  \\d\\d:\\d\\d:\\d\\d\\d+ ");
    static const std::regex line("([A-Za-z_]\\w*)\\(\\d+\\)");
    return std::regex_replace(std::regex_replace(out, stamp, "<stamp> "), line, "$1(<line>)");
}

std::vector<uint64_t> sleeps_of(const tavik::sim::SimHost& sim, uint64_t us) {
    std::vector<uint64_t> out;
    for (uint64_t s : sim.sleeps_us())
        if (s == us)
            out.push_back(s);
    return out;
}

// A loop started by hand on the chassis in scope, so a test can change its tree first.
struct StartedLoop {
    StartedLoop() : d(std::make_unique<wd_loop_data>()) {
        d->mods = {};
        d->mods.watchdog = 1;
        d->term = 0;
        CapturedOutput quiet;
        rc = loop_start_up(&d->mods, 0, nullptr);
    }
    ~StartedLoop() { loop_shut_down(&d->mods); }
    subsystem* root() const { return d->mods.handle ? d->mods.handle->root : nullptr; }
    std::unique_ptr<wd_loop_data> d;
    tavik_status rc = TAVIK_ERROR;
};

// Modes 0 and 1 for two passes: the configuration and enabling of all four watchdogs, each
// cleared and read per pass with a 500 ms sleep; mode 0's second writer sends the first
// watchdog the byte it last read from it.
TEST(WdLoop, ClearingModesOnZm171) {
    struct Case {
        uint8_t mode;
        const char* golden;
        std::vector<uint8_t> first_written;
        size_t aux_sleeps;  // the second writer's 750 ms start
    };
    const Case cases[] = {
        {0, "ZM171/wd_loop_mode0.stdout", {0, 0, 0, 7}, 1},
        {1, "ZM171/wd_loop_mode1.stdout", {0, 0}, 0},
    };
    for (const Case& c : cases) {
        tavik::sim::SimScope scope;
        tavik::sim::Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
        for (int n = 1; n <= 4; ++n)
            chassis.watchdogs->set_counter(n, uint8_t(6 + n));
        TurnLimit turns(2);
        tavik::test::DebugLevel level(0);
        StartedLoop loop;
        ASSERT_EQ(loop.rc, TAVIK_OK);
        scope.sim.clear_sleeps();
        g_tavik_dbg.wd = 1;
        g_tavik_dbg.ts = 1;
        std::string out;
        {
            CapturedOutput capture;
            wd_run_mode(loop.d.get(), c.mode);
            out = capture.out();
        }
        tavik::test::expect_golden(c.golden, without_stamps(out));
        EXPECT_EQ(chassis.watchdogs->watchdog(1).written, c.first_written) << int(c.mode);
        for (int n = 2; n <= 4; ++n) {
            EXPECT_EQ(chassis.watchdogs->watchdog(n).written, (std::vector<uint8_t>{0, 0})) << n;
            EXPECT_TRUE(chassis.watchdogs->watchdog(n).ioctls.empty()) << n;
        }
        // Eight clears by the main thread, two by the second writer.
        EXPECT_EQ(sleeps_of(scope.sim, 500000).size(), 8 + 2 * c.aux_sleeps) << int(c.mode);
        EXPECT_EQ(sleeps_of(scope.sim, 750000).size(), c.aux_sleeps) << int(c.mode);
    }
}

// Mode 2 moves the CPLD watchdog's timer through its windows, one setting of the first
// watchdog's timeout each, on the descriptor the enabling keeps open; the pin is never kicked.
TEST(WdLoop, CpldWindowsCycle) {
    tavik::sim::SimScope scope;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
    TurnLimit turns(4);
    EnvVar wd("TAVIK_WD", "1");
    tavik::test::DebugLevel level(1);
    StartedLoop loop;
    ASSERT_EQ(loop.rc, TAVIK_OK);
    // The management CPLD's timer register in its normal window, the heartbeat bit set.
    ASSERT_FALSE(chassis.cplds.empty());
    chassis.cplds.front()->set_reg(0xC9, 0x8A);
    chassis.cplds.front()->set_reg(0x2A, 0x08);
    std::string out;
    {
        CapturedOutput capture;
        wd_run_mode(loop.d.get(), 2);
        out = capture.out();
    }
    tavik::test::expect_golden("ZM171/wd_loop_mode2.stdout", without_stamps(out));
    std::vector<std::pair<unsigned long, int>> windows;
    for (int v : {138, 147, 127, 138})
        windows.emplace_back(WDIOC_SETTIMEOUT, v);
    EXPECT_EQ(chassis.watchdogs->watchdog(1).ioctls, windows);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_GE(loop.root()->wd_fd[n - 1], 0) << n;
        EXPECT_TRUE(chassis.watchdogs->watchdog(n).written.empty()) << n;
    }
    // A window moves when the pass count reaches one less than a multiple of four: 15 passes,
    // each with a 5 µs pause.
    EXPECT_EQ(sleeps_of(scope.sim, 5).size(), 15u);
}

// Mode 3 lists the modules and starts nothing.
TEST(WdLoop, OtherModeOnlyListsTheModules) {
    tavik::sim::SimScope scope;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
    TurnLimit turns(2);
    EnvVar wd("TAVIK_WD", "1");
    tavik::test::DebugLevel level(0);
    std::string out;
    {
        CapturedOutput capture;
        EXPECT_EQ(wd_work_thread_create(3), TAVIK_OK);
        out = capture.out();
    }
    tavik::test::expect_golden("ZM171/wd_loop_mode3.stdout", without_stamps(out));
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(chassis.watchdogs->watchdog(n).written.empty()) << n;
        EXPECT_TRUE(chassis.watchdogs->watchdog(n).ioctls.empty()) << n;
    }
    EXPECT_TRUE(sleeps_of(scope.sim, 500000).empty());
    EXPECT_TRUE(sleeps_of(scope.sim, 5).empty());
}

// A board whose map lists no watchdog: every record zeroed, mask 0, nothing cleared, and still
// a 500 ms sleep per pass.
TEST(WdLoop, BoardWithoutWatchdogs) {
    tavik::sim::SimScope scope;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
    TurnLimit turns(3);
    EnvVar wd("TAVIK_WD", "1");
    tavik::test::DebugLevel level(0);
    StartedLoop loop;
    ASSERT_EQ(loop.rc, TAVIK_OK);
    ASSERT_NE(loop.root()->wd_map_row, nullptr);
    const wd_map none = {loop.root()->wd_map_row->bus_type,
                         loop.root()->wd_map_row->card_type,
                         0,
                         0,
                         {0x2B, 0x2B, 0x2B, 0x2B}};
    loop.root()->wd_map_row = &none;
    scope.sim.clear_sleeps();
    std::string out;
    {
        CapturedOutput capture;
        wd_run_mode(loop.d.get(), 1);
        out = capture.out();
    }
    tavik::test::expect_golden("ZM171/wd_loop_no_watchdog.stdout", without_stamps(out));
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(chassis.watchdogs->watchdog(n).written.empty()) << n;
        EXPECT_EQ(loop.root()->wd_fd[n - 1], -1) << n;
    }
    EXPECT_EQ(scope.sim.sleeps_us(), (std::vector<uint64_t>{500000, 500000, 500000}));
}

// When the main thread gives up (no watchdog map), mode 0's second writer stops waiting for it
// and the command ends: real threads here, as in production.
TEST(WdLoop, SecondWriterEndsWhenTheMainThreadGivesUp) {
    tavik::sim::SimScope scope;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
    tavik::test::DebugLevel level(0);
    StartedLoop loop;
    ASSERT_EQ(loop.rc, TAVIK_OK);
    loop.root()->wd_map_row = nullptr;
    {
        CapturedOutput quiet;
        wd_run_mode(loop.d.get(), 0);
    }
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(chassis.watchdogs->watchdog(n).written.empty()) << n;
}

// The loop opens a tree of its own beside the front end's: the front end's root keeps no
// watchdog open, the loop's keeps all four until its handle closes.
TEST(WdLoop, OwnTreeBesideTheFrontEnds) {
    tavik::test::OpenedChassis main_tree(SYS_ZM171);
    ASSERT_EQ(main_tree.rc, TAVIK_OK);
    TurnLimit turns(1);
    tavik::test::DebugLevel level(0);
    int kept[4] = {};
    {
        StartedLoop loop;
        ASSERT_EQ(loop.rc, TAVIK_OK);
        ASSERT_NE(loop.root(), main_tree.root());
        {
            CapturedOutput quiet;
            wd_run_mode(loop.d.get(), 0);
        }
        for (int i = 0; i < 4; ++i) {
            kept[i] = loop.root()->wd_fd[i];
            EXPECT_GE(kept[i], 0) << i;
            EXPECT_EQ(main_tree.root()->wd_fd[i], -1) << i;
        }
    }
    struct stat st;
    for (int fd : kept)
        EXPECT_NE(main_tree.scope.sim.fstat(fd, &st), 0) << fd;
}

// The command word picks the mode; the loop's failures to start print whatever the debug level
// and are the command's answer.
TEST(WdLoop, CommandWordsAndStartUpFailure) {
    struct Case {
        const char* system;
        std::vector<std::string> words;  // after the command word
        int status;                      // in-process: -1 is the process' 255
        const char* shows;               // a line only this mode prints
        bool traced = true;              // TAVIK_WD=1
    };
    const Case cases[] = {
        {"ZM171", {"2"}, 0, "-WD- tavik: wd_gpio_handler_work_func terminated 0\n"},
        {"ZM171", {"0x1"}, 0, "-WD- tavik: wd_handler_work_func_no_reboot run test 1\n"},
        {"ZM171", {"abc"}, 0, "-WD- tavik: wd_handler_work_func_aux entering\n"},
        {"ZM171", {"1", "2"}, -1, "-E- tavik: wd_handler_debug command requires 0 or 1 parameters\n"},
        // No watchdog map: the capability query's refusal, without the trace switch too.
        {"TALVORN",
         {"1"},
         TAVIK_UNSUPPORTED_FEATURE,
         "-WD- tavik: wd_handler_work_func_no_reboot mi_get_watchdogs_capability returned with rc=60\n"
         "capabilities: wd_num=0 wd1=0x00 wd2=0x00 wd3=0x00 wd4=0x00\n",
         false},
    };
    for (const Case& c : cases) {
        tavik::sim::SimScope scope;
        tavik::sim::Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, tavik::sim::chassis_type(c.system), chassis));
        TurnLimit turns(1);
        EnvVar wd("TAVIK_WD", c.traced ? "1" : "0");
        std::vector<std::string> words = {"-no_fru_detect", "-s", c.system, "wd_handler_debug"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const auto r = tavik::test::run_cli(words);
        EXPECT_EQ(r.status, c.status) << c.system << " " << c.words[0];
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << c.system << " " << c.words[0] << "\n" << r.out;
    }

    tavik::sim::SimScope bare;  // no bus at all
    tavik::test::DebugLevel level(0);
    CapturedOutput capture;
    EXPECT_EQ(wd_work_thread_create(0), TAVIK_ERROR);
    EXPECT_EQ(capture.out(), "-WD- tavik: Failed to open \"/dev/i2c-1\" device\n");
}

// A step of the main thread that fails prints its line whatever the debug level, ends the
// threads and is the answer: the capability query of a board without a watchdog map (TALVORN,
// Lunkett), the configuration of a map whose device the board lacks, and the enabling of a
// watchdog whose device node is missing; in mode 2 its configuration and its enabling. No
// watchdog is written.
TEST(WdLoop, FailedStepAnswersItsStatus) {
    enum class Spoil { none, foreign_device, no_watchdog1, no_watchdog3 };
    struct Case {
        const char* system;
        uint8_t mode;
        Spoil spoil;
        tavik_status status;
        const char* out;
    };
    const Case cases[] = {
        {"TALVORN", 0, Spoil::none, TAVIK_UNSUPPORTED_FEATURE,
         "-WD- tavik: wd_handler_work_func mi_get_watchdogs_capability returned with rc=60\n"
         "capabilities: wd_num=0 wd1=0x00 wd2=0x00 wd3=0x00 wd4=0x00\n"},
        {"Lunkett", 1, Spoil::none, TAVIK_UNSUPPORTED_FEATURE,
         "-WD- tavik: wd_handler_work_func_no_reboot mi_get_watchdogs_capability returned with rc=60\n"
         "capabilities: wd_num=0 wd1=0x00 wd2=0x00 wd3=0x00 wd4=0x00\n"},
        {"TALVORN", 2, Spoil::none, TAVIK_UNSUPPORTED_FEATURE,
         "-WD- tavik: wd_gpio_handler_work_func(<line>) mi_watchdog_config returned 60\n"},
        {"ZM171", 1, Spoil::foreign_device, TAVIK_BAD_PARAMS,
         "-WD- tavik: wd_handler_work_func_no_reboot(<line>) mi_watchdog_config returned 5\n"},
        {"ZM171", 0, Spoil::no_watchdog3, TAVIK_ERROR,
         "-WD- tavik: wd_handler_work_func mi_watchdog_enable returned with rc=1 wds=f\n"},
        {"ZM171", 2, Spoil::no_watchdog1, TAVIK_ERROR,
         "-WD- tavik: wd_gpio_handler_work_func mi_watchdog_enable returned with rc=1 wds=f\n"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.system) + " mode " + std::to_string(c.mode);
        tavik::sim::SimScope scope;
        tavik::sim::Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, tavik::sim::chassis_type(c.system), chassis));
        TurnLimit turns(2);
        tavik::test::DebugLevel level(0);
        wd_map foreign{};
        StartedLoop loop;
        ASSERT_EQ(loop.rc, TAVIK_OK) << what;
        switch (c.spoil) {
        case Spoil::foreign_device:
            ASSERT_NE(loop.root()->wd_map_row, nullptr);
            foreign = *loop.root()->wd_map_row;
            foreign.dev_id[0] = 0xEE;
            loop.root()->wd_map_row = &foreign;
            break;
        case Spoil::no_watchdog1:
            scope.sim.remove_path(tavik::sim::watchdog_path(1));
            break;
        case Spoil::no_watchdog3:
            scope.sim.remove_path(tavik::sim::watchdog_path(3));
            break;
        case Spoil::none:
            break;
        }
        std::string out;
        tavik_status rc = TAVIK_OK;
        {
            CapturedOutput capture;
            rc = wd_run_mode(loop.d.get(), c.mode);
            out = capture.out();
        }
        EXPECT_EQ(rc, c.status) << what;
        EXPECT_EQ(without_stamps(out), c.out) << what;
        if (chassis.watchdogs) {
            for (int n = 1; n <= 4; ++n)
                EXPECT_TRUE(chassis.watchdogs->watchdog(n).written.empty()) << what << " " << n;
        }
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
