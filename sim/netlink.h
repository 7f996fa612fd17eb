#pragma once

// The kernel interrupt service as the simulated host offers it over netlink protocol 2:
// raw sockets of family 16 that bind, send requests (each one recorded) and receive the
// messages a test queues, with the sender's port id the test chooses.

#include <sys/socket.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace tavik::sim {

// One request as the service received it.
struct NetlinkRequest {
    int fd;
    uint32_t len;
    uint16_t type;
    uint16_t flags;
    uint32_t seq;
    uint32_t pid;
    std::vector<uint8_t> payload;  // the bytes behind the 16-byte header
};

class SimNetlink {
public:
    static constexpr int kFirstFd = 30000;

    // ---- What a test does ----
    // Queues the bytes of one message from `sender_pid` (0: the kernel).
    void push_raw(std::vector<uint8_t> bytes, uint32_t sender_pid = 0, uint32_t sender_groups = 0);
    // Queues a message of `type` with `payload`; its header's length field says `nlmsg_len`
    // (0: the true length).
    void push(uint16_t type, const std::vector<uint8_t>& payload, uint32_t sender_pid = 0,
              uint32_t nlmsg_len = 0);
    // An interrupt event: label, bus number, event and presence bytes.
    static std::vector<uint8_t> event_payload(const char* label, uint32_t nr, uint8_t event,
                                              uint8_t presence = 0, uint32_t id = 0);
    // Wakes every waiting receive: with the queue empty, receives fail with ECONNRESET from
    // now on, until restart().
    void stop();
    void restart();
    // The next socket(), bind() or send fails with `err` (0: they work again).
    void fail_socket(int err) { socket_err_ = err; }
    void fail_bind(int err) { bind_err_ = err; }
    void fail_sends(int err) { send_err_ = err; }
    // Runs `fn` on the caller's thread whenever a socket is asked for, before the service
    // answers: a test's way to act in the middle of a registration.
    void on_socket(std::function<void()> fn);

    std::vector<NetlinkRequest> requests() const;
    void clear_requests();
    size_t open_sockets() const;
    size_t queued() const;

    // ---- The host's side ----
    bool owns(int fd) const;
    int socket(int domain, int type, int protocol);
    int bind(int fd, const struct sockaddr* addr, socklen_t len);
    ssize_t send(int fd, const void* buf, size_t len);
    ssize_t sendmsg(int fd, const struct msghdr* msg);
    // Blocks, without any lock of the host, until a message is queued or the service stops.
    ssize_t recvmsg(int fd, struct msghdr* msg);
    int setsockopt(int fd);
    int close(int fd);

private:
    struct Message {
        std::vector<uint8_t> bytes;
        uint32_t pid;
        uint32_t groups;
    };
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Message> queue_;
    std::vector<NetlinkRequest> requests_;
    std::map<int, uint32_t> sockets_;  // descriptor -> bound port id
    int next_fd_ = kFirstFd;
    bool stopped_ = false;
    int socket_err_ = 0;
    int bind_err_ = 0;
    int send_err_ = 0;
    std::function<void()> on_socket_;
};

}  // namespace tavik::sim
