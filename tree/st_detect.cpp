#include "tree/st_detect.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "access/com.h"
#include "access/fru.h"
#include "access/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "tree/catalogue.h"
#include "tree/st_hw_setup.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

const char* text(const char* s) {
    return s ? s : "";
}

bool is_switch_type(uint32_t type) {
    return type == PCA9548 || (type >= CPLD_MUX1 && type <= CPLD_MUX4);
}

}  // namespace

int st_is_fru_detect_type(uint32_t type) {
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 12:
    case 16:
    case 41:
    case 55:
    case 58:
    case 67:
    case 69:
    case 70:
    case 91:
    case 99:
        return 0;
    default:
        return 1;
    }
}

tavik_status st_detect_current_module(subsystem* subsys, uint8_t read_fru, uint8_t index,
                                      subsystem_devs_info* desc) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(desc);
    CHECK_RC(get_subsystem_devs_info(subsys, desc));
    const uint32_t type = subsys->slot.subsystem_type;
    const i2c_dev_desc* fru_row = nullptr;
    st_find_i2c_dev_info(desc->devs, desc->num_of_devs, "FRU_EEPROM", &fru_row);
    TAVIK_LOG_D(
        "%s %s %d detect params: %s old_fru_ind = %d, read_fru = %d, fru_eeprom_ind  = %d, type = %d\n",
        __FILE__, __func__, __LINE__, text(subsys->hier_name), index, read_fru,
        fru_row ? int(fru_row - desc->devs) : -1, type);
    // A step skipped below must not leave the bus number unset: it is the record's own.
    const uint16_t bus_num = subsys->bus_num;
    if (st_is_fru_detect_type(type) && read_fru && (fru_row || type == SUBSYS_UNKNOWN)) {
        // The board's identity comes from its FRU, which this build does not read yet: the
        // answer is the one of a FRU that gives no identity fields.
        TAVIK_LOG_D("%s: no FRU identity for %s\n", __func__, text(subsys->hier_name));
        return TAVIK_AUTO_DETECT_FAILED;
    }
    if (bus_num == 1)
        CHECK_RC(com_reset_cpld_mux(type, subsys));
    return TAVIK_OK;
}

tavik_status st_detect_current_system(subsystem* subsys, system_extra_info* system_desc) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(system_desc);
    TAVIK_TRACE_TS("%s(%d) %s\n", __func__, __LINE__, text(subsys->slot.name));
    if (subsys->status.system_type == SYS_UNDEFINED) {
        // Finding the chassis type reads the system EEPROM, which this build does not do yet.
        TAVIK_LOG_D("%s: no system identity for %s\n", __func__, text(subsys->hier_name));
        return TAVIK_AUTO_DETECT_FAILED;
    }
    if (get_system_extra_info(uint32_t(subsys->status.system_type), system_desc) != TAVIK_OK) {
        fru_free_fields(&subsys->sys_fru_fields);
        subsys->num_of_sys_fru_fields = 0;
        return TAVIK_UNSUPPORTED_SYS;
    }
    uint32_t cpld_mgmt = 0;
    st_has_cpld_mgmt(subsys, &cpld_mgmt);
    subsys->has_cpld_mgmt = static_cast<uint8_t>(cpld_mgmt);
    const uint32_t sys = uint32_t(subsys->status.system_type);
    if (sys >= SYS_ZM136 && sys <= SYS_ZM139 && system_desc->irq_map_sys)
        CHECK_RC(set_subsystem_irq_map(subsys, system_desc->irq_map_sys,
                                       static_cast<uint8_t>(system_desc->irq_bus_type & 0xFF),
                                       system_desc->irq_card_type));
    TAVIK_TRACE_TS("%s(%d) %s\n", __func__, __LINE__, text(subsys->slot.name));
    return TAVIK_OK;
}

tavik_status st_get_switches_info_inst(subsystem* subsys, st_switch_inst** list, uint32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(list);
    CHECK_PARAM(count);
    *list = nullptr;
    *count = 0;
    uint32_t n = 0;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        if (is_switch_type(subsys->i2c_devs_list[i]->dev_info.type))
            ++n;
    }
    TAVIK_LOG_D("number of switches on subsystem \"%s\" is: %d\n", text(subsys->hier_name), n);
    if (n == 0)
        return TAVIK_OK;
    auto* inst = new (std::nothrow) st_switch_inst[n]();
    if (!inst)
        return TAVIK_MEM_ERROR;
    uint32_t k = 0;
    for (int32_t i = 0; i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (!is_switch_type(dev->dev_info.type))
            continue;
        std::snprintf(inst[k].name, sizeof(inst[k].name), "%s", text(dev->dev_info.name));
        inst[k].dev = dev;
        ++k;
    }
    *list = inst;
    *count = n;
    return TAVIK_OK;
}

tavik_status st_free_switches_info(st_switch_inst* list) {
    delete[] list;
    return TAVIK_OK;
}

tavik_status st_set_slot_num_gp(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return st_db_find_int_dev(subsys, "SLOT_NUM_GP", &subsys->slot_num_gp);
}
