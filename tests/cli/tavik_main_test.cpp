// tavik_main from the command line to the exit status on the simulated host: command checks,
// the process lock, the bus streams (none in a dry run), the open, module selection, the
// commands not built yet, and the signal handling around the open.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/front_end.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {

using tavik::test::expect_golden;
using tavik::test::run_cli;

const std::vector<std::string> k_talvorn = {"-no_fru_detect", "-s", "TALVORN"};

std::vector<std::string> talvorn(std::vector<std::string> words) {
    words.insert(words.begin(), k_talvorn.begin(), k_talvorn.end());
    return words;
}

// A chassis whose management board answers on the default buses.
struct Chassis : tavik::sim::SimScope {
    Chassis() {
        sim.add_bus(0);
        sim.add_bus(1);
    }
};

struct EnvVar {
    EnvVar(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~EnvVar() { unsetenv(name_); }
    const char* name_;
};

TEST(CliMain, UsageTexts) {
    Chassis c;
    auto none = run_cli({});
    EXPECT_EQ(none.status, 0);
    expect_golden("usage/short.stdout", none.out);
    auto help = run_cli({"-h", "show", "devs"});
    EXPECT_EQ(help.status, 0);
    expect_golden("usage/long.stdout", help.out);
    EXPECT_EQ(c.sim.total_hardware_calls(), 0u);
}

TEST(CliMain, CommandLineChecks) {
    Chassis c;
    struct Case {
        std::vector<std::string> words;
        const char* out;
    };
    const Case cases[] = {
        {{"-no_fru_detect"}, "-E- tavik: No command given.\n"},
        {{"-s", "ZM171", "-st", "TOLVEK_LEAF", "show"},
         "-E- tavik: Options -st and -s could not be used at the same time.\n"},
        {{"-st", "TOLVEK_LEAF", "-s", "ZM171", "show"},
         "-E- tavik: Options -st and -s could not be used at the same time.\n"},
        {{"parse_fru"}, "-E- tavik: Command \"parse_fru\" needs one argument at least.\n"},
    };
    for (const auto& k : cases) {
        auto r = run_cli(k.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, k.out);
    }
    EXPECT_FALSE(c.sim.is_locked("/usr/bin/tavik"));
    EXPECT_EQ(c.sim.transfer_count(), 0u);
}

TEST(CliMain, CommandsNotBuiltAndUnknownWords) {
    Chassis c;
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {{"set_fan", "FAN1", "1", "50"}, 60, "-E- tavik: \"set_fan\" is not built yet\n"},
        {{"show", "leds"}, 60, "-E- tavik: \"leds\" is not built yet\n"},
        {{"Q", "LM75"}, 1, "-E- tavik: Unknown command: Q\n"},
        {{"Show", "devs"}, 1, "-E- tavik: Unknown command: Show\n"},
        {{"-refresh", "show", "devs"}, 60, "-E- tavik: \"-refresh\" is not built yet\n"},
        {{"--debug-int", "show", "devs"}, 60, "-E- tavik: \"--debug-int\" is not built yet\n"},
        {{"-m", "/NOPE", "show", "devs"}, 1, "-E- tavik: Did not find module \"/NOPE\" in the systems\n"},
        {{"irq_handler_debug"}, 60, "-E- tavik: \"irq_handler_debug\" is not built yet\n"},
    };
    for (const auto& k : cases) {
        auto r = run_cli(talvorn(k.words));
        EXPECT_EQ(r.status, k.status) << k.words[0];
        EXPECT_EQ(r.out, k.out) << k.words[0];
    }
    // The HA reopen follows the open unless the master board said to open without modules.
    auto ha = run_cli(talvorn({"-ha_run", "Q"}));
    EXPECT_EQ(ha.status, 60);
    EXPECT_EQ(ha.out, "-E- tavik: \"-ha_run\" is not built yet\n");
    c.sim.add_file("/sys/devices/platform/orvplat/orvreg-io/hwmon/hwmon0/master_present_in", "1");
    auto master = run_cli(talvorn({"-ha_run", "Q"}));
    EXPECT_EQ(master.status, 1);
    EXPECT_EQ(master.out, "-E- tavik: Unknown command: Q\n");
}

TEST(CliMain, OpenFailsWithoutSystemInDryRun) {
    tavik::sim::SimScope s;
    auto r = run_cli({"--dryrun", "-s", "TOLVEK_648", "show", "devs"});
    EXPECT_EQ(r.status, 21);
    expect_golden("TOLVEK_648/dryrun_without_no_fru_detect.stdout", r.out);
}

TEST(CliMain, DryRunOpensNoBusDevice) {
    tavik::sim::SimScope s;  // no /dev/i2c-* at all
    auto devs = run_cli({"--dryrun", "-no_fru_detect", "-s", "TOLVEK_648", "show", "devs"});
    EXPECT_EQ(devs.status, 0);
    EXPECT_EQ(devs.out.find("-E-"), std::string::npos) << devs.out;
    auto scan = run_cli({"--dryrun", "scan"});
    EXPECT_EQ(scan.status, 0);
    EXPECT_EQ(scan.out, "");
    auto reset = run_cli({"--dryrun", "reset_i2c"});
    EXPECT_NE(reset.status, 0);
    EXPECT_EQ(reset.out.rfind("-E- tavik: Reset I2c failed\n: ", 0), 0u) << reset.out;
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(s.sim.calls().ports, 0u);
}

