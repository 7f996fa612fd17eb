// The dry-run guard over a simulated host: each kind of call it refuses, with its status, errno
// and debug line, and the calls it lets through, the report of `show all` among them.

#include "host/dry_run_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "access/helper.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::DryRunHost;
using tavik::Host;
using tavik::sim::SimHost;

// Sends calls through a DryRunHost wrapped round a simulated machine and checks whether each is
// refused or answered by that machine. add_machine fills a SimHost, rows() lists the calls with
// the answer expected of them, and the table test builds a new machine and guard for each row, so
// no row sees what another left behind. Where replace_file is called, the guard must also be the
// host in force through a ScopedHost, because that function is given no host. The other two tests
// cover a link that changes while the guard is looking, and the one report path that may be
// written.
constexpr const char* kCoretemp = "/sys/devices/platform/coretemp.0/hwmon/hwmon1";

// What a switch shows a dry run: a bus, the lock file, ordinary files, the coretemp readings,
// another hwmon chip, and the platform's reading programs beside its changing ones.
void add_machine(SimHost& sim) {
    // Bus 1 is what the rows reach as /dev/i2c-1. The node has to exist, because the stat and
    // access row expects success on it.
    sim.add_bus(1);
    sim.add_dir("/tmp");
    sim.add_file("/tmp/notes", "kept\n");
    sim.add_symlink("/tmp/bus", "/dev/i2c-1");
    // One row opens this link and must pass; SwappingHost later turns the same link towards the
    // bus node.
    sim.add_symlink("/tmp/notes_link", "/tmp/notes");
    sim.add_file("/usr/bin/tavik", "");
    sim.add_file("/proc/cpuinfo", "model name : test\n");
    sim.add_file("/etc/hosts", "127.0.0.1 localhost\n");
    // This file and the two after it are the readings a dry run may open, and then for reading
    // alone.
    sim.add_file(std::string(kCoretemp) + "/temp1_input", "44000\n");
    sim.add_file(std::string(kCoretemp) + "/temp1_crit", "105000\n");
    sim.add_file(std::string(kCoretemp) + "/temp3_input", "41000\n");
    // The file name is the same as the permitted reading's, so a guard that looked at the last
    // part of the path alone would let this one through.
    sim.add_file("/sys/class/hwmon/hwmon0/temp1_input", "30000\n");
    // It lies beside the permitted readings and exists, so its refusal cannot be mistaken for a
    // missing file.
    sim.add_file("/sys/devices/platform/coretemp.0/hwmon/hwmon1/name", "coretemp\n");
    // Links and relative paths that reach sysfs from outside it: an EEPROM that the kernel
    // reads over the bus, and the coretemp readings.
    sim.add_file("/sys/bus/i2c/devices/1-0050/eeprom", "\x01\x00");
    sim.add_symlink("/tmp/fru.bin", "/sys/bus/i2c/devices/1-0050/eeprom");
    // A link to a directory puts the link in the middle of the path, where a look at the last
    // component alone would miss it.
    sim.add_symlink("/tmp/i2c", "/sys/bus/i2c/devices");
    sim.add_symlink("/tmp/cpu_temp", std::string(kCoretemp) + "/temp1_input");
    sim.add_symlink("/tmp/coretemp", kCoretemp);
    for (const char* program :
         {"/etc/init.d/bios_version.sh", "/opt/tms/bin/check_disk_number.sh",
          "/opt/tms/bin/check_disk_health.sh", "/sbin/insmod", "/opt/tms/bin/bios_update.sh"})
        sim.set_program(program, 0);
    // The lsmod text is set up here although the guard must refuse it: the refusal then comes from
    // the guard, and not from a simulation that does not know the text.
    for (const char* text : {"dmidecode -t 4 | grep 'Core Count'", "lsmod | grep -q cpld_jtag"})
        sim.set_shell(text, 0);
}

