// Shell and file helpers: lines of a command's output, exit statuses and their system-log
// reports, the argument-vector runner (also on the real machine, where the point is that no
// shell sees the argument), files at offsets, and whole files for the firmware burner.

#include "access/helper.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "host/host.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using Lines = std::vector<std::string>;

using tavik::test::DebugLevel;

// The reports that end in `text` (the helpers put their function and line in front).
size_t reports_ending(const std::vector<std::string>& log, const std::string& text) {
    // A line shorter than the text has to be skipped before the offset is computed: size() is
    // unsigned, so the subtraction would wrap and compare() would throw.
    size_t n = 0;
    for (const std::string& line : log)
        if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
            ++n;
    return n;
}

// Every helper call that fills a Slots passes these two values as line count and slot size, so
// together they must describe exactly the 24 bytes of Slots::buf.
constexpr int kSlots = 3;
constexpr int kSlotSize = 8;

// A line buffer filled with '#' instead of zeros, so that a slot the helper never wrote differs
// from one it set to an empty string.
struct Slots {
    Slots() { memset(buf, '#', sizeof(buf)); }
    std::string slot(int i) const {
        // Slot i starts at i * 8, for example slot 2 at byte 16. An untouched slot has no
        // terminator, so the search for one is bounded to the slot; reading it as a C string would
        // run on into the next slot or past the buffer. Such a slot comes back as its 8 raw
        // characters.
        const char* s = buf + i * kSlotSize;
        return memchr(s, '\0', kSlotSize) ? std::string(s) : std::string(s, kSlotSize);
    }
    char buf[kSlots * kSlotSize];
};

// How the output of a command is dealt into slots of 8 bytes, as lines read one by one.
struct LinesCase {
    const char* what;
    std::string output;
    // 0 when each slot received a line, 1 as soon as one is left over. Surplus output does not
    // count as a failure.
    int result;
    Lines slots;  // "########" for a slot left alone
    // The helper logs one report per slot it could not fill, so empty output with three slots
    // gives 3.
    size_t missing_reports;
};

// A slot of 8 bytes takes 7 characters and the terminator. "abcdefghij\n" therefore splits into
// "abcdefg" and "hij\n" and leaves the third slot alone. With "abcdefg\nx\n" the 7 letters use up
// slot 0, so the newline occupies slot 1 by itself and "x\n" goes to slot 2.
TEST(HelperShell, OutputLinesFillTheSlotsAndMissingLinesAreReported) {
    const std::string untouched(kSlotSize, '#');
    const LinesCase cases[] = {
        {"three lines", "a\nbb\nccc\n", 0, {"a\n", "bb\n", "ccc\n"}, 0},
        {"two lines for three slots", "one\ntwo\n", 1, {"one\n", "two\n", untouched}, 1},
        {"no output", "", 1, {untouched, untouched, untouched}, 3},
        {"a long line goes on in the next slot", "abcdefghij\n", 1, {"abcdefg", "hij\n", untouched}, 1},
        {"newline that does not fit", "abcdefg\nx\n", 0, {"abcdefg", "\n", "x\n"}, 0},
        {"last line without newline", "a\nb", 1, {"a\n", "b", untouched}, 1},
        {"more lines than slots", "1\n2\n3\n4\n", 0, {"1\n", "2\n", "3\n"}, 0},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh simulator for each case starts with an empty system log, which lets the report
        // counts below be compared per case.
        SimScope s;
        // The command text must be the same here, in the call and in the expected report, since
        // the simulated output is registered under it.
        s.sim.set_shell("dmidecode -t 4 | grep 'Core Count'", 0, c.output);
        Slots out;
        EXPECT_EQ(c.result,
                  helper_get_shell_str("dmidecode -t 4 | grep 'Core Count'", out.buf, kSlots, kSlotSize));
        for (int i = 0; i < kSlots; ++i)
            EXPECT_EQ(c.slots[i], out.slot(i)) << "slot " << i;
        EXPECT_EQ(c.missing_reports,
                  reports_ending(s.sim.syslog_lines(),
                                 "Failed to get info in command: dmidecode -t 4 | grep 'Core Count'\n"));
        // The total equals the count of matching reports, so nothing but the missing-line reports
        // was logged.
        EXPECT_EQ(c.missing_reports, s.sim.syslog_lines().size());
    }
}