TEST(CliMain, BusStreams) {
    tavik::sim::SimScope s;
    auto missing = run_cli(talvorn({"show", "devs"}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "-E- tavik: Failed to open \"/dev/i2c-1\" device\n");

    s.sim.add_bus(1);
    auto second = run_cli(talvorn({"show", "devs"}));
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "-E- tavik: Failed to open \"/dev/i2c-0\" device\n");

    // Another main bus has no second bus, so the reset through bus 0 has nothing to go by.
    s.sim.add_bus(4);
    auto other = run_cli({"-d", "/dev/i2c-4", "reset_i2c"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.out, "-E- tavik: Failed to reset the I2c bus: No access to I2c bus 0\n");
    EXPECT_EQ(other.switches.ignore_hacks, 1) << "another main bus turns the board-specific fix-ups off";

    // parse_fru on a file needs no bus at all.
    s.sim.remove_bus(1);
    s.sim.add_file("/tmp/fru.hex", "00");
    auto file = run_cli({"parse_fru", "num_file", "/tmp/fru.hex"});
    EXPECT_EQ(file.out.find("Failed to open"), std::string::npos) << file.out;
    EXPECT_EQ(file.switches.debug, 2) << "parse_fru shows what the decoder finds";
    EXPECT_EQ(file.switches.ignore_hacks, 0);
}

TEST(CliMain, ProcessLock) {
    Chassis c;
    {
        // Off by default: the lock file is not even looked for.
        auto r = run_cli(talvorn({"Q"}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "-E- tavik: Unknown command: Q\n");
    }
    EnvVar lock("TAVIK_NO_LOCK", "0");
    auto missing = run_cli(talvorn({"Q"}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out,
              " -E- Failed to find lock file.\n"
              "     You Can set the env variable TAVIK_NO_LOCK to 1 in order to disable tavik sync\n"
              "     NOTE: this may cause i2c bus collisions\n");

    c.sim.add_file("/usr/bin/tavik", "ELF");
    c.sim.hold_lock("/usr/bin/tavik");
    auto busy = run_cli(talvorn({"Q"}));
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.out, "-E- tavik: Semaphore is locked\n");

    c.sim.hold_lock("/usr/bin/tavik", false);
    auto free = run_cli(talvorn({"Q"}));
    EXPECT_EQ(free.status, 1);
    EXPECT_EQ(free.out, "-E- tavik: Unknown command: Q\n");
    EXPECT_FALSE(c.sim.is_locked("/usr/bin/tavik")) << "the lock is released at the end";

    c.sim.fail_lock("/usr/bin/tavik", EBADF);
    EXPECT_EQ(lock_process(-1), -1) << "a failure other than busy ends the attempts";
}

TEST(CliMain, MasterPresentOpensWithoutModules) {
    Chassis c;
    auto with = run_cli(talvorn({"show", "devs"}));
    ASSERT_EQ(with.status, 0) << with.out;
    EXPECT_NE(with.out.find("/CPU Brd/FRU_EEPROM"), std::string::npos);

    c.sim.add_file("/sys/devices/platform/orvplat/orvreg-io/hwmon/hwmon3/master_present_in", "1\n");
    auto without = run_cli(talvorn({"show", "devs"}));
    ASSERT_EQ(without.status, 0) << without.out;
    EXPECT_EQ(without.out.find("/CPU Brd/"), std::string::npos) << without.out;

    c.sim.add_file("/sys/devices/platform/orvplat/orvreg-io/hwmon/hwmon3/master_present_in", "0\n");
    EXPECT_EQ(run_cli(talvorn({"show", "devs"})).out, with.out);
}

void mark(int) {}

TEST(CliMain, SignalDispositionsComeBack) {
    Chassis c;
    struct sigaction mine = {};
    mine.sa_handler = mark;
    struct sigaction old[3];
    const int sigs[3] = {SIGINT, SIGHUP, SIGTERM};
    for (int i = 0; i < 3; ++i) {
        sigaction(sigs[i], &mine, &old[i]);
    }
    auto r = run_cli(talvorn({"show", "devs"}));
    EXPECT_EQ(r.status, 0);
    for (int i = 0; i < 3; ++i) {
        struct sigaction now = {};
        sigaction(sigs[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, mark) << sigs[i];
        sigaction(sigs[i], &old[i], nullptr);
    }
}

TEST(CliMain, CtrlCEndsTheProcessWithZero) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        ctrl_c_handler(SIGINT);
        _exit(3);  // not reached
    }
    close(fds[1]);
    char buf[128] = {};
    ssize_t got = read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::string(buf, got > 0 ? size_t(got) : 0), "-I- It is not allowed to stop tavik by Ctrl C\n");
}

}  // namespace
