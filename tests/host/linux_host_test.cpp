// The real host where that is harmless on any machine: private temporary files, sockets, programs, the clock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::linux_host;

// Calls the real Linux host and compares its answers with plain system calls and with what the
// kernel shows under /proc. Tests that need files work in a TempDir, which removes its directory
// with all contents when the test ends; its path stays empty if the directory could not be made,
// so a test asserts that before using it. Program tests start small system programs and read their
// output and status, and two helpers turn such output into a signal mask or a list of descriptors.
// A status preset to -7 shows whether a call wrote to it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavik-host-XXXXXX").string();
        // mkdtemp writes the chosen name over the XXXXXX, so it needs a buffer of its own that may
        // be changed.
        std::vector<char> buf(pattern.begin(), pattern.end());
        // Copying the string's characters leaves out its terminator, which mkdtemp needs.
        buf.push_back('\0');
        const char* made = ::mkdtemp(buf.data());
        if (made) {
            path_ = made;
        }
    }
    ~TempDir() {
        // Nothing was made if the path is empty, so there is nothing to remove.
        if (!path_.empty()) {
            // With an error code to fill, remove_all does not throw for a file system error, which
            // in a destructor would end the program.
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads a file through the host in pieces of up to 64 bytes.
std::string read_all(const std::string& path) {
    int fd = linux_host().open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        // A text in place of an error makes the caller's comparison fail with a readable reason.
        return "<open failed>";
    }
    std::string out;
    char chunk[64];
    ssize_t n;
    // Stops at 0, the end of the file, and at a negative answer alike; what was read until then is
    // returned.
    while ((n = linux_host().read(fd, chunk, sizeof(chunk))) > 0) {
        out.append(chunk, static_cast<size_t>(n));
    }
    linux_host().close(fd);
    return out;
}

TEST(LinuxHostFiles, AttributeFileReadWriteSeekAndRename) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string attr = dir / "eeprom";

    // O_EXCL makes the open fail if the name is already there, so the test surely starts with an
    // empty file.
    int fd = linux_host().open(attr.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(linux_host().write(fd, "0123456789", 10), 10);
    ASSERT_EQ(linux_host().lseek(fd, 3, SEEK_SET), 3);
    // Overwrites the 3 and the 4 in place, giving "012AB56789". Four bytes from offset 2 are then
    // "2AB5".
    ASSERT_EQ(linux_host().write(fd, "AB", 2), 2);
    ASSERT_EQ(linux_host().lseek(fd, 2, SEEK_SET), 2);
    char got[5] = {};
    ASSERT_EQ(linux_host().read(fd, got, 4), 4);
    EXPECT_EQ(std::string(got, 4), "2AB5");
    // Reading past the end answers the bytes that are there, then end of file.
    ASSERT_EQ(linux_host().lseek(fd, 8, SEEK_SET), 8);
    // Ten bytes less the offset of 8 leaves two, although four are asked for.
    EXPECT_EQ(linux_host().read(fd, got, 4), 2);
    EXPECT_EQ(linux_host().read(fd, got, 4), 0);
    EXPECT_EQ(linux_host().close(fd), 0);

    struct stat st = {};
    ASSERT_EQ(linux_host().stat(attr.c_str(), &st), 0);
    // Still 10: writing in the middle of the file did not make it longer.
    EXPECT_EQ(st.st_size, 10);
    EXPECT_EQ(linux_host().access(attr.c_str(), R_OK | W_OK), 0);

    const std::string moved = dir / "eeprom.new";
    ASSERT_EQ(linux_host().rename(attr.c_str(), moved.c_str()), 0);
    EXPECT_EQ(read_all(moved), "012AB56789");
    // Cleared first, so that the ENOENT checked below is known to come from this call.
    errno = 0;
    EXPECT_EQ(linux_host().access(attr.c_str(), F_OK), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(LinuxHostFiles, ListDirSkipsDotEntriesAndMkdirUnlinkReadlinkWork) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The old entry shows that list_dir empties the vector before filling it, even when the
    // directory has nothing to list.
    std::vector<std::string> names = {"stale"};
    ASSERT_EQ(linux_host().list_dir(dir.path().c_str(), names), 0);
    EXPECT_TRUE(names.empty());

    ASSERT_EQ(linux_host().mkdir((dir / "3-0050").c_str(), 0755), 0);
    int fd = linux_host().open((dir / "new_device").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    linux_host().close(fd);
    // The target is relative and is resolved from the directory that holds the link, so it leads
    // to the 3-0050 made above.
    ASSERT_EQ(::symlink("3-0050", (dir / "link").c_str()), 0);

    ASSERT_EQ(linux_host().list_dir(dir.path().c_str(), names), 0);
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"3-0050", "link", "new_device"}));

    char target[64] = {};
    // The answer is the length of "3-0050", without a terminator; the zeroed array supplies that
    // for the comparison below.
    ASSERT_EQ(linux_host().readlink((dir / "link").c_str(), target, sizeof(target)), 6);
    EXPECT_STREQ(target, "3-0050");
    struct stat st = {};
    // lstat describes the link itself, while the stat after it follows the link to the directory.
    ASSERT_EQ(linux_host().lstat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(linux_host().stat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    EXPECT_EQ(linux_host().unlink((dir / "new_device").c_str()), 0);
    errno = 0;
    EXPECT_EQ(linux_host().mkdir((dir / "3-0050").c_str(), 0755), -1);
    EXPECT_EQ(errno, EEXIST);
}

// A descriptor of the path alone names the file the path reached when it was made: its file
// system, its path without links, and a reopen that reads that file, though the link now
// points elsewhere.
TEST(LinuxHostFiles, PathDescriptorNamesTheFileItReached) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string first = dir / "first";
    const std::string link = dir / "link";
    int fd = linux_host().open(first.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(linux_host().write(fd, "first", 5), 5);
    linux_host().close(fd);
    ASSERT_EQ(::symlink("first", link.c_str()), 0);

    // O_PATH gives a descriptor that stands for the file without opening it for reading or
    // writing.
    const int at = linux_host().open(link.c_str(), O_PATH);
    ASSERT_GE(at, 0);
    ASSERT_EQ(::unlink(link.c_str()), 0);
    // The link now leads to a character device, so anything that followed it again would fail the
    // check for a regular file.
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    struct stat st = {};
    ASSERT_EQ(linux_host().fstat(at, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    std::string path;
    ASSERT_EQ(linux_host().fd_path(at, path), 0);
    // The temporary directory may itself be reached through a link, so the expected path is
    // resolved as well.
    EXPECT_EQ(path, std::filesystem::canonical(first).string());
    // Reopening turns the path descriptor into one that can be read, and it must reach "first"
    // although no link leads there any more.
    const int again = linux_host().reopen(at, O_RDONLY);
    ASSERT_GE(again, 0);
    char got[8] = {};
    EXPECT_EQ(linux_host().read(again, got, sizeof(got)), 5);
    EXPECT_STREQ(got, "first");
    // Close-on-exec is set although the caller passed just O_RDONLY.
    EXPECT_TRUE(::fcntl(again, F_GETFD) & FD_CLOEXEC);
    linux_host().close(again);
    linux_host().close(at);

    const int proc = linux_host().open("/proc/self/status", O_PATH);
    ASSERT_GE(proc, 0);
    struct statfs fs = {};
    // Asks for the file system by descriptor, so the answer belongs to the file already reached
    // and not to a path that may change.
    ASSERT_EQ(linux_host().fstatfs(proc, &fs), 0);
    EXPECT_EQ(fs.f_type, PROC_SUPER_MAGIC);
    linux_host().close(proc);
}

// errno is cleared before each call; otherwise the ENOENT of one failure could pass for that of
// the next.
TEST(LinuxHostFiles, FailuresAnswerMinusOneWithErrno) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string missing = dir / "missing";
    std::vector<std::string> names;

    errno = 0;
    EXPECT_EQ(linux_host().open(missing.c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(linux_host().list_dir(missing.c_str(), names), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(linux_host().unlink(missing.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(linux_host().rename(missing.c_str(), (dir / "other").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(LinuxHostPrograms, ArgumentIsPassedVerbatimWithoutAShell) {
    // The process id in the name keeps test runs that overlap from seeing each other's file.
    const std::string marker = "/tmp/owned-" + std::to_string(::getpid());
    ::unlink(marker.c_str());
    // Holds a separator, two forms of command substitution, a pipe and a redirection. A shell
    // would act on them and create the marker; echo must print them back unchanged.
    const std::string hostile = "x; touch " + marker + " $(id) `id` | cat > /dev/null";

    std::string out;
    int status = -7;
    ASSERT_EQ(linux_host().run({"/bin/echo", hostile}, &out, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, hostile + "\n");
    EXPECT_NE(::access(marker.c_str(), F_OK), 0) << "the argument went through a shell";
}

TEST(LinuxHostPrograms, ExitStatusesAndSignals) {
    // The expected status is the exit code, or 128 plus the signal's number if a signal ended the
    // program: 128 + 9 = 137 for SIGKILL and 128 + 15 = 143 for SIGTERM.
    struct {
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {{"/bin/true"}, 0},
        {{"/bin/false"}, 1},
        {{"/bin/sh", "-c", "exit 3"}, 3},
        {{"/bin/sh", "-c", "kill -9 $$"}, 128 + SIGKILL},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
    };
    // In the kill cases $$ is the shell's own process id, so the program that the host started is
    // the one that dies.
    for (const auto& c : cases) {
        std::string out;
        int status = -7;
        ASSERT_EQ(linux_host().run(c.argv, &out, &status), 0) << c.argv.back();
        EXPECT_EQ(status, c.status) << c.argv.back();
    }
}

TEST(LinuxHostPrograms, MissingProgramDoesNotStart) {
    std::string out;
    int status = -7;
    errno = 0;
    // The failure to start comes back as -1 with its errno, and not as an exit status of some
    // child.
    EXPECT_EQ(linux_host().run({"/nonexistent/tavik-no-such-program-xyz"}, &out, &status), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // An empty argument vector names no program and is refused with EINVAL.
    EXPECT_EQ(linux_host().run({}, &out, &status), -1);
    EXPECT_EQ(errno, EINVAL);
    // Neither failed call touched the status, so a caller must look at the result before using it.
    EXPECT_EQ(status, -7);
}

TEST(LinuxHostPrograms, OutputLargerThanAPipeIsReadWhole) {
    // A child writing more than the pipe holds blocks until someone reads; waiting first
    // would hang here.
    std::string out;
    int status = -7;
    ASSERT_EQ(linux_host().run({"/usr/bin/head", "-c", "300000", "/dev/zero"}, &out, &status), 0);
    EXPECT_EQ(status, 0);
    // A Linux pipe holds 65536 bytes by default, so this much output cannot fit in it at once.
    EXPECT_EQ(out.size(), 300000u);
}

TEST(LinuxHostPrograms, ShellTextRunsThroughBinSh) {
    std::string out;
    int status = -7;
    // The pipe in the text works just because a shell reads it; tr then turns abc into axc.
    ASSERT_EQ(linux_host().run_shell("echo abc | tr b x", &out, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "axc\n");
    ASSERT_EQ(linux_host().run_shell("exit 5", &out, &status), 0);
    EXPECT_EQ(status, 5);
    // The output of the earlier call is gone: the string is replaced and not added to.
    EXPECT_EQ(out, "");
}

// The mask a program starts with, from its own status file: bit n-1 stands for signal n.
uint64_t started_with_blocked() {
    std::string out;
    int status = -7;
    // grep reads the status file of its own process, and the mask it finds there is the one it was
    // started with.
    if (linux_host().run({"/bin/grep", "^SigBlk:", "/proc/self/status"}, &out, &status) != 0 || status != 0) {
        // With all bits set, the caller's check that nothing is blocked fails, so a failed run is
        // not taken for an empty mask.
        return ~0ull;
    }
    // Reading starts after the colon; strtoull skips the blank space there and takes the digits as
    // hexadecimal.
    return std::strtoull(out.c_str() + out.find(':') + 1, nullptr, 16);
}

// A program starts with the signals its caller blocks blocked: a firmware programmer started
// while the termination signals are held is not stopped by a Ctrl-C at the terminal.
TEST(LinuxHostPrograms, ProgramInheritsTheBlockedSignals) {
    // SIGHUP is 1, SIGINT 2 and SIGTERM 15, so bits 0, 1 and 14 are set: 0x4003.
    const uint64_t termination = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
    sigset_t termination_set, before;
    sigemptyset(&termination_set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&termination_set, sig);
    }
    // The test may itself have been started with these signals blocked, so they are released first
    // and the old mask is kept for the end.
    ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &termination_set, &before), 0);
    EXPECT_EQ(started_with_blocked() & termination, 0u);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &termination_set, nullptr), 0);
    EXPECT_EQ(started_with_blocked() & termination, termination);
    // Puts back the mask found at the start, so that later tests in this process are not run with
    // the signals held.
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
}

// A shielded program starts with the termination signals ignored, whatever our actions and
// mask, in a session and process group of its own, and answers its status as run() does; one
// that cannot start fails as run() does.
TEST(LinuxHostPrograms, ShieldedProgramStartsOutOfTheTerminalsReach) {
    const uint64_t termination = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
    std::string out;
    int status = -7;
    ASSERT_EQ(linux_host().run_shielded({"/bin/grep", "^SigIgn:", "/proc/self/status"}, &out, &status), 0);
    ASSERT_EQ(status, 0);
    // Just the three bits are compared, since a program may inherit other ignored signals from
    // whoever started the tests.
    EXPECT_EQ(std::strtoull(out.c_str() + out.find(':') + 1, nullptr, 16) & termination, termination) << out;

    // /proc/self/stat: "pid (comm) state ppid pgrp session ..."
    ASSERT_EQ(linux_host().run_shielded({"/bin/cat", "/proc/self/stat"}, &out, &status), 0);
    ASSERT_EQ(status, 0);
    long pid = 0, pgrp = 0, session = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%ld", &pid), 1) << out;
    // The name in brackets may hold spaces or brackets of its own, so reading starts after the
    // last ")". The state and the parent are skipped with %*, which sscanf does not count, hence
    // 2.
    ASSERT_EQ(std::sscanf(out.c_str() + out.rfind(')') + 1, " %*c %*d %ld %ld", &pgrp, &session), 2) << out;
    // A process whose id equals both its group and its session leads both of them.
    EXPECT_EQ(pgrp, pid);
    EXPECT_EQ(session, pid);
    EXPECT_NE(pgrp, long(::getpgrp()));

    // Ignored signals stay ignored across exec, and a shell cannot trap or reset those it was
    // started with, so all three kills do nothing and the exit is reached. The output may be null
    // when nobody wants it.
    ASSERT_EQ(linux_host().run_shielded(
                  {"/bin/sh", "-c", "kill -INT $$; kill -TERM $$; kill -HUP $$; exit 3"}, nullptr, &status),
              0);
    EXPECT_EQ(status, 3);
    // SIGKILL cannot be ignored, so a shielded program can still be ended this way and reports
    // 137.
    ASSERT_EQ(linux_host().run_shielded({"/bin/sh", "-c", "kill -9 $$"}, nullptr, &status), 0);
    EXPECT_EQ(status, 128 + SIGKILL);

    // Set again because the calls above wrote to it; the last check needs a value that no call
    // gave.
    status = -7;
    errno = 0;
    EXPECT_EQ(linux_host().run_shielded({"/nonexistent/tavik-no-such-program-xyz"}, &out, &status), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // A name without a slash is refused as in run(), with EINVAL and not the ENOENT of a path that
    // leads nowhere.
    EXPECT_EQ(linux_host().run_shielded({"tavik-no-such-program-xyz"}, &out, &status), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(status, -7);
}

// Puts a directory in front of PATH for one test.
class PathInFront {
public:
    explicit PathInFront(const std::string& dir) {
        const char* old = ::getenv("PATH");
        // Remembers whether PATH was set at all, since an empty PATH and a missing one have to be
        // restored differently.
        had_ = old != nullptr;
        // The value is copied before setenv runs, which may invalidate the pointer that getenv
        // gave.
        old_ = had_ ? old : "";
        ::setenv("PATH", (dir + ":" + old_).c_str(), 1);
    }
    ~PathInFront() {
        if (had_) {
            ::setenv("PATH", old_.c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }

private:
    bool had_;
    std::string old_;
};

// A program named without a slash is never searched for, so one planted in a directory of
// PATH does not run; named by its path, the same program does.
TEST(LinuxHostPrograms, BareProgramNameIsRefusedEvenWhenOnPath) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string marker = dir / "ran";
    const std::string planted = dir / "tavik-planted";
    {
        // Mode 0755 makes the script executable. It has to be closed before it is run below,
        // because Linux refuses with ETXTBSY to execute a file that is open for writing.
        int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
        ASSERT_GE(fd, 0);
        const std::string script = "#!/bin/sh\ntouch " + marker + "\n";
        ASSERT_EQ(::write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
        ::close(fd);
    }
    PathInFront path(dir.path());

    std::string out;
    int status = -7;
    // The second name is a common system program, which shows that the refusal depends on the form
    // of the name and not on the directory.
    for (const char* name : {"tavik-planted", "true"}) {
        errno = 0;
        EXPECT_EQ(linux_host().run({name}, &out, &status), -1) << name;
        // EINVAL tells that the name itself was turned down; a search that found nothing would
        // give ENOENT.
        EXPECT_EQ(errno, EINVAL) << name;
    }
    EXPECT_EQ(status, -7);
    EXPECT_NE(::access(marker.c_str(), F_OK), 0) << "the planted program ran";

    // Running the script by its path proves that it works, and so that the missing marker above
    // meant something.
    ASSERT_EQ(linux_host().run({planted}, &out, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(::access(marker.c_str(), F_OK), 0);
}

TEST(LinuxHostDescriptors, EveryDescriptorTheHostMakesIsCloseOnExec) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir / "attr";
    const std::string sock_path = dir / "sock";
    int listener = linux_host().socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // The socket address holds its path in a short fixed array. The path must be shorter than the
    // array to leave room for the terminator that strcpy writes, so a very long temporary
    // directory stops the test here.
    ASSERT_LT(sock_path.size(), sizeof(addr.sun_path));
    std::strcpy(addr.sun_path, sock_path.c_str());
    ASSERT_EQ(linux_host().bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(linux_host().listen(listener, 1), 0);

    // The order counts: the first entry creates the file that the next two open. Each entry
    // answers a new descriptor, or a negative number if it fails.
    const std::pair<const char*, std::function<int()>> makers[] = {
        {"open, creating", [&] { return linux_host().open(file.c_str(), O_WRONLY | O_CREAT, 0644); }},
        {"open for reading", [&] { return linux_host().open(file.c_str(), O_RDONLY); }},
        {"open read-write, synchronous", [&] { return linux_host().open(file.c_str(), O_RDWR | O_SYNC); }},
        {"datagram socket", [] { return linux_host().socket(AF_UNIX, SOCK_DGRAM, 0); }},
        {"accepted connection",
         [&] {
             // The connection completes in the listener's queue before anyone accepts it, so one
             // thread can play both sides.
             int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
                 return -1;
             }
             // The accepted descriptor stays open after the client is closed, which is enough to
             // read its flags.
             int conn = linux_host().accept(listener, nullptr, nullptr);
             ::close(client);
             return conn;
         }},
    };
    for (const auto& [what, make] : makers) {
        int fd = make();
        ASSERT_GE(fd, 0) << what << ": " << std::strerror(errno);
        // None of the entries asks for close-on-exec, so the flag found here was added by the
        // host.
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << what;
        ::close(fd);
    }
    EXPECT_TRUE(::fcntl(listener, F_GETFD) & FD_CLOEXEC);
    ::close(listener);
}

// The descriptors a program found open, from `ls -l /proc/self/fd` run as that program (or by
// a shell that it is), without the one ls holds on the listed directory itself.
std::vector<int> inherited_descriptors(const std::string& listing) {
    std::vector<int> fds;
    size_t pos = 0;
    while (pos < listing.size()) {
        size_t end = listing.find('\n', pos);
        // A last line without a newline runs to the end of the text.
        if (end == std::string::npos) {
            end = listing.size();
        }
        const std::string line = listing.substr(pos, end - pos);
        pos = end + 1;
        const size_t arrow = line.find(" -> ");
        // Lines without an arrow, such as the total that ls prints first, name no descriptor.
        if (arrow == std::string::npos) {
            continue;
        }
        const std::string target = line.substr(arrow + 4);
        // ls opens the directory it lists, and that descriptor points to a path such as
        // /proc/1234/fd. It belongs to ls and was not inherited.
        if (target.rfind("/proc/", 0) == 0 && target.size() > 3 &&
            target.substr(target.size() - 3) == "/fd") {
            continue;
        }
        // The number stands between the last space before the arrow and the arrow: "... 12:00 1 ->
        // pipe:[55]" gives 1.
        const size_t start = line.rfind(' ', arrow - 1) + 1;
        fds.push_back(std::stoi(line.substr(start, arrow - start)));
    }
    std::sort(fds.begin(), fds.end());
    return fds;
}

// A program we start gets our standard streams and nothing else: not the files and sockets
// the host opened, and not a descriptor that was opened past the host without close-on-exec.
TEST(LinuxHostDescriptors, ProgramSeesOnlyTheStandardStreams) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir / "bus";
    int from_host = linux_host().open(file.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(from_host, 0);
    int sock = linux_host().socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    // Opened with the plain system call, so it lacks close-on-exec and would reach a program
    // unless the host keeps it back.
    int foreign = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(foreign, 0);
    ASSERT_FALSE(::fcntl(foreign, F_GETFD) & FD_CLOEXEC);
    // Above any descriptor the listing itself may take.
    ASSERT_EQ(::dup2(foreign, 60), 60);

    // The three ways of starting a program have to keep the same rule, so they go through the same
    // checks.
    struct {
        const char* what;
        std::function<int(std::string*, int*)> run;
    } runs[] = {
        {"argument vector",
         [](std::string* out, int* status) {
             return linux_host().run({"/bin/ls", "-l", "/proc/self/fd"}, out, status);
         }},
        {"shell text",
         [](std::string* out, int* status) {
             return linux_host().run_shell("ls -l /proc/self/fd", out, status);
         }},
        {"shielded argument vector",
         [](std::string* out, int* status) {
             return linux_host().run_shielded({"/bin/ls", "-l", "/proc/self/fd"}, out, status);
         }},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        std::string out;
        int status = -7;
        ASSERT_EQ(r.run(&out, &status), 0);
        ASSERT_EQ(status, 0) << out;
        const std::vector<int> fds = inherited_descriptors(out);
        // Its standard output is our pipe: the listing was read.
        EXPECT_TRUE(std::find(fds.begin(), fds.end(), 1) != fds.end()) << out;
        // Standard input may be closed where the tests run, so no exact list is expected, just
        // nothing above 2.
        for (int fd : fds) {
            EXPECT_LE(fd, 2) << out;
        }
    }
    ::close(60);
    ::close(foreign);
    ::close(sock);
    ::close(from_host);
}

TEST(LinuxHostTime, SleepAdvancesMonotonicClock) {
    uint64_t before = linux_host().monotonic_ns();
    linux_host().sleep_us(3000);
    uint64_t after = linux_host().monotonic_ns();
    // 3000 microseconds are 3,000,000 nanoseconds. There is no upper limit, since a busy machine
    // may wake the sleeper late.
    EXPECT_GE(after - before, 3'000'000u);

    struct timeval tv = {};
    EXPECT_EQ(linux_host().gettimeofday(&tv), 0);
    // A time in the thousand millions of seconds shows that the structure was filled with the time
    // of day and is not still zero.
    EXPECT_GT(tv.tv_sec, 1'600'000'000);
    EXPECT_EQ(linux_host().getpid(), ::getpid());
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