// Each argument is left out in turn: command, buffer, slot size, argument vector, line buffer. The
// check must come before anything is started, which the empty run lists show.
TEST(HelperShell, MissingArgumentsAnswerBadParamsWithADebugReport) {
    SimScope s;
    char buf[8];
    EXPECT_EQ(5, helper_get_shell_str(nullptr, buf, 1, 8));
    EXPECT_EQ(5, helper_get_shell_str("true", nullptr, 1, 8));
    EXPECT_EQ(5, helper_get_shell_str("true", buf, 1, 0));
    EXPECT_EQ(5, helper_spawn_argv({}, 0));
    EXPECT_EQ(5, helper_spawn_argv_lines({"/bin/echo"}, nullptr, 1, 8));
    EXPECT_TRUE(s.sim.shell_runs().empty());
    EXPECT_TRUE(s.sim.runs().empty());
    // Five refused calls give five reports. ASSERT is needed because the next line indexes the
    // log.
    ASSERT_EQ(5u, s.sim.syslog_lines().size());
    EXPECT_NE(std::string::npos, s.sim.syslog_lines()[0].find("CHECK_PARAM: helper_get_shell_str("));
}

// The return value only tells success from failure: exit status 2 comes back as 1, and the status
// itself appears only in the report, as strerror(2). The last argument silences that report
// without changing the result.
TEST(HelperShell, ExitStatusAndQuietFlag) {
    SimScope s;
    s.sim.set_shell("/etc/init.d/bios_version.sh show_me_only", 0, "ME 1.2\n");
    s.sim.set_shell("insmod cpld_jtag.ko", 2);
    EXPECT_EQ(0, helper_execute_shell_cmd("/etc/init.d/bios_version.sh show_me_only", 0));
    EXPECT_TRUE(s.sim.syslog_lines().empty());

    EXPECT_EQ(1, helper_execute_shell_cmd("insmod cpld_jtag.ko", 0));
    ASSERT_EQ(1u, s.sim.syslog_lines().size());
    EXPECT_EQ(1u,
              reports_ending(s.sim.syslog_lines(),
                             std::string("Fail to make insmod cpld_jtag.ko, Error ") + strerror(2) + "\n"));

    // Same failing command, now quiet: still 1, and the log stays at the one line from the call
    // before.
    EXPECT_EQ(1, helper_execute_shell_cmd("insmod cpld_jtag.ko", 1));
    EXPECT_EQ(1u, s.sim.syslog_lines().size());
    EXPECT_EQ(3u, s.sim.shell_runs().size());
}

TEST(HelperSpawn, ArgumentVectorGoesToTheProgramWithoutAShell) {
    SimScope s;
    // The simulator is given the bare file name although argv[0] carries the full path, so it
    // matches programs by the last part of the path.
    s.sim.set_program("check_disk_health.sh", 0, "Average Erase Count=12\nMaximu Erase Count=40\n");
    // A shell would cut the second argument at the semicolon and run reboot. Comparing the whole
    // vector with the recorded run shows that it stayed one word.
    const std::vector<std::string> argv = {"/opt/tms/bin/check_disk_health.sh", "sda; reboot", "no_verify"};
    char buf[2 * 32];
    // Starts at -1 so that a 0 afterwards proves the helper wrote the exit status.
    int status = -1;
    EXPECT_EQ(0, helper_spawn_argv_lines(argv, buf, 2, 32, &status));
    EXPECT_EQ(0, status);
    // With slots of 32 bytes the second line starts at buf + 32, however short the first one is.
    EXPECT_STREQ("Average Erase Count=12\n", buf);
    EXPECT_STREQ("Maximu Erase Count=40\n", buf + 32);
    ASSERT_EQ(1u, s.sim.runs().size());
    EXPECT_EQ(argv, s.sim.runs()[0]);
    EXPECT_TRUE(s.sim.shielded_runs().empty()) << "a reading program starts as any other";
    EXPECT_TRUE(s.sim.shell_runs().empty());
    EXPECT_TRUE(s.sim.syslog_lines().empty());
}

