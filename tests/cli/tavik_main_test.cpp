// tavik_main from the command line to the exit status on the simulated host: command checks,
// the process lock, the bus streams (none in a dry run), the open, module selection, the
// commands not built yet, and the signal handling around the open.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "access/bus/id_maps.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "common/names.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tests/tree/cpld_chassis.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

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

TEST(CliMain, CommandAnswersAndUnknownWords) {
    Chassis c;
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {{"set_fan", "FAN1", "1", "50"},
         19,
         "-E- tavik: Failed to locate device FAN1 : TAVIK_NOT_EXIST_DEV (19)\n"},
        {{"is_bus_stuck", "1"}, 43, "i2c bus is stuck\n"},
        {{"Q", "LM75"}, 1, "-E- tavik: Unknown command: Q\n"},
        {{"Show", "devs"}, 1, "-E- tavik: Unknown command: Show\n"},
        {{"--debug-int", "show", "devs"},
         50,
         "Press any key to Get the interrupt...\n-E- tavik: mi_get_interrupts failed, status: "
         "TAVIK_UNSUPPORTED_INT\n"},
        {{"-m", "/NOPE", "show", "devs"}, 1, "-E- tavik: Did not find module \"/NOPE\" in the systems\n"},
        {{"irq_handler_debug", "1", "2"},
         -1,
         "-E- tavik: irq_handler_debug command requires 0 or 1 parameters\n"},
        {{"wd_handler_debug", "1", "2"},
         -1,
         "-E- tavik: wd_handler_debug command requires 0 or 1 parameters\n"},
    };
    for (const auto& k : cases) {
        auto r = run_cli(talvorn(k.words));
        EXPECT_EQ(r.status, k.status) << k.words[0];
        EXPECT_EQ(r.out, k.out) << k.words[0];
    }
    // The HA reopen follows the open unless the master board said to open without modules;
    // either way the command runs after it.
    auto ha = run_cli(talvorn({"-ha_run", "Q"}));
    EXPECT_EQ(ha.status, 1);
    EXPECT_EQ(ha.out, "-E- tavik: Unknown command: Q\n");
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
    // A single board of type 65 opens: that board type is no "undefined" system.
    auto spine = run_cli({"--dryrun", "-no_fru_detect", "-st", "TOLVEK_SPINE", "show", "devs"});
    EXPECT_EQ(spine.status, 0) << spine.out;
    EXPECT_EQ(spine.out.find("-E-"), std::string::npos) << spine.out;
    auto scan = run_cli({"--dryrun", "scan"});
    EXPECT_EQ(scan.status, 0);
    EXPECT_EQ(scan.out, "");
    auto reset = run_cli({"--dryrun", "reset_i2c"});
    EXPECT_NE(reset.status, 0);
    EXPECT_EQ(reset.out.rfind("-E- tavik: Reset I2c failed\n: ", 0), 0u) << reset.out;
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(s.sim.calls().ports, 0u);
}

