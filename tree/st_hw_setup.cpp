#include "tree/st_hw_setup.h"

#include <cstring>

#include "access/fru/fru.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "tree/catalogue.h"
#include "tree/st_bus_reset.h"
#include "tree/st_detect.h"
#include "tree/st_devices.h"
#include "tree/st_fru_info.h"
#include "tree/st_ha.h"
#include "tree/st_leds.h"
#include "tree/st_open_standins.h"
#include "tree/st_pins.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

const char* text(const char* s) {
    return s ? s : "";
}

}  // namespace

tavik_status init_info_arr(subsystem* subsys, i2c_dev** out, uint32_t capacity, const char* const* names,
                           uint32_t count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    if (count > capacity) {
        TAVIK_LOG_E("init_info_arr: Number of dst member (%d) is greater that allowed (%d)\n", count,
                    capacity);
        return TAVIK_INT_ERROR;
    }
    for (uint32_t i = 0; names && i < count; ++i)
        CHECK_RC(st_db_find_int_dev(subsys, text(names[i]), &out[i]));
    return TAVIK_OK;
}

tavik_status st_init_bus_reset_data(subsystem* subsys, const char* const* names, uint32_t count) {
    CHECK_PARAM(subsys);
    if (count > ST_MAX_BUS_RESET_DEVS) {
        TAVIK_LOG_E("Number of bus resets (%d) is greater that allowed (%d)\n", count, ST_MAX_BUS_RESET_DEVS);
        return TAVIK_INT_ERROR;
    }
    for (uint32_t i = 0; names && i < count; ++i)
        CHECK_RC(st_db_find_int_dev(subsys, text(names[i]), &subsys->bus_reset_devs[i]));
    subsys->num_of_bus_reset_devs = names ? count : 0;
    return TAVIK_OK;
}

tavik_status st_init_sw_info(subsystem* subsys, const subsystem_devs_info* desc) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(desc);
    if (subsys->slot.subsystem_type == SUBSYS_WV_SWITCH)
        CHECK_RC(st_set_slot_num_gp(subsys));
    else
        subsys->slot_num_gp = nullptr;
    if (desc->sem_dev_name) {
        subsys->sem_in_use = 1;
        CHECK_RC(st_db_find_int_dev(subsys, desc->sem_dev_name, &subsys->sem_dev));
    }
    CHECK_RC(init_info_arr(subsys, subsys->st_pwr_gpios, ST_MAX_PWR_GPIOS, desc->pwr_gpios,
                           desc->num_of_pwr_gpios));
    CHECK_RC(init_info_arr(subsys, subsys->st_int_src_gpios, ST_MAX_INT_SRC_GPIOS, desc->int_src_gpios,
                           desc->num_of_int_src_gpios));
    CHECK_RC(st_init_bus_reset_data(subsys, desc->bus_reset_devs, desc->num_of_bus_reset_devs));
    tavik_status rc = st_db_find_int_dev(subsys, "RESET_SYS_GP", &subsys->bus_reset_gp);
    if (rc == TAVIK_NOT_EXIST_DEV) {
        subsys->bus_reset_gp = nullptr;
    } else if (rc != TAVIK_OK) {
        TAVIK_LOG_E("Failed to find %s GPIO !!\n", "RESET_SYS_GP");
        return rc;
    }
    CHECK_RC(st_find_fru_eeprom_devs(subsys));
    if (subsys->status.use_interrupts && desc->first_int_gp_name)
        CHECK_RC(st_db_find_int_dev(subsys, desc->first_int_gp_name, &subsys->first_int_gp));
    CHECK_RC(init_fan_controller(subsys, desc->fan_ctrls, desc->num_of_fan_ctrls, desc->fans,
                                 desc->num_of_fans, desc->hosted_slots, desc->num_of_hosted_slots));
    CHECK_RC(st_init_leds(subsys, desc->leds, desc->num_of_leds));
    return TAVIK_OK;
}

tavik_status update_power_state(subsystem* subsys, uint8_t* enable_i2c_access, uint8_t mode) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(enable_i2c_access);
    const uint32_t type = subsys->slot.subsystem_type;
    if ((*enable_i2c_access == 0 && mode == 0) || st_is_pwr_pin_blade_type(type) != TAVIK_OK)
        return TAVIK_OK;
    const bool sw_pin = st_is_sw_pwr_blade_type(type) == TAVIK_OK;
    const char* pin = sw_pin ? "SW_PWR_ON" : "FRU_PWR_ON#";
    const uint8_t powered_level = sw_pin ? 1 : 0;
    uint8_t value = 0;
    CHECK_RC(st_common_get_pin_real_val(subsys, pin, &value));
    if (value != powered_level) {
        *enable_i2c_access = 0;
        subsys->status.is_powered_on = 0;
    } else if (mode) {
        subsys->status.is_powered_on = 1;
    }
    return TAVIK_OK;
}

tavik_status st_init_hw_info(subsystem* subsys, const subsystem_devs_info* desc, uint8_t ha,
                             uint8_t enable_i2c_access, uint8_t accessible, uint8_t mode) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(desc);
    CHECK_RC(st_update_detachable_i2c_devs(subsys, enable_i2c_access, mode));
    if (!enable_i2c_access && !mode) {
        if (!accessible)
            subsys->num_of_fru_fields = 0;
        return TAVIK_OK;
    }
    TAVIK_LOG_D("-D- i2c access: subsystem: %s\n", text(subsys->hier_name));
    CHECK_RC(st_init_i2c_devs(subsys, mode));
    TAVIK_LOG_D("subsystem->subsystem_status.ignore_fru=%d\n", subsys->status.ignore_fru);
    if (!subsys->status.ignore_fru && !subsys->fru_fields)
        CHECK_RC(st_init_fru_info(subsys, desc));
    if (ha)
        CHECK_RC(init_ha(subsys));
    CHECK_RC(st_gpio_hacks(subsys, desc->init_gpios, desc->num_of_init_gpios));
    CHECK_RC(check_geo_addr(subsys));
    CHECK_RC(init_int_dev(subsys, desc->qsfp_temps, desc->num_of_qsfp_temps));
    return TAVIK_OK;
}

tavik_status st_rec_cleanup_i2c_switches_cashe(subsystem* subsys) {
    CHECK_PARAM(subsys);
    CHECK_RC(st_clean_switches_cache(subsys));
    subsystem** children = nullptr;
    int32_t count = 0;
    CHECK_RC(st_get_children_list(subsys, &children, &count));
    for (int32_t i = 0; children && i < count; ++i)
        CHECK_RC(st_rec_cleanup_i2c_switches_cashe(children[i]));
    return TAVIK_OK;
}

tavik_status st_init_display_name(subsystem* subsys) {
    CHECK_PARAM(subsys);
    subsys->display_name = subsys->hier_name && subsys->hier_name[0] ? subsys->hier_name : "MGMT";
    if (subsys->slot.name && std::strcmp(subsys->slot.name, "MGMT2") == 0)
        update_other_mgmt_display_name(subsys);
    return TAVIK_OK;
}

tavik_status update_other_mgmt_display_name(subsystem* subsys) {
    CHECK_PARAM(subsys);
    uint8_t slot = 0;
    if (subsys->parent)
        st_get_slot_number(subsys->parent, &slot);
    if (slot == 1)
        subsys->display_name = "MGMT2";
    else if (slot == 2)
        subsys->display_name = "MGMT1";
    return TAVIK_OK;
}
