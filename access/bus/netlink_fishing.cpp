// The fishing service's netlink client.

#include "access/bus/netlink_fishing.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "host/host.h"

namespace {

uint32_t action_word(const fishing_sock* sock) {
    // The action buffer is a plain byte array, so the word is copied in and out rather than read
    // through a cast pointer, which could break alignment and aliasing rules.
    uint32_t v;
    memcpy(&v, sock->action, 4);
    return v;
}

void set_action_word(fishing_sock* sock, uint32_t v) {
    memcpy(sock->action, &v, 4);
}

uint32_t get32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Opens a raw netlink socket and binds it to port `pid`. The caller owns the descriptor; on
// failure it gets -1, with errno from the call that failed.
int bound_socket(int protocol, uint32_t pid) {
    auto& h = tavik::host();
    int fd = h.socket(AF_NETLINK, SOCK_RAW, protocol);
    if (fd < 0)
        return -1;
    sockaddr_nl me{};
    me.nl_family = AF_NETLINK;
    me.nl_pid = pid;
    if (h.bind(fd, reinterpret_cast<const sockaddr*>(&me), sizeof(me)) < 0) {
        // Closing may change errno, so the bind error is kept across it.
        int err = errno;
        h.close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

const nl_type_entry g_fishing_nl_types[] = {
    {NETLINK_FISHING_SOCK, "NETLINK_FISHING_SOCK"},
    {FISHING_NL_ACTION, "FISHING_NL_ACTION"},
    {FISHING_NL_REGISTER, "FISHING_NL_REGISTER"},
    {FISHING_NL_UNREGISTER, "FISHING_NL_UNREGISTER"},
    {FISHING_NL_NOTIFY, "FISHING_NL_NOTIFY"},
    {FISHING_NL_NOTIFY_TO, "FISHING_NL_NOTIFY_TO"},
    {FISHING_NL_ERR, "FISHING_NL_ERR"},
};
const size_t g_fishing_nl_types_count = sizeof(g_fishing_nl_types) / sizeof(g_fishing_nl_types[0]);

int nl_socket_open(int protocol) {
    // Port 0 asks the kernel to choose a free port id at bind, so several such sockets can coexist
    // in one process.
    return bound_socket(protocol, 0);
}

// The message is built by hand in a zeroed buffer, so the padding goes out as zeros. The socket
// must be open, and its pid and seq fill the header.
tavik_status fishing_socket_tx(fishing_sock* sock, const void* payload, size_t length, uint16_t type) {
    CHECK_PARAM(sock);
    CHECK_PARAM(payload || length == 0);
    // The limit covers the 4-byte length word, so a caller may pass at most 72 bytes, the size of
    // an action request.
    if (length + 4 > FISHING_MAX_PAYLOAD) {
        TAVIK_LOG_E("Netlink payload len %d exceed max=%d type=%d\n", int(length + 4),
                    int(FISHING_MAX_PAYLOAD), type);
        return TAVIK_BAD_PARAMS;
    }
    uint8_t msg[NL_HDR_LEN + FISHING_MAX_PAYLOAD] = {};
    // Length word and payload are rounded up to a multiple of 4: 5 bytes give 12, a total of 28
    // with the header, while 72 bytes give 76 and a total of 92, which fills the buffer.
    const auto total = static_cast<uint32_t>(NL_HDR_LEN + ((4 + length + 3) & ~size_t{3}));
    const uint16_t flags = NLM_F_REQUEST;
    // The length word carries the size without padding, 5 in the example above, so the receiver
    // can tell data from filler.
    const auto len_word = static_cast<uint32_t>(length);
    memcpy(msg, &total, 4);
    memcpy(msg + 4, &type, 2);
    memcpy(msg + 6, &flags, 2);
    memcpy(msg + 8, &sock->seq, 4);
    memcpy(msg + 12, &sock->pid, 4);
    memcpy(msg + NL_HDR_LEN, &len_word, 4);
    if (length)
        memcpy(msg + NL_HDR_LEN + 4, payload, length);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    iovec iov{msg, total};
    msghdr mh{};
    mh.msg_name = &kernel;
    mh.msg_namelen = sizeof(kernel);
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    ssize_t rc = tavik::host().sendmsg(sock->sock_id, &mh, 0);
    if (rc <= 0) {
        TAVIK_LOG_E("%s Can not send message to socket %d %d %s\n", __func__, sock->sock_id, int(rc),
                    strerror(errno));
        return TAVIK_SOCKET_FD_ALREADY_RELEASED;
    }
    // The sequence number moves on only after a successful send, so a failed request does not use
    // one up.
    ++sock->seq;
    return TAVIK_OK;
}

tavik_status fishing_socket_register(fishing_sock* sock) {
    CHECK_PARAM(sock);
    auto& h = tavik::host();
    auto pid = static_cast<uint32_t>(h.getpid());
    int fd = h.socket(AF_NETLINK, SOCK_RAW, NETLINK_FISHING_SOCK);
    if (fd < 0) {
        TAVIK_LOG_E("Failed to create netlink socket %d %s\n", fd, strerror(errno));
        return TAVIK_ERROR;
    }
    sockaddr_nl me{};
    me.nl_family = AF_NETLINK;
    // Binding the process id as port means a second socket of this process on the same protocol
    // cannot take that port while this one is open.
    me.nl_pid = pid;
    if (h.bind(fd, reinterpret_cast<const sockaddr*>(&me), sizeof(me)) < 0) {
        TAVIK_LOG_E("Failed to bind netlink socket %d %s\n", fd, strerror(errno));
        h.close(fd);
        return TAVIK_ERROR;
    }
    // The send reads the descriptor and pid from the record, so both are stored before it.
    // Failures up to here leave the record as it was.
    sock->sock_id = fd;
    sock->pid = pid;
    set_action_word(sock, FISHING_NL_REGISTER);
    if (fishing_socket_tx(sock, sock->action, 4, FISHING_NL_REGISTER) != TAVIK_OK) {
        TAVIK_LOG_E("Failed to send register msg to driver %s pid=%d action=%d sock_id=%d\n", strerror(errno),
                    int(pid), int(action_word(sock)), fd);
        h.close(fd);
        sock->sock_id = -1;
        return TAVIK_ERROR;
    }
    return TAVIK_OK;
}

tavik_status fishing_socket_unregister(fishing_sock* sock) {
    CHECK_PARAM(sock);
    // Set before the send because fishing_socket_rx tests this word after each message and leaves
    // its loop once it says unregister.
    set_action_word(sock, FISHING_NL_UNREGISTER);
    tavik_status rc = fishing_socket_tx(sock, sock->action, 4, FISHING_NL_UNREGISTER);
    if (rc != TAVIK_OK) {
        TAVIK_LOG_E("Failed to send unregister msg to driver %s pid=%d action=%d sock_id=%d\n",
                    strerror(errno), int(sock->pid), int(action_word(sock)), sock->sock_id);
        rc = TAVIK_SOCKET_FD_ALREADY_RELEASED;
    }
    // The descriptor is given up even when the send failed; the -1 below keeps a second call from
    // closing a reused number.
    if (sock->sock_id >= 0)
        tavik::host().close(sock->sock_id);
    sock->sock_id = -1;
    return rc;
}

tavik_status fishing_socket_action(fishing_sock* sock, const void* request) {
    CHECK_PARAM(sock);
    CHECK_PARAM(request);
    set_action_word(sock, FISHING_NL_ACTION);
    if (fishing_socket_tx(sock, sock->action, FISHING_ACTION_LEN, FISHING_NL_ACTION) != TAVIK_OK) {
        TAVIK_LOG_E("Failed to send action msg to driver %s pid=%d action=%d sock_id=%d\n", strerror(errno),
                    int(sock->pid), int(action_word(sock)), sock->sock_id);
        return TAVIK_SOCKET_SEND_ERR;
    }
    // A sent action ends the session: the socket is closed, and another request needs a new
    // registration first. A failed send returned above with the socket still open.
    if (sock->sock_id >= 0)
        tavik::host().close(sock->sock_id);
    sock->sock_id = -1;
    return TAVIK_OK;
}

bool fishing_msg_acceptable(uint32_t sender_pid, uint32_t sender_groups, const uint8_t* msg,
                            size_t received) {
    // Port 0 is the kernel's own and groups 0 means unicast. The 16 bytes past the header hold the
    // two words and the least data, so the reads below stay inside what arrived.
    if (sender_pid != 0 || sender_groups != 0 || !msg || received < NL_HDR_LEN + 16)
        return false;
    uint32_t len = get32(msg);
    uint32_t data_len = get32(msg + NL_HDR_LEN + 4);
    // The payload: a spare word, the length word, then the data, padded to a word; the
    // data must hold the 8 bytes handed over.
    if (len > received || data_len < 8 || data_len > FISHING_RX_LEN)
        return false;
    // With data_len 10 the padded data is 12 and len must be 36. A len below the header size wraps
    // to a huge value here and fails the comparison.
    return len - NL_HDR_LEN == ((data_len + 3) & ~3u) + 8;
}

tavik_status fishing_socket_rx(fishing_sock* sock, fishing_result* result) {
    CHECK_PARAM(sock);
    CHECK_PARAM(result);
    ssize_t n = 0;
    // Each accepted notification overwrites result->data, so the caller finds the latest one when
    // the loop ends.
    do {
        uint8_t msg[FISHING_RX_LEN] = {};
        sockaddr_nl from{};
        iovec iov{msg, sizeof(msg)};
        msghdr mh{};
        mh.msg_name = &from;
        mh.msg_namelen = sizeof(from);
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        n = tavik::host().recvmsg(sock->sock_id, &mh, 0);
        if (n <= 0)
            break;
        if (!fishing_msg_acceptable(from.nl_pid, from.nl_groups, msg, static_cast<size_t>(n))) {
            TAVIK_LOG_E("Incorrect len of received message: (%d != %d -%d -%zu), msg data len = %d %d %s\n",
                        int(get32(msg)), int(n), int(NL_HDR_LEN), size_t{4}, int(get32(msg + NL_HDR_LEN + 4)),
                        int(from.nl_pid), "dropped");
            // In a do-while this jumps to the condition, so a dropped message also notices an
            // unregister.
            continue;
        }
        uint16_t type;
        memcpy(&type, msg + 4, 2);
        if (type == FISHING_NL_NOTIFY || type == FISHING_NL_NOTIFY_TO)
            memcpy(result->data, msg + NL_HDR_LEN + 8, sizeof(result->data));
    } while (action_word(sock) != FISHING_NL_UNREGISTER);
    return static_cast<tavik_status>(n);
}