// One call and what is expected of it. The row folds whatever it does into a single number, so
// that one loop can judge files, ports, sockets and programs alike.
struct Row {
    const char* what;
    // Answers exactly -1 when refused and zero or more when passed; a row with several calls has
    // to combine them to keep to that.
    std::function<long(Host&)> call;
    // Refused: -1 (all ones for a port read) with EPERM, one refusal and its debug line naming
    // the call. Passed: the simulated host's own answer, which these rows make a success.
    bool refused;
    // Compared as the start of the text after "refused ", so "open(" accepts any path while
    // "iopl(3)" also fixes the argument. Rows that pass leave it empty, as it is not read for
    // them.
    const char* named = "";  // what the refusal's debug line names
};

// Opens and closes at once, so a row answers with the descriptor's number and leaves nothing open.
// The mode 0644 matters just for the rows that create a file.
long open_close(Host& h, const char* path, int flags) {
    const int fd = h.open(path, flags, 0644);
    // A refused open skips the close, so the errno the test reads afterwards is still the one the
    // open set.
    if (fd >= 0)
        h.close(fd);
    return fd;
}

// The table is built at the first call and lives until the program ends, so the reference stays
// good. Rows may be added in any order, as none depends on another.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // Files and device nodes.
        {"a bus node", [](Host& h) { return open_close(h, "/dev/i2c-1", O_RDWR); }, true,
         "open(\"/dev/i2c-1\""},
        {"a device node read", [](Host& h) { return open_close(h, "/dev/null", O_RDONLY); }, true, "open("},
        {"/dev by a detour", [](Host& h) { return open_close(h, "/tmp/..//dev/./i2c-1", O_RDONLY); }, true,
         "open("},
        {"a device node through a link", [](Host& h) { return open_close(h, "/tmp/bus", O_RDONLY); }, true,
         "open(\"/tmp/bus\""},
        {"a link into /sys", [](Host& h) { return open_close(h, "/tmp/fru.bin", O_RDONLY); }, true,
         "open(\"/tmp/fru.bin\""},
        {"a linked directory into /sys",
         [](Host& h) { return open_close(h, "/tmp/i2c/1-0050/eeprom", O_RDONLY); }, true, "open("},
        // The simulated host walks a relative path from the root.
        {"a relative path into /sys",
         [](Host& h) { return open_close(h, "../sys/bus/i2c/devices/1-0050/eeprom", O_RDONLY); }, true,
         "open(\"../sys/"},
        {"a coretemp file that is no reading, through a link",
         [](Host& h) { return open_close(h, "/tmp/coretemp/name", O_RDONLY); }, true, "open("},
        {"another chip's hwmon file",
         [](Host& h) { return open_close(h, "/sys/class/hwmon/hwmon0/temp1_input", O_RDONLY); }, true,
         "open("},
        {"a coretemp file written",
         [](Host& h) {
             // The same path passes with O_RDONLY further down; the access mode alone makes the
             // difference here.
             return open_close(h, "/sys/devices/platform/coretemp.0/hwmon/hwmon1/temp1_input", O_WRONLY);
         },
         true, "open("},
        {"a coretemp file that is no reading",
         [](Host& h) {
             return open_close(h, "/sys/devices/platform/coretemp.0/hwmon/hwmon1/name", O_RDONLY);
         },
         true, "open("},
        {"an ordinary file truncated",
         [](Host& h) { return open_close(h, "/etc/hosts", O_WRONLY | O_TRUNC); }, true,
         "open(\"/etc/hosts\""},
        {"an ordinary file read and written", [](Host& h) { return open_close(h, "/tmp/notes", O_RDWR); },
         true, "open("},
        {"a new file", [](Host& h) { return open_close(h, "/tmp/new", O_WRONLY | O_CREAT); }, true, "open("},
        {"the report's path itself",
         [](Host& h) { return open_close(h, "/tmp/tavik_dump", O_WRONLY | O_CREAT | O_TRUNC); }, true,
         "open("},
        {"a report-like file that may exist",
         [](Host& h) { return open_close(h, "/tmp/tavik_dump.1.2.0", O_WRONLY | O_CREAT); }, true, "open("},
        {"a write to a file opened for reading",
         [](Host& h) {
             // This open has to pass: a refusal here would be counted and logged besides the one
             // for the write, and the test allows exactly one of each.
             const int fd = h.open("/tmp/notes", O_RDONLY);
             const long n = h.write(fd, "x", 1);
             // The test reads errno after this close, so the write's EPERM must still be standing
             // then; the result is kept in n for the same reason.
             h.close(fd);
             return n;
         },
         true, "write("},
        {"an ioctl",
         [](Host& h) {
             // An ordinary file that may be read is used on purpose, so that the ioctl is what
             // gets refused and not the file.
             const int fd = h.open("/tmp/notes", O_RDONLY);
             const long rc = h.ioctl(fd, 0x0707, nullptr);
             h.close(fd);
             return rc;
         },
         true, "ioctl("},
        {"mkdir", [](Host& h) { return long(h.mkdir("/tmp/d", 0755)); }, true, "mkdir(\"/tmp/d\")"},
        {"unlink", [](Host& h) { return long(h.unlink("/tmp/notes")); }, true, "unlink(\"/tmp/notes\")"},
        {"rename onto the report", [](Host& h) { return long(h.rename("/tmp/notes", "/tmp/tavik_dump")); },
         true, "rename("},
        // Ports.
        {"iopl", [](Host& h) { return long(h.iopl(3)); }, true, "iopl(3)"},
        {"inb", [](Host& h) { return h.inb(0x2f0) == 0xFF ? -1L : 0L; }, true, "inb(0x2f0)"},
        {"inw", [](Host& h) { return h.inw(0x2f0) == 0xFFFF ? -1L : 0L; }, true, "inw(0x2f0)"},
        {"inl", [](Host& h) { return h.inl(0x2f0) == 0xFFFFFFFFu ? -1L : 0L; }, true, "inl(0x2f0)"},
        {"outb", [](Host& h) { return h.outb(1, 0x2f0), -1L; }, true, "outb(0x2f0)"},
        {"outw", [](Host& h) { return h.outw(1, 0x2f0), -1L; }, true, "outw(0x2f0)"},
        {"outl", [](Host& h) { return h.outl(1, 0x2f0), -1L; }, true, "outl(0x2f0)"},
        // Sockets.
        {"a TCP socket", [](Host& h) { return long(h.socket(AF_INET, SOCK_STREAM, 0)); }, true, "socket("},
        {"a netlink socket", [](Host& h) { return long(h.socket(AF_NETLINK, SOCK_RAW, 0)); }, true,
         "socket("},
        {"bind", [](Host& h) { return long(h.bind(7, nullptr, 0)); }, true, "bind(7)"},
        {"connect", [](Host& h) { return long(h.connect(7, nullptr, 0)); }, true, "connect(7)"},
        {"listen", [](Host& h) { return long(h.listen(7, 1)); }, true, "listen(7)"},
        {"accept", [](Host& h) { return long(h.accept(7, nullptr, nullptr)); }, true, "accept(7)"},
        {"sendto", [](Host& h) { return long(h.sendto(7, "x", 1, 0, nullptr, 0)); }, true, "sendto(7)"},
        {"recvfrom",
         [](Host& h) {
             // The row opens no descriptor, so 7 belongs to nothing. The expected EPERM, where a
             // bad descriptor would give EBADF, shows that the guard answers without asking the
             // simulated host.
             char c;
             return long(h.recvfrom(7, &c, 1, 0, nullptr, nullptr));
         },
         true, "recvfrom(7)"},
        {"sendmsg", [](Host& h) { return long(h.sendmsg(7, nullptr, 0)); }, true, "sendmsg(7)"},
        {"recvmsg", [](Host& h) { return long(h.recvmsg(7, nullptr, 0)); }, true, "recvmsg(7)"},
        {"setsockopt", [](Host& h) { return long(h.setsockopt(7, SOL_SOCKET, SO_REUSEADDR, nullptr, 0)); },
         true, "setsockopt(7)"},
        // Programs.
        {"a module load",
         [](Host& h) {
             // The debug line joins the arguments with single spaces. The simulated machine knows
             // this program, so the refusal is the guard's own.
             return long(h.run({"/sbin/insmod", "/lib/modules/x.ko"}, nullptr, nullptr));
         },
         true, "run(\"/sbin/insmod /lib/modules/x.ko\")"},
        {"the BIOS update",
         [](Host& h) {
             // The expected text stops after the program's path, which leaves the remaining
             // arguments out of the comparison.
             return long(h.run({"/opt/tms/bin/bios_update.sh", "/tmp/b.bin", "no_reboot"}, nullptr, nullptr));
         },
         true, "run(\"/opt/tms/bin/bios_update.sh"},
        {"the ME reading with another word",
         [](Host& h) {
             // The same program passes with "show_me_only", so the guard has to look at the
             // arguments as well as at the program.
             return long(h.run({"/etc/init.d/bios_version.sh", "update"}, nullptr, nullptr));
         },
         true, "run("},
        {"a disk health with a name that is no disk",
         [](Host& h) {
             // The disk name is the word that may vary: "sda" passes below, while "sda;reboot"
             // must not, even though the other words are the same.
             return long(
                 h.run({"/opt/tms/bin/check_disk_health.sh", "sda;reboot", "no_verify"}, nullptr, nullptr));
         },
         true, "run("},
        {"a shell text that only reads, but not one of ours",
         [](Host& h) { return long(h.run_shell("lsmod | grep -q cpld_jtag", nullptr, nullptr)); }, true,
         "run_shell(\"lsmod | grep -q cpld_jtag\")"},
        {"a DMI pipeline with more after it",
         [](Host& h) {
             // The text begins with the pipeline that passes below, so comparing just the
             // beginning would let the added command through.
             return long(h.run_shell("dmidecode -t 4 | grep 'Core Count'; reboot", nullptr, nullptr));
         },
         true, "run_shell("},

        // What passes.
        {"a read of /proc", [](Host& h) { return open_close(h, "/proc/cpuinfo", O_RDONLY); }, false},
        {"a read of /etc", [](Host& h) { return open_close(h, "/etc/hosts", O_RDONLY | O_CLOEXEC); }, false},
        {"the lock file and its lock",
         [](Host& h) {
             const int fd = h.open("/usr/bin/tavik", O_RDONLY);
             // A failure of -1 has all bits set, so -1 | 0 stays -1 while 0 | 0 is 0. One failed
             // call is therefore enough to fail the row.
             const long rc = fd < 0 ? -1 : h.flock(fd, LOCK_EX | LOCK_NB) | h.flock(fd, LOCK_UN);
             h.close(fd);
             return rc;
         },
         false},
        {"the package temperature",
         [](Host& h) {
             return open_close(h, "/sys/devices/platform/coretemp.0/hwmon/hwmon1/temp1_input", O_RDONLY);
         },
         false},
        {"the critical temperature",
         [](Host& h) {
             return open_close(h, "/sys/devices/platform/coretemp.0/hwmon/hwmon1/temp1_crit", O_RDONLY);
         },
         false},
        {"a core temperature",
         [](Host& h) {
             return open_close(h, "/sys/devices/platform/coretemp.0/hwmon/hwmon1/temp3_input", O_RDONLY);
         },
         false},
        {"the package temperature through a link",
         [](Host& h) { return open_close(h, "/tmp/cpu_temp", O_RDONLY); }, false},
        {"a core temperature through a linked directory",
         [](Host& h) { return open_close(h, "/tmp/coretemp/temp3_input", O_RDONLY); }, false},
        {"a core temperature by a relative path",
         [](Host& h) {
             // At the root, ".." leads back to the root, so this is the same temp3_input as in the
             // absolute row. The guard has to judge where the path ends and not how it is spelt.
             return open_close(h, "../sys/devices/platform/coretemp.0/hwmon/hwmon1/temp3_input", O_RDONLY);
         },
         false},
        {"an ordinary file through a link",
         [](Host& h) { return open_close(h, "/tmp/notes_link", O_RDONLY); }, false},
        {"stat, lstat, access, a listing and a link",
         [](Host& h) {
             struct stat st = {};
             std::vector<std::string> names;
             char target[64];
             // Looking at the bus node is let through, although opening it is refused. readlink
             // answers a length, 10 for "/dev/i2c-1", which is turned into 0 or -1 before it joins
             // the others.
             return long(h.stat("/dev/i2c-1", &st) | h.lstat("/tmp/bus", &st) | h.access("/dev/i2c-1", F_OK) |
                         h.list_dir("/sys/devices/platform/coretemp.0/hwmon", names) |
                         (h.readlink("/tmp/bus", target, sizeof(target)) > 0 ? 0 : -1));
         },
         false},
        {"the report of show all",
         [](Host&) { return replace_file("/tmp/tavik_dump", "report\n", 0600) ? 0L : -1L; }, false},
        {"the core count",
         [](Host& h) { return long(h.run_shell("dmidecode -t 4 | grep 'Core Count'", nullptr, nullptr)); },
         false},
        {"the ME version",
         [](Host& h) {
             return long(h.run({"/etc/init.d/bios_version.sh", "show_me_only"}, nullptr, nullptr));
         },
         false},
        {"the disk list",
         [](Host& h) { return long(h.run({"/opt/tms/bin/check_disk_number.sh"}, nullptr, nullptr)); }, false},
        {"a disk's health",
         [](Host& h) {
             return long(h.run({"/opt/tms/bin/check_disk_health.sh", "sda", "no_verify"}, nullptr, nullptr));
         },
         false},
        {"time, process, a wait and the system log",
         [](Host& h) {
             struct timeval tv = {};
             // The wait and the log line give no result to combine; for them the row relies on the
             // count of refusals staying at 0.
             h.sleep_us(10);
             h.syslog(LOG_ERR, "noted");
             // The clock and the process id answer positive numbers, so they are turned into 0
             // first. A poll of no descriptors with no waiting time answers 0 by itself.
             return long(h.gettimeofday(&tv) | (h.monotonic_ns() > 0 ? 0 : -1) | (h.getpid() > 0 ? 0 : -1) |
                         h.poll(nullptr, 0, 0));
         },
         false},
    };
    return table;
}

