// The real host: Linux files, ioctls, port I/O, sockets, programs, time and the system log.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define TAVIK_HAVE_PORT_IO 1
#else
#define TAVIK_HAVE_PORT_IO 0
#endif

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "host/host.h"

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define TAVIK_HAVE_SPAWN_CLOSEFROM 1
#else
#define TAVIK_HAVE_SPAWN_CLOSEFROM 0
#endif

extern char** environ;

namespace tavik {

namespace {

#if !TAVIK_HAVE_SPAWN_CLOSEFROM
// Without a close-from step in the spawn, every descriptor above the standard streams is
// marked close-on-exec here instead: none of them is meant for a program we start, also
// those that a library opened without the flag.
void mark_all_close_on_exec() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        return;
    }
    const int own = ::dirfd(dir);
    while (struct dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (*end == '\0' && fd > STDERR_FILENO && fd != own) {
            int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) {
                ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
    ::closedir(dir);
}
#endif

// Spawns the program at `path` (never searched in PATH) and waits for it. The program gets
// our standard streams and no other descriptor. With `output` the child's standard output
// goes through a pipe that is read to the end before waiting, so a child that writes more
// than a pipe holds cannot block; without it the child shares ours.
int spawn_and_wait(const char* path, char* const argv[], std::string* output, int* exit_status) {
    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            int saved = errno;
            posix_spawn_file_actions_destroy(&actions);
            errno = saved;
            return -1;
        }
        // dup2 onto 1 clears close-on-exec for the child's copy only.
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    }
#if TAVIK_HAVE_SPAWN_CLOSEFROM
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#else
    mark_all_close_on_exec();
#endif
    // Whatever we buffered must reach the terminal before the child's own lines do.
    fflush(stdout);
    fflush(stderr);

