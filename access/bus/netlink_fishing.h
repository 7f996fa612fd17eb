#pragma once

// A second client of netlink protocol 2, for the kernel's fishing service: register,
// unregister, action requests and the receive of its notifications. Nothing calls it yet.

#include <cstddef>
#include <cstdint>

#include "access/bus/netlink_irq.h"
#include "common/status.h"

constexpr int NETLINK_FISHING_SOCK = 2;
constexpr uint16_t FISHING_NL_ACTION = 0x10;
constexpr uint16_t FISHING_NL_REGISTER = 0x11;
constexpr uint16_t FISHING_NL_UNREGISTER = 0x12;
constexpr uint16_t FISHING_NL_NOTIFY = 0x13;
constexpr uint16_t FISHING_NL_NOTIFY_TO = 0x14;
constexpr uint16_t FISHING_NL_ERR = 0x15;

// A request's payload, its length word included.
constexpr size_t FISHING_MAX_PAYLOAD = 76;
constexpr size_t FISHING_ACTION_LEN = 72;
constexpr size_t FISHING_RX_LEN = 92;

struct fishing_sock {
    uint32_t unused_a = 0;
    uint32_t unused_b = 0;
    int32_t sock_id = -1;
    uint32_t pid = 0;
    uint32_t seq = 0;
    // The action request; it starts with the action word (17 registered, 18 unregistered,
    // 16 an action).
    uint8_t action[FISHING_ACTION_LEN] = {};
};

// What a notification hands over: its 8 data bytes behind 8 bytes the caller keeps.
struct fishing_result {
    uint8_t head[8];
    uint8_t data[8];
};

extern const nl_type_entry g_fishing_nl_types[];
extern const size_t g_fishing_nl_types_count;

tavik_status fishing_socket_register(fishing_sock* sock);
tavik_status fishing_socket_unregister(fishing_sock* sock);
tavik_status fishing_socket_action(fishing_sock* sock, const void* request);
// One request: the 16-byte header, then a length word and the caller's `length` bytes.
tavik_status fishing_socket_tx(fishing_sock* sock, const void* payload, size_t length, uint16_t type);
tavik_status fishing_socket_rx(fishing_sock* sock, fishing_result* result);
// Whether a notification may be taken: the kernel as sender, a length within the bytes
// received and matching the data length it announces.
bool fishing_msg_acceptable(uint32_t sender_pid, uint32_t sender_groups, const uint8_t* msg, size_t received);
int nl_socket_open(int protocol);