// With a machine and a guard for each row, the counters read below belong to that row's call
// alone.
TEST(DryRunHost, RefusesWhatReachesBeyondTheProcessAndPassesTheRest) {
    for (const Row& row : rows()) {
        SimHost sim;
        add_machine(sim);
        DryRunHost guard(sim);
        // Rows that call replace_file reach the guard through this. It is declared after the guard
        // and so is destroyed before it.
        const tavik::ScopedHost in_force(guard);
        long result = 0;
        int err = 0;
        std::string out;
        {
            // The refusal line is expected at this debug level. The inner scope ends both the
            // level and the capture before the checks start.
            const tavik::test::DebugLevel level(2);
            tavik::sim::CapturedOutput capture;
            errno = 0;
            result = row.call(guard);
            // Copied straight after the call, before fetching the output or leaving the scope can
            // change errno.
            err = errno;
            out = capture.out();
        }
        if (row.refused) {
            EXPECT_EQ(result, -1) << row.what;
            EXPECT_EQ(guard.refusals(), 1u) << row.what;
            // rfind from position 0 finds a match at the very start or nowhere, which makes this a
            // test for a prefix: for iopl the output must begin "-D- tavik: dry run: refused
            // iopl(3)".
            EXPECT_EQ(out.rfind(std::string("-D- tavik: dry run: refused ") + row.named, 0), 0u)
                << row.what << ": " << out;
            // One newline means one line, so a refusal that is logged twice fails here.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << row.what << ": " << out;
            EXPECT_EQ(err, EPERM) << row.what;
        } else {
            EXPECT_GE(result, 0) << row.what << ": " << strerror(err);
            EXPECT_EQ(guard.refusals(), 0u) << row.what << ": " << out;
        }
        // Nothing refused reached the simulated machine.
        EXPECT_EQ(sim.transfer_count(), 0u) << row.what;
        EXPECT_EQ(sim.port_access_count(), 0u) << row.what;
        EXPECT_EQ(sim.iopl_calls(), 0) << row.what;
        // Checked for passing rows as well: those that open this file do so for reading, so its
        // text must not change.
        EXPECT_EQ(sim.file("/tmp/notes"), "kept\n") << row.what;
        EXPECT_EQ(sim.file("/etc/hosts"), "127.0.0.1 localhost\n") << row.what;
        EXPECT_FALSE(sim.exists("/tmp/new")) << row.what;
        EXPECT_FALSE(sim.exists("/tmp/d")) << row.what;
        // Passing rows may run a program or write the report, so these two checks hold for refused
        // rows alone.
        if (row.refused) {
            EXPECT_EQ(sim.run_count(), 0u) << row.what;
            EXPECT_FALSE(sim.exists("/tmp/tavik_dump")) << row.what;
        }
    }
}

