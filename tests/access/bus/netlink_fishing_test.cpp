// The fishing service's netlink client on the simulated service: its requests, the release
// of its socket, and the notifications its receive takes.
#include "access/bus/netlink_fishing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimNetlink;
using tavik::sim::SimScope;

// A notification: 4 spare bytes, the data length, then the data.
std::vector<uint8_t> notice(uint32_t data_len, uint8_t first) {
    std::vector<uint8_t> p(std::max<size_t>(16, 8 + ((data_len + 3) & ~3u)), 0);
    memcpy(p.data() + 4, &data_len, 4);
    for (size_t i = 8; i < 16; ++i)
        p[i] = static_cast<uint8_t>(first + i - 8);
    return p;
}

TEST(NetlinkFishing, RequestsCarryTheirPayloadBehindALengthWord) {
    SimScope s;
    fishing_sock sock;
    ASSERT_EQ(fishing_socket_register(&sock), TAVIK_OK);
    uint8_t big[73] = {};
    EXPECT_EQ(fishing_socket_tx(&sock, big, 73, FISHING_NL_ACTION), TAVIK_BAD_PARAMS);
    EXPECT_EQ(fishing_socket_tx(&sock, big, 72, FISHING_NL_ACTION), TAVIK_OK);
    int request = 1;
    EXPECT_EQ(fishing_socket_action(&sock, &request), TAVIK_OK);
    EXPECT_EQ(s.sim.netlink().open_sockets(), 0u);  // an action closes the socket

    auto reqs = s.sim.netlink().requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].type, FISHING_NL_REGISTER);
    EXPECT_EQ(reqs[0].len, 24u);
    EXPECT_EQ(reqs[0].payload, (std::vector<uint8_t>{4, 0, 0, 0, 17, 0, 0, 0}));
    EXPECT_EQ(reqs[1].len, 16u + 76u);
    EXPECT_EQ(reqs[2].type, FISHING_NL_ACTION);
    EXPECT_EQ(reqs[2].payload[4], 16);  // the action word
    EXPECT_EQ(reqs[2].seq, 2u);
}

TEST(NetlinkFishing, UnregisterWithAFailedSendStillCloses) {
    SimScope s;
    fishing_sock sock;
    ASSERT_EQ(fishing_socket_register(&sock), TAVIK_OK);
    s.sim.netlink().fail_sends(EIO);
    EXPECT_EQ(fishing_socket_unregister(&sock), TAVIK_SOCKET_FD_ALREADY_RELEASED);
    EXPECT_EQ(s.sim.netlink().open_sockets(), 0u);
    EXPECT_EQ(sock.sock_id, -1);
}

TEST(NetlinkFishing, ReceiveTakesOnlyKernelNoticesOfTheirAnnouncedLength) {
    SimScope s;
    fishing_sock sock;
    ASSERT_EQ(fishing_socket_register(&sock), TAVIK_OK);
    auto& nl = s.sim.netlink();
    nl.push(FISHING_NL_NOTIFY, notice(8, 0x10));         // taken
    nl.push(FISHING_NL_NOTIFY, notice(8, 0x20), 4243);   // forged: skipped
    nl.push(FISHING_NL_NOTIFY, notice(8, 0x30), 0, 40);  // wrong length: skipped
    nl.push(FISHING_NL_NOTIFY, notice(4, 0x40), 0, 28);  // less data than handed over
    nl.stop();
    fishing_result result{};
    EXPECT_EQ(fishing_socket_rx(&sock, &result), -1);
    EXPECT_EQ(result.data[0], 0x10);
    EXPECT_EQ(result.data[7], 0x17);
    EXPECT_EQ(nl.queued(), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
