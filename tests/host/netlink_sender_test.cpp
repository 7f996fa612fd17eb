// On the real kernel: a message another user process sends to the interrupt client's
// protocol-2 socket carries that process's port id, whatever its header claims, and the
// client's receive refuses it.
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "access/bus/netlink_irq.h"
#include "host/host.h"

namespace {
namespace TAVIK_UNITY_ID {

int bound_netlink_socket() {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SYS_IRQ_SOCK);
    if (fd < 0)
        return -1;
    sockaddr_nl me{};
    me.nl_family = AF_NETLINK;  // port id 0: the kernel assigns one
    if (::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof(me)) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(NetlinkRealSender, AnEventFromAnotherUserSocketIsRefused) {
    int receiver = bound_netlink_socket();
    int sender = bound_netlink_socket();
    if (receiver < 0 || sender < 0) {
        if (receiver >= 0)
            ::close(receiver);
        if (sender >= 0)
            ::close(sender);
        GTEST_SKIP() << "no netlink protocol 2 sockets here: " << strerror(errno);
    }
    timeval timeout{0, 200000};
    ASSERT_EQ(::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)), 0);
    sockaddr_nl to{};
    socklen_t to_len = sizeof(to);
    ASSERT_EQ(::getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &to_len), 0);

    // A well-formed interrupt event whose header says it comes from the kernel.
    uint8_t msg[NL_HDR_LEN + SYS_IRQ_EVENT_LEN] = {};
    const uint32_t len = sizeof(msg);
    const uint16_t type = SYS_IRQ_NL_INTERRUPT;
    memcpy(msg, &len, 4);
    memcpy(msg + 4, &type, 2);
    memcpy(msg + NL_HDR_LEN + 4, "leaf12", 6);
    ASSERT_EQ(::sendto(sender, msg, sizeof(msg), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
              ssize_t(sizeof(msg)));

    tavik::ScopedHost real(tavik::linux_host());
    sys_irq_sock sock;
    sock.fd = receiver;
    sock.state = SYS_IRQ_REGISTERED;
    std::vector<uint8_t> buf(SYS_IRQ_RX_BUF_LEN, 0);
    // The forged event is dropped and the wait for the next message times out.
    EXPECT_EQ(system_interrupts_rx_handler(&sock, buf.data()), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << strerror(errno);
    for (uint8_t b : buf)
        ASSERT_EQ(b, 0);
    ::close(sender);
    ::close(receiver);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
