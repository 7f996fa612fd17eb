// The simulated kernel interrupt service on netlink protocol 2.

#include "sim/netlink.h"

#include <linux/netlink.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavik::sim {

namespace {

int fail(int err) {
    errno = err;
    return -1;
}

// Copied rather than cast, because a header field inside a byte buffer need not be aligned.
uint32_t get32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint16_t get16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

}  // namespace

void SimNetlink::push_raw(std::vector<uint8_t> bytes, uint32_t sender_pid, uint32_t sender_groups) {
    {
        std::lock_guard lock(mu_);
        queue_.push_back({std::move(bytes), sender_pid, sender_groups});
    }
    cv_.notify_all();
}

// Builds the 16-byte netlink header in host byte order: length at 0, type at 4, sender pid at 12,
// while flags and sequence number stay 0. A nonzero `nlmsg_len` changes only the length field: a
// 56-byte payload is announced as 72 by default, and passing 100 announces more bytes than are
// queued.
void SimNetlink::push(uint16_t type, const std::vector<uint8_t>& payload, uint32_t sender_pid,
                      uint32_t nlmsg_len) {
    std::vector<uint8_t> bytes(16 + payload.size(), 0);
    uint32_t len = nlmsg_len ? nlmsg_len : static_cast<uint32_t>(bytes.size());
    memcpy(bytes.data(), &len, 4);
    memcpy(bytes.data() + 4, &type, 2);
    memcpy(bytes.data() + 12, &sender_pid, 4);
    std::copy(payload.begin(), payload.end(), bytes.begin() + 16);
    push_raw(std::move(bytes), sender_pid);
}

std::vector<uint8_t> SimNetlink::event_payload(const char* label, uint32_t nr, uint8_t event,
                                               uint8_t presence, uint32_t id) {
    std::vector<uint8_t> p(56, 0);
    memcpy(p.data(), &id, 4);
    // The label has 44 bytes, 4 to 47; a longer one is cut, and one of 44 or more characters
    // leaves no terminating zero.
    memcpy(p.data() + 4, label, std::min<size_t>(strlen(label), 44));
    memcpy(p.data() + 48, &nr, 4);
    p[52] = event;
    p[53] = presence;
    return p;
}

// Wakes every blocked reader, but messages already queued are still handed out before readers get
// ECONNRESET.
void SimNetlink::stop() {
    {
        std::lock_guard lock(mu_);
        stopped_ = true;
    }
    cv_.notify_all();
}

void SimNetlink::restart() {
    std::lock_guard lock(mu_);
    stopped_ = false;
}

std::vector<NetlinkRequest> SimNetlink::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

void SimNetlink::clear_requests() {
    std::lock_guard lock(mu_);
    requests_.clear();
}

size_t SimNetlink::open_sockets() const {
    std::lock_guard lock(mu_);
    return sockets_.size();
}

size_t SimNetlink::queued() const {
    std::lock_guard lock(mu_);
    return queue_.size();
}

bool SimNetlink::owns(int fd) const {
    std::lock_guard lock(mu_);
    return sockets_.count(fd) != 0;
}

void SimNetlink::on_socket(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    on_socket_ = std::move(fn);
}

int SimNetlink::socket(int domain, int type, int protocol) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mu_);
        hook = on_socket_;
    }
    // Outside the service's lock: the hook may wait for other threads that use the service.
    if (hook)
        hook();
    std::lock_guard lock(mu_);
    // The mask drops flags such as SOCK_CLOEXEC that callers may combine with the type.
    if (domain != AF_NETLINK || (type & 0xFF) != SOCK_RAW || protocol != 2)
        return fail(EPROTONOSUPPORT);
    if (socket_err_)
        return fail(socket_err_);
    int fd = next_fd_++;
    sockets_[fd] = 0;
    return fd;
}

