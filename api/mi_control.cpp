// The control calls of the management interface and the identifiers taken from FRU fields.

#include "api/mi_control.h"

#include <cstdio>
#include <cstring>

#include "access/device/dev_cap.h"
#include "access/device/dev_fans.h"
#include "access/fru/fru.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "common/log.h"
#include "tree/st_dev_access.h"
#include "tree/st_device_services.h"
#include "tree/st_ha.h"
#include "tree/st_inventory.h"
#include "tree/st_leds.h"
#include "tree/st_pins.h"
#include "tree/st_records.h"
#include "tree/st_refresh.h"
#include "tree/st_resets.h"
#include "tree/subsystem.h"

namespace {

tavik_status lookup(const fru_block_fields* blocks, int32_t count, const char* name, uint64_t* value) {
    fru_field field{};
    snprintf(field.name, sizeof(field.name), "%s", name);
    tavik_status rc = com_get_fru_field(&field, blocks, count > 0 ? uint32_t(count) : 0);
    if (rc == TAVIK_OK)
        *value = field.value;
    return rc;
}

tavik_status lookup_n(const fru_block_fields* blocks, int32_t count, const char* prefix, int n,
                      uint64_t* value) {
    char name[FRU_FIELD_NAME_SIZE];
    snprintf(name, sizeof(name), "%s%d", prefix, n);
    return lookup(blocks, count, name, value);
}

bool all_zero(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

}  // namespace

// ---- Fans, LEDs and GPIO expanders ----

tavik_status get_tach_id_from_index(i2c_dev* ctrl, uint32_t dhndl, uint32_t tach, uint8_t* tach_id) {
    CHECK_PARAM(ctrl);
    CHECK_PARAM(tach_id);
    switch (ctrl->dev_info.type) {
    case QD:
    case HD:
    case VLM:
    case FTN:
        return id_qd_get_ctrl_tach_id(ctrl, dhndl, tach, tach_id);
    case CHASSIS_FAN:
    case REMOTE_CHASSIS_FAN:
        // The CPLD's driver has no table of its own: the tach number is its PWM index, and
        // without it the PWM register would be picked by whatever the caller's byte held.
        *tach_id = uint8_t(tach);
        return id_fan_cpld_get_ctrl_tach_id(ctrl, dhndl, uint8_t(tach));
    default:
        *tach_id = uint8_t(tach);
        return TAVIK_OK;
    }
}

tavik_status mi_set_fan_power(mi_handle* handle, uint32_t dhndl, uint32_t tach, uint32_t power,
                              uint32_t set_max_power) {
    CHECK_PARAM(handle);
    uint8_t present = 0;
    CHECK_RC(mi_get_i2c_dev_present(handle, dhndl, &present));
    if (!present)
        return TAVIK_NOT_EXIST_DEV;
    i2c_dev* ctrl = nullptr;
    CHECK_RC(st_get_fan_ctrl(handle->root, dhndl, &ctrl));
    uint8_t tach_id = 0;
    CHECK_RC(get_tach_id_from_index(ctrl, dhndl, tach, &tach_id));
    CHECK_RC(st_set_fan_power(ctrl->parent_subsystem, ctrl, tach_id, power, uint8_t(set_max_power)));
    return TAVIK_OK;
}

tavik_status mi_set_led(mi_handle* handle, uint32_t shndl, const char* led_name, uint32_t color) {
    CHECK_PARAM(handle);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    return st_set_led(subsys, led_name, color);
}

tavik_status mi_init_gpio(mi_handle* handle, uint32_t dhndl) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, &dev));
    CHECK_RC(st_gpio_init(dev->parent_subsystem, dev));
    return TAVIK_OK;
}

tavik_status mi_set_gpio_pin(mi_handle* handle, uint32_t dhndl, const char* pin, uint8_t value) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, &dev));
    CHECK_RC(st_set_gpio_pin(dev->parent_subsystem, dev, pin, value));
    return TAVIK_OK;
}

// ---- Counts, management side and slots ----

tavik_status mi_get_num_of_detachable_subsystems(mi_handle* handle, int32_t* count) {
    CHECK_PARAM(handle);
    return st_get_num_of_detachable_subsystems(handle->root, count);
}

tavik_status mi_get_num_of_detachable_i2c_devs(mi_handle* handle, int32_t* count) {
    CHECK_PARAM(handle);
    return st_get_num_of_detachable_i2c_devs(handle->root, count);
}

tavik_status mi_get_mgmt_side(mi_handle* handle, int32_t* side) {
    CHECK_PARAM(handle);
    CHECK_PARAM(side);
    return st_get_mgmt_side(handle->root, side);
}

tavik_status mi_get_slot_number(mi_handle* handle, uint8_t* slot) {
    CHECK_PARAM(handle);
    return st_get_slot_number(handle->root, slot);
}

tavik_status mi_get_slot_num_wv(mi_handle* handle, subsystem* subsys, uint8_t* slot) {
    CHECK_PARAM(slot);
    subsystem* resolved = nullptr;
    CHECK_RC(mi_common_get(handle, subsys, &resolved));
    return st_get_slot_num_wv(resolved, slot);
}

tavik_status mi_get_ports_subsystems(mi_handle* handle, uint32_t* shndls, int32_t* count) {
    (void)shndls;
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    printf("-D- This function is not implemented yet\n");
    return TAVIK_ERROR;
}

// ---- Switch ASICs and the open mode ----

tavik_status mi_get_main_orvn_dev(mi_handle* handle, uint32_t shndl, uint32_t* dhndl) {
    CHECK_PARAM(handle);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    return st_get_main_orvn_dev(subsys, dhndl);
}

tavik_status mi_is_orvn_dev(i2c_dev* dev) {
    return id_is_orvn_dev(dev);
}

