#pragma once

// The management interface's kernel-interrupt operations: the receive of one notification,
// its decoding into an interrupt event, a row's signals by interrupt vector, and the CPLD
// interrupt lines.

#include <cstdint>

#include "common/status.h"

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
// Enables CPLD interrupt line 0, 1 or 2 of the system.
tavik_status mi_enable_interrupts(mi_handle* handle, uint32_t line);
