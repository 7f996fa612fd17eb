#pragma once

// The HA link simulation of `ha_loop_debug`: for a set-up whose CPLD HA registers are
// emulated by a register file, a sender thread watches this side's output bits and sends
// their changes to the other management CPU over TCP, and a listener thread writes the
// other side's changes into this side's input bits. Both ends bind to their own link
// address; the listener serves only the named peer, and a message is taken only when every
// entry is one of the output signals as the signal table has it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"

constexpr int HA_SIGNAL_COUNT = 12;
constexpr int HA_MSG_MAX_ENTRIES = 12;
constexpr size_t HA_MSG_SIZE = 49;
constexpr uint8_t HA_ROLE_MASTER = 0;
constexpr uint8_t HA_ROLE_SLAVE = 1;

// One HA signal: a bit of the register file. The sender mask says who reports its changes:
// 0 nobody, 1 only the master, 2 only the slave, 3 both.
struct ha_signal {
    const char* name;
    uint8_t reg;
    uint8_t bit;
    uint32_t sender_mask;
};
// Register 0x7C holds the inputs (0 to 4), 0x7D the outputs (5 to 11); the peer's outputs 5
// to 9 land on the inputs 0 to 4, its outputs 10 and 11 on their own bits.
extern const ha_signal g_ha_signals[HA_SIGNAL_COUNT];

// One change of an update message.
struct ha_entry {
    uint8_t reg;
    uint8_t bit;
    uint8_t value;
    uint8_t index;  // in g_ha_signals
};

// The entries of a received 49-byte message, or false when the message must be dropped
// whole: more than 12 entries, an entry that is not one of the outputs 5 to 11 with that
// output's register and bit, or a value that is not a bit.
bool ha_parse_message(const uint8_t* msg, std::vector<ha_entry>* entries);
// The 49 bytes of a message carrying `entries` (at most 12), the rest zero.
void ha_encode_message(const std::vector<ha_entry>& entries, uint8_t* msg);
// The position (0 to 4) of the entry's register and bit among the outputs 5 to 9, else -1.
int ha_signal_index_lookup(const ha_entry& entry);
// The role of `ha_loop_debug`'s word: slave only for a word that begins with "slave" (and
// not with "master"), else master; master without a word.
uint8_t ha_role_of_word(const char* word);

// Where one side of the link lives.
struct ha_link_config {
    uint8_t role = HA_ROLE_MASTER;
    std::string own_addr;   // the sender's and listener's address
    std::string peer_addr;  // the only address the listener serves
    uint16_t own_port = 0;  // the listener's port
    uint16_t peer_port = 0;
    std::string reg_file;  // this side's HA registers, one byte per register offset
    std::string log_path;
    uint32_t period_ms = 0;  // how often the sender looks for changes
    // 0: until `term`. n: the run ends once the sender has spent n periods (waiting on its
    // connection or between connection attempts) or has ended.
    uint32_t turns = 0;
};
// The link of the management network: the master at 169.254.3.1:50000, the slave at
// 169.254.3.2:50001, the register file of the emulated CPLD, "/tmp/ha.log", every 5 s.
ha_link_config ha_link_config_for(uint8_t role);

// One run of both threads until `term` is set (each looks at it at least every 100 ms).
// Answers 0 and does nothing while the log file (or a link) exists; 1 when the log cannot be
// created; the shell's status when `mgmt1` cannot be configured; else 0 after both threads
// have ended.
// `before_threads`, when given, runs once `mgmt1` is configured; its failure ends the run
// with 1.
int ha_loop_run(const ha_link_config& config, std::atomic<uint8_t>& term,
                tavik_status (*before_threads)() = nullptr);
// The command's run: the link of `role` until a termination signal ends the process, or for
// the turn limit of the service loops in the foreground (no signal watched).
int ha_loop_start(uint8_t role);