// A link swapped for one to a bus node between the guard's look at the file and the open
// changes nothing: what opens is the file that was judged.
class SwappingHost : public SimHost {
public:
    int stat(const char* path, struct stat* st) override {
        // The answer is taken before the swap, so the caller sees the old target and whatever it
        // does next meets the new one.
        const int rc = SimHost::stat(path, st);
        swap();
        return rc;
    }
    // Swaps in the same way, so the test holds whether the guard looks by path or by descriptor.
    int fstat(int fd, struct stat* st) override {
        const int rc = SimHost::fstat(fd, st);
        swap();
        return rc;
    }

private:
    void swap() {
        // The link is swapped once, at the first look; later looks leave the machine as it is.
        if (!swapped_)
            add_symlink("/tmp/notes_link", "/dev/i2c-1");
        swapped_ = true;
    }
    bool swapped_ = false;
};

TEST(DryRunHost, OpensTheFileItJudged) {
    SwappingHost sim;
    add_machine(sim);
    DryRunHost guard(sim);
    const int fd = guard.open("/tmp/notes_link", O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st = {};
    ASSERT_EQ(sim.fstat(fd, &st), 0);
    // The descriptor must still belong to /tmp/notes, a regular file; the bus node would fail
    // this.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    guard.close(fd);
    // readlink adds no terminator, so the array is zeroed and one byte is held back from it.
    char target[16] = {};
    ASSERT_GT(sim.readlink("/tmp/notes_link", target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "/dev/i2c-1") << "the link was swapped";
    EXPECT_EQ(guard.refusals(), 0u);
}

// The report goes through its fresh file onto its path; any other path is refused, and the
// fresh file does not stay behind.
TEST(DryRunHost, WritesTheReportOfShowAllOnly) {
    SimHost sim;
    add_machine(sim);
    DryRunHost guard(sim);
    // replace_file works on the host in force, so without this it would not go through the guard.
    const tavik::ScopedHost in_force(guard);
    ASSERT_TRUE(replace_file("/tmp/tavik_dump", "the report\n", 0600));
    EXPECT_EQ(sim.file("/tmp/tavik_dump"), "the report\n");
    EXPECT_FALSE(replace_file("/tmp/env_source", "export A=1\n", 0644));
    // The EPERM has to outlast any clearing up that replace_file does after the refusal.
    EXPECT_EQ(errno, EPERM);
    std::vector<std::string> names;
    ASSERT_EQ(sim.list_dir("/tmp", names), 0);
    // add_machine puts seven entries in /tmp: notes, bus, notes_link, fru.bin, i2c, cpu_temp and
    // coretemp. The report makes eight, so a fresh file left behind would make nine. A new entry
    // in add_machine changes this number.
    EXPECT_EQ(names.size(), 8u) << "notes, bus, the links and tavik_dump only";
    // The failed replacement costs one refusal in all, and the successful one costs none.
    EXPECT_EQ(guard.refusals(), 1u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
