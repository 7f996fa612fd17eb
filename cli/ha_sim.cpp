/*
 * Keeps two management CPUs informed of each other's HA signals by mirroring bits between their
 * register files over TCP. Each side runs two threads: the sender connects to the peer, compares
 * the register file with a cache once a period and sends the differences, while the listener
 * accepts the peer's connection and writes received values into the local file. The threads share
 * the file and the cache under one mutex, and an atomic flag ends both. A change enters the cache
 * after it was sent or applied, which lets failed sends be retried and stops received values from
 * echoing back.
 */
#include "cli/ha_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "access/helper.h"
#include "cli/commands.h"
#include "cli/loops.h"
#include "common/log.h"
#include "host/host.h"

// The fields are name, register, bit and sender mask. Positions matter: an entry's index travels
// in the message and is checked against this table by the receiver, so both ends need the same
// order. Mask 0 marks signals that are not reported; 3 has the bits of both roles.
const ha_signal g_ha_signals[HA_SIGNAL_COUNT] = {
    {"MASTER_PRESENT", 0x7C, 1, 0},       {"HA_SUPPORT_IND2", 0x7C, 2, 0},
    {"HA_SUPPORT_IND1", 0x7C, 3, 0},      {"HA_RESET_IND2", 0x7C, 4, 0},
    {"HA_RESET_IND1", 0x7C, 5, 0},        {"MASTER_IND", 0x7D, 1, 3},
    {"HA_SUPPORT_IND2_OUT", 0x7D, 2, 3},  {"HA_SUPPORT_IND1_OUT", 0x7D, 3, 3},
    {"HA_RESET_IND2_OUT", 0x7D, 4, 3},    {"HA_RESET_IND1_OUT", 0x7D, 5, 3},
    {"OTHER_SPINE_RST_OVRD", 0x7D, 6, 3}, {"RESET_TO_OTHER_CPU", 0x7D, 7, 3},
};

namespace {

// First table index a message may carry; the five entries before it are inputs and have sender
// mask 0.
constexpr int kFirstOutput = 5;
constexpr int kCrossingOutputs = 5;  // outputs 5 to 9 land on inputs 0 to 4
// The highest register in the table is 0x7D, at offset 125, so a usable file has at least 126
// bytes.
constexpr size_t kRegFileMin = 0x7E;
constexpr size_t kRegFileMax = 256;
// Longest single wait in the polling loops, and so roughly how long they take to notice that
// `term` was set.
constexpr int kStepMs = 100;
constexpr uint32_t kMasterOnly = 1;
constexpr uint32_t kSlaveOnly = 2;

const char* role_name(uint8_t role) {
    return role == HA_ROLE_SLAVE ? "slave" : "master";
}

// What both threads of one side share: the register file and the cached signal values are
// read and changed only under `mu`.
struct ha_link {
    // Holds references to the configuration and the flag, not copies; the caller has to keep both
    // alive for the whole run.
    ha_link(const ha_link_config& c, std::atomic<uint8_t>& t, int log) : config(c), term(t), log_fd(log) {}
    const ha_link_config& config;
    std::atomic<uint8_t>& term;
    int log_fd;
    std::mutex mu;
    // The last value of each signal, by table index, that was read at the start, sent to the peer
    // or received from it. A reportable bit that differs from it is a pending change.
    uint8_t cache[HA_SIGNAL_COUNT] = {};
    // Separate from `mu` because log_line is also called while `mu` is held. The order is `mu`
    // first, then this one; log_line takes no other lock.
    std::mutex log_mu;
    uint32_t turns_spent = 0;  // the sender's only