TEST(HelperSpawn, ExitStatusMissingProgramAndQuietFlag) {
    SimScope s;
    s.sim.set_program("bios_update.sh", 3);
    // The path contains a space on purpose. The report joins the arguments with single spaces and
    // no quotes, so it shows the command but not where one argument ends.
    const std::vector<std::string> update = {"/opt/tms/bin/bios_update.sh", "/tmp/bios image.bin",
                                             "no_reboot"};

    int status = -1;
    // As with the shell helper, a failing program gives 1; here the caller can also get the real
    // exit status, 3, through the pointer.
    EXPECT_EQ(1, helper_spawn_argv(update, 0, &status));
    EXPECT_EQ(3, status);
    EXPECT_EQ(1u, reports_ending(s.sim.syslog_lines(),
                                 "Fail to make /opt/tms/bin/bios_update.sh /tmp/bios image.bin "
                                 "no_reboot, Error " +
                                     std::string(strerror(3)) + "\n"));
    EXPECT_EQ(1, helper_spawn_argv(update, 1, &status));
    EXPECT_EQ(1u, s.sim.syslog_lines().size());
    // Both runs count, the quiet one included. The line-reading runner in the test above leaves
    // this list empty.
    EXPECT_EQ(2u, s.sim.shielded_runs().size()) << "a programmer starts out of the terminal's reach";

    // No such program is registered, so the start itself fails. The quiet flag is set, yet the
    // report is expected: it silences a bad exit status, not a program that could not be started.
    EXPECT_EQ(1, helper_spawn_argv({"/usr/bin/jam", "-aprogram"}, 1));
    EXPECT_EQ(1u,
              reports_ending(s.sim.syslog_lines(), "Fail to call system command /usr/bin/jam -aprogram\n"));
    char buf[16];
    // The line-reading runner fails in the same situation with its own wording.
    EXPECT_EQ(1, helper_spawn_argv_lines({"/usr/sbin/dmidecode", "-t", "0"}, buf, 1, 16));
    EXPECT_EQ(1u, reports_ending(s.sim.syslog_lines(), "Failed to run command: /usr/sbin/dmidecode -t 0\n"));
}

// A program named without its path would be searched in PATH, where a planted one would run
// as root: both runners refuse the name before anything runs, whatever the name.
TEST(HelperSpawn, ProgramWithoutPathIsRefused) {
    // Two names without a slash, an empty name, and a vector with no element at all, for which
    // argv[0] must not be touched.
    const std::vector<std::string> refused[] = {{"bios_update.sh", "/tmp/bios.bin"}, {"reboot"}, {""}, {}};
    for (const auto& argv : refused) {
        SCOPED_TRACE(argv.empty() ? "no argument" : "'" + argv[0] + "'");
        SimScope s;
        // Both bare names are registered, so a runner without the check would succeed and show up
        // in runs(). The refusal can then only come from the check.
        s.sim.set_program("bios_update.sh", 0, "planted\n");
        s.sim.set_program("reboot", 0);
        int status = -1;
        EXPECT_EQ(5, helper_spawn_argv(argv, 0, &status));
        char buf[16] = "untouched";
        EXPECT_EQ(5, helper_spawn_argv_lines(argv, buf, 1, sizeof(buf), &status));
        // A refused call leaves the caller's status and buffer as they were.
        EXPECT_EQ(-1, status);
        EXPECT_STREQ("untouched", buf);
        EXPECT_TRUE(s.sim.runs().empty());
        // One report from each runner, in call order.
        ASSERT_EQ(2u, s.sim.syslog_lines().size());
        EXPECT_NE(std::string::npos, s.sim.syslog_lines()[0].find("CHECK_PARAM: helper_spawn_argv("));
        EXPECT_NE(std::string::npos, s.sim.syslog_lines()[1].find("CHECK_PARAM: helper_spawn_argv_lines("));
    }
    // A path names the program, relative or absolute.
    SimScope s;
    s.sim.set_program("bios_update.sh", 0);
    // The slash in "./" is enough; the path need not be absolute.
    EXPECT_EQ(0, helper_spawn_argv({"./bios_update.sh"}, 0));
    EXPECT_EQ(0, helper_spawn_argv({"/opt/tms/bin/bios_update.sh"}, 0));
    EXPECT_EQ(2u, s.sim.runs().size());
}

