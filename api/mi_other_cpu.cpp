/*
 * Passes requests about spines, the other management CPU and bus resets to the tree functions on
 * handle->root, returning their status. The logic added here is in the other-CPU sequences, which
 * choose the reset level by system type, fix the order of the pin writes and accept boards without
 * HA pins. No mutex is locked here; mi_reset_other_spine hands the handle's mutex down to the tree
 * instead. mi_reset_i2c_and_close gives up the handle on success, so it has to be the last call
 * made with it.
 */
#include "api/mi_other_cpu.h"

#include "api/mi_handle.h"
#include "common/enums.h"
#include "common/log.h"
#include "host/host.h"
#include "tree/st_bus_reset.h"
#include "tree/st_ha.h"
#include "tree/st_leds.h"
#include "tree/st_pins.h"
#include "tree/st_records.h"
#include "tree/st_resets.h"

namespace {

// The level of "RESET_TO_OTHER_CPU" that holds the other CPU in reset, by the handle's system.
uint8_t other_cpu_reset_level(const mi_handle* handle) {
    return handle->system_type == SYS_ZM181 ? 1 : 0;
}

// Boards without the HA indication pins answer TAVIK_UNSUPPORTED_SUBSYS, which the other-CPU
// sequences take as done.
bool ha_pin_ok(tavik_status rc) {
    // Just this one status is forgiven; another failure of the HA pin still ends the sequence that
    // asked.
    return rc == TAVIK_OK || rc == TAVIK_UNSUPPORTED_SUBSYS;
}

}  // namespace

tavik_status mi_can_temp_controller_work(mi_handle* handle, uint8_t* can_work) {
    CHECK_PARAM(handle);
    return st_can_temp_controller_work(handle->root, can_work);
}

tavik_status mi_get_leaves_num(mi_handle* handle, int32_t* count) {
    CHECK_PARAM(handle);
    return st_get_leaves_num(handle->root, count);
}

tavik_status mi_get_main_spine(mi_handle* handle, uint32_t* shndl) {
    CHECK_PARAM(handle);
    return st_get_main_spine(handle->root, shndl);
}

tavik_status mi_get_other_main_spine(mi_handle* handle, uint32_t* shndl) {
    CHECK_PARAM(handle);
    return st_get_other_main_spine(handle->root, shndl);
}

// The answer travels in the status itself, with 0 for yes. A failed look-up of the device comes
// back through the same value, so non-zero covers both "no" and "not found".
tavik_status mi_is_other_spine_of_felnor(mi_handle* handle, uint32_t dhndl) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, &dev));
    return st_is_other_spine_of_felnor(handle->root, dev);
}

tavik_status mi_assert_other_cpu_reset(mi_handle* handle) {
    CHECK_PARAM(handle);
    // The reset pin goes first: when it cannot be driven, the HA indication is left as it was.
    CHECK_RC(st_set_other_cpu_reset(handle->root, other_cpu_reset_level(handle)));
    const tavik_status rc = st_set_other_cpu_ha_reset(handle->root);
    if (!ha_pin_ok(rc))
        return rc;
    // Boards without the HA pin wait here too. mi_reset_other_cpu releases right after this
    // returns, so the wait is what gives its reset pulse a length of at least 200 us.
    tavik::host().sleep_us(200);
    return TAVIK_OK;
}

tavik_status mi_deassert_other_cpu_reset(mi_handle* handle) {
    CHECK_PARAM(handle);
    // The release level is the opposite of the hold level: SYS_ZM181 holds with 1 and releases
    // with 0, other systems hold with 0 and release with 1.
    return st_set_other_cpu_reset(handle->root, other_cpu_reset_level(handle) ? 0 : 1);
}

tavik_status mi_reset_other_cpu(mi_handle* handle) {
    // Also covers the null handle, which the assert half checks.
    CHECK_RC(mi_assert_other_cpu_reset(handle));
    return mi_deassert_other_cpu_reset(handle);
}

tavik_status mi_power_on_other_cpu(mi_handle* handle) {
    CHECK_PARAM(handle);
    // Mirror image of mi_power_off_other_cpu: the indication is cleared before power comes, and a
    // failed clear leaves the power untouched.
    const tavik_status rc = st_clear_other_cpu_ha_reset(handle->root);
    if (!ha_pin_ok(rc))
        return rc;
    // The argument does not read as yes or no: 0 switches the power on, and the 1 in
    // mi_power_off_other_cpu switches it off.
    return st_set_other_cpu_power_on(handle->root, 0);
}

tavik_status mi_power_off_other_cpu(mi_handle* handle) {
    CHECK_PARAM(handle);
    CHECK_RC(st_set_other_cpu_power_on(handle->root, 1));
    const tavik_status rc = st_set_other_cpu_ha_reset(handle->root);
    // An error returned from here means the power-off itself had already succeeded.
    return ha_pin_ok(rc) ? TAVIK_OK : rc;
}

tavik_status mi_is_supporting_reset_other_cpu(mi_handle* handle) {
    CHECK_PARAM(handle);
    i2c_dev* device = nullptr;
    // The status is the whole answer; the device that the tree call also hands out is dropped.
    return st_is_supporting_reset_other_cpu(handle->root, &device);
}

tavik_status mi_is_supporting_power_other_cpu(mi_handle* handle) {
    CHECK_PARAM(handle);
    i2c_dev* device = nullptr;
    return st_is_supporting_power_other_cpu(handle->root, &device);
}

tavik_status mi_get_other_cpu_present(mi_handle* handle, uint8_t* present) {
    CHECK_PARAM(handle);
    CHECK_PARAM(present);
    return st_get_other_cpu_present(handle->root, present);
}

tavik_status mi_is_other_cpu_master(mi_handle* handle, uint8_t* master) {
    CHECK_PARAM(handle);
    return st_is_other_cpu_master(handle->root, master);
}

tavik_status mi_clear_other_cpu_ha_reset(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_clear_other_cpu_ha_reset(handle->root);
}

tavik_status mi_set_other_cpu_ha_reset(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_set_other_cpu_ha_reset(handle->root);
}

tavik_status mi_clear_cpu_ha_support(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_clear_cpu_ha_support(handle->root);
}

tavik_status mi_set_cpu_ha_support(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_set_cpu_ha_support(handle->root);
}

tavik_status mi_get_ha_last_reset_ind(mi_handle* handle, uint8_t* indication) {
    CHECK_PARAM(handle);
    return st_get_ha_last_reset_ind(handle->root, indication);
}

tavik_status mi_get_ha_capabilities(mi_handle* handle, uint32_t* caps) {
    CHECK_PARAM(handle);
    return st_get_ha_capabilities(handle->root, caps);
}

tavik_status mi_is_other_cpu_supporting_ha(mi_handle* handle, uint8_t* supporting) {
    CHECK_PARAM(handle);
    return st_is_other_cpu_supporting_ha(handle->root, supporting);
}

tavik_status mi_reset_other_spine(mi_handle* handle) {
    CHECK_PARAM(handle);
    // The mutex is passed unlocked, since a std::mutex must not be locked again by the thread that
    // holds it.
    return st_reset_other_spine(handle->root, &handle->mutex);
}

tavik_status mi_reset_i2c_and_close(mi_handle* handle) {
    CHECK_PARAM(handle);
    // Has to come before the close, as it works on handle->root.
    CHECK_RC(st_reset_i2c(handle->root));
    mi_close(handle);
    return TAVIK_OK;
}

tavik_status mi_reset_i2c_nopower_change(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_reset_i2c_nopower_change(handle->root);
}