    bool ended() const { return term.load() != 0; }
};

__attribute__((format(printf, 2, 3))) void log_line(ha_link& link, const char* fmt, ...) {
    char line[256];
    va_list args;
    va_start(args, fmt);
    // vsnprintf returns the length the full text would have had. For a text of 300 characters the
    // buffer holds 255 and the terminator, so the write below is capped at 255.
    const int n = vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    if (n <= 0)
        return;
    std::lock_guard lock(link.log_mu);
    (void)tavik::host().write(link.log_fd, line, std::min(size_t(n), sizeof(line) - 1));
}

// The register file into `regs`, zero past what it holds; fewer bytes than the HA registers
// need is a failed read.
bool read_regs(const std::string& path, uint8_t (&regs)[kRegFileMax]) {
    std::memset(regs, 0, sizeof(regs));
    const int fd = tavik::host().open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t got = 0;
    // One read may return fewer bytes than asked for, so reading goes on to the end of the file or
    // of the buffer. An interrupted read is repeated.
    while (got < sizeof(regs)) {
        const ssize_t n = tavik::host().read(fd, regs + got, sizeof(regs) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    tavik::host().close(fd);
    return got >= kRegFileMin;
}

bool write_reg(const std::string& path, uint8_t reg, uint8_t byte) {
    const int fd = tavik::host().open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The register number is the byte offset in the file. The open does not truncate, so the other
    // registers keep their contents.
    const bool ok = tavik::host().lseek(fd, reg, SEEK_SET) == reg && tavik::host().write(fd, &byte, 1) == 1;
    tavik::host().close(fd);
    return ok;
}

// Shifts the wanted bit down to position 0 and masks the rest: with register value 0x0A and bit 3
// the result is 1, with bit 2 it is 0.
uint8_t value_of(const uint8_t (&regs)[kRegFileMax], const ha_signal& s) {
    return static_cast<uint8_t>((regs[s.reg] >> s.bit) & 1);
}

// ---- The signal cache ----

int init_signals(ha_link& link) {
    std::lock_guard lock(link.mu);
    uint8_t regs[kRegFileMax];
    if (!read_regs(link.config.reg_file, regs)) {
        fprintf(stderr, "%s Failed read %s\n", "init_ha_signals_buf", link.config.reg_file.c_str());
        return 1;
    }
    for (int j = 0; j < HA_SIGNAL_COUNT; ++j) {
        const ha_signal& s = g_ha_signals[j];
        link.cache[j] = value_of(regs, s);
        TAVIK_LOG_N("HA Init state, Signal %s (0x%02x:%d) = %u\n", s.name, s.reg, s.bit, link.cache[j]);
        log_line(link, "HA Init state, Signal %s (0x%02x:%d) = %u\n", s.name, s.reg, s.bit, link.cache[j]);
    }
    return 0;
}

// The changes this side reports, in table order, as a message; the cache keeps the old
// values until the message is out (commit_signals). -1 when the file cannot be read.
int check_signals(ha_link& link, uint8_t* msg, std::vector<ha_entry>* changes) {
    std::lock_guard lock(link.mu);
    uint8_t regs[kRegFileMax];
    if (!read_regs(link.config.reg_file, regs)) {
        fprintf(stderr, "%s Failed read %s\n", "check_ha_signals", link.config.reg_file.c_str());
        return -1;
    }
    changes->clear();
    const uint8_t role = link.config.role;
    for (int j = 0; j < HA_SIGNAL_COUNT; ++j) {
        const ha_signal& s = g_ha_signals[j];
        const uint8_t value = value_of(regs, s);
        // Inputs have sender mask 0 and are skipped even when they changed; they are the peer's
        // values, written here by update_signals.
        if (value == link.cache[j] || s.sender_mask == 0)
            continue;
        TAVIK_LOG_N("HA Signal %s (0x%02x:%d) changed from %u to %u\n", s.name, s.reg, s.bit, link.cache[j],
                    value);
        log_line(link, "HA Signal %s (0x%02x:%d) changed from %u to %u\n\n", s.name, s.reg, s.bit,
                 link.cache[j], value);
        // A signal whose mask names just the other role is logged as changed but not sent. Mask 3
        // passes for both roles.
        const bool excluded = (role == HA_ROLE_MASTER && s.sender_mask == kSlaveOnly) ||
                              (role == HA_ROLE_SLAVE && s.sender_mask == kMasterOnly);
        if (!excluded)
            changes->push_back({s.reg, s.bit, value, uint8_t(j)});
    }
    // Encoded even when there are no changes, so `msg` is always filled after a successful read.
    // The returned count tells the caller whether to send it.
    ha_encode_message(*changes, msg);
    return int(changes->size());
}

// Stores the values that were sent, not a fresh reading. If a bit moved again in the meantime it
// still differs from the cache and goes out in the next period.
void commit_signals(ha_link& link, const std::vector<ha_entry>& changes) {
    std::lock_guard lock(link.mu);
    for (const ha_entry& e : changes)
        link.cache[e.index] = e.value;
}

// Writes the peer's changes into this side's register file. A malformed message changes
// nothing.
int update_signals(ha_link& link, const uint8_t* msg) {
    TAVIK_LOG_N("HA Update signal mode %d\n", link.config.role);
    log_line(link, "HA Update signal mode %d\n", link.config.role);
    std::vector<ha_entry> entries;
    if (!ha_parse_message(msg, &entries))
        return 0;
    // Held over the whole message. The sender would otherwise be able to see a register already
    // changed while the cache still has the old value, and report it back.
    std::lock_guard lock(link.mu);
    const std::string& path = link.config.reg_file;
    for (const ha_entry& e : entries) {
        // Outputs 5 to 9 of the peer are written to inputs 0 to 4 here: MASTER_IND, 0x7D bit 1,
        // lands on MASTER_PRESENT, 0x7C bit 1. Signals 10 and 11 have no matching input and go to
        // the same index.
        const int input = ha_signal_index_lookup(e);
        const int target = input >= 0 ? input : e.index;
        const ha_signal& s = g_ha_signals[target];
        uint8_t regs[kRegFileMax];
        // Read again for each entry, because several signals share a register and the byte must
        // include the bits written by earlier entries.
        if (!read_regs(path, regs)) {
            fprintf(stderr, "%s Failed read %s\n", "update_ha_signal", path.c_str());
            return 1;
        }
        const uint8_t old = value_of(regs, s);
        if (old == e.value)
            continue;
        const uint8_t mask = static_cast<uint8_t>(1u << s.bit);
        // Changes one bit and keeps the other seven. For bit 3 the mask is 0x08: 0x02 becomes 0x0A
        // when setting, and 0x0A becomes 0x02 when clearing.
        const uint8_t byte = static_cast<uint8_t>(e.value ? (regs[s.reg] | mask) : (regs[s.reg] & ~mask));
        if (!write_reg(path, s.reg, byte)) {
            fprintf(stderr, "Failed write update signal %s to %s\n", s.name, path.c_str());
            return 1;
        }
        // The bit is the peer's doing: this side must not report it back as its own change.
        link.cache[target] = e.value;
        TAVIK_LOG_N("HA Update signal %s (0x%02x:%d) from %d to %d\n", s.name, s.reg, s.bit, old, e.value);
        log_line(link, "HA Update signal %s (0x%02x:%d) from %d to %d\n", s.name, s.reg, s.bit, old, e.value);
    }
    return 0;
}

// ---- Sockets ----

bool address_of(const std::string& text, uint16_t port, sockaddr_in* addr) {
    std::memset(addr, 0, sizeof(*addr));
    addr->sin_family = AF_INET;
    addr->sin_port = htons(port);
    return inet_pton(AF_INET, text.c_str(), &addr->sin_addr) == 1;
}

// Does nothing for a descriptor that is already -1 and leaves -1 behind, so the sender can call it
// on its way out whether or not it has a connection.
void close_socket(int* fd) {
    if (*fd >= 0)
        tavik::host().close(*fd);
    *fd = -1;
}

// A pause that `term` can cut short.
void pause_ms(ha_link& link, uint32_t ms) {
    // Polls no descriptors, which makes it a plain sleep. A pause of 250 ms is taken as 100, 100
    // and 50, with the flag checked before each step.
    for (uint32_t waited = 0; waited < ms && !link.ended(); waited += kStepMs)
        tavik::host().poll(nullptr, 0, int(std::min<uint32_t>(kStepMs, ms - waited)));
}

// One period of the sender spent; under a turn limit the last one ends the run.
void end_turn(ha_link& link) {
    // A limit of 0 means no limit, and then nothing is counted. With a limit of 3 the third call
    // sets the flag that also stops the listener.
    if (link.config.turns != 0 && ++link.turns_spent >= link.config.turns)
        link.term = 1;
}

bool send_all(int fd, const uint8_t* msg) {
    size_t sent = 0;
    // TCP may take just part of the message, so the rest is sent from where it stopped. After a
    // failure the peer may have a partial message, which is why the caller drops the connection.
    while (sent < HA_MSG_SIZE) {
        // A peer that went away must not kill the process with SIGPIPE.
        const ssize_t n = tavik::host().sendto(fd, msg + sent, HA_MSG_SIZE - sent, MSG_NOSIGNAL, nullptr, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// The sender's connection, bound to this side's address; -1 when the thread must end.
int connect_peer(ha_link& link, const sockaddr_in& own, const sockaddr_in& peer) {
    while (!link.ended()) {
        // Each attempt uses a new socket, since one whose connect failed is closed. Socket and
        // bind failures end the sender, whereas a refused or failed connect is retried.
        int fd = tavik::host().socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            fprintf(stderr, "Socket failure %s %s\n", strerror(errno), "ha_loop_sender_work_func");
            return -1;
        }
        if (tavik::host().bind(fd, reinterpret_cast<const sockaddr*>(&own), sizeof(own)) != 0) {
            fprintf(stderr, "Bind failure %s\n", strerror(errno));
            close_socket(&fd);
            return -1;
        }
        if (tavik::host().connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0)
            return fd;
        close_socket(&fd);
        pause_ms(link, link.config.period_ms);
        // Failed attempts count as turns too, so a limited run ends even if the peer never
        // appears.
        end_turn(link);
    }
    return -1;
}

// Waits one period on the connection; false when the peer closed it or it failed.
bool wait_period(ha_link& link, int fd) {
    for (uint32_t waited = 0; waited < link.config.period_ms && !link.ended(); waited += kStepMs) {
        pollfd p{fd, POLLIN, 0};
        const int step = int(std::min<uint32_t>(kStepMs, link.config.period_ms - waited));
        const int ready = tavik::host().poll(&p, 1, step);
        if (ready < 0 && errno != EINTR)
            return false;
        // A timeout and an interrupted poll both count as one step, and the loop goes on until the
        // steps add up to the period or the flag is set.
        if (ready <= 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
        // The peer never sends on this connection: readable means it closed.
        uint8_t junk[HA_MSG_SIZE];
        // Reads without blocking: 0 bytes is an orderly close and a real error is a failure. Bytes
        // that do arrive are discarded and the wait continues.
        const ssize_t n = tavik::host().recvfrom(fd, junk, sizeof(junk), MSG_DONTWAIT, nullptr, nullptr);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    return true;
}

// Sends this side's pending changes; false when the connection failed and the changes must
// go out again on the next one.
bool send_changes(ha_link& link, int fd) {
    uint8_t msg[HA_MSG_SIZE];
    std::vector<ha_entry> changes;
    const int n = check_signals(link, msg, &changes);
    if (n < 0) {
        fprintf(stderr, "Failed to check_ha_signal\n");
        // A register file that cannot be read says nothing about the connection, so the connection
        // is kept and the file is tried again next period.
        return true;
    }
    if (n == 0)
        return true;
    const char* role = role_name(link.config.role);
    TAVIK_LOG_N("ha_loop_sender_work_func %s sends update to peer\n", role);
    log_line(link, "ha_loop_sender_work_func %s sends update to peer\n", role);
    // Not sent: the changes stay pending.
    if (!send_all(fd, msg))
        return false;
    // Comes after the whole message was handed to the socket. Committing earlier would lose the
    // changes if the send failed.
    commit_signals(link, changes);
    return true;
}

void sender_run(ha_link& link) {
    const ha_link_config& cfg = link.config;
    sockaddr_in own{};
    sockaddr_in peer{};
    if (!address_of(cfg.peer_addr, cfg.peer_port, &peer)) {
        fprintf(stderr, "inet_pton failure %s\n", cfg.peer_addr.c_str());
        return;
    }
    // Port 0 lets the system pick a free source port. The address is what counts, because the
    // listener on the other side identifies its peer by it.
    if (!address_of(cfg.own_addr, 0, &own)) {
        fprintf(stderr, "inet_pton failure %s\n", cfg.own_addr.c_str());
        return;
    }
    int fd = -1;
    bool initialised = false;
    bool resend = false;
    while (!link.ended()) {
        if (fd < 0) {
            fd = connect_peer(link, own, peer);
            if (fd < 0)
                break;
            TAVIK_LOG_N("HA simulation connected to %s:%d\n", cfg.peer_addr.c_str(), cfg.peer_port);
            log_line(link, "HA simulation connected to %s:%d\n", cfg.peer_addr.c_str(), cfg.peer_port);
            // Done on the first connection alone. Reading the values again after a reconnect would
            // absorb changes made while the link was down, and the peer would never hear of them.
            if (!initialised)
                init_signals(link);
            initialised = true;
        }
        // After a failed send the wait is skipped, so the pending changes go out as soon as the
        // new connection stands.
        if (!resend) {
            const bool alive = wait_period(link, fd);
            if (!alive) {
                close_socket(&fd);
                end_turn(link);
                continue;
            }
        }
        resend = false;
        // wait_period also returns true when it was cut short by the flag, so the flag is tested
        // again before anything is sent.
        if (link.ended())
            break;
        if (!send_changes(link, fd)) {
            close_socket(&fd);
            resend = true;
            continue;
        }
        end_turn(link);
    }
    close_socket(&fd);
}

// Without a turn limit a sender that gives up early, for example on a bind failure, leaves the
// flag alone and the listener keeps serving the peer.
void sender_work(ha_link& link) {
    sender_run(link);
    // Under a turn limit the run lasts as long as the sender.
    if (link.config.turns != 0)
        link.term = 1;
}

// The next connection of the named peer; any other caller is turned away at once. -1 when
// the thread must end.
int accept_peer(ha_link& link, int listen_fd, const in_addr& peer) {
    while (!link.ended()) {
        pollfd p{listen_fd, POLLIN, 0};
        // The timeout lets the loop look at the flag while nobody connects; without it the thread
        // could block in accept and hold up the join.
        if (tavik::host().poll(&p, 1, kStepMs) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        int fd = tavik::host().accept(listen_fd, reinterpret_cast<sockaddr*>(&from), &len);
        if (fd < 0) {
            // These errors concern one attempt or an interruption, not the listening socket, so
            // waiting goes on. Any other error ends the listener.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
                continue;
            fprintf(stderr, "Accept failure %s\n", strerror(errno));
            return -1;
        }
        // Compares the address and not the port, since the peer's sender connects from a port
        // picked by its system.
        if (from.sin_family == AF_INET && from.sin_addr.s_addr == peer.s_addr)
            return fd;
        close_socket(&fd);
    }
    return -1;
}

// Takes the peer's messages until it closes the connection or it fails.
void serve_peer(ha_link& link, int fd) {
    uint8_t msg[HA_MSG_SIZE];
    size_t got = 0;
    while (!link.ended()) {
        pollfd p{fd, POLLIN, 0};
        if (tavik::host().poll(&p, 1, kStepMs) <= 0)
            continue;
        // TCP keeps no message boundaries, so bytes are gathered in `msg` until one fixed-size
        // message is complete. Asking for no more than the missing part leaves the start of the
        // next message in the socket.
        const ssize_t n = tavik::host().recvfrom(fd, msg + got, sizeof(msg) - got, 0, nullptr, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                fprintf(stderr, "Recv failure %s, rc %d\n", strerror(errno), int(n));
            // Give the peer a moment before its next connection is taken.
            pause_ms(link, kStepMs);
            return;
        }
        got += size_t(n);
        if (got < sizeof(msg))
            continue;
        // Starts the next message at the front of the buffer. The result of update_signals is not
        // used here, so the connection stays open after a failed update.
        got = 0;
        TAVIK_LOG_N("ha_loop_listener_work_func %s received update from peer\n", role_name(link.config.role));
        update_signals(link, msg);
    }
}

void listener_work(ha_link& link) {
    const ha_link_config& cfg = link.config;
    sockaddr_in own{};
    sockaddr_in peer{};
    // The peer's address is parsed just for the comparison in accept_peer, so its port is left at
    // 0.
    if (!address_of(cfg.own_addr, cfg.own_port, &own) || !address_of(cfg.peer_addr, 0, &peer)) {
        fprintf(stderr, "inet_pton failure %s\n", cfg.own_addr.c_str());
        return;
    }
    int listen_fd = tavik::host().socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd < 0) {
        fprintf(stderr, "Socket failure %s %s\n", strerror(errno), "ha_loop_listener_work_func");
        return;
    }
    const int on = 1;
    // Lets a new run bind the port while connections of an earlier one are still in TIME_WAIT.
    tavik::host().setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (tavik::host().bind(listen_fd, reinterpret_cast<const sockaddr*>(&own), sizeof(own)) != 0) {
        fprintf(stderr, "Bind failure %s\n", strerror(errno));
        close_socket(&listen_fd);
        return;
    }
    if (tavik::host().listen(listen_fd, 2) != 0) {
        fprintf(stderr, "Listen failure %s\n", strerror(errno));
        close_socket(&listen_fd);
        return;
    }
    // Peers are served one after another. When a connection ends, the loop returns to accepting,
    // which is how the link recovers after the other side restarts.
    while (!link.ended()) {
        int fd = accept_peer(link, listen_fd, peer.sin_addr);
        if (fd < 0)
            break;
        serve_peer(link, fd);
        close_socket(&fd);
    }
    close_socket(&listen_fd);
}

}  // namespace

// The first byte is the number of entries, each followed by four bytes: register, bit, value,
// index. Entry 0 is at bytes 1 to 4, entry 1 at 5 to 8. A count of 0 is valid and gives an empty
// list.
bool ha_parse_message(const uint8_t* msg, std::vector<ha_entry>* entries) {
    entries->clear();
    const uint8_t count = msg[0];
    if (count > HA_MSG_MAX_ENTRIES)
        return false;
    for (uint8_t k = 0; k < count; ++k) {
        const ha_entry e{msg[1 + 4 * k], msg[2 + 4 * k], msg[3 + 4 * k], msg[4 + 4 * k]};
        const bool output = e.index >= kFirstOutput && e.index < HA_SIGNAL_COUNT;
        const ha_signal* s = output ? &g_ha_signals[e.index] : nullptr;
        // Index, register and bit must agree with one output of the local table and the value must
        // be 0 or 1. One bad entry empties the list, so a message is applied as a whole or not at
        // all.
        if (!s || e.reg != s->reg || e.bit != s->bit || e.value > 1) {
            entries->clear();
            return false;
        }
        entries->push_back(e);
    }
    return true;
}

void ha_encode_message(const std::vector<ha_entry>& entries, uint8_t* msg) {
    // Clears the unused entries, so the fixed-size message carries no leftover stack bytes to the
    // peer.
    std::memset(msg, 0, HA_MSG_SIZE);
    const size_t count = std::min<size_t>(entries.size(), HA_MSG_MAX_ENTRIES);
    msg[0] = uint8_t(count);
    for (size_t k = 0; k < count; ++k) {
        msg[1 + 4 * k] = entries[k].reg;
        msg[2 + 4 * k] = entries[k].bit;
        msg[3 + 4 * k] = entries[k].value;
        msg[4 + 4 * k] = entries[k].index;
    }
}

// Returns the input for an output by position: 0x7D bit 4 is output 7, the third of the crossing
// ones, and gives 2. For the two outputs that do not cross it returns -1.
int ha_signal_index_lookup(const ha_entry& entry) {
    for (int p = 0; p < kCrossingOutputs; ++p) {
        const ha_signal& s = g_ha_signals[kFirstOutput + p];
        if (s.reg == entry.reg && s.bit == entry.bit)
            return p;
    }
    return -1;
}

// Compares the first five letters, so "slave1" is a slave too. A missing word or anything else
// gives master.
uint8_t ha_role_of_word(const char* word) {
    if (!word)
        return HA_ROLE_MASTER;
    if (std::strncmp(word, "slave", 5) == 0 && std::strncmp(word, "master", 6) != 0)
        return HA_ROLE_SLAVE;
    return HA_ROLE_MASTER;
}

// The two roles mirror each other: what is own address and port for one is the peer's for the
// other. Changing one side's value means changing its counterpart in the same line pair.
ha_link_config ha_link_config_for(uint8_t role) {
    ha_link_config c;
    c.role = role;
    const bool slave = role == HA_ROLE_SLAVE;
    c.own_addr = slave ? "169.254.3.2" : "169.254.3.1";
    c.peer_addr = slave ? "169.254.3.1" : "169.254.3.2";
    c.own_port = slave ? 50001 : 50000;
    c.peer_port = slave ? 50000 : 50001;
    c.reg_file = "/var/vurururav_config/lpc/cpld";
    c.log_path = "/tmp/ha.log";
    c.period_ms = 5000;
    return c;
}

int ha_loop_run(const ha_link_config& config, std::atomic<uint8_t>& term, tavik_status (*before_threads)()) {
    // A log already there (a file or a link) means another run: nothing is done. The log is
    // never opened through a link someone put in its place.
    const int log_fd = tavik::host().open(config.log_path.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (log_fd < 0) {
        if (errno == EEXIST)
            return 0;
        fprintf(stderr, "Failed to create %s: %s\n", config.log_path.c_str(), strerror(errno));
        return 1;
    }
    ha_link link(config, term, log_fd);
    log_line(link, "Starting HA thread\n");
    char ifconfig[64];
    // A /30 network has two host addresses, one for each side. The interface must have its address
    // before the threads start, because both bind to it.
    snprintf(ifconfig, sizeof(ifconfig), "ifconfig mgmt1 %s/30 up", config.own_addr.c_str());
    const int rc = helper_execute_shell_cmd(ifconfig, 0);
    if (rc != 0) {
        fprintf(stderr, "Failed to config mgmt1 for ha simulation\n");
        tavik::host().close(log_fd);
        return rc;
    }
    // The hook may be null. It runs while there is still a single thread, and its failure ends the
    // run before any thread exists.
    if (before_threads && before_threads() != TAVIK_OK) {
        tavik::host().close(log_fd);
        return 1;
    }
    std::thread sender;
    std::thread listener;
    bool started = true;
    try {
        sender = std::thread(sender_work, std::ref(link));
        listener = std::thread(listener_work, std::ref(link));
    } catch (const std::system_error& e) {
        fprintf(stderr, "Failed thread create %s\n", e.what());
        started = false;
        // If the second thread cannot be created the first may already be running; the flag makes
        // it stop so that the join below returns.
        term = 1;
    }
    // A thread object destroyed while joinable would terminate the process, and one that never
    // started must not be joined. The log is closed after both joins because the threads still
    // write to it.
    if (sender.joinable())
        sender.join();
    if (listener.joinable())
        listener.join();
    tavik::host().close(log_fd);
    return started ? 0 : 1;
}

namespace {

// Set by nothing in a production run (the process ends on the signal); a turn limit sets it.
std::atomic<uint8_t> g_ha_term{0};

// Does nothing but set the flag; the loops see it at their next check and the threads close their
// own sockets.
void ha_termination(int signum) {
    (void)signum;
    g_ha_term = 1;
}

tavik_status watch_termination() {
    if (loop_watch_termination(ha_termination) == TAVIK_OK)
        return TAVIK_OK;
    fprintf(stderr, "Failed to watch the termination signals\n");
    return TAVIK_ERROR;
}

}  // namespace

int ha_loop_start(uint8_t role) {
    ha_link_config config = ha_link_config_for(role);
    config.turns = loop_turn_limit();
    // The flag is static and still set after an earlier run in this process, so it is cleared
    // before the threads can read it.
    g_ha_term = 0;
    // The termination watch is installed for unlimited runs; with a turn limit the run ends by
    // itself and no hook is passed.
    return ha_loop_run(config, g_ha_term, config.turns == 0 ? watch_termination : nullptr);
}

tavik_status cli::cmd_ha_loop_debug(int argc, char** argv) {
    if (argc > 2) {
        printf("-E- tavik: ");
        printf("ha_loop_debug command requires 0 or 1 parameters, provided %d\n", argc);
        return -1;
    }
    if (const tavik_status rc = loop_refuse_dry_run("ha_loop_debug"); rc != TAVIK_OK)
        return rc;
    // Without a word the role is master. The result of the run becomes the status of the command,
    // and that is 0 as well when the log file already exists.
    return ha_loop_start(ha_role_of_word(argc > 1 ? argv[1] : nullptr));
}
