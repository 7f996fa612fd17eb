// The chip level of the management interface: queries, microcontrollers, keep-alive, bay id
// and the total power supply, each by device handle through the tree.

#include "api/mi_chip.h"

#include "access/device/dev_queries.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "common/log.h"
#include "drivers/cpld.h"
#include "tree/st_chip_pass.h"
#include "tree/st_dev_access.h"
#include "tree/st_device_services.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

// The chassis CPLD's register whose bits tell the QUENTA the management CPU is alive.
constexpr const char* kKeepAliveReg = "KEEPALIVE";
constexpr uint8_t kKeepAliveKeep = 0xEF;    // every bit but 4
constexpr uint8_t kKeepAliveOn = 0x10;      // bit 4
constexpr uint8_t kKeepAliveToggle = 0xDF;  // every bit but 5, which flips

tavik_status keepalive_cpld(mi_handle* handle, i2c_dev** cpld) {
    CHECK_RC(st_db_find_dev(handle->root, "/CPLD_TOR", cpld));
    return TAVIK_OK;
}

}  // namespace

// The device of the handle, or the look-up's status with its CHECK_RC line.
#define RESOLVE(handle, dhndl, dev) \
    i2c_dev* dev = nullptr;         \
    CHECK_RC(st_get_global_i2c_dev_by_hndl((handle)->root, (dhndl), &(dev)))

// The tree call with the device's own subsystem; its failure with a CHECK_RC line.
#define TREE_CALL(call)  \
    do {                 \
        CHECK_RC(call);  \
        return TAVIK_OK; \
    } while (0)

#define MI_QUERY(name, Record, tree_call)                                  \
    tavik_status name(mi_handle* handle, uint32_t dhndl, Record* record) { \
        CHECK_PARAM(handle);                                               \
        RESOLVE(handle, dhndl, dev);                                       \
        TREE_CALL(tree_call(dev->parent_subsystem, dev, record));          \
    }

MI_QUERY(mi_query_adm, adm_query_info, st_query_adm)
MI_QUERY(mi_query_monitor_volt, monitor_volt_list, st_query_monitor_volt)
MI_QUERY(mi_query_monitor_temp, monitor_temp_list, st_query_monitor_temp)
MI_QUERY(mi_query_adt, adt_reading, st_query_adt)
MI_QUERY(mi_query_lm, lm75_reading, st_query_lm)
MI_QUERY(mi_query_pcf8591, ps_analog_info, st_query_pcf8591)
MI_QUERY(mi_query_sysfs_dev, sysfs_query_info, st_query_sysfs_dev)
MI_QUERY(mi_ltc4151_query, power_reading, st_ltc4151_query)
MI_QUERY(mi_adm1191_query, power_reading, st_adm1191_query)
MI_QUERY(mi_pmbus_ps_query, sysfs_query_info, st_pmbus_ps_query)
MI_QUERY(mi_pmbus_ps_bbu_query, sysfs_query_info, st_pmbus_ps_bbu_query)
MI_QUERY(mi_sbs_bbu_query, sysfs_query_info, st_sbs_bbu_query)
MI_QUERY(mi_query_gpio, gpio_pin_state, st_query_gpio)
MI_QUERY(mi_query_quenta, quenta_info, st_query_quenta)
MI_QUERY(mi_prellix_query, prellix_block, st_prellix_query)

#undef MI_QUERY

tavik_status mi_dump_gpio(mi_handle* handle, uint32_t dhndl, const gpio_pin_state* pins) {
    CHECK_PARAM(handle);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(id_dump_gpio(dev, pins));
}

// ---- QUENTA ----

tavik_status mi_set_quenta(mi_handle* handle, uint32_t dhndl, uint32_t field_id, const char* value) {
    CHECK_PARAM(handle && value);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_set_quenta(dev->parent_subsystem, dev, field_id, value));
}

tavik_status mi_get_quenta(mi_handle* handle, uint32_t dhndl, uint32_t field_id, uint8_t* out) {
    CHECK_PARAM(handle && out);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_get_quenta(dev->parent_subsystem, dev, field_id, out));
}

tavik_status mi_get_quenta_int(mi_handle* handle, uint32_t dhndl, uint32_t* list, uint32_t* count) {
    CHECK_PARAM(handle && list && count);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_get_quenta_int(dev->parent_subsystem, dev, list, count));
}

tavik_status mi_dump_quenta_regs(mi_handle* handle, uint32_t dhndl, const quenta_info* info) {
    CHECK_PARAM(handle);
    RESOLVE(handle, dhndl, dev);
    (void)st_dump_quenta_regs(dev->parent_subsystem, dev, info);
    return TAVIK_OK;
}

tavik_status mi_quenta_read(mi_handle* handle, uint32_t dhndl, uint8_t block, uint32_t length, int32_t* count,
                            uint8_t* data) {
    CHECK_PARAM(handle && count && data);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_quenta_read(dev->parent_subsystem, dev, block, length, count, data, &handle->mutex));
}

tavik_status mi_quenta_write(mi_handle* handle, uint32_t dhndl, uint8_t block, uint32_t length,
                             uint8_t* data) {
    CHECK_PARAM(handle && data);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_quenta_write(dev->parent_subsystem, dev, block, length, data, &handle->mutex));
}

