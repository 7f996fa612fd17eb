// Termination signals during the firmware commands: a burn into a supply, a CPLD update and a
// BIOS update run to their end, the programmer runs with the signals blocked, the line is
// printed once, the status is the command's own, and the caller's signal state comes back.

#include "cli/held_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "access/device/dev_firmware.h"
#include "access/helper.h"
#include "common/enums.h"
#include "host/host.h"
#include "sim/chassis.h"
#include "sim/chips/pmbus_supply.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

namespace sim = tavik::sim;
using tavik::test::CliResult;
using tavik::test::run_cli;
using Words = std::vector<std::string>;

const std::string k_line = "-I- It is not allowed to stop tavik by Ctrl C\n";
constexpr int k_termination[] = {SIGINT, SIGTERM, SIGHUP};

std::string signal_list(const sigset_t& set) {
    std::string names;
    for (int sig : k_termination) {
        if (sigismember(&set, sig))
            names += std::string(names.empty() ? "" : " ") + sigabbrev_np(sig);
    }
    return names;
}

std::string blocked_now() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return signal_list(mask);
}

std::string pending_now() {
    sigset_t pending;
    sigpending(&pending);
    return signal_list(pending);
}

// What a run in a child process left: `finished` is false when the process ended before
// tavik_main returned (a signal ended it).
struct ChildRun {
    bool finished = false;
    int status = -1;
    std::string out;
    // The caller's signal state after the run: each handler is back, the mask is as before,
    // and what is still pending.
    bool handlers_back = false;
    bool mask_back = false;
    std::string pending_after;
    std::string facts;  // what the test asked of the simulated machine afterwards
};

void put_field(int fd, const std::string& field) {
    const std::string record = std::to_string(field.size()) + "\n" + field;
    for (size_t done = 0; done < record.size();) {
        const ssize_t n = write(fd, record.data() + done, record.size() - done);
        if (n <= 0)
            _exit(5);
        done += size_t(n);
    }
}

std::vector<std::string> take_fields(const std::string& text) {
    std::vector<std::string> fields;
    for (size_t at = 0; at < text.size();) {
        const size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            break;
        const size_t len = std::stoul(text.substr(at, eol - at));
        fields.push_back(text.substr(eol + 1, len));
        at = eol + 1 + len;
    }
    return fields;
}

void mark(int) {}

// Runs the command line in a child process on the simulated machine as the test built it: a
// handler that ended the process with 0 would otherwise end the test binary with 0 too. The
// child runs with its own handler on the termination signals and with `caller_blocks` blocked,
// as the process that calls tavik_main may.
ChildRun run_in_child(const Words& words, const std::function<std::string()>& facts,
                      const std::vector<int>& caller_blocks = {}) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        close(fds[0]);
        struct sigaction own = {};
        own.sa_handler = mark;
        sigemptyset(&own.sa_mask);
        for (int sig : k_termination)
            sigaction(sig, &own, nullptr);
        sigset_t block;
        sigemptyset(&block);
        for (int sig : caller_blocks)
            sigaddset(&block, sig);
        pthread_sigmask(SIG_SETMASK, &block, nullptr);
        const std::string mask_before = blocked_now();

        CliResult r = run_cli(words);

        bool handlers_back = true;
        for (int sig : k_termination) {
            struct sigaction now = {};
            sigaction(sig, nullptr, &now);
            handlers_back = handlers_back && now.sa_handler == mark;
        }
        put_field(fds[1], std::to_string(r.status));
        put_field(fds[1], r.out);
        put_field(fds[1], handlers_back ? "1" : "0");
        put_field(fds[1], blocked_now() == mask_before ? "1" : "0");
        put_field(fds[1], pending_now());
        put_field(fds[1], facts());
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t got; (got = read(fds[0], buf, sizeof(buf))) > 0;)
        text.append(buf, size_t(got));
    close(fds[0]);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    const std::vector<std::string> fields = take_fields(text);
    ChildRun run;
    if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0 || fields.size() != 6)
        return run;
    run.finished = true;
    run.status = std::stoi(fields[0]);
    run.out = fields[1];
    run.handlers_back = fields[2] == "1";
    run.mask_back = fields[3] == "1";
    run.pending_after = fields[4];
    run.facts = fields[5];
    return run;
}

