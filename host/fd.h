#pragma once

// A descriptor opened through host(), closed through host() when it goes out of scope, so
// no early return can leak it. Reads and writes retry a call that a signal interrupted
// before it moved a byte; that is the one EINTR rule of every file loop above the host.

#include <sys/types.h>

#include <cstddef>

namespace tavik {

class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    ~HostFd() { reset(); }

    HostFd(HostFd&& other) noexcept : fd_(other.release()) {}
    HostFd& operator=(HostFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;

    // Invalid (and errno set by the host) when the open failed.
    static HostFd open(const char* path, int flags, mode_t mode = 0);

    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int get() const { return fd_; }

    // Gives the descriptor up without closing it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (keeping errno as it was, so a failure met before the
    // close can still be reported) and takes `fd`.
    void reset(int fd = -1);
    // Closes now and answers the close's own result: a write to a kernel attribute can be
    // refused only at the close. 0 when nothing was held.
    int close();

    off_t seek(off_t offset, int whence);

    // One read or write call, repeated while it was interrupted.
    ssize_t read(void* buf, size_t len);
    ssize_t write(const void* buf, size_t len);

    // Until `len` bytes are in or the file ends: the count read. Until `len` bytes are out
    // or a write takes nothing: the count written. -1 with errno on an error; *done (when
    // given) then holds what moved before it. A length of 0 makes no call.
    ssize_t read_all(void* buf, size_t len, size_t* done = nullptr);
    ssize_t write_all(const void* buf, size_t len, size_t* done = nullptr);

private:
    int fd_ = -1;
};

}  // namespace tavik
