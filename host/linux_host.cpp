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

// Without a close-from step in the spawn, and before a fork, every descriptor above the
// standard streams is marked close-on-exec here instead: none of them is meant for a program
// we start, also those that a library opened without the flag.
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

void wait_for(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// Starts the program out of the terminal's reach (Host::run_shielded), with its standard
// output on `out_fd` when that is not -1. posix_spawn can give a signal its default action in
// the child but cannot ignore it there, so this forks. Answers 0 with the child's id, or the
// errno value of a start that failed, the exec's included.
int fork_shielded(const char* path, char* const argv[], int out_fd, pid_t* pid) {
    int exec_errno_pipe[2];
    if (::pipe2(exec_errno_pipe, O_CLOEXEC) != 0) {
        return errno;
    }
    mark_all_close_on_exec();
    // Every signal stays blocked until the child has put its own actions in place: a handler
    // of ours must never run in the child, the Ctrl-C line's exit with 0 least of all.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to the exec.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction by_default = ignore;
        by_default.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction now;
            if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
                ::sigaction(sig, &ignore, nullptr);
            } else if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN &&
                       now.sa_handler != SIG_DFL) {
                ::sigaction(sig, &by_default, nullptr);
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        int err = 0;
        if (::setsid() < 0 || (out_fd >= 0 && ::dup2(out_fd, STDOUT_FILENO) < 0)) {
            err = errno;
        } else {
            ::execve(path, argv, environ);
            err = errno;
        }
        ssize_t ignored = ::write(exec_errno_pipe[1], &err, sizeof(err));
        (void)ignored;
        ::_exit(127);
    }
    const int fork_errno = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(exec_errno_pipe[1]);
    if (child < 0) {
        ::close(exec_errno_pipe[0]);
        return fork_errno;
    }
    // The pipe ends at the exec; an errno value in it is a start that failed.
    int err = 0;
    ssize_t n;
    do {
        n = ::read(exec_errno_pipe[0], &err, sizeof(err));
    } while (n < 0 && errno == EINTR);
    ::close(exec_errno_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof(err))) {
        int status = 0;
        wait_for(child, &status);
        return err;
    }
    *pid = child;
    return 0;
}

// Spawns the program at `path` (never searched in PATH) and waits for it. The program gets
// our standard streams and no other descriptor. With `output` the child's standard output
// goes through a pipe that is read to the end before waiting, so a child that writes more
// than a pipe holds cannot block; without it the child shares ours. A shielded program starts
// out of the terminal's reach (Host::run_shielded).
int spawn_and_wait(const char* path, char* const argv[], std::string* output, int* exit_status,
                   bool shielded) {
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
    if (!shielded) {
        mark_all_close_on_exec();
    }
#endif
    // Whatever we buffered must reach the terminal before the child's own lines do.
    fflush(stdout);
    fflush(stderr);

    // No spawn attributes: the program starts with the signal mask of the calling thread.
    pid_t pid = -1;
    int rc = shielded ? fork_shielded(path, argv, output ? pipe_fds[1] : -1, &pid)
                      : ::posix_spawn(&pid, path, &actions, nullptr, argv, environ);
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
        return run_argv(argv, output, exit_status, false);
    }
    int run_shielded(const std::vector<std::string>& argv, std::string* output, int* exit_status) override {
        return run_argv(argv, output, exit_status, true);
    }

    int run_shell(const char* text, std::string* output, int* exit_status) override {
        if (!text) {
            errno = EINVAL;
            return -1;
        }
        char sh[] = "/bin/sh";
        char dash_c[] = "-c";
        char* args[] = {sh, dash_c, const_cast<char*>(text), nullptr};
        return spawn_and_wait(sh, args, output, exit_status, false);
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
    static int run_argv(const std::vector<std::string>& argv, std::string* output, int* exit_status,
                        bool shielded) {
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
        return spawn_and_wait(args[0], args.data(), output, exit_status, shielded);
    }

    std::once_flag log_opened_;
};

}  // namespace

Host& linux_host() {
    static LinuxHost instance;
    return instance;
}

}  // namespace tavik
