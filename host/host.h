#pragma once

// The one seam between the program and the machine. Every access to hardware and to the
// outside world (i2c-dev nodes, /sys and /dev files, x86 ports, programs, sockets, time,
// the system log) goes through host(). Results follow the POSIX convention: -1 with errno
// set on failure, so the code above keeps its plain C-library shape.
// Every descriptor the host hands out is close-on-exec, whatever flags the caller passes.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavik {

class Host {
public:
    virtual ~Host() = default;

    // Files and device nodes.
    virtual int open(const char* path, int flags, mode_t mode = 0) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void* buf, size_t len) = 0;
    virtual ssize_t write(int fd, const void* buf, size_t len) = 0;
    virtual off_t lseek(int fd, off_t offset, int whence) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual int flock(int fd, int operation) = 0;
    virtual int access(const char* path, int mode) = 0;
    virtual int stat(const char* path, struct stat* st) = 0;
    virtual int lstat(const char* path, struct stat* st) = 0;
    // What an open descriptor names, whatever its path names by now.
    virtual int fstat(int fd, struct stat* st) = 0;
    // The file system that the file of an open descriptor lies on (f_type: sysfs, proc, ...).
    virtual int fstatfs(int fd, struct statfs* st) = 0;
    // Opens again, with `flags`, the very file that a descriptor names (one opened with O_PATH
    // in particular): no path is walked, so what was judged on the descriptor is what opens.
    virtual int reopen(int fd, int flags) = 0;
    // The path that reaches the file of an open descriptor now, with no link on the way.
    virtual int fd_path(int fd, std::string& path) = 0;
    // Names in a directory, without "." and "..", in the directory's order.
    virtual int list_dir(const char* path, std::vector<std::string>& names) = 0;
    virtual int mkdir(const char* path, mode_t mode) = 0;
    virtual int unlink(const char* path) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual ssize_t readlink(const char* path, char* buf, size_t len) = 0;

    // x86 port I/O (the LPC window of the CPLDs).
    virtual int iopl(int level) = 0;
    virtual uint8_t inb(uint16_t port) = 0;
    virtual uint16_t inw(uint16_t port) = 0;
    virtual uint32_t inl(uint16_t port) = 0;
    virtual void outb(uint8_t value, uint16_t port) = 0;
    virtual void outw(uint16_t value, uint16_t port) = 0;
    virtual void outl(uint32_t value, uint16_t port) = 0;

    // Sockets: netlink to the kernel interrupt service, TCP for the HA link.
    virtual int socket(int domain, int type, int protocol) = 0;
    virtual int bind(int fd, const struct sockaddr* addr, socklen_t len) = 0;
    virtual int connect(int fd, const struct sockaddr* addr, socklen_t len) = 0;
    virtual int listen(int fd, int backlog) = 0;
    virtual int accept(int fd, struct sockaddr* addr, socklen_t* len) = 0;
    virtual ssize_t sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* to,
                           socklen_t tolen) = 0;
    virtual ssize_t recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* from,
                             socklen_t* fromlen) = 0;
    virtual ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) = 0;
    virtual ssize_t recvmsg(int fd, struct msghdr* msg, int flags) = 0;
    virtual int setsockopt(int fd, int level, int name, const void* value, socklen_t len) = 0;
    virtual int poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) = 0;

    // Programs. run() takes an argument vector and never involves a shell: argv[0] is the
    // program's path, never looked up in PATH (a name without a slash fails with EINVAL).
    // run_shell() is only for constant command texts that carry no outside input. Both wait
    // for the program; *output (when given) receives what it wrote to standard output,
    // *exit_status its wait status decoded (exit code, or 128 + signal). They answer 0 when
    // the program ran, -1 with errno when it could not start. The program inherits the
    // standard streams and no other descriptor.
    virtual int run(const std::vector<std::string>& argv, std::string* output, int* exit_status) = 0;
    virtual int run_shell(const char* text, std::string* output, int* exit_status) = 0;
    // run() for a program that changes firmware, which must run to its end: it starts out of
    // the terminal's reach, with SIGINT, SIGTERM and SIGHUP ignored (a shell keeps a signal
    // that was ignored on entry, where it clears a blocked one) and in a session, so a process
    // group, of its own, which the terminal's Ctrl-C and hang-up do not reach.
    virtual int run_shielded(const std::vector<std::string>& argv, std::string* output, int* exit_status) = 0;

    // Time.
    virtual void sleep_us(uint64_t microseconds) = 0;
    virtual uint64_t monotonic_ns() = 0;
    virtual int gettimeofday(struct timeval* tv) = 0;
    virtual pid_t getpid() = 0;

    // The system log (stand-in for the framework's logging call).
    virtual void syslog(int priority, const char* message) = 0;
};

// The host in force: the Linux host unless a ScopedHost has installed another.
Host& host();

// The real machine.
Host& linux_host();

// Installs a host for its lifetime and restores the previous one afterwards.
class ScopedHost {
public:
    explicit ScopedHost(Host& h);
    ~ScopedHost();
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;

private:
    Host* previous_;
};

}  // namespace tavik
