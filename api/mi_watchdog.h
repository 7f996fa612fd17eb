#pragma once

// The management interface's watchdog operations and the module interrupt subscription:
// each checks its arguments and hands the work to the tree with the handle's root.

#include <cstdint>

#include "common/status.h"
#include "tree/st_watchdogs.h"

struct mi_handle;

tavik_status mi_watchdog_config(mi_handle* handle, const wd_config* config);
tavik_status mi_watchdog_enable(mi_handle* handle, uint32_t mask, uint8_t keep_open, uint8_t unused);
tavik_status mi_watchdog_disable(mi_handle* handle, uint32_t mask);
tavik_status mi_get_watchdogs_capability(mi_handle* handle, uint8_t* count, int32_t* cap1, int32_t* cap2,
                                         int32_t* cap3, int32_t* cap4);
tavik_status mi_clear_watchdog(mi_handle* handle, uint32_t index, uint32_t value);
tavik_status mi_get_watchdog_counter(mi_handle* handle, uint32_t index, uint8_t* counter);
tavik_status mi_modify_watchdog_timer(mi_handle* handle, uint32_t index, uint8_t timeout);
// The watchdog pin of the GPIO kind has no kick: it answers 0 and does nothing.
tavik_status mi_kick_gpio_wd_pin(mi_handle* handle, uint8_t pin, uint8_t value);
tavik_status mi_subscribe_interrupts(mi_handle* handle, uint32_t shndl, uint32_t mask, int32_t enable);
tavik_status mi_subscribe_ha_interrupts(mi_handle* handle, uint32_t value);
tavik_status mi_subsystem_presence_force(mi_handle* handle, uint32_t value);