// A supply's PMBus unit that gets a signal, as from the terminal, while chunks of an image
// arrive: before the unit takes chunk n (from 1), each signal listed for n.
class SignalledUnit : public sim::I2cChip {
public:
    SignalledUnit(std::shared_ptr<sim::I2cChip> inner, std::vector<std::pair<int, int>> at_chunk)
        : inner_(std::move(inner)), at_chunk_(std::move(at_chunk)) {}
    bool on_write(const uint8_t* data, size_t len) override {
        if (len > 1 && data[0] == ISP_DOWNLOAD_REG) {
            ++chunks_;
            for (const auto& [chunk, sig] : at_chunk_) {
                if (chunk == chunks_)
                    kill(getpid(), sig);
            }
        }
        return inner_->on_write(data, len);
    }
    bool on_read(uint8_t* data, size_t len) override { return inner_->on_read(data, len); }
    void on_stop() override { inner_->on_stop(); }

private:
    std::shared_ptr<sim::I2cChip> inner_;
    std::vector<std::pair<int, int>> at_chunk_;
    int chunks_ = 0;
};

const Words k_burn = {"-no_fru_detect", "-s", "ZM154", "burn_device", "/PS1/power-mon", "/tmp/ps.bin"};

// A burn of five chunks into the first supply of a simulated ZM154.
struct BurnBench {
    sim::SimScope s;
    sim::Chassis chassis;
    std::string image;
    sim::Chassis::Supply unit;

    explicit BurnBench(const std::vector<uint8_t>& status_script) {
        EXPECT_TRUE(sim::build_chassis(s.sim, SYS_ZM154, chassis));
        for (int i = 0; i < 5 * ISP_MAX_CHUNK; ++i)
            image += char(0x40 + i);
        s.sim.add_file("/tmp/ps.bin", image);
        unit = chassis.supplies.at("PS1");
        unit.chip->set_isp_status_script(status_script);
    }
    void signal_at(std::vector<std::pair<int, int>> at_chunk) {
        s.sim.add_chip(unit.bus, unit.addr,
                       std::make_shared<SignalledUnit>(s.sim.chip(unit.bus, unit.addr), std::move(at_chunk)));
    }
    // How the unit was left: the image it holds, whether it is still in its loader, and how
    // often it was told to leave it.
    std::string unit_state() const {
        const auto& held = unit.chip->isp_image();
        return "image " + std::string(held.begin(), held.end()) + " in_isp " +
               std::to_string(unit.chip->in_isp()) + " exits " + std::to_string(unit.chip->isp_exits());
    }
};

