// The socket calls of the simulated host: netlink sockets of protocol 2 reach the interrupt
// service model; other sockets are refused by default, or are real ones on the loopback
// network of the machine.

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <netinet/in.h>

#include <cerrno>
#include <vector>

#include "sim/sim_host_impl.h"

namespace tavik::sim {

using detail::fail;

namespace {

// Only the machine's own loopback network is reachable: a test never talks to the world.
bool on_loopback(const struct sockaddr* addr, socklen_t len) {
    // The length is checked before the family and address are read, so an address shorter than
    // sockaddr_in is refused unread. Only AF_INET passes: the IPv6 loopback is refused too.
    if (!addr || len < static_cast<socklen_t>(sizeof(sockaddr_in)) || addr->sa_family != AF_INET)
        return false;
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
}

}  // namespace

void SimHost::use_loopback_sockets(bool on) {
    impl_->loopback = on;
}

int SimHost::socket(int domain, int type, int protocol) {
    // Counted before any check, as in the calls below, so refused calls count as well.
    ++impl_->n_sockets;
    if (domain == AF_NETLINK)
        return netlink_->socket(domain, type, protocol);
    // Netlink was answered above, so this switch governs the other domains only: without it they
    // fail as if the system had no such call.
    if (!impl_->loopback)
        return fail(ENOSYS);
    if (domain != AF_INET)
        return fail(EAFNOSUPPORT);
    const int real = linux_host().socket(domain, type, protocol);
    if (real < 0)
        return -1;
    // The caller gets the number that adopt_socket returns, not the real descriptor. The calls
    // below turn it back with real_socket() before they reach the machine.
    return impl_->adopt_socket(real);
}

int SimHost::bind(int fd, const struct sockaddr* addr, socklen_t len) {
    ++impl_->n_sockets;
    if (netlink_->owns(fd))
        return netlink_->bind(fd, addr, len);
    const int real = impl_->real_socket(fd);
    if (real < 0)
        return impl_->not_a_socket(fd);
    // A server must name a 127.x.x.x address here: binding to the wildcard fails with EACCES.
    if (!on_loopback(addr, len))
        return fail(EACCES);
    return linux_host().bind(real, addr, len);
}

int SimHost::connect(int fd, const struct sockaddr* addr, socklen_t len) {
    ++impl_->n_sockets;
    const int real = impl_->real_socket(fd);
    if (real < 0)
        return impl_->not_a_socket(fd);
    if (!on_loopback(addr, len))
        return fail(EACCES);
    return linux_host().connect(real, addr, len);
}

int SimHost::listen(int fd, int backlog) {
    ++impl_->n_sockets;
    const int real = impl_->real_socket(fd);
    if (real < 0)
        return impl_->not_a_socket(fd);
    return linux_host().listen(real, backlog);
}

int SimHost::accept(int fd, struct sockaddr* addr, socklen_t* len) {
    ++impl_->n_sockets;
    const int real = impl_->real_socket(fd);
    if (real < 0)
        return impl_->not_a_socket(fd);
    const int conn = linux_host().accept(real, addr, len);
    if (conn < 0)
        return -1;
    // The accepted connection is a new real descriptor, so it is adopted like one from socket().
    // Otherwise real_socket() would have no entry made for it when the caller reads or writes it.
    return impl_->adopt_socket(conn);
}

ssize_t SimHost::sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* to,
                        socklen_t tolen) {
    ++impl_->n_sockets;
    // The netlink model gets only the data: flags and destination address are dropped.
    if (netlink_->owns(fd))
        return netlink_->send(fd, buf, len);
    const int real = impl_->real_socket(fd);
    if (real < 0)
        return impl_->not_a_socket(fd);
    // A null destination is allowed because a connected socket needs none, and connect() has
    // checked its peer already.
    if (to && !on_loopback(to, tolen))
        return fail(EACCES);
    return linux_host().sendto(real, buf, len, flags, to, tolen);
}

ssize_t SimHost::recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* from,
                          socklen_t* fromlen) {
    ++impl_->n_sockets;
    const int real = impl_->real_socket(fd);
    if (real < 0)
        return impl_->not_a_socket(fd);
    return linux_host().recvfrom(real, buf, len, flags, from, fromlen);
}

ssize_t SimHost::sendmsg(int fd, const struct msghdr* msg, int flags) {
    ++impl_->n_sockets;
    if (netlink_->owns(fd))
        return netlink_->sendmsg(fd, msg);
    const int real = impl_->real_socket(fd);
    if (real < 0)
        return impl_->not_a_socket(fd);
    // As in sendto(), only a message that names a destination is checked. A null msg is passed on
    // for the real call to judge.
    if (msg && msg->msg_name && !on_loopback(static_cast<const sockaddr*>(msg->msg_name), msg->msg_namelen))
        return fail(EACCES);
    return linux_host().sendmsg(real, msg, flags);
}

ssize_t SimHost::recvmsg(int fd, struct msghdr* msg, int flags) {
    ++impl_->n_sockets;
    if (netlink_->owns(fd))
        return netlink_->recvmsg(fd, msg);
    const int real = impl_->real_socket(fd);
    if (real < 0)
        return impl_->not_a_socket(fd);
    return linux_host().recvmsg(real, msg, flags);
}

int SimHost::setsockopt(int fd, int level, int name, const void* value, socklen_t len) {
    ++impl_->n_sockets;
    if (netlink_->owns(fd))
        return netlink_->setsockopt(fd);
    const int real = impl_->real_socket(fd);
    if (real < 0)
        return impl_->not_a_socket(fd);
    return linux_host().setsockopt(real, level, name, value, len);
}

int SimHost::poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) {
    ++impl_->n_sockets;
    // A null array with a count of 0 is valid and serves as a plain wait.
    if (nfds > 0 && !fds)
        return fail(EFAULT);
    // A wait that includes a real socket is a real wait: the socket changes on its own. The
    // simulated descriptors beside it are not polled.
    std::vector<struct pollfd> real(nfds);
    bool any_real = false;
    for (nfds_t i = 0; i < nfds; ++i) {
        real[i] = fds[i];
        // Entries without a real socket get -1, which the real poll() skips with revents 0.
        // Positions stay the same, so results copy back by index.
        real[i].fd = fds[i].fd < 0 ? -1 : impl_->real_socket(fds[i].fd);
        any_real = any_real || real[i].fd >= 0;
    }
    if (any_real) {
        const int ready = linux_host().poll(real.data(), nfds, timeout_ms);
        for (nfds_t i = 0; i < nfds; ++i)
            fds[i].revents = ready >= 0 ? real[i].revents : 0;
        return ready;
    }
    int ready = 0;
    {
        std::lock_guard lock(impl_->mu);
        for (nfds_t i = 0; i < nfds; ++i) {
            fds[i].revents = 0;
            if (fds[i].fd < 0)
                continue;
            // An unknown descriptor answers POLLNVAL and counts as ready. A known one is at once
            // ready for whatever it asked among the four read and write events: POLLIN | POLLPRI
            // gives POLLIN.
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
        // Milliseconds become microseconds: a timeout of 250 is recorded as 250000, and no real
        // time passes.
        impl_->record_sleep(static_cast<uint64_t>(timeout_ms) * 1000);
    }
    return ready;
}

}  // namespace tavik::sim
