/*
 * Forwards each host call to a wrapped host with the same arguments and hands back its result
 * unchanged, so the code under test runs as it would without the recorder. Calls go into separate
 * lists by kind, so order is kept within a list but not between lists. A map from descriptor to
 * path, filled by open and reopen and trimmed by close, lets a later write be logged under its
 * file's name. The lists are judged when beyond_a_dry_run is asked, not while calls arrive. One
 * mutex guards lists and map and is not held while the wrapped host runs, so a blocking call does
 * not stop other threads.
 */
#pragma once

// A host that passes every call on to another and keeps a record of the calls that can reach
// beyond the process: opens with their flags, writes, renames, unlinks, directories made,
// ioctls, port accesses, socket calls and programs. Under a dry-run guard it shows what the
// guard let through, judged by the test's own rules, not the guard's.

#include <fcntl.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

namespace tavik::test {

// A record means the call was made, not that it worked: apart from opens, which carry their
// result, entries are added before the wrapped host is asked, and a refused or failed call stays
// in the list.
class RecordingHost : public Host {
public:
    // Keeps a reference, so the wrapped host must outlive this object.
    explicit RecordingHost(Host& inner) : inner_(inner) {}

    // The descriptor is the wrapped host's answer, negative when the open failed; failed opens are
    // kept too.
    struct Open {
        std::string path;
        int flags;
        int fd;
    };

    // What a dry run may not have done, one line per call: an open under /dev, an open under
    // /sys but a read of the coretemp files, a file written, created, renamed, unlinked or a
    // directory made but the report of `show all`, an ioctl, a port access, a socket call, and
    // a program but the DMI pipelines, the ME-version script and the disk scripts.
    std::vector<std::string> beyond_a_dry_run() const {
        // Held for the whole pass, so the report shows all lists at one moment even while other
        // threads still make calls.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const Open& o : opens_) {
            // O_RDONLY is 0 on Linux and cannot be tested as a bit, so the access mode is masked
            // out and compared. O_CREAT or O_TRUNC counts as writing even with read-only access:
            // O_RDONLY | O_CREAT gives true.
            const bool writes = (o.flags & O_ACCMODE) != O_RDONLY || (o.flags & (O_CREAT | O_TRUNC));
            if (starts(o.path, "/dev/"))
                out.push_back("open of " + o.path);
            else if (starts(o.path, "/sys/") && (writes || !starts(o.path, kCoretemp)))
                out.push_back("open of " + o.path);
            else if (writes && !report_file(o.path))
                out.push_back("open for writing of " + o.path);
        }
        // A write is reported apart from the open that gave its descriptor, so one forbidden file
        // can give two entries. A descriptor of unknown origin is logged as "descriptor 7", which
        // is no report file, and is therefore reported.
        for (const std::string& path : written_)
            if (!report_file(path))
                out.push_back("write to " + path);
        // Both ends must fit: "/tmp/tavik_dump.x" to "/tmp/tavik_dump" passes, the same pair the
        // other way round is reported.
        for (const auto& [from, to] : renames_)
            if (!report_file(from) || to != kReport)
                out.push_back("rename of " + from + " to " + to);
        for (const std::string& path : unlinks_)
            if (!report_file(path))
                out.push_back("unlink of " + path);
        // No directory is excepted, not even one for the report.
        for (const std::string& path : mkdirs_)
            out.push_back("mkdir of " + path);
        for (const std::string& call : others_)
            out.push_back(call);
        for (const std::vector<std::string>& argv : runs_) {
            // The conditional yields a temporary string, which the const reference keeps alive to
            // the end of the loop body. An empty argv becomes an empty name, matches none of the
            // scripts and is reported.
            const std::string& p = argv.empty() ? std::string() : argv[0];
            if (p != "/etc/init.d/bios_version.sh" && p != "/opt/tms/bin/check_disk_number.sh" &&
                p != "/opt/tms/bin/check_disk_health.sh")
                out.push_back("program " + p);
        }
        // The space at the end of each prefix makes the program name match as a whole word:
        // "dmidecode -t 1" passes, "dmidecode2 -t 1" does not.
        for (const std::string& text : shell_runs_)
            if (!starts(text, "dmidecode ") && !starts(text, "/opt/tms/bin/dmidecode "))
                out.push_back("shell " + text);
        return out;
    }

