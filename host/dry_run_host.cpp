// The host of a dry run: what it lets through to the host it wraps, and what it refuses.

#include "host/dry_run_host.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/log.h"
#include "host/read_only_programs.h"

namespace tavik {

namespace {

// The closing slash matters: is_coretemp_reading takes the text right after this prefix as the
// start of the hwmonN directory name.
constexpr const char* k_coretemp_hwmon = "/sys/devices/platform/coretemp.0/hwmon/";

// An absolute path with its ".", ".." and repeated slashes taken out, as the kernel walks it
// when no link is on the way; a relative path as it is.
std::string lexical_path(const char* path) {
    // A null path becomes an empty string, which is returned as it is and matches none of the path
    // rules.
    const std::string in(path ? path : "");
    if (in.empty() || in[0] != '/')
        return in;
    std::vector<std::string> parts;
    size_t at = 0;
    // Each round takes the text up to the next slash, or to the end. "/tmp/../dev//mem" yields "",
    // "tmp", "..", "dev", "", "mem": ".." drops "tmp", the empty parts are skipped, and the result
    // is "/dev/mem".
    while (at < in.size()) {
        const size_t end = std::min(in.find('/', at), in.size());
        const std::string part = in.substr(at, end - at);
        if (part == "..") {
            // At the root ".." stays at the root, as in the kernel: "/../dev" gives "/dev".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// Matches whole path components: "/dev" and "/dev/mem" are under "/dev", "/device" is not. `dir`
// must come without a closing slash, or the character tested would be the one after it.
bool under(const std::string& path, const char* dir) {
    const size_t n = strlen(dir);
    return path.compare(0, n, dir) == 0 && (path.size() == n || path[n] == '/');
}

bool all_digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The files `show cpu_temp` reads: <coretemp hwmon>/hwmonN/tempM_input, temp1_crit, temp1_max.
bool is_coretemp_reading(const std::string& path) {
    const size_t n = strlen(k_coretemp_hwmon);
    if (path.compare(0, n, k_coretemp_hwmon) != 0)
        return false;
    // Exactly one directory level may follow the prefix: "hwmon3/temp2_input" goes on,
    // "hwmon3/device/temp2_input" has a second slash and is turned down.
    const size_t slash = path.find('/', n);
    if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos)
        return false;
    const std::string dir = path.substr(n, slash - n);
    const std::string file = path.substr(slash + 1);
    // rfind with position 0 tests for a prefix. It has to come first, because it ensures the five
    // characters that substr(5) skips.
    if (dir.rfind("hwmon", 0) != 0 || !all_digits(dir.substr(5)))
        return false;
    if (file == "temp1_crit" || file == "temp1_max")
        return true;
    // For "temp12_input" the suffix starts at 6, 6 + 6 is the length 12, and the digits are the
    // two characters from 4. "temp_input" leaves no digits and fails in all_digits.
    const size_t suffix = file.rfind("_input");
    return file.rfind("temp", 0) == 0 && suffix != std::string::npos && suffix + 6 == file.size() &&
           all_digits(file.substr(4, suffix - 4));
}

// A fresh file of the report, as replace_file names it: the report's path, a dot, and a suffix
// without a slash.
bool is_report_file(const std::string& path) {
    // "/tmp/tavik_dump.ab12" passes. The report itself, and the report with a bare dot, are too
    // short, so neither can be opened for writing directly.
    const std::string_view report = DryRunHost::k_report_path;
    return path.size() > report.size() + 1 && path.compare(0, report.size(), report) == 0 &&
           path[report.size()] == '.' && path.find('/', report.size()) == std::string::npos;
}

// The access mode is a two-bit field, not single flags, so it is masked before the comparison.
// O_CREAT and O_TRUNC count even with O_RDONLY, since they change the file system without a write
// call.
bool writes(int flags) {
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

std::string quoted(const char* text) {
    return std::string("\"") + (text ? text : "") + "\"";
}

// The joined words serve only the debug line; where one argument ends and the next begins is lost,
// so the result must not be run.
std::string words_of(const std::vector<std::string>& argv) {
    std::string out;
    for (const std::string& word : argv)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

std::string port_call(const char* call, uint16_t port) {
    char text[48];
    snprintf(text, sizeof(text), "%s(0x%x)", call, unsigned(port));
    return text;
}

}  // namespace

// errno is set last, after the debug line, so that nothing the logging does can replace it. The
// counter needs no ordering with other data, hence the relaxed add. The mutex is not taken, so
// callers may refuse while they hold it.
int DryRunHost::refuse(const std::string& call) {
    refusals_.fetch_add(1, std::memory_order_relaxed);
    TAVIK_LOG_D("dry run: refused %s\n", call.c_str());
    errno = EPERM;
    return -1;
}

// ---- Files ----

int DryRunHost::open(const char* path, int flags, mode_t mode) {
    // Three stages decide: the cleaned path, then the flags, then for reads the file really
    // reached. The first stage refuses an obvious device path before the wrapped host is called at
    // all.
    const std::string where = lexical_path(path);
    char call[32];
    snprintf(call, sizeof(call), ", 0%o)", unsigned(flags));
    const std::string shown = "open(" + quoted(path) + call;
    if (under(where, "/dev"))
        return refuse(shown);
    if (under(where, "/sys") && (writes(flags) || !is_coretemp_reading(where)))
        return refuse(shown);
    if (writes(flags)) {
        // The report's fresh file only: created here, never an existing one.
        const bool fresh = (flags & O_CREAT) && (flags & O_EXCL) && (flags & O_ACCMODE) == O_WRONLY;
        // O_EXCL with O_CREAT fails when the name exists, even as a link, so a write can't land on
        // a file that was there before. O_RDWR is refused as well.
        if (!fresh || !is_report_file(where))
            return refuse(shown);
        const int fd = inner_.open(path, flags, mode);
        if (fd >= 0) {
            // The cleaned path is stored, because unlink and rename look it up in that form; the
            // descriptor is stored so that write() lets it through.
            std::lock_guard<std::mutex> lock(mutex_);
            report_files_.insert(where);
            report_fds_.insert(fd);
        }
        return fd;
    }
    // A link or a relative path may still reach a device node or sysfs: the file the path
    // reaches is judged on a descriptor of the path alone, which opens no driver, and then
    // that very file is opened through it, so no link swapped in between changes the file.
    const int at = inner_.open(path, O_PATH | (flags & (O_NOFOLLOW | O_DIRECTORY)));
    // A path that can't be reached is an ordinary failure: the wrapped host's errno stands and no
    // refusal is counted.
    if (at < 0)
        return -1;
    int fd = -1;
    if (!readable_in_a_dry_run(at)) {
        fd = refuse(shown);
    } else {
        fd = inner_.reopen(at, flags);
    }
    // Closing the path descriptor may change errno, which by now holds either the refusal's EPERM
    // or the error of the reopen.
    const int saved = errno;
    inner_.close(at);
    errno = saved;
    return fd;
}

// Judges by what the descriptor refers to, not by the name it was opened with. If any of the three
// lookups fails the answer is no, so an unidentified file is refused rather than read.
bool DryRunHost::readable_in_a_dry_run(int fd) {
    struct stat st = {};
    struct statfs fs = {};
    std::string reached;
    if (inner_.fstat(fd, &st) != 0 || inner_.fstatfs(fd, &fs) != 0 || inner_.fd_path(fd, reached) != 0)
        return false;
    // The mode catches device nodes that lie outside /dev; the path catches everything else below
    // /dev.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || under(reached, "/dev"))
        return false;
    // Under /sys lie other file systems that reach drivers too (debugfs): judged by the path.
    if (fs.f_type == SYSFS_MAGIC || under(reached, "/sys"))
        return is_coretemp_reading(reached);
    return true;
}

int DryRunHost::close(int fd) {
    {
        // The number is forgotten before the close. Once closed, it can be handed to another open
        // in another thread, and a late erase would drop that file's entry, while a stale entry
        // would let its writes through.
        std::lock_guard<std::mutex> lock(mutex_);
        report_fds_.erase(fd);
    }
    return inner_.close(fd);
}

// Not judged again: a descriptor that came from open() or reopen() of this class was judged there.
ssize_t DryRunHost::read(int fd, void* buf, size_t len) {
    return inner_.read(fd, buf, len);
}

ssize_t DryRunHost::write(int fd, const void* buf, size_t len) {
    {
        // The lock covers only the lookup and is released before the write, so a slow write
        // doesn't hold up other threads.
        std::lock_guard<std::mutex> lock(mutex_);
        if (report_fds_.count(fd) == 0)
            return refuse("write(" + std::to_string(fd) + ")");
    }
    return inner_.write(fd, buf, len);
}

off_t DryRunHost::lseek(int fd, off_t offset, int whence) {
    return inner_.lseek(fd, offset, whence);
}

// Refused whatever the request is, reads included; the argument is not touched, so a caller finds
// no data in it.
int DryRunHost::ioctl(int fd, unsigned long request, void*) {
    char call[64];
    snprintf(call, sizeof(call), "ioctl(%d, 0x%lx)", fd, request);
    return refuse(call);
}

int DryRunHost::flock(int fd, int operation) {
    return inner_.flock(fd, operation);
}

int DryRunHost::access(const char* path, int mode) {
    return inner_.access(path, mode);
}

int DryRunHost::stat(const char* path, struct stat* st) {
    return inner_.stat(path, st);
}

int DryRunHost::lstat(const char* path, struct stat* st) {
    return inner_.lstat(path, st);
}

int DryRunHost::fstat(int fd, struct stat* st) {
    return inner_.fstat(fd, st);
}

int DryRunHost::fstatfs(int fd, struct statfs* st) {
    return inner_.fstatfs(fd, st);
}

int DryRunHost::reopen(int fd, int flags) {
    char call[48];
    snprintf(call, sizeof(call), "reopen(%d, 0%o)", fd, unsigned(flags));
    // A caller may bring any descriptor, so the file is judged here again. open() has already
    // judged its own and goes straight to the wrapped host's reopen.
    if (writes(flags) || !readable_in_a_dry_run(fd))
        return refuse(call);
    return inner_.reopen(fd, flags);
}

int DryRunHost::fd_path(int fd, std::string& path) {
    return inner_.fd_path(fd, path);
}

int DryRunHost::list_dir(const char* path, std::vector<std::string>& names) {
    return inner_.list_dir(path, names);
}

int DryRunHost::mkdir(const char* path, mode_t) {
    return refuse("mkdir(" + quoted(path) + ")");
}

int DryRunHost::unlink(const char* path) {
    const std::string where = lexical_path(path);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a fresh file made by this object may go; the finished report and files from an
        // earlier run are refused.
        if (report_files_.count(where) == 0)
            return refuse("unlink(" + quoted(path) + ")");
    }
    const int rc = inner_.unlink(path);
    // The entry is dropped only on success, so a failed unlink can be tried again.
    if (rc == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        report_files_.erase(where);
    }
    return rc;
}

int DryRunHost::rename(const char* from, const char* to) {
    const std::string source = lexical_path(from);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both ends must fit: the source is a fresh file made here and the target is exactly the
        // report. "/tmp/tavik_dump.ab12" onto "/tmp/tavik_dump" passes, the reverse does not.
        if (report_files_.count(source) == 0 || lexical_path(to) != k_report_path)
            return refuse("rename(" + quoted(from) + ", " + quoted(to) + ")");
    }
    const int rc = inner_.rename(from, to);
    if (rc == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The old name is no longer ours to remove. A descriptor still open on the file stays in
        // report_fds_ and can be written until it is closed.
        report_files_.erase(source);
    }
    return rc;
}

ssize_t DryRunHost::readlink(const char* path, char* buf, size_t len) {
    return inner_.readlink(path, buf, len);
}

// ---- Ports ----

int DryRunHost::iopl(int level) {
    return refuse("iopl(" + std::to_string(level) + ")");
}

uint8_t DryRunHost::inb(uint16_t port) {
    // The -1 of refuse is dropped, because every value of a port read is a possible reading; only
    // errno and the refusal count show what happened.
    refuse(port_call("inb", port));
    return 0xFF;
}

uint16_t DryRunHost::inw(uint16_t port) {
    refuse(port_call("inw", port));
    return 0xFFFF;
}

uint32_t DryRunHost::inl(uint16_t port) {
    refuse(port_call("inl", port));
    return 0xFFFFFFFFu;
}

// There is no result to return, so the caller goes on as if the write was done.
void DryRunHost::outb(uint8_t, uint16_t port) {
    refuse(port_call("outb", port));
}

void DryRunHost::outw(uint16_t, uint16_t port) {
    refuse(port_call("outw", port));
}

void DryRunHost::outl(uint32_t, uint16_t port) {
    refuse(port_call("outl", port));
}

// ---- Sockets ----

int DryRunHost::socket(int domain, int type, int protocol) {
    // A caller already fails here. The socket calls below refuse as well, which covers a
    // descriptor obtained some other way.
    char call[64];
    snprintf(call, sizeof(call), "socket(%d, %d, %d)", domain, type, protocol);
    return refuse(call);
}

int DryRunHost::bind(int fd, const struct sockaddr*, socklen_t) {
    return refuse("bind(" + std::to_string(fd) + ")");
}

int DryRunHost::connect(int fd, const struct sockaddr*, socklen_t) {
    return refuse("connect(" + std::to_string(fd) + ")");
}

int DryRunHost::listen(int fd, int) {
    return refuse("listen(" + std::to_string(fd) + ")");
}

int DryRunHost::accept(int fd, struct sockaddr*, socklen_t*) {
    return refuse("accept(" + std::to_string(fd) + ")");
}

ssize_t DryRunHost::sendto(int fd, const void*, size_t, int, const struct sockaddr*, socklen_t) {
    return refuse("sendto(" + std::to_string(fd) + ")");
}

// The buffer and the address are left unfilled, so only the -1 may be relied on.
ssize_t DryRunHost::recvfrom(int fd, void*, size_t, int, struct sockaddr*, socklen_t*) {
    return refuse("recvfrom(" + std::to_string(fd) + ")");
}

ssize_t DryRunHost::sendmsg(int fd, const struct msghdr*, int) {
    return refuse("sendmsg(" + std::to_string(fd) + ")");
}

ssize_t DryRunHost::recvmsg(int fd, struct msghdr*, int) {
    return refuse("recvmsg(" + std::to_string(fd) + ")");
}

int DryRunHost::setsockopt(int fd, int, int, const void*, socklen_t) {
    return refuse("setsockopt(" + std::to_string(fd) + ")");
}

// Passed on because it only waits for readiness and moves no data.
int DryRunHost::poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) {
    return inner_.poll(fds, nfds, timeout_ms);
}

// ---- Programs ----

int DryRunHost::run(const std::vector<std::string>& argv, std::string* output, int* exit_status) {
    // On a refusal neither *output nor *exit_status is written, so a caller checks for -1 before
    // it uses them.
    if (!reads_only(argv))
        return refuse("run(" + quoted(words_of(argv).c_str()) + ")");
    return inner_.run(argv, output, exit_status);
}

int DryRunHost::run_shielded(const std::vector<std::string>& argv, std::string* output, int* exit_status) {
    if (!reads_only(argv))
        return refuse("run_shielded(" + quoted(words_of(argv).c_str()) + ")");
    return inner_.run_shielded(argv, output, exit_status);
}

int DryRunHost::run_shell(const char* text, std::string* output, int* exit_status) {
    // The whole shell text is judged here, not a list of words, and it is passed on unchanged when
    // it only reads.
    if (!reads_only(text))
        return refuse("run_shell(" + quoted(text) + ")");
    return inner_.run_shell(text, output, exit_status);
}

// ---- Time, process, system log ----

void DryRunHost::sleep_us(uint64_t microseconds) {
    // Waits are handed on, not skipped.
    inner_.sleep_us(microseconds);
}

uint64_t DryRunHost::monotonic_ns() {
    return inner_.monotonic_ns();
}

int DryRunHost::gettimeofday(struct timeval* tv) {
    return inner_.gettimeofday(tv);
}

pid_t DryRunHost::getpid() {
    return inner_.getpid();
}

void DryRunHost::syslog(int priority, const char* message) {
    inner_.syslog(priority, message);
}

}  // namespace tavik