// A signal in the middle of a burn does not end it: the unit takes the whole image and leaves
// its loader, or a burn that fails leaves the unit as it would without the signal; the status
// and the output are those of the burn, with the line once after them.
TEST(CliHeldSignals, BurnRunsToItsEnd) {
    const uint8_t ok = ISP_NO_ERROR;
    struct {
        const char* what;
        std::vector<std::pair<int, int>> signals;  // chunk, signal
        std::vector<uint8_t> status_script;        // the start, then each chunk
        std::vector<int> caller_blocks;
        bool burns;
        std::string line;
        std::string pending_after;
    } cases[] = {
        {"a Ctrl-C", {{2, SIGINT}}, {}, {}, true, k_line, ""},
        {"each termination signal, one twice",
         {{1, SIGINT}, {2, SIGTERM}, {3, SIGHUP}, {4, SIGINT}},
         {},
         {},
         true,
         k_line,
         ""},
        {"a Ctrl-C before the unit refuses chunk 3",
         {{1, SIGINT}, {2, SIGINT}},
         {ok, ok, ok, ISP_BUSY},
         {},
         false,
         k_line,
         ""},
        // The caller's own blocked signal is neither taken nor announced.
        {"a hang-up the caller blocks", {{2, SIGHUP}}, {}, {SIGHUP}, true, "", "HUP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string ref_out, ref_state;
        int ref_status = -1;
        {
            BurnBench bench(c.status_script);
            CliResult ref = run_cli(k_burn);
            ref_status = ref.status;
            ref_out = ref.out;
            ref_state = bench.unit_state();
            EXPECT_EQ(ref_status == 0, c.burns) << ref_out;
            if (c.burns) {
                EXPECT_EQ(ref_state, "image " + bench.image + " in_isp 0 exits 1");
            }
        }
        BurnBench bench(c.status_script);
        bench.signal_at(c.signals);
        const ChildRun run = run_in_child(
            k_burn, [&] { return bench.unit_state(); }, c.caller_blocks);
        ASSERT_TRUE(run.finished) << "a signal ended the burn";
        EXPECT_EQ(run.status, ref_status);
        EXPECT_EQ(run.out, ref_out + c.line);
        EXPECT_EQ(run.facts, ref_state);
        EXPECT_TRUE(run.handlers_back);
        EXPECT_TRUE(run.mask_back);
        EXPECT_EQ(run.pending_after, c.pending_after);
    }
}

// The programmer of a CPLD or BIOS update takes its time and gets signals meanwhile: it runs
// with them blocked, so they wait; tavik waits for it and answers its result, with the line.
TEST(CliHeldSignals, ProgrammerRunsToItsEnd) {
    struct {
        int32_t system;
        Words words;
        const char* image;
        const char* programmer;
        int exit_status;
    } cases[] = {
        {SYS_ZM171,
         {"-s", "ZM171", "cpld_update", "CPLD_TOR", "/tmp/tor.jed"},
         "/tmp/tor.jed",
         "/usr/bin/cpldupdate",
         0},
        {SYS_ZM171,
         {"-s", "ZM171", "cpld_update", "CPLD_TOR", "/tmp/tor.jed"},
         "/tmp/tor.jed",
         "/usr/bin/cpldupdate",
         1},
        {SYS_ZM185,
         {"-s", "TALVORN", "bios_update", "/tmp/bios.img", "me"},
         "/tmp/bios.img",
         "/opt/tms/bin/bios_update.sh",
         0},
        {SYS_ZM185,
         {"-s", "TALVORN", "bios_update", "/tmp/bios.img"},
         "/tmp/bios.img",
         "/opt/tms/bin/bios_update.sh",
         3},
    };
    for (const auto& c : cases) {
        Words words = c.words;
        words.insert(words.begin(), "-no_fru_detect");
        SCOPED_TRACE(words[3] + " answering " + std::to_string(c.exit_status));
        // What the programmer saw: the signals blocked when it started, and those that came
        // while it ran still pending when it ended.
        auto bench = [&](sim::SimScope& s, sim::Chassis& chassis, bool signalled, std::string* seen) {
            EXPECT_TRUE(sim::build_chassis(s.sim, c.system, chassis));
            s.sim.add_file(c.image, "image");
            s.sim.set_program_fn(c.programmer,
                                 [&s, signalled, seen, status = c.exit_status](const Words&, std::string&) {
                                     *seen = "blocked " + blocked_now();
                                     if (signalled) {
                                         kill(getpid(), SIGINT);
                                         kill(getpid(), SIGTERM);
                                     }
                                     s.sim.advance_us(90'000'000);
                                     *seen += ", pending " + pending_now();
                                     return status;
                                 });
        };
        std::string ref_seen;
        CliResult ref;
        const std::string mask_before = blocked_now();
        {
            sim::SimScope s;
            sim::Chassis chassis;
            bench(s, chassis, false, &ref_seen);
            ref = run_cli(words);
            ASSERT_EQ(s.sim.runs().size(), 1u) << ref.out;
            EXPECT_EQ(s.sim.shielded_runs().size(), 1u)
                << "the programmer starts out of the terminal's reach";
            EXPECT_EQ(ref.status == 0, c.exit_status == 0) << ref.out;
        }
        EXPECT_EQ(ref_seen, "blocked INT TERM HUP, pending ");
        EXPECT_EQ(blocked_now(), mask_before);

        sim::SimScope s;
        sim::Chassis chassis;
        std::string seen;
        bench(s, chassis, true, &seen);
        const ChildRun run = run_in_child(words, [&] { return seen; });
        ASSERT_TRUE(run.finished) << "a signal ended the update";
        EXPECT_EQ(run.facts, "blocked INT TERM HUP, pending INT TERM");
        EXPECT_EQ(run.status, ref.status);
        EXPECT_EQ(run.out, ref.out + k_line);
        EXPECT_TRUE(run.handlers_back);
        EXPECT_TRUE(run.mask_back);
        EXPECT_EQ(run.pending_after, "");
    }
}

// On the real machine: a programmer that is a shell script (a shell clears the mask it
// inherits) started by the firmware commands' spawn under the hold, while a Ctrl-C, a hang-up
// and a termination reach the whole process group of the command, as from its terminal. It
// runs to its end, and the command gets the programmer's own status. The command is a child
// that leads a process group of its own, so the signals reach nothing else of the test.
TEST(CliHeldSignals, ShellProgrammerRunsToItsEndWhenTheGroupIsSignalled) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fflush(stdout);
    fflush(stderr);
    const pid_t command = fork();
    ASSERT_GE(command, 0);
    if (command == 0) {
        setpgid(0, 0);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const tavik::ScopedHost real(tavik::linux_host());
        int status = -1;
        {
            const held_signals hold(true);
            helper_spawn_argv({"/bin/sh", "-c", "echo started; sleep 1; exit 3"}, 1, &status);
        }
        _exit(status < 0 ? 100 : status);
    }
    close(out[1]);
    std::string said;
    char c = 0;
    while (said.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
        said += c;
    EXPECT_EQ(said, "started\n");
    for (int sig : k_termination)
        kill(-command, sig);
    for (ssize_t got; (got = read(out[0], &c, 1)) > 0;)
        said += c;
    close(out[0]);
    int wait_status = 0;
    ASSERT_EQ(waitpid(command, &wait_status, 0), command);
    ASSERT_TRUE(WIFEXITED(wait_status)) << "a signal ended the command";
    EXPECT_EQ(WEXITSTATUS(wait_status), 3) << "the programmer's status";
    EXPECT_EQ(said, "started\n" + k_line);
}

volatile sig_atomic_t g_took = 0;  // the handler that took the late signal
void took_before(int) {
    g_took = 'b';
}
void took_during(int) {
    g_took = 'd';
}
void late_ctrl_c() {
    raise(SIGINT);
}

// A signal that comes when the hold has taken off the last pending one, before it unblocks,
// meets the action from before the command, not the handler the command installed (the
// front end's, which would end the process with 0 after a failed update).
TEST(CliHeldSignals, LateSignalMeetsTheActionFromBeforeTheCommand) {
    struct sigaction before = {};
    struct sigaction saved = {};
    before.sa_handler = took_before;
    sigemptyset(&before.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &before, &saved), 0);
    g_took = 0;
    {
        const held_signals hold(true, late_ctrl_c);
        struct sigaction during = before;
        during.sa_handler = took_during;
        sigaction(SIGINT, &during, nullptr);
    }
    EXPECT_EQ(g_took, 'b');
    sigaction(SIGINT, &saved, nullptr);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