// A dry run asks nothing of the machine, also where a report reads a switch ASIC's register
// files: on every named system, show temp and show fans make no host call at all.
TEST(CliMain, DryRunReportsMakeNoHostCall) {
    int systems = 0;
    for (int32_t type = 0; type < SYSTEM_TYPE_COUNT; ++type) {
        const char* name = sys_type_name(type);
        if (cli_system_type_by_name(name) != type)
            continue;
        ++systems;
        for (const char* what : {"temp", "fans"}) {
            SCOPED_TRACE(std::string(name) + " show " + what);
            tavik::sim::SimScope s;
            auto r = run_cli({"--dryrun", "-no_fru_detect", "-s", name, "show", what});
            const tavik::sim::HostCallCounts calls = s.sim.calls();
            EXPECT_EQ(s.sim.total_hardware_calls(), 0u) << r.out;
            EXPECT_EQ(calls.syslog, 0u);
        }
    }
    EXPECT_GT(systems, 40);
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

    // A dry run reads nothing of the machine: not this file either, so it opens with modules.
    c.sim.reset_calls();
    auto dry = run_cli({"--dryrun", "-no_fru_detect", "-s", "TALVORN", "show", "devs"});
    ASSERT_EQ(dry.status, 0) << dry.out;
    EXPECT_EQ(dry.out, with.out);
    EXPECT_EQ(c.sim.total_hardware_calls(), 0u);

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

// A chip that raises SIGINT when it is first read, as a Ctrl-C in the middle of a command.
class InterruptingChip : public tavik::sim::I2cChip {
public:
    explicit InterruptingChip(std::shared_ptr<tavik::sim::I2cChip> inner) : inner_(std::move(inner)) {}
    bool on_write(const uint8_t* data, size_t len) override { return inner_->on_write(data, len); }
    bool on_read(uint8_t* data, size_t len) override {
        raise(SIGINT);
        return inner_->on_read(data, len);
    }
    void on_stop() override { inner_->on_stop(); }

private:
    std::shared_ptr<tavik::sim::I2cChip> inner_;
};

// Ctrl-C ends tavik with status 0 and its notice, and what it printed before stays printed
// when standard output is a pipe: the process ends without flushing its buffers.
TEST(CliMain, CtrlCEndsTheProcessWithZero) {
    const std::vector<std::string> words = talvorn({"show", "temp"});
    // The whole report, and the chip of its third reading.
    std::string full;
    int bus = -1;
    uint8_t addr = 0;
    {
        tavik::sim::SimScope s;
        tavik::sim::Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(s.sim, tavik::sim::chassis_type("TALVORN"), chassis));
        auto r = run_cli(words);
        ASSERT_EQ(r.status, 0) << r.out;
        full = r.out;
        ASSERT_GE(s.sim.transfers().size(), 3u);
        bus = s.sim.transfers()[2].bus;
        addr = uint8_t(s.sim.transfers()[2].msgs.at(0).addr);
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        tavik::sim::SimScope s;
        tavik::sim::Chassis chassis;
        if (!tavik::sim::build_chassis(s.sim, tavik::sim::chassis_type("TALVORN"), chassis))
            _exit(4);
        s.sim.add_chip(bus, addr, std::make_shared<InterruptingChip>(s.sim.chip(bus, addr)));
        dup2(fds[1], STDOUT_FILENO);
        std::vector<std::string> argv_words = words;
        argv_words.insert(argv_words.begin(), "tavik");
        std::vector<char*> argv;
        for (auto& w : argv_words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        tavik_main(int(argv.size()) - 1, argv.data());
        _exit(3);  // not reached: the handler ends the process
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t got; (got = read(fds[0], buf, sizeof(buf))) > 0;)
        out.append(buf, size_t(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string notice = "-I- It is not allowed to stop tavik by Ctrl C\n";
    ASSERT_GE(out.size(), notice.size()) << out;
    EXPECT_EQ(out.substr(out.size() - notice.size()), notice) << out;
    const std::string before = out.substr(0, out.size() - notice.size());
    // The header and the rows of the first two readings, whole lines of the full report.
    EXPECT_EQ(full.compare(0, before.size(), before), 0) << before;
    EXPECT_GE(std::count(before.begin(), before.end(), '\n'), 3) << out;
    EXPECT_TRUE(before.empty() || before.back() == '\n') << out;
}

// The commands that run without a handle make no transfer and touch no port.
TEST(CliMain, CommandsWithoutAHandle) {
    tavik::sim::SimScope s;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(s.sim, tavik::sim::chassis_type("ZM171"), chassis));
    s.sim.clear_transfers();
    s.sim.clear_port_accesses();
    auto irq = run_cli({"-no_fru_detect", "-s", "ZM171", "irq_handler_debug", "1", "2"});
    EXPECT_EQ(irq.status, -1);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(s.sim.port_access_count(), 0u);

    // Without the chassis FRU file, chassis_fru opens the handle to read the FRU (which an
    // open without FRU detection has not read); with it, the command reads the file alone: no
    // open, and no output.
    auto opened = run_cli({"-no_fru_detect", "-s", "ZM171", "chassis_fru"});
    EXPECT_EQ(opened.out,
              "-E- tavik: Failed to get FRU info of the chassis: TAVIK_UNSUPPORTED_FRU_FORMAT (27)\n");
    EXPECT_GT(s.sim.transfer_count() + s.sim.port_access_count(), 0u);
    s.sim.clear_transfers();
    s.sim.clear_port_accesses();
    s.sim.add_file("/config/chassis_fru", "");
    auto fru = run_cli({"-no_fru_detect", "-s", "ZM171", "chassis_fru"});
    EXPECT_EQ(fru.status, 0);
    EXPECT_EQ(fru.out, "");
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(s.sim.port_access_count(), 0u);
}

// reset_i2cx closes the handle in its own handler, after the reset. The close gives the
// management board's master mode back as after any other command, once: the master line is
// released on the CPLD as often as after a plain command, last.
TEST(CliMain, ResetI2cxClosesTheHandle) {
    const int32_t system = tavik::sim::chassis_type("ZM181");
    uint32_t mgmt = 0;
    ASSERT_EQ(com_get_mgmt_by_sys_type(uint32_t(system), &mgmt), TAVIK_OK);
    subsystem_devs_info board{};
    board_settings settings{};
    ASSERT_EQ(st_lookup_subsystem_devs_info(mgmt, SUBSYS_UNKNOWN, &board, &settings), TAVIK_OK);
    ASSERT_NE(board.cpld_map1, nullptr);
    const tavik::test::CpldPinAt master = tavik::test::cpld_pin_at(*board.cpld_map1, "I_AM_MASTER", OUTPUT);
    auto ports_of = [&](const std::vector<std::string>& words, int status) {
        tavik::sim::SimScope s;
        tavik::sim::Chassis chassis;
        EXPECT_TRUE(tavik::sim::build_chassis(s.sim, system, chassis));
        auto r = run_cli(words);
        EXPECT_EQ(r.status, status) << r.out;
        std::vector<tavik::sim::PortAccess> ports = s.sim.port_accesses();
        return ports;
    };
    auto releases_master = [&](const std::vector<tavik::sim::PortAccess>& ports) {
        return !ports.empty() && ports.back().write && ports.back().port == LPC_CPLD_BASE + master.addr &&
               ((ports.back().value >> master.bit) & 1) == 0;
    };
    auto releases = [&](const std::vector<tavik::sim::PortAccess>& ports) {
        return std::count_if(ports.begin(), ports.end(), [&](const tavik::sim::PortAccess& a) {
            return a.write && a.port == LPC_CPLD_BASE + master.addr && ((a.value >> master.bit) & 1) == 0;
        });
    };
    const auto unknown = ports_of({"-no_fru_detect", "-s", "ZM181", "Q"}, 1);
    const auto reset = ports_of({"-no_fru_detect", "-s", "ZM181", "reset_i2cx"}, 0);
    EXPECT_TRUE(releases_master(unknown));
    EXPECT_TRUE(releases_master(reset));
    EXPECT_EQ(releases(reset), releases(unknown));
    EXPECT_GT(reset.size(), unknown.size());
    // A reset_i2cx whose handler never ran leaves the close to main.
    const auto no_module = ports_of({"-no_fru_detect", "-s", "ZM181", "-m", "/NOPE", "reset_i2cx"}, 1);
    EXPECT_TRUE(releases_master(no_module));
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
