// The simulated host's failing files, locks held elsewhere, port windows with a CPLD model,
// host-call counters, the bound on its logs and the platform's update programs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/host_platform.h"
#include "sim/sim_host.h"

namespace tavik::sim {
namespace {
namespace TAVIK_UNITY_ID {

// Reads a whole small file through host(); answers the errno of a failed call (0 on success).
int read_file(const char* path, std::string* text = nullptr) {
    int fd = host().open(path, O_RDONLY);
    if (fd < 0)
        return errno;
    char buf[64];
    ssize_t n = host().read(fd, buf, sizeof buf);
    int err = n < 0 ? errno : 0;
    host().close(fd);
    if (text && n >= 0)
        text->assign(buf, static_cast<size_t>(n));
    return err;
}

int write_file(const char* path, const std::string& text) {
    int fd = host().open(path, O_WRONLY);
    if (fd < 0)
        return errno;
    ssize_t n = host().write(fd, text.data(), text.size());
    int err = n < 0 ? errno : 0;
    host().close(fd);
    return err;
}

TEST(SimFileFaults, EachCallFailsWithItsErrnoUntilCleared) {
    const char* kAttr = "/sys/class/hwmon/hwmon3/temp1_input";
    for (FileOp op : {FileOp::open, FileOp::read, FileOp::write}) {
        for (int err : {EIO, ENXIO, ENODATA}) {
            SimScope s;
            s.sim.add_file(kAttr, "42000\n");
            s.sim.add_symlink("/sys/bus/i2c/devices/3-0048/hwmon/hwmon3", "/sys/class/hwmon/hwmon3");
            // Named through a link: the fault sits on the file itself.
            s.sim.fail_file("/sys/bus/i2c/devices/3-0048/hwmon/hwmon3/temp1_input", op, err);
            std::string text;
            int r = read_file(kAttr, &text);
            int w = write_file(kAttr, "1");
            EXPECT_EQ(r, op == FileOp::write ? 0 : err);
            EXPECT_EQ(w, op == FileOp::read ? 0 : err);
            if (op == FileOp::write) {
                EXPECT_EQ(s.sim.file(kAttr), "42000\n");
            }
            s.sim.fail_file(kAttr, op, 0);
            EXPECT_EQ(read_file(kAttr), 0);
        }
    }
}

// A hwmon attribute whose chip stopped answering: the open works, the read fails; the
// driver's store refuses a bad value without the chip seeing it.
TEST(SimFileFaults, HandlerAnswersAnErrno) {
    SimScope s;
    bool answering = true;
    std::vector<std::string> stored;
    FileHandler h;
    h.on_read = [](const std::string&) { return std::string("42000\n"); };
    h.read_error = [&](const std::string&) { return answering ? 0 : ENXIO; };
    h.on_write = [&](const std::string&, off_t, const std::string& data) { stored.push_back(data); };
    h.write_error = [](const std::string&, const std::string& data) { return data == "1" ? 0 : EINVAL; };
    s.sim.add_handler("/sys/class/hwmon/hwmon0/temp1_input", h);
    const char* path = "/sys/class/hwmon/hwmon0/temp1_input";

    int fd = host().open(path, O_RDONLY);
    ASSERT_GE(fd, 0);
    answering = false;
    char buf[16];
    EXPECT_EQ(host().read(fd, buf, sizeof buf), -1);
    EXPECT_EQ(errno, ENXIO);
    answering = true;
    EXPECT_EQ(host().read(fd, buf, sizeof buf), 6);
    host().close(fd);

    EXPECT_EQ(write_file(path, "abc"), EINVAL);
    EXPECT_EQ(write_file(path, "1"), 0);
    EXPECT_EQ(stored, std::vector<std::string>{"1"});
}

TEST(SimLocks, HeldElsewhereFailingAndBetweenOwnDescriptors) {
    SimScope s;
    const char* kLock = "/var/run/tavik.lock";
    s.sim.add_file(kLock, "");
    int a = host().open(kLock, O_RDWR);
    int b = host().open(kLock, O_RDWR);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    s.sim.hold_lock(kLock);
    const struct {
        int op;
        int err;
    } held[] = {{LOCK_EX | LOCK_NB, EWOULDBLOCK}, {LOCK_SH | LOCK_NB, EWOULDBLOCK}, {LOCK_EX, EINTR}};
    for (const auto& c : held) {
        EXPECT_EQ(host().flock(a, c.op), -1) << c.op;
        EXPECT_EQ(errno, c.err) << c.op;
    }
    EXPECT_FALSE(s.sim.is_locked(kLock));
    s.sim.hold_lock(kLock, false);

    EXPECT_EQ(host().flock(a, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(s.sim.is_locked(kLock));
    EXPECT_EQ(host().flock(b, LOCK_EX | LOCK_NB), -1);  // locks belong to the open file
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(host().flock(a, LOCK_SH), 0);  // converting keeps it
    EXPECT_EQ(host().flock(b, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(host().flock(a, LOCK_UN), 0);
    EXPECT_EQ(host().close(b), 0);  // closing drops b's lock
    EXPECT_FALSE(s.sim.is_locked(kLock));

    s.sim.fail_lock(kLock, ENOLCK);
    EXPECT_EQ(host().flock(a, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, ENOLCK);
    s.sim.fail_lock(kLock, 0);
    EXPECT_EQ(host().flock(a, LOCK_EX | LOCK_NB), 0);
    host().close(a);
}

// A CPLD window of four registers: channel select of a multiplexer, interrupt status
// (write one to clear), interrupt mask, and a version that ignores writes.
struct CpldModel {
    uint8_t channel = 0, status = 0, mask = 0xFF;
    PortHandler handler() {
        PortHandler h;
        h.in = [this](uint16_t off) -> uint8_t {
            switch (off) {
            case 0:
                return channel;
            case 1:
                return status;
            case 2:
                return mask;
            default:
                return 0x17;
            }
        };
        h.out = [this](uint16_t off, uint8_t v) {
            if (off == 0)
                channel = v & 0x07;
            else if (off == 1)
                status = static_cast<uint8_t>(status & ~v);
            else if (off == 2)
                mask = v;
        };
        return h;
    }
};

TEST(SimPortWindows, CpldModelBehindTheWindow) {
    SimScope s;
    CpldModel cpld;
    s.sim.add_port_handler(0x2500, 4, cpld.handler());
    s.sim.set_port(0x2504, 0x33);

    host().outb(0x0D, 0x2500);
    EXPECT_EQ(cpld.channel, 0x05);
    EXPECT_EQ(host().inb(0x2500), 0x05);

    cpld.status = 0x0C;
    host().outb(0x04, 0x2501);
    EXPECT_EQ(host().inb(0x2501), 0x08);

    host().outb(0x00, 0x2503);  // read-only version
    EXPECT_EQ(host().inb(0x2503), 0x17);
    // A word reaches the window low byte first; the port after the window is plain storage.
    host().outw(0x0F02, 0x2502);
    EXPECT_EQ(cpld.mask, 0x02);
    EXPECT_EQ(host().inl(0x2501), 0x33170208u);
    EXPECT_EQ(s.sim.port_accesses().back().value, 0x33170208u);

    // A window over part of this one replaces it.
    s.sim.add_port_handler(0x2502, 4, PortHandler{});
    EXPECT_EQ(host().inb(0x2501), 0xFF);  // storage again
    host().outb(0x04, 0x2501);
    EXPECT_EQ(cpld.status, 0x08);
    host().outb(0x5A, 0x2502);  // a window without functions stores
    EXPECT_EQ(s.sim.port(0x2502), 0x5A);
    s.sim.remove_port_handler(0x2502);
    EXPECT_EQ(host().inb(0x2502), 0x5A);
}

TEST(SimCalls, EachHostCallCountsInItsKind) {
    using Field = uint64_t HostCallCounts::*;
    const struct {
        const char* what;
        std::function<void()> call;
        Field field;
        bool hardware;
    } cases[] = {
        {"open", [] { host().open("/nope", O_RDONLY); }, &HostCallCounts::files, true},
        {"stat",
         [] {
             struct stat st;
             host().stat("/", &st);
         },
         &HostCallCounts::files, true},
        {"flock", [] { host().flock(-1, LOCK_EX); }, &HostCallCounts::files, true},
        {"iopl", [] { host().iopl(3); }, &HostCallCounts::ports, true},
        {"inb", [] { host().inb(0x80); }, &HostCallCounts::ports, true},
        {"run", [] { host().run({"/bin/true"}, nullptr, nullptr); }, &HostCallCounts::programs, true},
        // Refused for its missing path, but asked of the host all the same.
        {"run of a bare name", [] { host().run({"true"}, nullptr, nullptr); }, &HostCallCounts::programs,
         true},
        {"run_shell", [] { host().run_shell("true", nullptr, nullptr); }, &HostCallCounts::programs, true},
        {"socket", [] { host().socket(AF_NETLINK, SOCK_RAW, 0); }, &HostCallCounts::sockets, true},
        {"poll", [] { host().poll(nullptr, 0, 5); }, &HostCallCounts::sockets, true},
        {"sleep", [] { host().sleep_us(10); }, &HostCallCounts::sleeps, true},
        {"syslog", [] { host().syslog(3, "x"); }, &HostCallCounts::syslog, false},
        {"monotonic", [] { host().monotonic_ns(); }, &HostCallCounts::clock_reads, false},
        {"pid", [] { host().getpid(); }, &HostCallCounts::clock_reads, false},
    };
    for (const auto& c : cases) {
        SimScope s;
        c.call();
        HostCallCounts n = s.sim.calls();
        uint64_t sum = n.files + n.ports + n.programs + n.sockets + n.sleeps + n.syslog + n.clock_reads;
        EXPECT_EQ(n.*c.field, 1u) << c.what;
        EXPECT_EQ(sum, 1u) << c.what;
        EXPECT_EQ(s.sim.total_hardware_calls(), c.hardware ? 1u : 0u) << c.what;
    }
}

// The test's own set-up and inspection is not the code under test calling the host.
TEST(SimCalls, TestSideCallsCountNothingAndResetClears) {
    SimScope s;
    s.sim.add_file("/tmp/a", "x");
    s.sim.set_port(0x80, 1);
    s.sim.add_bus(1);
    (void)s.sim.file("/tmp/a");
    EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
    host().sleep_us(1);
    host().outb(0, 0x80);
    EXPECT_EQ(s.sim.total_hardware_calls(), 2u);
    s.sim.reset_calls();
    EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
}

TEST(SimLogBound, LogsKeepTheNewestAndTotalsKeepCounting) {
    SimScope s;
    EXPECT_EQ(s.sim.log_limit(), SimHost::kDefaultLogLimit);
    s.sim.set_log_limit(16);
    s.sim.add_bus(1);
    s.sim.set_program("/bin/p", 0);
    int fd = host().open("/dev/i2c-1", O_RDWR);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 100; ++i) {
        uint8_t b = static_cast<uint8_t>(i);
        host().write(fd, &b, 1);  // no chip: a failed transfer is logged too
        host().run({"/bin/p", std::to_string(i)}, nullptr, nullptr);
        host().run_shell("true", nullptr, nullptr);
        host().outb(b, 0x80);
        host().sleep_us(static_cast<uint64_t>(i));
        host().syslog(3, std::to_string(i).c_str());
    }
    host().close(fd);
    const size_t sizes[] = {s.sim.transfers().size(),  s.sim.runs().size(),
                            s.sim.shell_runs().size(), s.sim.port_accesses().size(),
                            s.sim.sleeps_us().size(),  s.sim.syslog_lines().size()};
    for (size_t n : sizes) {
        EXPECT_LE(n, 16u);
        EXPECT_GE(n, 14u);
    }
    EXPECT_EQ(s.sim.transfers().back().msgs[0].bytes, std::vector<uint8_t>{99});
    EXPECT_EQ(s.sim.runs().back()[1], "99");
    EXPECT_EQ(s.sim.port_accesses().back().value, 99u);
    EXPECT_EQ(s.sim.sleeps_us().back(), 99u);
    EXPECT_EQ(s.sim.syslog_lines().back(), "99");
    EXPECT_EQ(s.sim.transfer_count(), 100u);
    EXPECT_EQ(s.sim.run_count(), 200u);
    EXPECT_EQ(s.sim.port_access_count(), 100u);
    EXPECT_EQ(s.sim.sleep_count(), 100u);
    EXPECT_EQ(s.sim.syslog_count(), 100u);
    EXPECT_EQ(s.sim.now_ns(), SimHost::kStartNs + 4950u * 1000u);  // dropped sleeps still passed

    s.sim.set_log_limit(4);  // a smaller bound applies at once
    EXPECT_EQ(s.sim.sleeps_us(), (std::vector<uint64_t>{96, 97, 98, 99}));
    s.sim.clear_transfers();
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// The BIOS script and the CPLD programmers program an image that is there from the command
// lines the updates build; a line they do not take, or a missing or empty image, fails as a
// bad usage of the real tool does.
TEST(SimPlatformPrograms, UpdatersTakeTheirCommandLinesOnly) {
    SimScope s;
    add_host_platform(s.sim);
    s.sim.add_file("/tmp/img", "image");
    s.sim.add_file("/tmp/empty", "");
    const std::string bios = "/opt/tms/bin/bios_update.sh", jam = "/opt/tms/bin/jam";
    const std::string jamdpt = "/opt/tms/bin/jamdpt", cpldupdate = "/usr/bin/cpldupdate";
    const struct {
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {{bios, "/tmp/img", "no_reboot"}, 0},
        {{bios, "/tmp/img", "params", "no_reboot", "compare"}, 0},
        {{bios, "/tmp/img", "me_only", "no_reboot"}, 0},
        {{bios, "/tmp/img", "me_only", "no_reboot", "compare"}, 1},
        {{bios, "params", "no_reboot"}, 1},
        {{bios, "/tmp/empty", "no_reboot"}, 1},
        {{bios, "/tmp/img", "params"}, 1},
        {{jam, "-e", "-aPROGRAM", "/tmp/img"}, 0},
        {{jam, "-n3", "-t1", "-e", "-aPROGRAM", "/tmp/img"}, 0},
        {{jam, "-n4", "-t1", "-e", "-aPROGRAM", "/tmp/img"}, 1},
        {{jam, "-e", "-aPROGRAM", "/tmp/none"}, 1},
        {{jamdpt, "-aPROGRAM", "/tmp/img"}, 0},
        {{jamdpt, "/tmp/img"}, 1},
        {{cpldupdate, "--dev", "orvnsw-1", "/tmp/img"}, 0},
        {{cpldupdate, "--dev", "orvnsw-0", "/tmp/img", "--fw"}, 0},
        {{cpldupdate, "--dev", "orvnsw-", "/tmp/img"}, 1},
        {{cpldupdate, "--dev", "orvnsw-1", "/tmp/img", "--force"}, 1},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& w : c.argv)
            line += w + " ";
        std::string out;
        int status = -1;
        ASSERT_EQ(s.sim.run(c.argv, &out, &status), 0) << line;
        EXPECT_EQ(status, c.status) << line;
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::sim
