// Whole command lines as dry runs on a simulated chassis: tavik_main puts the host under the
// dry-run guard by itself, the platform's readings pass the guard, the updates check their
// arguments as a real run does and say what they would run, and the service loops refuse after
// their usage checks.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/status.h"
#include "host/dry_run_host.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tests/host/recording_host.h"

namespace {
namespace TAVIK_UNITY_ID {

namespace sim = tavik::sim;
using tavik::DryRunHost;
using tavik::test::CliResult;
using tavik::test::RecordingHost;
using tavik::test::run_cli_on;
using Words = std::vector<std::string>;

std::string joined(const Words& words) {
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

// A chassis with the platform's programs, and a record and a guard of the test's own over it.
struct Guarded {
    explicit Guarded(int32_t system) { EXPECT_TRUE(sim::build_chassis(s.sim, system, chassis)); }
    // A run on the machine before the dry run leaves its transfers and port accesses.
    void forget_real_run() {
        s.sim.clear_transfers();
        s.sim.clear_port_accesses();
    }
    void expect_nothing_beyond(const std::string& what) {
        EXPECT_EQ(guard.refusals(), 0u) << what;
        for (const std::string& call : record.beyond_a_dry_run())
            ADD_FAILURE() << what << ": " << call;
        EXPECT_EQ(s.sim.transfer_count(), 0u) << what;
        EXPECT_EQ(s.sim.port_access_count(), 0u) << what;
    }
    sim::SimScope s;
    sim::Chassis chassis;
    RecordingHost record{s.sim};
    DryRunHost guard{record};
};

// What the ME-version script sees as the host in force, when the run is a dry run, when it is
// not, and when a test put a guard in force already.
TEST(DryRun, TavikMainPutsTheHostUnderTheGuard) {
    enum class Seen { simulated, own_guard, test_guard };
    const struct {
        const char* what;
        bool dry_run;
        bool test_guard;
        Seen seen;
    } cases[] = {
        {"a dry run", true, false, Seen::own_guard},
        {"a run on the machine", false, false, Seen::simulated},
        {"a dry run under a test's guard", true, true, Seen::test_guard},
    };
    for (const auto& c : cases) {
        sim::SimScope s;
        sim::Chassis chassis;
        ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM185, chassis));
        DryRunHost test_guard(s.sim);
        std::optional<tavik::ScopedHost> in_force;
        if (c.test_guard)
            in_force.emplace(test_guard);
        tavik::Host* const before = &tavik::host();
        // Judged while the run is on: tavik_main's own guard is gone once it returns.
        std::optional<Seen> seen;
        s.sim.set_program_fn("/etc/init.d/bios_version.sh", [&](const Words&, std::string& out) {
            tavik::Host* const in_force = &tavik::host();
            if (in_force == &s.sim)
                seen = Seen::simulated;
            else if (in_force == &test_guard)
                seen = Seen::test_guard;
            else if (dynamic_cast<DryRunHost*>(in_force) != nullptr)
                seen = Seen::own_guard;
            out = "ME version: 11.8\n";
            return 0;
        });
        const CliResult r = run_cli_on("TALVORN", {"show", "me_ver"}, c.dry_run);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
        EXPECT_EQ(r.out, "ME version: 11.8\n") << c.what;
        EXPECT_EQ(seen, c.seen) << c.what;
        EXPECT_EQ(&tavik::host(), before) << c.what << ": the host in force afterwards";
    }
}

// The platform's readings only read: a dry run prints what a run on the machine prints, through
// the guard, which refuses nothing of them.
TEST(DryRun, PlatformReadingsPassTheGuard) {
    for (const Words& words : {Words{"show", "cpu_temp"}, Words{"show", "bios_ver"}, Words{"show", "me_ver"},
                               Words{"check_disks"}}) {
        Guarded g(SYS_ZM185);
        const CliResult real = run_cli_on("TALVORN", words, false);
        ASSERT_EQ(real.status, 0) << joined(words) << "\n" << real.out;
        g.forget_real_run();
        const tavik::ScopedHost in_force(g.guard);
        const CliResult dry = run_cli_on("TALVORN", words, true);
        EXPECT_EQ(dry.status, 0) << joined(words) << "\n" << dry.out;
        EXPECT_EQ(dry.out, real.out) << joined(words);
        g.expect_nothing_beyond(joined(words));
    }
}

// With an image that is there, an update says the command lines it would run and starts
// nothing: the lines of the programs a run on the machine starts, the JTAG module's load where
// the kernel does not list it yet. Anything a real run refuses, a dry run refuses with the same
// line and status.
TEST(DryRun, UpdatesCheckTheirArgumentsAndSayWhatTheyWouldRun) {
    constexpr int32_t kZm128 = 33;  // ZM128: CPLDs programmed over JTAG
    const char* const lsmod = "lsmod | grep -q cpld_jtag";
    const struct {
        int32_t system;
        const char* name;
        Words words;
        bool runs;  // a real run starts its programs
        bool jtag_loaded = true;
    } cases[] = {
        {SYS_ZM171, "ZM171", {"cpld_update", "CPLD_TOR", "/tmp/cpld.jed"}, true},
        {SYS_ZM171, "ZM171", {"bios_update", "/tmp/bios.bin", "params"}, true},
        {SYS_ZM171, "ZM171", {"bios_update", "/tmp/bios.bin", "me", "compare"}, true},
        {kZm128, "ZM128", {"cpld_update", "CPLD_TOR", "/tmp/cpld.jed"}, true},
        {kZm128, "ZM128", {"cpld_update", "CPLD_MEZZ", "/tmp/cpld.jed"}, true},
        {kZm128, "ZM128", {"cpld_update", "CPLD_MEZZ", "/tmp/cpld.jed"}, true, false},
        {SYS_ZM171, "ZM171", {"cpld_update", "CPLD_TOR", "/tmp/none.jed"}, false},
        {SYS_ZM171, "ZM171", {"bios_update", "/tmp/none.bin", "params"}, false},
        {SYS_ZM171, "ZM171", {"cpld_update", "CPLD_TOR", "/tmp"}, false},
        {SYS_ZM171, "ZM171", {"bios_update", "/tmp", "params"}, false},
        {SYS_ZM171, "ZM171", {"cpld_update", "CPLD_TOR", "/tmp/unreadable.jed"}, false},
        {SYS_ZM171, "ZM171", {"bios_update", "/tmp/unreadable.jed"}, false},
        {SYS_ZM171, "ZM171", {"cpld_update", "CPLD_TOR", "-rf"}, false},
        {SYS_ZM171, "ZM171", {"cpld_update", "CPLD_NONE", "/tmp/cpld.jed"}, false},
        {SYS_ZM171, "ZM171", {"bios_update", "/tmp/bios.bin", "never"}, false},
        {kZm128, "ZM128", {"cpld_update", "CPLD_MEZZ", "/tmp/none.jed"}, false, false},
    };
    for (const auto& c : cases) {
        const std::string what =
            std::string(c.name) + " " + joined(c.words) + (c.jtag_loaded ? "" : ", no JTAG");
        Guarded g(c.system);
        g.s.sim.add_file("/tmp/cpld.jed", "QF1234*\n");
        g.s.sim.add_file("/tmp/bios.bin", std::string(64, '\xa5'));
        g.s.sim.add_file("/tmp/unreadable.jed", "QF1234*\n", 0200);
        if (c.jtag_loaded) {
            g.s.sim.add_file("/proc/modules", "cpld_jtag 16384 0 - Live 0x0000000000000000 (O)\n");
        } else {
            g.s.sim.add_file("/proc/modules", "i2c_dev 24576 0 - Live 0x0000000000000000\n");
            g.s.sim.set_shell(lsmod, 1);
            g.s.sim.set_shell("/sbin/insmod /lib/modules/cpld_jtag.ko  ", 0);
        }
        const CliResult real = run_cli_on(c.name, c.words, false);
        std::string would_run;
        for (const std::string& text : g.s.sim.shell_runs())
            if (text != lsmod)
                would_run += "-I- dry run: would run " + text + "\n";
        for (const Words& argv : g.s.sim.runs())
            would_run += "-I- dry run: would run " + joined(argv) + "\n";
        EXPECT_EQ(!would_run.empty(), c.runs) << what << "\n" << real.out;
        const size_t runs = g.s.sim.run_count();
        g.forget_real_run();
        const tavik::ScopedHost in_force(g.guard);
        const CliResult dry = run_cli_on(c.name, c.words, true);
        EXPECT_EQ(g.s.sim.run_count(), runs) << what << ": a dry run starts no program";
        g.expect_nothing_beyond(what);
        if (c.runs) {
            EXPECT_EQ(real.status, 0) << what << "\n" << real.out;
            EXPECT_EQ(dry.status, 0) << what << "\n" << dry.out;
            EXPECT_EQ(dry.out, would_run) << what;
        } else {
            EXPECT_NE(real.status, 0) << what;
            EXPECT_EQ(dry.status, real.status) << what << "\n" << dry.out;
            EXPECT_EQ(dry.out, real.out) << what;
        }
    }
}

// A loop's usage checks come first and keep their lines; past them a dry run refuses the loop
// before it opens a bus, a socket or its log.
TEST(DryRun, LoopsRefuseAfterTheirUsageChecks) {
    const struct {
        Words words;
        int status;
        const char* line;
    } cases[] = {
        {{"irq_handler_debug"},
         TAVIK_UNSUPPORTED_FEATURE,
         "-E- tavik: irq_handler_debug needs the hardware; it does not run in a dry run\n"},
        {{"refresh_handler_debug", "1"},
         TAVIK_UNSUPPORTED_FEATURE,
         "-E- tavik: refresh_handler_debug needs the hardware; it does not run in a dry run\n"},
        {{"wd_handler_debug", "1"},
         TAVIK_UNSUPPORTED_FEATURE,
         "-E- tavik: wd_handler_debug needs the hardware; it does not run in a dry run\n"},
        {{"ha_loop_debug", "slave1"},
         TAVIK_UNSUPPORTED_FEATURE,
         "-E- tavik: ha_loop_debug needs the hardware; it does not run in a dry run\n"},
        {{"irq_handler_debug", "1", "2"},
         255,
         "-E- tavik: irq_handler_debug command requires 0 or 1 parameters\n"},
        {{"refresh_handler_debug", "1", "2"},
         255,
         "-E- tavik: refresh_handler_debug command requires 0 or 1 parameters\n"},
        {{"wd_handler_debug", "1", "2"},
         255,
         "-E- tavik: wd_handler_debug command requires 0 or 1 parameters\n"},
        {{"ha_loop_debug", "a", "b"},
         255,
         "-E- tavik: ha_loop_debug command requires 0 or 1 parameters, provided 3\n"},
    };
    for (const auto& c : cases) {
        const std::string what = joined(c.words);
        Guarded g(SYS_ZM185);
        const tavik::ScopedHost in_force(g.guard);
        const CliResult r = run_cli_on("TALVORN", c.words, true);
        EXPECT_EQ(r.status & 0xFF, c.status) << what;
        EXPECT_EQ(r.out, c.line) << what;
        EXPECT_TRUE(r.err.empty()) << what << ": " << r.err;
        EXPECT_FALSE(g.s.sim.exists("/tmp/ha.log")) << what;
        g.expect_nothing_beyond(what);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