tavik_status mi_is_master_open(mi_handle* handle, uint8_t* master) {
    CHECK_PARAM(handle);
    CHECK_PARAM(master);
    return st_get_full_open(handle->root, master);
}

// ---- Identifiers from FRU fields ----

void mac_from_fru_value(uint64_t value, uint8_t mac[6]) {
    for (int i = 0; i < 6; ++i)
        mac[i] = uint8_t(value >> (8 * (5 - i)));
}

void guid_from_fru_value(uint64_t value, uint8_t guid[8]) {
    for (int i = 0; i < 8; ++i)
        guid[i] = uint8_t(value >> (8 * (7 - i)));
}

tavik_status mi_macs_from_fru(const fru_block_fields* blocks, int32_t count, uint8_t asic_idx,
                              int32_t* rec_count, mac_grp_info* records) {
    CHECK_PARAM(rec_count);
    CHECK_PARAM(records);
    uint64_t value = 0;
    if (lookup(blocks, count, "UID0", &value) == TAVIK_OK) {
        mac_grp_info& r = records[0];
        guid_from_fru_value(value, r.guid_node);
        *rec_count = -1;
        r.asic_idx = asic_idx;
        if (lookup(blocks, count, "UID1", &value) != TAVIK_OK)
            return TAVIK_OK;
        // The base system GUID has always gone out in host byte order, unlike the node GUID;
        // what reads it expects that order.
        memcpy(r.guid_base_sys, &value, sizeof(r.guid_base_sys));
        uint8_t* const macs[] = {r.base_port_mac, r.base_fw_mac,  r.base_swid_mac,
                                 r.base_ipox_mac, r.base_fcf_mac, r.base_roce_mac};
        for (int i = 0; i < 6; ++i) {
            if (lookup_n(blocks, count, "UID", i + 2, &value) != TAVIK_OK)
                return TAVIK_OK;
            mac_from_fru_value(value, macs[i]);
        }
        return TAVIK_OK;
    }

    records[0].mac_range = 0;
    int current = 0;
    tavik_status rc = TAVIK_OK;
    for (int n = 1; n <= MAC_GRP_MAX_RECORDS; ++n) {
        mac_grp_info& r = records[current];
        rc = lookup_n(blocks, count, "BASE_MAC_", n, &value);
        if (rc != TAVIK_OK) {
            if (n == 1)
                continue;
            return TAVIK_OK;
        }
        mac_from_fru_value(value, r.base_mac);
        rc = lookup_n(blocks, count, "MAC_RANGE_", n, &value);
        if (rc == TAVIK_OK) {
            r.mac_range = uint16_t(value);
            rc = lookup_n(blocks, count, "BASE_GUID_", n, &value);
            if (rc == TAVIK_OK) {
                guid_from_fru_value(value, r.base_guid);
                // An unprogrammed group ends the list.
                if (all_zero(r.base_guid, sizeof(r.base_guid)) && r.mac_range == 0)
                    return TAVIK_OK;
            } else if (r.mac_range == 0) {
                return TAVIK_OK;
            }
        }
        r.asic_idx = asic_idx++;
        ++*rec_count;
        ++current;
    }
    CHECK_RC(rc);
    return TAVIK_OK;
}

tavik_status mi_get_system_fru_field(mi_handle* handle, fru_field* field) {
    CHECK_PARAM(handle);
    CHECK_PARAM(field);
    CHECK_RC(tavik_status(handle->sys_fru_status));
    return com_get_fru_field(field, handle->sys_fru,
                             handle->sys_fru_count > 0 ? uint32_t(handle->sys_fru_count) : 0);
}

tavik_status mi_get_system_all_fru_fields(mi_handle* handle, fru_block_fields* blocks, int32_t room,
                                          int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    CHECK_RC(tavik_status(handle->sys_fru_status));
    const int32_t total = handle->sys_fru_count > 0 ? handle->sys_fru_count : 0;
    *count = total;
    if (!blocks)
        return TAVIK_OK;
    if (room < total)
        return TAVIK_ERROR;
    return fru_copy_blocks(blocks, handle->sys_fru, total);
}

tavik_status mi_get_system_sys_img_guid(mi_handle* handle, uint64_t* guid) {
    CHECK_PARAM(guid);
    fru_field field{};
    snprintf(field.name, sizeof(field.name), "UID1");
    CHECK_RC(mi_get_system_fru_field(handle, &field));
    *guid = field.value;
    return TAVIK_OK;
}

tavik_status mi_get_subsystem_macs(mi_handle* handle, uint32_t shndl, int32_t* rec_count,
                                   mac_grp_info* records) {
    CHECK_PARAM(handle);
    CHECK_PARAM(rec_count);
    CHECK_PARAM(records);
    CHECK_RC(tavik_status(handle->sys_fru_status));
    subsystem* subsys = nullptr;
    const fru_block_fields* blocks = nullptr;
    int32_t count = 0;
    if (shndl == ROOT_SHNDL) {
        CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
        blocks = handle->sys_fru;
        count = handle->sys_fru_count;
    } else {
        uint8_t present = 0;
        if (mi_get_subsystem_is_present(handle, shndl, &present) != TAVIK_OK || !present)
            return TAVIK_NOT_EXIST_SUBSYS;
        CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
        int32_t fru_status = 0;
        CHECK_RC(st_get_fru_fields(subsys, &blocks, &count, &fru_status));
        CHECK_RC(tavik_status(fru_status));
    }
    uint8_t asic_idx = 0;
    CHECK_RC(st_get_asic_idx(subsys, &asic_idx));
    return mi_macs_from_fru(blocks, count, asic_idx, rec_count, records);
}