// On the real machine: the argument reaches /bin/echo as one word, and the command that it
// spells is never run.
TEST(HelperSpawn, RealProgramTakesShellTextAsOneArgument) {
    tavik::ScopedHost real(tavik::linux_host());
    // The process id keeps test processes that run at the same time from sharing a marker file.
    const std::string marker = "/tmp/owned-" + std::to_string(tavik::host().getpid());
    // A marker left by an earlier process with the same id would make the checks below fail.
    // Normally there is none, so the result is ignored.
    tavik::host().unlink(marker.c_str());
    // A shell would print x and then create the marker; without one, the whole text is a single
    // argument to echo.
    const std::string arg = "x; touch " + marker;

    char buf[128];
    int status = -1;
    EXPECT_EQ(0, helper_spawn_argv_lines({"/bin/echo", arg}, buf, 1, sizeof(buf), &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(arg + "\n", std::string(buf));
    // A nonzero answer means that the marker does not exist, so touch was not run.
    EXPECT_NE(0, tavik::host().access(marker.c_str(), F_OK));
    EXPECT_EQ(0, helper_spawn_argv({"/bin/echo", arg}, 0));
    EXPECT_NE(0, tavik::host().access(marker.c_str(), F_OK));
}

// On the real machine, through /bin/sh: the exit code decides, and the output comes back line
// by line. Quiet, and as many slots as lines, so nothing reaches the machine's system log.
TEST(HelperShell, RealShellExitCodesAndLines) {
    tavik::ScopedHost real(tavik::linux_host());
    EXPECT_EQ(0, helper_execute_shell_cmd("true", 1));
    EXPECT_EQ(1, helper_execute_shell_cmd("exit 2", 1));
    // The shell kills itself with a signal, so there is no exit code to read; that must count as a
    // failure too.
    EXPECT_EQ(1, helper_execute_shell_cmd("kill -9 $$", 1));

    Slots out;
    // The doubled backslashes leave it to printf to produce the newlines. The output has a fourth
    // line, "rest", which finds no slot and does not change the result.
    EXPECT_EQ(0, helper_get_shell_str("printf 'a\\nbb\\nccc\\nrest\\n'", out.buf, kSlots, kSlotSize));
    EXPECT_EQ("a\n", out.slot(0));
    EXPECT_EQ("bb\n", out.slot(1));
    EXPECT_EQ("ccc\n", out.slot(2));
}

TEST(HelperFiles, ReadAndWriteAtOffsets) {
    SimScope s;
    // Each digit equals its own offset, so the bytes read show directly where a read started.
    s.sim.add_file("/var/cpld", "0123456789");
    char buf[4] = {};
    // The count comes before the offset: 3 bytes from offset 4 are "456".
    EXPECT_EQ(0, helper_read_offs_file("/var/cpld", buf, 3, 4));
    EXPECT_EQ(std::string("456"), std::string(buf, 3));
    EXPECT_EQ(0, helper_read_file("/var/cpld", buf, 4));
    EXPECT_EQ(std::string("0123"), std::string(buf, 4));
    // Fewer bytes than asked is still a read.
    char big[32] = {};
    // Only 2 of the 32 bytes asked for lie beyond offset 8. The result is still 0, not a byte
    // count, so a caller cannot tell a short read from it; the zero-filled buffer ends the string
    // here.
    EXPECT_EQ(0, helper_read_offs_file("/var/cpld", big, 32, 8));
    EXPECT_EQ(std::string("89"), std::string(big));

    // Two bytes at offset 3 replace "34"; the rest of the file stays, so the write neither
    // truncates nor inserts.
    EXPECT_EQ(0, helper_write_offs_file("/var/cpld", "AB", 2, 3));
    EXPECT_EQ("012AB56789", s.sim.file("/var/cpld"));
    EXPECT_TRUE(s.sim.syslog_lines().empty());
}

TEST(HelperFiles, OffsetWriteNeedsTheFileAndTheCreatingWriteMakesIt) {
    SimScope s;
    // The directory exists, so the ENOENT below can only be about the file.
    s.sim.add_dir("/var");
    EXPECT_EQ(-1, helper_write_offs_file("/var/missing", "AB", 2, 0));
    EXPECT_FALSE(s.sim.exists("/var/missing"));
    EXPECT_EQ(1u, reports_ending(s.sim.syslog_lines(), std::string("Failed to open file /var/missing, ") +
                                                           strerror(ENOENT) + "\n"));

    // Unlike the offset write, these two helpers create a file that is not there.
    EXPECT_EQ(0, _write_file_fs("/var/made", "xyz", 3));
    EXPECT_EQ("xyz", s.sim.file("/var/made"));
    EXPECT_EQ(0, write_buf_to_file("/var/made2", "pq", 2));
    EXPECT_EQ("pq", s.sim.file("/var/made2"));

    s.sim.add_file("/var/ro", "keep");
    s.sim.set_read_only("/var/ro");
    DebugLevel debug(1);
    CapturedOutput cap;
    // Between them the two failed calls leave exactly one line in the captured output and one
    // report with this text in the system log.
    EXPECT_EQ(-1, write_buf_to_file("/var/ro", "zz", 2));
    EXPECT_EQ(-1, _write_file_fs("/var/ro", "zz", 2));
    EXPECT_EQ("-E- tavik: Failed to open file /var/ro\n", cap.out());
    EXPECT_EQ(1u, reports_ending(s.sim.syslog_lines(), "Failed to open file /var/ro\n"));
    // The refused open must not have truncated the file.
    EXPECT_EQ("keep", s.sim.file("/var/ro"));
}

// Failures after the open: each reports in the name of the helper that was called.
struct AfterOpenCase {
    // Must be the exact name of the helper that the call uses, since the report is expected to
    // start with it.
    const char* func;
    // A plain function pointer, so the lambdas cannot capture anything and each declares its own
    // buffer.
    int (*call)();
    std::string report;
};

TEST(HelperFiles, SeekReadAndWriteFailuresAreReportedByTheCallingHelper) {
    const AfterOpenCase cases[] = {
        {"helper_read_file",
         [] {
             // Linux lets a directory be opened for reading, and only the read then fails, with
             // EISDIR.
             char buf[4];
             return helper_read_file("/var/dir", buf, 4);
         },
         std::string("Failed to read file /var/dir, ") + strerror(EISDIR) + "\n"},
        // A character device cannot seek.
        {"helper_read_offs_file",
         [] {
             // The seek is made even for offset 0, so the failure is ESPIPE from the seek and no
             // read is attempted.
             char buf[4];
             return helper_read_offs_file("/dev/i2c-3", buf, 4, 0);
         },
         std::string("Failed lseek file /dev/i2c-3, ") + strerror(ESPIPE) + "\n"},
        {"helper_write_offs_file", [] { return helper_write_offs_file("/dev/i2c-3", "AB", 2, 0); },
         std::string("Failed lseek file /dev/i2c-3, ") + strerror(ESPIPE) + "\n"},
        // No chip answers the default slave address.
        {"_write_file_fs", [] { return _write_file_fs("/dev/i2c-3", "AB", 2); },
         std::string("Failed to write file /dev/i2c-3, ") + strerror(ENXIO) + "\n"},
        // A negative offset is refused by the seek, after the file was opened.
        {"helper_read_offs_file",
         [] {
             char buf[4];
             return helper_read_offs_file("/var/reg", buf, 4, -1);
         },
         std::string("Failed lseek file /var/reg, ") + strerror(EINVAL) + "\n"},
        {"helper_write_offs_file", [] { return helper_write_offs_file("/var/reg", "AB", 2, -2); },
         std::string("Failed lseek file /var/reg, ") + strerror(EINVAL) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        SimScope s;
        // Every case gets all three targets: the directory, the regular file and the bus behind
        // /dev/i2c-3.
        s.sim.add_dir("/var/dir");
        s.sim.add_file("/var/reg", "0123");
        s.sim.add_bus(3);
        EXPECT_EQ(-1, c.call());
        // The write at offset -2 must not reach the file at any other place.
        EXPECT_EQ("0123", s.sim.file("/var/reg"));
        ASSERT_EQ(1u, s.sim.syslog_lines().size());
        // rfind with position 0 finds only a match at the very start of the line, so the report
        // has to begin with the called helper's name.
        EXPECT_EQ(0u, s.sim.syslog_lines()[0].rfind(std::string(c.func) + "[helper:", 0))
            << s.sim.syslog_lines()[0];
        EXPECT_EQ(1u, reports_ending(s.sim.syslog_lines(), c.report));
    }
}

TEST(HelperFiles, WholeFileBufferIsZeroFilledAndSizedByFileOrDefault) {
    SimScope s;
    s.sim.add_file("/tmp/image.bin", std::string("\x01\x02\x03\x04\x05", 5));
    s.sim.add_file("/tmp/empty.bin", "");

    std::unique_ptr<uint8_t[]> buf;
    // The return value is the file size. The buffer is only allocated and zeroed; the contents
    // come with the separate read below, which is why all 5 bytes are still 0 here.
    ASSERT_EQ(5, alloc_file_buf("/tmp/image.bin", &buf, 1));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, buf[i]);
    EXPECT_EQ(0, read_file_to_buf("/tmp/image.bin", buf.get(), 5));
    EXPECT_EQ(0x05, buf[4]);

    // With the last argument 0 an empty file is accepted and gets the default size of 8192 bytes.
    ASSERT_EQ(8192, alloc_file_buf("/tmp/empty.bin", &buf, 0));
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(0, buf[i]) << i;

    DebugLevel debug(1);
    CapturedOutput cap;
    // With the last argument 1 the same empty file is an error, and the pointer is reset although
    // it still held the 8192-byte buffer.
    EXPECT_EQ(-1, alloc_file_buf("/tmp/empty.bin", &buf, 1));
    EXPECT_EQ(nullptr, buf.get());
    EXPECT_EQ(-1, alloc_file_buf("/tmp/none.bin", &buf, 1));
    // A missing name fails even with the last argument 0.
    EXPECT_EQ(-1, alloc_file_buf(nullptr, &buf, 0));
    EXPECT_EQ(std::string("-E- tavik: no data in file /tmp/empty.bin\n") +
                  "-E- tavik: stat of file /tmp/none.bin error: " + strerror(ENOENT) + "\n" +
                  "-E- tavik: filename isn't provided",
              cap.out());
}

// An image that is not exactly the expected size never lands in the caller's buffer.
TEST(HelperFiles, WholeFileReadFailsWhenTheFileIsShorterOrLonger) {
    SimScope s;
    // 3 and 8 bytes against an expected 5, one file on either side of the size.
    s.sim.add_file("/tmp/short.bin", "abc");
    s.sim.add_file("/tmp/long.bin", "abcdefgh");
    DebugLevel debug(1);
    for (const char* path : {"/tmp/short.bin", "/tmp/long.bin"}) {
        SCOPED_TRACE(path);
        char buf[5];
        // A nonzero pattern shows both partly copied file data and zeroing as a change.
        memset(buf, 0x5A, sizeof(buf));
        CapturedOutput cap;
        EXPECT_EQ(-1, read_file_to_buf(path, buf, 5));
        EXPECT_NE(std::string::npos, cap.out().find(std::string("-E- tavik: Failed to read file ") + path));
        for (char c : buf)
            EXPECT_EQ(0x5A, c);
    }
    char buf[5];
    CapturedOutput cap;
    EXPECT_EQ(-1, read_file_to_buf("/tmp/none.bin", buf, 5));
    // A file that cannot be opened is reported differently from one of the wrong size, with the
    // system's reason at the end.
    EXPECT_EQ(std::string("-E- tavik: Failed to open file /tmp/none.bin, ") + strerror(ENOENT) + "\n",
              cap.out());
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
