#pragma once

// The management interface's kernel-interrupt operations: registration with the interrupt
// service, the receive of one notification, its decoding into an interrupt event, a row's
// signals by interrupt vector, and the CPLD interrupt lines.

#include <cstdint>

#include "common/status.h"
#include "tree/st_interrupts.h"

struct mi_handle;

// One decoded event; a list of them ends with the record whose signal id is 0xFEDC.
struct irq_signal_event {
    uint32_t hndl;  // the module concerned, 255 the chassis
    uint32_t signal_id;
    uint8_t signal_status;
    uint32_t spec;  // the action class (irq_action_spec)
};

struct subsystem_irq_signal {
    uint32_t signal_id;
    uint8_t status;
};

tavik_status mi_interrupts_register_process(mi_handle* handle);
tavik_status mi_interrupts_unregister_process(mi_handle* handle);

using mi_irq_err_callback = void (*)(tavik_status status);

// Receives one notification into `buf` (SYS_IRQ_RX_BUF_LEN bytes). The service's bus-error
// and false-alarm reports (84, 85, 86) reach `cb`, when given, before they are returned.
tavik_status mi_interrupts_rx_handler(mi_handle* handle, mi_irq_err_callback cb, uint8_t* buf);
// Decodes the notification in `buf` into `events`, which must hold two records: at most one
// event, then the end record. Every answer leaves the list terminated.
tavik_status mi_get_all_irq_signals(mi_handle* handle, uint8_t* buf, irq_signal_event* events);
// `vector`: interrupt bits, status bits, simulation byte. One entry per interrupt bit (so `out`
// holds up to 8), with the status masked to that bit.
tavik_status mi_get_subsystem_irq_signals(mi_handle* handle, uint32_t shndl, uint32_t row,
                                          const uint8_t vector[3], subsystem_irq_signal* out, uint8_t* count);
// One poll of the interrupt GPIOs (see st_get_interrupts); TAVIK_MORE_INTS asks for another.
tavik_status mi_get_interrupts(mi_handle* handle, st_int_info* out, uint32_t capacity, int32_t* count,
                               uint32_t int_mode);
// Enables CPLD interrupt line 0, 1 or 2 of the system.
tavik_status mi_enable_interrupts(mi_handle* handle, uint32_t line);

// The interrupt loop needs no more of the next calls than their answer 0: connecting opens no
// line and leaves `line` and `fd` as given; the digest and the capability calls write nothing,
// so the loop subscribes no leaf or spine card on a capability it did not ask for.
tavik_status mi_connect_interrupts(mi_handle* handle, int32_t* line, int32_t* fd);
tavik_status mi_disconnect_interrupts(mi_handle* handle, int32_t fd);
tavik_status mi_get_interrupts_digest(mi_handle* handle, uint32_t shndl, uint32_t* digest, uint32_t* mask);
tavik_status mi_get_interrupts_capability(mi_handle* handle, uint32_t shndl, uint32_t* available,
                                          uint32_t* set);
tavik_status mi_set_interrupts_capability(mi_handle* handle, uint32_t shndl, uint32_t caps);
tavik_status mi_set_interrupts(mi_handle* handle, uint32_t shndl, uint32_t mask);
// The system class of the tree's root, or TAVIK_BAD_PARAMS without a handle or tree.
int32_t get_system_class(mi_handle* handle);
