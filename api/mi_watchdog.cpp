// The watchdog operations of the management interface: forwards to the tree's root.

#include "api/mi_watchdog.h"

#include "api/mi_handle.h"
#include "common/log.h"
#include "tree/st_irq_lines.h"
#include "tree/st_records.h"

// Hands each management call on to the tree, passing the root taken from the handle and returning
// the tree's status unchanged. The handle is checked before it is read for its root, and the
// configuration and capability pointers are checked here too. The interrupt subscription first
// finds the subsystem record, while the GPIO pin kick ends after the handle check. Nothing is kept
// here between calls.
tavik_status mi_watchdog_config(mi_handle* handle, const wd_config* config) {
    CHECK_PARAM(handle);
    CHECK_PARAM(config);
    return st_watchdog_config(handle->root, config);
}

tavik_status mi_watchdog_enable(mi_handle* handle, uint32_t mask, uint8_t keep_open, uint8_t unused) {
    CHECK_PARAM(handle);
    return st_watchdog_enable(handle->root, mask, keep_open, unused);
}

tavik_status mi_watchdog_disable(mi_handle* handle, uint32_t mask) {
    CHECK_PARAM(handle);
    return st_watchdog_disable(handle->root, mask);
}

tavik_status mi_get_watchdogs_capability(mi_handle* handle, uint8_t* count, int32_t* cap1, int32_t* cap2,
                                         int32_t* cap3, int32_t* cap4) {
    CHECK_PARAM(handle);
    // All five outputs are needed together: a caller that wants the count alone must still give
    // room for the four capabilities.
    CHECK_PARAM(count && cap1 && cap2 && cap3 && cap4);
    return st_get_watchdogs_capability(handle->root, count, cap1, cap2, cap3, cap4);
}

tavik_status mi_clear_watchdog(mi_handle* handle, uint32_t index, uint32_t value) {
    CHECK_PARAM(handle);
    return st_clear_watchdog(handle->root, index, value);
}

tavik_status mi_get_watchdog_counter(mi_handle* handle, uint32_t index, uint8_t* counter) {
    CHECK_PARAM(handle);
    return st_get_watchdog_counter(handle->root, index, counter);
}

tavik_status mi_modify_watchdog_timer(mi_handle* handle, uint32_t index, uint8_t timeout) {
    CHECK_PARAM(handle);
    return st_modify_watchdog_timer(handle->root, index, timeout);
}

tavik_status mi_kick_gpio_wd_pin(mi_handle* handle, uint8_t pin, uint8_t value) {
    (void)pin, (void)value;
    // Success tells only that the handle passed the check, not that a timer was restarted.
    CHECK_PARAM(handle);
    return TAVIK_OK;
}

tavik_status mi_subscribe_interrupts(mi_handle* handle, uint32_t shndl, uint32_t mask, int32_t enable) {
    CHECK_PARAM(handle);
    subsystem* subsys = nullptr;
    // The subscription works on the subsystem record, so a failed lookup ends the call before
    // anything is subscribed.
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    return st_subscribe_interrupts(subsys, shndl, mask, enable);
}

tavik_status mi_subscribe_ha_interrupts(mi_handle* handle, uint32_t value) {
    CHECK_PARAM(handle);
    return st_subscribe_ha_interrupts(handle->root, value);
}

tavik_status mi_subsystem_presence_force(mi_handle* handle, uint32_t value) {
    CHECK_PARAM(handle);
    return st_subsystem_presence_force(handle->root, value);
}
