#pragma once

// The host of a dry run: it wraps the host in force and lets through only what leaves the
// machine as it was. The commands check the dry run themselves; this is the net under them.
//
// Refused, with -1 and errno EPERM and one debug line naming the call: every open of a device
// node, and of a file on sysfs but a read of the CPU's coretemp files, judged on the path as
// written and on the file it reaches (through links and ".."); every open that writes,
// creates or truncates, every write, rename, unlink and mkdir, but those of the report of
// `show all` (a fresh file beside /tmp/tavik_dump, renamed onto it); every ioctl, iopl and
// socket call; every program but those that only read (host/read_only_programs.h). A port
// read answers all ones and a port write does nothing. Reads of ordinary files, the lock
// file's flock, stat, access, directory listings, links, poll, time, getpid and the system
// log pass.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace tavik {

class DryRunHost : public Host {
public:
    explicit DryRunHost(Host& inner) : inner_(inner) {}

    // The calls refused so far.
    uint64_t refusals() const { return refusals_.load(std::memory_order_relaxed); }

    // The report the dry run may write.
    static constexpr const char* k_report_path = "/tmp/tavik_dump";

    int open(const char* path, int flags, mode_t mode = 0) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buf, size_t len) override;
    ssize_t write(int fd, const void* buf, size_t len) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int flock(int fd, int operation) override;
    int access(const char* path, int mode) override;
    int stat(const char* path, struct stat* st) override;
    int lstat(const char* path, struct stat* st) override;
    int fstat(int fd, struct stat* st) override;
    int fstatfs(int fd, struct statfs* st) override;
    int reopen(int fd, int flags) override;
    int fd_path(int fd, std::string& path) override;
    int list_dir(const char* path, std::vector<std::string>& names) override;
    int mkdir(const char* path, mode_t mode) override;
    int unlink(const char* path) override;
    int rename(const char* from, const char* to) override;
    ssize_t readlink(const char* path, char* buf, size_t len) override;
    int iopl(int level) override;
    uint8_t inb(uint16_t port) override;
    uint16_t inw(uint16_t port) override;
    uint32_t inl(uint16_t port) override;
    void outb(uint8_t value, uint16_t port) override;
    void outw(uint16_t value, uint16_t port) override;
    void outl(uint32_t value, uint16_t port) override;
    int socket(int domain, int type, int protocol) override;
    int bind(int fd, const struct sockaddr* addr, socklen_t len) override;
    int connect(int fd, const struct sockaddr* addr, socklen_t len) override;
    int listen(int fd, int backlog) override;
    int accept(int fd, struct sockaddr* addr, socklen_t* len) override;
    ssize_t sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* to,
                   socklen_t tolen) override;
    ssize_t recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* from,
                     socklen_t* fromlen) override;
    ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) override;
    ssize_t recvmsg(int fd, struct msghdr* msg, int flags) override;
    int setsockopt(int fd, int level, int name, const void* value, socklen_t len) override;
    int poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) override;
    int run(const std::vector<std::string>& argv, std::string* output, int* exit_status) override;
    int run_shell(const char* text, std::string* output, int* exit_status) override;
    int run_shielded(const std::vector<std::string>& argv, std::string* output, int* exit_status) override;
    void sleep_us(uint64_t microseconds) override;
    uint64_t monotonic_ns() override;
    int gettimeofday(struct timeval* tv) override;
    pid_t getpid() override;
    void syslog(int priority, const char* message) override;

private:
    // Counts the refusal, prints its debug line and sets errno: -1 for the caller to answer.
    int refuse(const std::string& call);
    // Whether a dry run may read the file of a descriptor (one of O_PATH): no device node, and
    // on sysfs only a coretemp reading.
    bool readable_in_a_dry_run(int fd);

    Host& inner_;
    std::atomic<uint64_t> refusals_{0};
    std::mutex mutex_;
    // The report's fresh files this dry run made, by path, and their open descriptors.
    std::set<std::string> report_files_;
    std::set<int> report_fds_;
};

}  // namespace tavik
