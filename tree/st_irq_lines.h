#pragma once

// Kernel-delivered interrupts as the tree keeps them: the root's netlink socket record,
// module subscriptions, the CPLD interrupt-line devices, capability sets and the signal ids
// of the board's IRQ map.

#include <cstdint>

#include "common/status.h"

struct subsystem;

constexpr int ST_IRQ_LINE_ENABLE = 0;  // ioctl request of the line device
constexpr int ST_IRQ_LINE_DISABLE = 1;

tavik_status st_interrupts_register_process(subsystem* subsys);
tavik_status st_interrupts_unregister_process(subsystem* subsys);
tavik_status st_interrupts_rx_handler(subsystem* subsys, uint8_t* buf);
// `subsys` is the module to subscribe and `hndl` its own handle; leafs and spines are
// subscribed on their parent's socket, other boards only get their flag.
tavik_status st_subscribe_interrupts(subsystem* subsys, uint32_t hndl, uint32_t mask, int32_t enable);
tavik_status st_subscribe_ha_interrupts(subsystem* subsys, uint32_t hndl);
tavik_status st_enable_interrupts(subsystem* subsys, int32_t line);
tavik_status st_disable_interrupts(subsystem* subsys, int32_t fd);
tavik_status st_connect_interrupts(subsystem* subsys, int32_t* line, int32_t* fd);
tavik_status st_get_interrupts_capability(subsystem* subsys, uint32_t* available, uint32_t* set);
tavik_status st_set_interrupts_capability(subsystem* subsys, uint32_t caps);
tavik_status st_get_subsystem_irq_signals(subsystem* subsys, uint32_t hndl, uint32_t row, uint8_t position,
                                          uint32_t* signal);
tavik_status st_print_subsystem_hndl(subsystem* subsys);
// Closes the record's interrupt socket, if any, and frees its socket record.
void st_release_irq(subsystem* subsys);
