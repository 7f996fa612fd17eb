#pragma once

// The user side of the kernel interrupt service's netlink protocol: registration, module
// subscriptions, the receive of one notification, and the interrupt vocabulary (mask bits,
// capability groups, line, capability and signal names).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/status.h"

struct irq_map;

constexpr int NETLINK_SYS_IRQ_SOCK = 2;

constexpr uint16_t SYS_IRQ_NL_CONTROL = 0x10;
constexpr uint16_t SYS_IRQ_NL_REGISTER = 0x11;
constexpr uint16_t SYS_IRQ_NL_UNREGISTER = 0x12;
constexpr uint16_t SYS_IRQ_NL_INTERRUPT = 0x13;
constexpr uint16_t SYS_IRQ_NL_ENABLE = 0x14;
constexpr uint16_t SYS_IRQ_NL_DISABLE = 0x15;
constexpr uint16_t SYS_IRQ_NL_HANDLER_ERR = 0x16;
constexpr uint16_t SYS_IRQ_NL_RECOVERED = 0x17;
constexpr uint16_t SYS_IRQ_NL_FALSE_ALARM = 0x18;

constexpr size_t NL_HDR_LEN = 16;
constexpr size_t SYS_IRQ_MSG_LEN = 20;
constexpr size_t SYS_IRQ_EVENT_LEN = 56;
constexpr size_t SYS_IRQ_LABEL_LEN = 44;
constexpr size_t SYS_IRQ_RX_MAX = 528;
// The caller's receive buffer; the event lands in its last SYS_IRQ_EVENT_LEN bytes.
constexpr size_t SYS_IRQ_RX_BUF_LEN = 7624;
constexpr size_t SYS_IRQ_EVENT_OFFSET = SYS_IRQ_RX_BUF_LEN - SYS_IRQ_EVENT_LEN;

// Registration states: the types of the messages that set them.
constexpr uint32_t SYS_IRQ_REGISTERED = SYS_IRQ_NL_REGISTER;
constexpr uint32_t SYS_IRQ_UNREGISTERED = SYS_IRQ_NL_UNREGISTER;

// The payload of an interrupt message, as it lies in the message from byte 16 on.
struct sys_irq_nl_event {
    uint32_t id;
    char label[SYS_IRQ_LABEL_LEN];  // not always terminated
    uint32_t nr;                    // the interrupting module's bus number; 0 the chassis
    uint8_t event;                  // the signal status
    uint8_t presence;               // copied into the module's record by the decoder
    uint8_t unused[2];
};
static_assert(sizeof(sys_irq_nl_event) == SYS_IRQ_EVENT_LEN);

// One per system, held by the root. A thread blocks in its receive while another unregisters
// and closes it (a service loop's termination), so the descriptor and the state are atomic.
struct sys_irq_sock {
    std::atomic<int32_t> fd{-1};
    uint32_t seq = 0;
    uint32_t trace_a = 0;
    uint32_t trace_b = 0;
    uint32_t pid = 0;
    std::atomic<uint32_t> state{0};
};

tavik_status system_interrupts_register_process(int32_t line, sys_irq_sock* sock);
tavik_status system_interrupts_unregister_process(sys_irq_sock* sock);
tavik_status system_interrupts_module_subscribe(sys_irq_sock* sock, uint16_t module, uint8_t position,
                                                int32_t enable);
tavik_status send_reg_unreg_msg(sys_irq_sock* sock, uint16_t type, uint32_t payload);
// Blocks for one message from the kernel and stores an event in the last bytes of `buf`
// (SYS_IRQ_RX_BUF_LEN bytes). Messages from any other sender, and messages whose length
// does not hold what their type needs, are dropped and the wait goes on.
tavik_status system_interrupts_rx_handler(sys_irq_sock* sock, uint8_t* buf);
tavik_status system_interrupts_open(const uint32_t* int_id, int32_t* fd);

// Whether a received message may be taken: the kernel as sender, and a length that covers
// the header and, for an event, its payload, within the bytes that arrived.
bool sys_irq_msg_acceptable(uint32_t sender_pid, uint32_t sender_groups, const uint8_t* msg, size_t received);
// The event's label as text: at most SYS_IRQ_LABEL_LEN characters, always terminated.
void sys_irq_label_text(const sys_irq_nl_event& ev, char (&out)[SYS_IRQ_LABEL_LEN + 1]);

// ---- Mask bits and capabilities ----

constexpr int IRQ_CAP_GROUPS = 18;
// The mask bits of capability bit i.
uint64_t irq_cap_group_mask(int i);
// The capability set whose groups meet `mask`.
uint32_t irq_caps_of_mask(uint64_t mask);
// The bits of `avail` in the groups of the capabilities `requested`.
uint64_t irq_mask_of_caps(uint32_t requested, uint64_t avail);

tavik_status system_get_interrupts_capability(const irq_map* sys_map, const irq_map* def_map,
                                              uint64_t int_cap_real, uint32_t* available, uint32_t* set);
tavik_status system_set_interrupts_capability(const irq_map* sys_map, uint64_t* int_cap_real,
                                              uint32_t requested);
void system_interrupts_dump_mask(uint64_t mask);

// ---- Names ----

struct nl_type_entry {
    int value;
    const char* name;
};
extern const nl_type_entry g_sys_irq_nl_types[];
extern const size_t g_sys_irq_nl_types_count;

const char* int_line_name(int32_t value);
const char* int_cap_name(int32_t value);
const char* int_signal_name(int32_t value);
// The entry's name, or "#<value>" (in a buffer of the calling thread).
const char* nl_type_name(const nl_type_entry* table, size_t count, int value);

constexpr int INT_LINE_NAMES = 46;
constexpr int INT_CAP_NAMES = 17;
constexpr int INT_SIGNAL_NAMES = 352;
constexpr uint32_t IRQ_SIGNAL_NONE = 0xFEDC;
