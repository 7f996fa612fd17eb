/*
 * Turns calls on an owned descriptor into calls on host(). The single read and write repeat on
 * EINTR, and read_all and write_all build on them to complete short transfers, so they need no
 * retry of their own. The destructor closes through reset, which hides the close's result, so a
 * caller that needs it calls close() first.
 */
#include "host/fd.h"

#include <cerrno>
#include <cstdint>

#include "host/host.h"

namespace tavik {

HostFd HostFd::open(const char* path, int flags, mode_t mode) {
    return HostFd(host().open(path, flags, mode));
}

void HostFd::reset(int fd) {
    // Taking the descriptor already held must not close it.
    if (fd_ >= 0 && fd_ != fd) {
        int saved = errno;
        host().close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

int HostFd::close() {
    // Released before the close, so the destructor can't close the number again, even when this
    // close fails.
    int fd = release();
    return fd >= 0 ? host().close(fd) : 0;
}

off_t HostFd::seek(off_t offset, int whence) {
    return host().lseek(fd_, offset, whence);
}

ssize_t HostFd::read(void* buf, size_t len) {
    ssize_t n;
    do {
        n = host().read(fd_, buf, len);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t HostFd::write(const void* buf, size_t len) {
    ssize_t n;
    do {
        n = host().write(fd_, buf, len);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t HostFd::read_all(void* buf, size_t len, size_t* done) {
    uint8_t* p = static_cast<uint8_t*>(buf);
    size_t got = 0;
    if (done)
        *done = 0;
    while (got < len) {
        ssize_t n = read(p + got, len - got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        // A short read is not the end: with len 10 and a first read of 4, the next asks for 6 at p
        // + 4.
        got += static_cast<size_t>(n);
        if (done)
            *done = got;
    }
    return static_cast<ssize_t>(got);
}

ssize_t HostFd::write_all(const void* buf, size_t len, size_t* done) {
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    size_t put = 0;
    if (done)
        *done = 0;
    while (put < len) {
        ssize_t n = write(p + put, len - put);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        put += static_cast<size_t>(n);
        if (done)
            *done = put;
    }
    return static_cast<ssize_t>(put);
}

}  // namespace tavik