    // Returns a copy made under the lock, so a test can walk it while other threads go on
    // recording.
    std::vector<Open> opens() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return opens_;
    }
    // Holds the arguments of run and run_shielded together, in call order; shell texts are kept
    // apart.
    std::vector<std::vector<std::string>> runs() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return runs_;
    }
    std::vector<std::string> shell_runs() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return shell_runs_;
    }

    // A descriptor of O_PATH reaches no driver: it is not an open of the file, but the reopen
    // through it is one, recorded with its path.
    int open(const char* path, int flags, mode_t mode = 0) override {
        // The wrapped host goes first because the record needs the descriptor it returns.
        const int fd = inner_.open(path, flags, mode);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!(flags & O_PATH))
            opens_.push_back({path ? path : "", flags, fd});
        // An O_PATH descriptor is left out of the opens but still enters the map; without that,
        // reopen could not give the real open its path.
        if (fd >= 0)
            paths_[fd] = path ? path : "";
        return fd;
    }
    int reopen(int at, int flags) override {
        const int fd = inner_.reopen(at, flags);
        std::lock_guard<std::mutex> lock(mutex_);
        const auto path = paths_.find(at);
        // A descriptor this recorder did not see opened, or has already seen closed, gets a
        // made-up name instead of being dropped from the record.
        const std::string name = path == paths_.end() ? "descriptor " + std::to_string(at) : path->second;
        opens_.push_back({name, flags, fd});
        if (fd >= 0)
            paths_[fd] = name;
        return fd;
    }
    int close(int fd) override {
        {
            // The entry goes before the descriptor is closed. Once closed, the same number may be
            // given to another thread's open, and a later erase would remove that new file's path.
            std::lock_guard<std::mutex> lock(mutex_);
            paths_.erase(fd);
        }
        return inner_.close(fd);
    }
    ssize_t read(int fd, void* buf, size_t len) override { return inner_.read(fd, buf, len); }
    ssize_t write(int fd, const void* buf, size_t len) override {
        {
            // The path is looked up now, since close will remove it from the map. A file written
            // three times is listed three times.
            std::lock_guard<std::mutex> lock(mutex_);
            const auto at = paths_.find(fd);
            written_.push_back(at == paths_.end() ? "descriptor " + std::to_string(fd) : at->second);
        }
        return inner_.write(fd, buf, len);
    }
    off_t lseek(int fd, off_t offset, int whence) override { return inner_.lseek(fd, offset, whence); }
    // Just the call's name is kept; descriptor and request are not, so any ioctl counts the same
    // in the report.
    int ioctl(int fd, unsigned long request, void* arg) override {
        note("ioctl");
        return inner_.ioctl(fd, request, arg);
    }
    int flock(int fd, int operation) override { return inner_.flock(fd, operation); }
    int access(const char* path, int mode) override { return inner_.access(path, mode); }
    int stat(const char* path, struct stat* st) override { return inner_.stat(path, st); }
    int lstat(const char* path, struct stat* st) override { return inner_.lstat(path, st); }
    int fstat(int fd, struct stat* st) override { return inner_.fstat(fd, st); }
    int fstatfs(int fd, struct statfs* st) override { return inner_.fstatfs(fd, st); }
    int fd_path(int fd, std::string& path) override { return inner_.fd_path(fd, path); }
    int list_dir(const char* path, std::vector<std::string>& names) override {
        return inner_.list_dir(path, names);
    }
    int mkdir(const char* path, mode_t mode) override {
        {
            // A null path is stored as an empty text, because building a std::string from a null
            // pointer is undefined; the wrapped host still gets the null.
            std::lock_guard<std::mutex> lock(mutex_);
            mkdirs_.push_back(path ? path : "");
        }
        return inner_.mkdir(path, mode);
    }
    int unlink(const char* path) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            unlinks_.push_back(path ? path : "");
        }
        return inner_.unlink(path);
    }
    int rename(const char* from, const char* to) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            renames_.emplace_back(from ? from : "", to ? to : "");
        }
        return inner_.rename(from, to);
    }
    ssize_t readlink(const char* path, char* buf, size_t len) override {
        return inner_.readlink(path, buf, len);
    }
    int iopl(int level) override {
        note("iopl");
        return inner_.iopl(level);
    }
    uint8_t inb(uint16_t port) override {
        note("inb");
        return inner_.inb(port);
    }
    uint16_t inw(uint16_t port) override {
        note("inw");
        return inner_.inw(port);
    }
    uint32_t inl(uint16_t port) override {
        note("inl");
        return inner_.inl(port);
    }
    void outb(uint8_t value, uint16_t port) override {
        note("outb");
        inner_.outb(value, port);
    }
    void outw(uint16_t value, uint16_t port) override {
        note("outw");
        inner_.outw(value, port);
    }
    void outl(uint32_t value, uint16_t port) override {
        note("outl");
        inner_.outl(value, port);
    }
    int socket(int domain, int type, int protocol) override {
        note("socket");
        return inner_.socket(domain, type, protocol);
    }
    int bind(int fd, const struct sockaddr* addr, socklen_t len) override {
        note("bind");
        return inner_.bind(fd, addr, len);
    }
    int connect(int fd, const struct sockaddr* addr, socklen_t len) override {
        note("connect");
        return inner_.connect(fd, addr, len);
    }
    int listen(int fd, int backlog) override {
        note("listen");
        return inner_.listen(fd, backlog);
    }
    int accept(int fd, struct sockaddr* addr, socklen_t* len) override {
        note("accept");
        return inner_.accept(fd, addr, len);
    }
    ssize_t sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* to,
                   socklen_t tolen) override {
        note("sendto");
        return inner_.sendto(fd, buf, len, flags, to, tolen);
    }
    ssize_t recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* from,
                     socklen_t* fromlen) override {
        note("recvfrom");
        return inner_.recvfrom(fd, buf, len, flags, from, fromlen);
    }
    ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) override {
        note("sendmsg");
        return inner_.sendmsg(fd, msg, flags);
    }
    ssize_t recvmsg(int fd, struct msghdr* msg, int flags) override {
        note("recvmsg");
        return inner_.recvmsg(fd, msg, flags);
    }
    int setsockopt(int fd, int level, int name, const void* value, socklen_t len) override {
        note("setsockopt");
        return inner_.setsockopt(fd, level, name, value, len);
    }
    // Waiting changes nothing outside the process, so poll is passed on unrecorded, unlike the
    // socket calls around it.
    int poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) override {
        return inner_.poll(fds, nfds, timeout_ms);
    }
    int run(const std::vector<std::string>& argv, std::string* output, int* exit_status) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            runs_.push_back(argv);
        }
        return inner_.run(argv, output, exit_status);
    }
    int run_shielded(const std::vector<std::string>& argv, std::string* output, int* exit_status) override {
        {
            // Goes into the same list as run, so the dry-run rules treat both ways of starting a
            // program alike.
            std::lock_guard<std::mutex> lock(mutex_);
            runs_.push_back(argv);
        }
        return inner_.run_shielded(argv, output, exit_status);
    }
    int run_shell(const char* text, std::string* output, int* exit_status) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shell_runs_.push_back(text ? text : "");
        }
        return inner_.run_shell(text, output, exit_status);
    }
    void sleep_us(uint64_t microseconds) override { inner_.sleep_us(microseconds); }
    uint64_t monotonic_ns() override { return inner_.monotonic_ns(); }
    int gettimeofday(struct timeval* tv) override { return inner_.gettimeofday(tv); }
    pid_t getpid() override { return inner_.getpid(); }
    void syslog(int priority, const char* message) override { inner_.syslog(priority, message); }

private:
    static constexpr const char* kCoretemp = "/sys/devices/platform/coretemp.0/hwmon/";
    static constexpr const char* kReport = "/tmp/tavik_dump";

    // A search backwards from position 0 can match at the start alone, so this is a prefix test
    // that does not scan the rest of the text.
    static bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
    // The dot belongs to the prefix: the finished report "/tmp/tavik_dump" is not matched, so
    // writing it directly is reported, while its temporary files pass.
    static bool report_file(const std::string& path) { return starts(path, "/tmp/tavik_dump."); }

    void note(const char* call) {
        std::lock_guard<std::mutex> lock(mutex_);
        others_.push_back(call);
    }

    Host& inner_;
    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::vector<Open> opens_;
    // Holds descriptors seen opened and not yet closed. When a number is used again, the new path
    // replaces the old one.
    std::map<int, std::string> paths_;
    std::vector<std::string> written_;
    std::vector<std::pair<std::string, std::string>> renames_;
    std::vector<std::string> unlinks_;
    std::vector<std::string> mkdirs_;
    std::vector<std::string> others_;
    std::vector<std::vector<std::string>> runs_;
    std::vector<std::string> shell_runs_;
};

}  // namespace tavik::test
