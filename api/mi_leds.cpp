/*
 * Turns a module handle into its tree record and leaves the listing and the count handling to
 * st_get_leds, whose status it returns.
 */
#include "api/mi_leds.h"

#include "api/mi_handle.h"
#include "common/log.h"
#include "tree/st_records.h"

tavik_status mi_get_leds(mi_handle* handle, uint32_t shndl, int32_t names_only, led_entry* entries,
                         int32_t* count) {
    CHECK_PARAM(handle);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    return st_get_leds(subsys, names_only, entries, count);
}