int SimNetlink::bind(int fd, const struct sockaddr* addr, socklen_t len) {
    std::lock_guard lock(mu_);
    auto it = sockets_.find(fd);
    if (it == sockets_.end())
        return fail(EBADF);
    if (!addr || len < sizeof(sockaddr_nl))
        return fail(EINVAL);
    if (bind_err_)
        return fail(bind_err_);
    sockaddr_nl nl;
    memcpy(&nl, addr, sizeof(nl));
    it->second = nl.nl_pid;
    return 0;
}

ssize_t SimNetlink::send(int fd, const void* buf, size_t len) {
    std::lock_guard lock(mu_);
    if (!sockets_.count(fd))
        return fail(EBADF);
    if (send_err_)
        return fail(send_err_);
    if (!buf || len < 16)
        return fail(EINVAL);
    // The header is taken apart in wire order: length, type, flags, sequence number, pid. The
    // length field is recorded as sent and not compared with `len`, and the payload is whatever
    // follows byte 16.
    const auto* p = static_cast<const uint8_t*>(buf);
    NetlinkRequest r{fd,
                     get32(p),
                     get16(p + 4),
                     get16(p + 6),
                     get32(p + 8),
                     get32(p + 12),
                     std::vector<uint8_t>(p + 16, p + len)};
    requests_.push_back(std::move(r));
    return static_cast<ssize_t>(len);
}

// Joins the pieces into one buffer so that send() sees header and payload in a row, however the
// caller split them.
ssize_t SimNetlink::sendmsg(int fd, const struct msghdr* msg) {
    if (!msg)
        return fail(EFAULT);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < msg->msg_iovlen; ++i) {
        const auto* b = static_cast<const uint8_t*>(msg->msg_iov[i].iov_base);
        bytes.insert(bytes.end(), b, b + msg->msg_iov[i].iov_len);
    }
    return send(fd, bytes.data(), bytes.size());
}

ssize_t SimNetlink::recvmsg(int fd, struct msghdr* msg) {
    std::unique_lock lock(mu_);
    if (!sockets_.count(fd))
        return fail(EBADF);
    if (!msg || msg->msg_iovlen < 1)
        return fail(EFAULT);
    // The wait releases the lock, so push_raw(), stop() and close() can run meanwhile. The socket
    // is looked up again afterwards and before the queue, so a reader whose descriptor was closed
    // takes no message from the queue that all sockets share.
    cv_.wait(lock, [&] { return !queue_.empty() || stopped_ || !sockets_.count(fd); });
    if (!sockets_.count(fd))
        return fail(EBADF);
    if (queue_.empty())
        return fail(ECONNRESET);
    Message m = std::move(queue_.front());
    // The message leaves the queue whole, so bytes beyond the first buffer are lost: 100 bytes
    // read into a 72-byte buffer return 72 with MSG_TRUNC set.
    queue_.pop_front();
    size_t n = std::min(m.bytes.size(), msg->msg_iov[0].iov_len);
    if (n > 0)  // an empty message has no bytes to copy, and maybe no buffer
        memcpy(msg->msg_iov[0].iov_base, m.bytes.data(), n);
    if (msg->msg_name && msg->msg_namelen >= sizeof(sockaddr_nl)) {
        sockaddr_nl from{};
        from.nl_family = AF_NETLINK;
        from.nl_pid = m.pid;
        from.nl_groups = m.groups;
        memcpy(msg->msg_name, &from, sizeof(from));
        msg->msg_namelen = sizeof(from);
    }
    msg->msg_flags = n < m.bytes.size() ? MSG_TRUNC : 0;
    return static_cast<ssize_t>(n);
}

int SimNetlink::setsockopt(int fd) {
    std::lock_guard lock(mu_);
    return sockets_.count(fd) ? 0 : fail(EBADF);
}

// The descriptor is erased before the wake-up, so a reader blocked on it in recvmsg() finds it
// gone and returns EBADF. Queued messages stay for other sockets.
int SimNetlink::close(int fd) {
    {
        std::lock_guard lock(mu_);
        if (!sockets_.erase(fd))
            return fail(EBADF);
    }
    cv_.notify_all();
    return 0;
}

}  // namespace tavik::sim
