#include "api/mi_bus.h"

#include <cerrno>
#include <initializer_list>

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "access/bus/write_back.h"
#include "access/device/dev_fans.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/report_names.h"
#include "common/small_helpers.h"
#include "host/host.h"
#include "tree/st_ha.h"
#include "tree/st_inventory.h"
#include "tree/st_module_power.h"
#include "tree/st_open.h"
#include "tree/st_ps_readings.h"
#include "tree/st_qsfp.h"
#include "tree/st_records.h"
#include "tree/st_resets.h"
#include "tree/subsystem.h"

namespace {

// A failed look-up leaves its CHECK_RC line, as the interface does for every resolution.
tavik_status resolve_dev(mi_handle* handle, uint32_t dhndl, i2c_dev** dev) {
    CHECK_RC(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, dev));
    return TAVIK_OK;
}

}  // namespace

tavik_status mi_get_subsystem_parent_bus(mi_handle* handle, uint32_t shndl, uint16_t* bus) {
    CHECK_PARAM(handle);
    CHECK_PARAM(bus);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    return st_get_parent_bus_num(subsys, bus);
}

tavik_status mi_is_main_bus_stuck(mi_handle* handle) {
    CHECK_PARAM(handle);
    constexpr int attempts = 5;
    tavik_status rc = TAVIK_OK;
    for (int i = 0; i < attempts; ++i) {
        rc = com_check_bus_stuck(handle->root);
        if (rc == TAVIK_OK)
            return TAVIK_OK;
    }
    return rc;
}

tavik_status mi_set_system_bus_recovery(mi_handle* handle, uint8_t enable) {
    CHECK_PARAM(handle);
    return st_set_system_bus_recovery(handle->root, enable);
}

tavik_status mi_get_subsystem_bus_failure_cntr(mi_handle* handle, uint32_t shndl, uint64_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    return st_get_subsystem_bus_failure_cntr(subsys, count);
}

tavik_status mi_get_dvice_bus_failure_cntr(mi_handle* handle, uint32_t dhndl, uint64_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return st_get_device_bus_failure_cntr(dev, count);
}

int mi_pulse_gpio_reset() {
    constexpr int bus = 0;
    constexpr uint16_t expander = 0x20;
    constexpr uint32_t config_port0 = 6;
    constexpr uint32_t output_port0 = 2;
    // Both registers go back with one pin changed: the other pins' bits as the chip holds them.
    int failed = 0;
    auto read_port = [&](uint32_t reg, uint8_t* byte) {
        const tavik_status rc = read_write_back_byte(
            [&](uint8_t* b) {
                failed = orvn_i2c_read(bus, expander, reg, 1, b, 1);
                return failed < 0 ? TAVIK_CR_ERROR : TAVIK_OK;
            },
            byte);
        return rc == TAVIK_OK ? 0 : (failed < 0 ? failed : -EIO);
    };
    uint8_t config = 0;
    int rc = read_port(config_port0, &config);
    if (rc < 0)
        return rc;
    config &= uint8_t(~1u);
    rc = orvn_i2c_write(bus, expander, config_port0, 1, &config, 1);
    if (rc < 0)
        return rc;
    uint8_t output = 0;
    rc = read_port(output_port0, &output);
    if (rc < 0)
        return rc;
    output &= uint8_t(~1u);
    rc = orvn_i2c_write(bus, expander, output_port0, 1, &output, 1);
    if (rc < 0)
        return rc;
    output |= 1u;
    return orvn_i2c_write(bus, expander, output_port0, 1, &output, 1);
}

tavik_status mi_get_modules_power_state(mi_handle* handle, st_module_pwr_rec* records, int32_t* count) {
    CHECK_PARAM(handle);
    return st_get_modules_power_state(handle->root, records, count);
}

tavik_status mi_set_modules_power_state(mi_handle* handle, const st_module_pwr_rec* records, int32_t count) {
    CHECK_PARAM(handle);
    return st_set_modules_power_state(handle->root, records, count);
}

tavik_status mi_get_modules_fatal_reason(mi_handle* handle, st_module_fatal_rec* records, int32_t* count) {
    CHECK_PARAM(handle);
    return st_get_modules_fatal_reason(handle->root, records, count);
}

tavik_status mi_route_to_port(mi_handle* handle, subsystem* subsys, uint32_t port, uint32_t reset) {
    CHECK_PARAM(handle);
    subsystem* resolved = nullptr;
    CHECK_RC(mi_common_get(handle, subsys, &resolved));
    return st_route_to_port(resolved, uint8_t(port), uint8_t(reset));
}

tavik_status mi_free_qsfp_port(mi_handle* handle, subsystem* subsys, uint32_t port) {
    CHECK_PARAM(handle);
    subsystem* resolved = nullptr;
    CHECK_RC(mi_common_get(handle, subsys, &resolved));
    return st_free_qsfp_port(resolved, uint8_t(port));
}

tavik_status mi_is_an_mgmt_zr4_present(mi_handle* handle, uint8_t* present) {
    CHECK_PARAM(handle);
    return st_is_an_mgmt_zr4_present(handle->root, present);
}

tavik_status mi_set_temp_hi_threshold(mi_handle* handle, uint32_t dhndl, double high) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return st_change_thresholds(dev->parent_subsystem, dev, high);
}

tavik_status mi_get_default_temp_hi_threshold(mi_handle* handle, uint32_t dhndl, double* high) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return id_get_default_temp_hi_threshold(dev, high);
}