    // No spawn attributes: the program starts with the signal mask of the calling thread. A
    // firmware command blocks the termination signals around its programmer, which must keep
    // them blocked, so that a Ctrl-C at the terminal leaves it running to its end too.
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(pipe_fds[1]);
    }
    if (rc != 0) {
        if (output) {
            ::close(pipe_fds[0]);
        }
        errno = rc;
        return -1;
    }

    if (output) {
        output->clear();
        char chunk[4096];
        for (;;) {
            ssize_t n = ::read(pipe_fds[0], chunk, sizeof(chunk));
            if (n > 0) {
                output->append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(pipe_fds[0]);
    }

    int status = 0;
    pid_t w;
    do {
        w = ::waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    if (w < 0) {
        return -1;
    }
    if (exit_status) {
        if (WIFEXITED(status)) {
            *exit_status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            *exit_status = 128 + WTERMSIG(status);
        } else {
            *exit_status = -1;
        }
    }
    return 0;
}

class LinuxHost final : public Host {
public:
    // Every descriptor is close-on-exec, whatever the caller asked: a program we start must
    // never inherit a bus, a device node or a lock.
    int open(const char* path, int flags, mode_t mode) override {
        return ::open(path, flags | O_CLOEXEC, mode);
    }
    int close(int fd) override { return ::close(fd); }
    ssize_t read(int fd, void* buf, size_t len) override { return ::read(fd, buf, len); }
    ssize_t write(int fd, const void* buf, size_t len) override { return ::write(fd, buf, len); }
    off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
    int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    int flock(int fd, int operation) override { return ::flock(fd, operation); }
    int access(const char* path, int mode) override { return ::access(path, mode); }
    int stat(const char* path, struct stat* st) override { return ::stat(path, st); }
    int lstat(const char* path, struct stat* st) override { return ::lstat(path, st); }
    int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
    int fstatfs(int fd, struct statfs* st) override { return ::fstatfs(fd, st); }
    // A descriptor's entry under /proc names its very file, whatever became of its path since.
    int reopen(int fd, int flags) override {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        return ::open(self.c_str(), (flags & ~O_NOFOLLOW) | O_CLOEXEC);
    }
    int fd_path(int fd, std::string& path) override {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(self.c_str(), buf, sizeof(buf));
        if (n < 0) {
            return -1;
        }
        if (n == static_cast<ssize_t>(sizeof(buf))) {
            errno = ENAMETOOLONG;
            return -1;
        }
        path.assign(buf, static_cast<size_t>(n));
        return 0;
    }

    int list_dir(const char* path, std::vector<std::string>& names) override {
        DIR* dir = ::opendir(path);
        if (!dir) {
            return -1;
        }
        names.clear();
        errno = 0;
        while (struct dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        int saved = errno;
        ::closedir(dir);
        if (saved != 0) {
            errno = saved;
            return -1;
        }
        return 0;
    }

    int mkdir(const char* path, mode_t mode) override { return ::mkdir(path, mode); }
    int unlink(const char* path) override { return ::unlink(path); }
    int rename(const char* from, const char* to) override { return ::rename(from, to); }
    ssize_t readlink(const char* path, char* buf, size_t len) override { return ::readlink(path, buf, len); }

#if TAVIK_HAVE_PORT_IO
    int iopl(int level) override {
        return ::iopl(level);
    }
    uint8_t inb(uint16_t port) override {
        return ::inb(port);
    }
    uint16_t inw(uint16_t port) override {
        return ::inw(port);
    }
    uint32_t inl(uint16_t port) override {
        return ::inl(port);
    }
    void outb(uint8_t value, uint16_t port) override {
        ::outb(value, port);
    }
    void outw(uint16_t value, uint16_t port) override {
        ::outw(value, port);
    }
    void outl(uint32_t value, uint16_t port) override {
        ::outl(value, port);
    }
#else
    // No x86 port space on this architecture: iopl fails, so no caller reaches the ports.
    int iopl(int) override {
        errno = ENOSYS;
        return -1;
    }
    uint8_t inb(uint16_t) override {
        return 0xFF;
    }
    uint16_t inw(uint16_t) override {
        return 0xFFFF;
    }
    uint32_t inl(uint16_t) override {
        return 0xFFFFFFFFu;
    }
    void outb(uint8_t, uint16_t) override {}
    void outw(uint16_t, uint16_t) override {}
    void outl(uint32_t, uint16_t) override {}
#endif

    int socket(int domain, int type, int protocol) override {
        return ::socket(domain, type | SOCK_CLOEXEC, protocol);
    }
    int bind(int fd, const struct sockaddr* addr, socklen_t len) override {
        return ::bind(fd, addr, len);
    }
    int connect(int fd, const struct sockaddr* addr, socklen_t len) override {
        return ::connect(fd, addr, len);
    }
    int listen(int fd, int backlog) override {
        return ::listen(fd, backlog);
    }
    int accept(int fd, struct sockaddr* addr, socklen_t* len) override {
        return ::accept4(fd, addr, len, SOCK_CLOEXEC);
    }
    ssize_t sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* to,
                   socklen_t tolen) override {
        return ::sendto(fd, buf, len, flags, to, tolen);
    }
    ssize_t recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* from,
                     socklen_t* fromlen) override {
        return ::recvfrom(fd, buf, len, flags, from, fromlen);
    }
    ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) override {
        return ::sendmsg(fd, msg, flags);
    }
    ssize_t recvmsg(int fd, struct msghdr* msg, int flags) override {
        return ::recvmsg(fd, msg, flags);
    }
    int setsockopt(int fd, int level, int name, const void* value, socklen_t len) override {
        return ::setsockopt(fd, level, name, value, len);
    }
    int poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) override {
        return ::poll(fds, nfds, timeout_ms);
    }

    int run(const std::vector<std::string>& argv, std::string* output, int* exit_status) override {
        // A name without a slash would be looked up in PATH, where anyone who can write a
        // directory of it could plant a program that we then run as root.
        if (argv.empty() || argv[0].find('/') == std::string::npos) {
            errno = EINVAL;
            return -1;
        }
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        return spawn_and_wait(args[0], args.data(), output, exit_status);
    }

    int run_shell(const char* text, std::string* output, int* exit_status) override {
        if (!text) {
            errno = EINVAL;
            return -1;
        }
        char sh[] = "/bin/sh";
        char dash_c[] = "-c";
        char* args[] = {sh, dash_c, const_cast<char*>(text), nullptr};
        return spawn_and_wait(sh, args, output, exit_status);
    }

    void sleep_us(uint64_t microseconds) override {
        struct timespec left;
        left.tv_sec = static_cast<time_t>(microseconds / 1000000);
        left.tv_nsec = static_cast<long>((microseconds % 1000000) * 1000);
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }

    uint64_t monotonic_ns() override {
        struct timespec ts;
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
    }

    int gettimeofday(struct timeval* tv) override {
        return ::gettimeofday(tv, nullptr);
    }
    pid_t getpid() override {
        return ::getpid();
    }

    void syslog(int priority, const char* message) override {
        std::call_once(log_opened_, [] { ::openlog("tavik", 0, LOG_USER); });
        ::syslog(priority, "%s", message ? message : "");
    }

private:
    std::once_flag log_opened_;
};

}  // namespace

Host& linux_host() {
    static LinuxHost instance;
    return instance;
}

}  // namespace tavik
