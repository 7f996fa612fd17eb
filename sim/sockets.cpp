// The socket calls of the simulated host.

#include <linux/netlink.h>

#include <cerrno>

#include "sim/sim_host_impl.h"

namespace tavik::sim {

using detail::fail;

// Netlink sockets of protocol 2 reach the interrupt service model; socket() refuses every
// other kind, and every call on another descriptor tells it is not a socket.

int SimHost::socket(int domain, int type, int protocol) {
    ++impl_->n_sockets;
    if (domain == AF_NETLINK)
        return netlink_->socket(domain, type, protocol);
    return fail(ENOSYS);
}
int SimHost::bind(int fd, const struct sockaddr* addr, socklen_t len) {
    ++impl_->n_sockets;
    if (netlink_->owns(fd))
        return netlink_->bind(fd, addr, len);
    return impl_->not_a_socket(fd);
}
int SimHost::connect(int fd, const struct sockaddr*, socklen_t) {
    ++impl_->n_sockets;
    return impl_->not_a_socket(fd);
}
int SimHost::listen(int fd, int) {
    ++impl_->n_sockets;
    return impl_->not_a_socket(fd);
}
int SimHost::accept(int fd, struct sockaddr*, socklen_t*) {
    ++impl_->n_sockets;
    return impl_->not_a_socket(fd);
}
ssize_t SimHost::sendto(int fd, const void* buf, size_t len, int, const struct sockaddr*, socklen_t) {
    ++impl_->n_sockets;
    if (netlink_->owns(fd))
        return netlink_->send(fd, buf, len);
    return impl_->not_a_socket(fd);
}
ssize_t SimHost::recvfrom(int fd, void*, size_t, int, struct sockaddr*, socklen_t*) {
    ++impl_->n_sockets;
    return impl_->not_a_socket(fd);
}
ssize_t SimHost::sendmsg(int fd, const struct msghdr* msg, int) {
    ++impl_->n_sockets;
    if (netlink_->owns(fd))
        return netlink_->sendmsg(fd, msg);
    return impl_->not_a_socket(fd);
}
ssize_t SimHost::recvmsg(int fd, struct msghdr* msg, int) {
    ++impl_->n_sockets;
    if (netlink_->owns(fd))
        return netlink_->recvmsg(fd, msg);
    return impl_->not_a_socket(fd);
}
int SimHost::setsockopt(int fd, int, int, const void*, socklen_t) {
    ++impl_->n_sockets;
    if (netlink_->owns(fd))
        return netlink_->setsockopt(fd);
    return impl_->not_a_socket(fd);
}

int SimHost::poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) {
    ++impl_->n_sockets;
    if (nfds > 0 && !fds)
        return fail(EFAULT);
    int ready = 0;
    {
        std::lock_guard lock(impl_->mu);
        for (nfds_t i = 0; i < nfds; ++i) {
            fds[i].revents = 0;
            if (fds[i].fd < 0)
                continue;
            if (!impl_->fds.count(fds[i].fd))
                fds[i].revents = POLLNVAL;
            else
                fds[i].revents =
                    static_cast<short>(fds[i].events & (POLLIN | POLLOUT | POLLRDNORM | POLLWRNORM));
            if (fds[i].revents)
                ++ready;
        }
    }
    // Nothing will ever become ready on its own: the wait passes on the virtual clock.
    if (ready == 0 && timeout_ms > 0) {
        std::lock_guard lock(impl_->mu);
        impl_->record_sleep(static_cast<uint64_t>(timeout_ms) * 1000);
    }
    return ready;
}

}  // namespace tavik::sim