// ---- PRELLIX ----

tavik_status mi_prellix_read(mi_handle* handle, uint32_t dhndl, uint8_t block_id, uint32_t length,
                             int32_t* count, uint8_t* data) {
    CHECK_PARAM(handle && count && data);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_prellix_read(dev->parent_subsystem, dev, block_id, length, count, data, &handle->mutex));
}

tavik_status mi_prellix_fruread(mi_handle* handle, uint32_t dhndl, uint8_t request_length, uint32_t length,
                                int32_t* count, uint8_t* data) {
    CHECK_PARAM(handle && count && data);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(
        st_prellix_fruread(dev->parent_subsystem, dev, request_length, length, count, data, &handle->mutex));
}

tavik_status mi_prellix_write(mi_handle* handle, uint32_t dhndl, uint8_t block_id, uint32_t length,
                              const uint8_t* data) {
    CHECK_PARAM(handle && data);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_prellix_write(dev->parent_subsystem, dev, block_id, length, data, &handle->mutex));
}

tavik_status mi_prellix_dirty(mi_handle* handle, uint32_t dhndl, uint32_t* count, uint8_t* bitmap) {
    CHECK_PARAM(handle && count && bitmap);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_prellix_dirty(dev->parent_subsystem, dev, count, bitmap, &handle->mutex));
}

tavik_status mi_prellix_startinit(mi_handle* handle, uint32_t dhndl) {
    CHECK_PARAM(handle);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_prellix_startinit(dev->parent_subsystem, dev, &handle->mutex));
}

tavik_status mi_prellix_stopinit(mi_handle* handle, uint32_t dhndl, uint8_t value) {
    CHECK_PARAM(handle);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_prellix_stopinit(dev->parent_subsystem, dev, value, &handle->mutex));
}

tavik_status mi_prellix_uninit(mi_handle* handle, uint32_t dhndl) {
    CHECK_PARAM(handle);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_prellix_uninit(dev->parent_subsystem, dev, &handle->mutex));
}

tavik_status mi_dump_prellix(mi_handle* handle, uint32_t dhndl, prellix_block* blocks, uint32_t to_stdout) {
    CHECK_PARAM(handle);
    CHECK_RC(mi_prellix_query(handle, dhndl, blocks));
    RESOLVE(handle, dhndl, dev);
    (void)st_dump_prellix(dev->parent_subsystem, dev, blocks, to_stdout, &handle->mutex);
    return TAVIK_OK;
}

// ---- Bay id, power and keep-alive ----

tavik_status mi_get_blade_bayid(mi_handle* handle, uint32_t dhndl, uint8_t* bay_id) {
    CHECK_PARAM(handle && bay_id);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_get_blade_bayid(dev->parent_subsystem, dev, bay_id));
}

tavik_status mi_get_prellix_bayid(mi_handle* handle, uint32_t dhndl, uint8_t* bay_id) {
    CHECK_PARAM(handle && bay_id);
    RESOLVE(handle, dhndl, dev);
    TREE_CALL(st_get_blade_bayid(dev->parent_subsystem, dev, bay_id));
}

tavik_status mi_get_total_power_supply(mi_handle* handle, uint32_t dhndl, power_info* power) {
    CHECK_PARAM(handle && power);
    RESOLVE(handle, dhndl, dev);
    uint8_t present = 0;
    id_get_present(dev, &present);
    if (!present) {
        power->query_status = QS_NOT_PRESENT;
        return TAVIK_OK;
    }
    const tavik_status rc = st_get_i2c_dev_power(dev->parent_subsystem, dev, power);
    if (rc != TAVIK_OK)
        LOG_CHECK_RC(rc);
    return TAVIK_OK;
}

tavik_status mi_support_total_power_supply(mi_handle* handle) {
    CHECK_PARAM(handle && handle->root);
    return st_support_total_power_supply(handle->root->slot.subsystem_type) == TAVIK_OK
               ? TAVIK_OK
               : TAVIK_UNSUPPORTED_SUBSYS;
}

tavik_status mi_quenta_keepalive_start(mi_handle* handle) {
    CHECK_PARAM(handle);
    i2c_dev* cpld = nullptr;
    CHECK_RC(keepalive_cpld(handle, &cpld));
    uint8_t value = kKeepAliveOn;
    return id_cpld_write_reg_with_mask(cpld, kKeepAliveReg, kKeepAliveKeep, &value);
}

tavik_status mi_quenta_keepalive_stop(mi_handle* handle) {
    CHECK_PARAM(handle);
    i2c_dev* cpld = nullptr;
    CHECK_RC(keepalive_cpld(handle, &cpld));
    uint8_t value = 0;
    return id_cpld_write_reg_with_mask(cpld, kKeepAliveReg, kKeepAliveKeep, &value);
}

tavik_status mi_quenta_keepalive_notify(mi_handle* handle) {
    CHECK_PARAM(handle);
    i2c_dev* cpld = nullptr;
    CHECK_RC(keepalive_cpld(handle, &cpld));
    return id_cpld_toggle_reg(cpld, kKeepAliveReg, kKeepAliveToggle, 50000);
}