tavik_status mi_restore_default_temp_hi_threshold(mi_handle* handle, uint32_t dhndl) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return st_restore_default_thresholds(dev->parent_subsystem, dev);
}

tavik_status mi_set_fan_speed_min_threshold(mi_handle* handle, uint32_t dhndl, uint32_t fan, double rpm) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return st_change_fan_speed_thresholds(dev->parent_subsystem, dev, fan, rpm);
}

tavik_status mi_get_default_fan_speed_min_threshold(mi_handle* handle, uint32_t dhndl, uint32_t fan,
                                                    double* rpm) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return id_get_default_min_speed_threshold(dev, uint8_t(fan), rpm);
}

tavik_status mi_get_curr_fan_speed_min_threshold(mi_handle* handle, uint32_t dhndl, uint32_t fan,
                                                 double* rpm) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return id_get_curr_fan_speed_min_threshold(dev, uint8_t(fan), rpm);
}

tavik_status mi_restore_default_fan_speed_min_threshold(mi_handle* handle, uint32_t dhndl, uint32_t fan) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return st_restore_default_speed_thresholds(dev->parent_subsystem, dev, fan);
}

tavik_status mi_get_i2c_dev_qd_id(mi_handle* handle, uint32_t dhndl, uint8_t* asic_idx) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return id_get_qd_id(dev, asic_idx);
}

tavik_status mi_get_dev_address(mi_handle* handle, uint32_t dhndl, uint32_t* address) {
    CHECK_PARAM(handle);
    CHECK_PARAM(address);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    uint8_t slave = 0;
    uint16_t bus = 0;
    CHECK_RC(id_get_slave_addr(dev, &slave));
    CHECK_RC(id_get_bus_id(dev, &bus));
    *address = uint32_t(slave) | (uint32_t(bus) << 8);
    return TAVIK_OK;
}

tavik_status mi_get_local_pci_access(mi_handle* handle, uint32_t* value) {
    CHECK_PARAM(handle);
    CHECK_PARAM(value);
    *value = 18100;
    return TAVIK_OK;
}

tavik_status mi_get_max_num_of_qd_devs(mi_handle* handle, uint8_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    const int32_t type = handle->system_type;
    if (type < 16 || type > 64 || one_of(uint32_t(type), {17, 23, 40, 41, 42, 43, 56, 57}))
        return TAVIK_UNSUPPORTED_SYS;
    uint32_t asics = 0;
    CHECK_RC(st_get_num_of_orvn_devs(handle->root, &asics));
    *count = uint8_t(asics);
    for (int32_t i = 0; i < handle->root->num_of_subsystems; ++i) {
        CHECK_RC(st_get_num_of_orvn_devs(handle->root->subsystems_list[i], &asics));
        *count = uint8_t(*count + asics);
    }
    return TAVIK_OK;
}

tavik_status mi_get_other_cpu_power_state(mi_handle* handle, uint8_t* powered_off) {
    CHECK_PARAM(handle);
    CHECK_PARAM(powered_off);
    subsystem* root = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, 255, &root));
    return st_is_other_cpu_powered_off(root, powered_off);
}

tavik_status mi_assert_other_spine_reset_ovrd(mi_handle* handle) {
    CHECK_PARAM(handle);
    CHECK_RC(st_set_other_spine_reset_ovrd(handle->root, 0));
    tavik::host().sleep_us(200);
    return TAVIK_OK;
}

tavik_status mi_deassert_other_spine_reset_ovrd(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_set_other_spine_reset_ovrd(handle->root, 1);
}

tavik_status mi_other_spine_sys_reset(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_set_other_spine_sys_reset(handle->root);
}

tavik_status mi_hw_reset(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_hw_reset(handle->root);
}

tavik_status mi_assert_reset_signal(mi_handle* handle, uint32_t signal) {
    CHECK_PARAM(handle);
    return st_assert_reset_signal(handle->root, signal);
}

tavik_status mi_get_system_reset_cause(mi_handle* handle, uint8_t print, uint32_t* main_cause,
                                       uint32_t* ha_cause, uint32_t* third_cause) {
    CHECK_PARAM(handle);
    CHECK_PARAM(main_cause);
    CHECK_PARAM(ha_cause);
    // No reset-cause register gives the third cause; it must never print as a read value.
    if (third_cause)
        *third_cause = 0xFFFFFFFF;
    int32_t ha = -1;
    CHECK_RC(st_get_system_reset_cause(handle->root, main_cause, &ha));
    *ha_cause = uint32_t(ha);
    if (!print || !tavik_dbg_on(1))
        return TAVIK_OK;
    const uint32_t main_value = *main_cause;
    if (one_of(main_value, {1, 2, 4, 8, 16, 32, 64, 256, 512})) {
        const int row = reset_cause_index(main_value);
        TAVIK_LOG_N("Reset Cause: %s\n",
                    handle->system_type == SYS_ZM185 ? reset_cause3_name[row] : reset_cause_name[row]);
    }
    if (*ha_cause == 0)
        TAVIK_LOG_N("Reset Cause HA: %s reset_cause_ha\n", reset_cause_name[reset_cause_index(0)]);
    else if (*ha_cause == 128)
        TAVIK_LOG_N("Reset Cause: %s\n", reset_cause_name[reset_cause_index(main_value)]);
    if (third_cause && handle->system_type == SYS_ZM181 && one_of(*third_cause, {0, 1, 2, 4, 8, 16, 32, 128}))
        TAVIK_LOG_N("Reset Cause: %s\n", reset_cause_ha_name[reset_cause_ha_index(*third_cause)]);
    return TAVIK_OK;
}
