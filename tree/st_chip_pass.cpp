// The tree's chip queries, QUENTA and PRELLIX forwarders and the blade's bay id.

#include "tree/st_chip_pass.h"

#include "access/device/dev_queries.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/cpld.h"
#include "tree/st_dev_access.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

template <class Output, tavik_status (*Query)(i2c_dev*, Output*)>
tavik_status call_query(i2c_dev* dev, void* output) {
    return Query(dev, static_cast<Output*>(output));
}

tavik_status call_gpio_query(i2c_dev* dev, void* output) {
    return id_query_gpio(dev, static_cast<gpio_pin_state*>(output), ST_GPIO_QUERY_PINS);
}

// Holds the mutex for the one device-layer call only; the failure line comes after the
// unlock, so a slow console never holds up the other thread's transaction.
template <class Call>
tavik_status locked(const char* func, int line, std::mutex* mutex, Call call) {
    CHECK_PARAM(mutex);
    tavik_status rc;
    {
        std::lock_guard<std::mutex> hold(*mutex);
        rc = call();
    }
    if (rc != TAVIK_OK)
        TAVIK_LOG_D("CHECK_RC: %s(%d) rc: %d\n", func, line, rc);
    return rc;
}

}  // namespace

#define ST_QUERY(name, Output, query)                                            \
    tavik_status name(subsystem* subsys, i2c_dev* dev, Output* out) {            \
        return st_get_i2c_dev_info(subsys, dev, out, call_query<Output, query>); \
    }

ST_QUERY(st_query_adm, adm_query_info, id_query_adm)
ST_QUERY(st_query_monitor_volt, monitor_volt_list, id_query_monitor_volt)
ST_QUERY(st_query_monitor_temp, monitor_temp_list, id_query_monitor_temp)
ST_QUERY(st_query_lm, lm75_reading, id_query_lm)
ST_QUERY(st_query_quenta, quenta_info, id_query_quenta)
ST_QUERY(st_prellix_query, prellix_block, id_prellix_query)
ST_QUERY(st_query_adt, adt_reading, id_query_adt)
ST_QUERY(st_query_pcf8591, ps_analog_info, id_query_pcf8591)
ST_QUERY(st_query_sysfs_dev, sysfs_query_info, id_query_sysfs)
ST_QUERY(st_query_pcf8574, uint8_t, id_query_pcf8574)
ST_QUERY(st_ltc4151_query, power_reading, id_query_ltc4151)
ST_QUERY(st_adm1191_query, power_reading, id_query_adm1191)
ST_QUERY(st_pmbus_ps_query, sysfs_query_info, id_query_pmbus_ps)
ST_QUERY(st_pmbus_ps_bbu_query, sysfs_query_info, id_query_pmbus_ps_bbu)
ST_QUERY(st_sbs_bbu_query, sysfs_query_info, id_query_sbs_bbu)

#undef ST_QUERY

tavik_status st_query_gpio(subsystem* subsys, i2c_dev* dev, gpio_pin_state* pins) {
    return st_get_i2c_dev_info(subsys, dev, pins, call_gpio_query);
}

// ---- QUENTA fields ----

tavik_status st_set_quenta(subsystem*, i2c_dev* dev, uint32_t field_id, const char* value) {
    return id_set_quenta(dev, field_id, value);
}

tavik_status st_get_quenta(subsystem*, i2c_dev* dev, uint32_t field_id, uint8_t* out) {
    return id_get_quenta(dev, field_id, out);
}

tavik_status st_get_quenta_int(subsystem*, i2c_dev* dev, uint32_t* list, uint32_t* count) {
    return id_get_quenta_int(dev, list, count);
}

tavik_status st_dump_quenta_regs(subsystem*, i2c_dev* dev, const quenta_info* info) {
    return id_dump_quenta_regs(dev, info);
}

// ---- Under the mutex ----

tavik_status st_prellix_read(subsystem*, i2c_dev* dev, uint8_t block_id, uint32_t length, int32_t* count,
                             uint8_t* data, std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex,
                  [&] { return id_prellix_read(dev, block_id, length, count, data); });
}

tavik_status st_prellix_fruread(subsystem*, i2c_dev* dev, uint8_t request_length, uint32_t length,
                                int32_t* count, uint8_t* data, std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex,
                  [&] { return id_prellix_fruread(dev, request_length, length, count, data); });
}

tavik_status st_prellix_write(subsystem*, i2c_dev* dev, uint8_t block_id, uint32_t length,
                              const uint8_t* data, std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex, [&] { return id_prellix_write(dev, block_id, length, data); });
}

tavik_status st_prellix_dirty(subsystem*, i2c_dev* dev, uint32_t* count, uint8_t* bitmap, std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex, [&] { return id_prellix_dirty(dev, count, bitmap); });
}

tavik_status st_prellix_startinit(subsystem*, i2c_dev* dev, std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex, [&] { return id_prellix_startinit(dev); });
}

tavik_status st_prellix_stopinit(subsystem*, i2c_dev* dev, uint8_t value, std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex, [&] { return id_prellix_stopinit(dev, value); });
}

tavik_status st_prellix_uninit(subsystem*, i2c_dev* dev, std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex, [&] { return id_prellix_uninit(dev); });
}

tavik_status st_dump_prellix(subsystem*, i2c_dev* dev, const prellix_block* blocks, uint32_t to_stdout,
                             std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex, [&] { return id_dump_prellix(dev, blocks, to_stdout); });
}

tavik_status st_quenta_read(subsystem*, i2c_dev* dev, uint8_t block, uint32_t length, int32_t* count,
                            uint8_t* data, std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex, [&] { return id_quenta_read(dev, block, length, count, data); });
}

tavik_status st_quenta_write(subsystem*, i2c_dev* dev, uint8_t block, uint32_t length, uint8_t* data,
                             std::mutex* mutex) {
    return locked(__func__, __LINE__, mutex, [&] { return id_quenta_write(dev, block, length, data); });
}

// ---- Bay id ----

tavik_status st_get_blade_bayid(subsystem* subsys, i2c_dev* dev, uint8_t* bay_id) {
    CHECK_PARAM(subsys && dev && bay_id);
    uint32_t managed = 0;
    CHECK_RC(st_has_cpld_mgmt(subsys, &managed));
    i2c_dev* cpld = nullptr;
    for (int32_t i = 0; i < subsys->num_of_i2c_devs && !cpld; ++i) {
        i2c_dev* d = subsys->i2c_devs_list ? subsys->i2c_devs_list[i] : nullptr;
        if (!d)
            continue;
        TAVIK_LOG_D("%s(%d) %d %s\n", __func__, __LINE__, d->dev_info.type,
                    d->dev_info.name ? d->dev_info.name : "");
        if (d->dev_info.type == CPLD_TOR_42)
            cpld = d;
    }
    if (!cpld)
        return TAVIK_UNSUPPORTED_DEV;
    uint8_t value = 0;
    CHECK_RC(id_cpld_get_input_val_by_comp(cpld, "GEO_ADDR", &value));
    *bay_id = value & 7;
    return TAVIK_OK;
}

tavik_status st_is_fixed(subsystem* subsys, int32_t* fixed) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(fixed);
    switch (subsys->slot.subsystem_type) {
    case SUBSYS_ZM127:
    case SUBSYS_ZM131:
    case SUBSYS_ZM172:
    case SUBSYS_ZM173:
        *fixed = 1;
        return 1;  // the answer is the flag itself
    default:
        *fixed = 0;
        return TAVIK_OK;
    }
}
