/*
 * Answers queries about one device or one subsystem. Device readings and battery settings go
 * through a typed wrapper, via_tree and st_get_i2c_dev_info to a device-layer function, whose
 * status comes back unchanged. Subsystem queries read fields that earlier steps left in the
 * record, such as the status bytes, the FRU blocks and the child list. Fan directions take the
 * longest path: from the module up to the root, then through the chassis CPLD by pin name. Nothing
 * here fills the record, so the answers are as fresh as the last open or update.
 */
#include "tree/st_dev_access.h"

#include <algorithm>
#include <cstdio>

#include "access/device/dev_cap.h"
#include "access/device/dev_readings.h"
#include "access/fru/fru.h"
#include "access/fru/fru_formats.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/cpld.h"
#include "drivers/fan_cpld.h"
#include "tree/st_device_services.h"
#include "tree/st_inventory.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/subsystem.h"

namespace {

// Stored for fans 0 and 1 when the chassis type is not one that reports directions. The CPLD path
// stores the pin value itself instead.
constexpr uint32_t FAN_DIR_UNKNOWN = 2;

// Binds a typed device-layer getter to the generic form.
template <class Output, tavik_status (*Getter)(i2c_dev*, Output*)>
tavik_status call_getter(i2c_dev* dev, void* output) {
    // The cast is unchecked: Output has to be the type via_tree erased, which holds because
    // via_tree instantiates both with the same arguments.
    return Getter(dev, static_cast<Output*>(output));
}

// Serves setters as well as getters. For a setter Output is a const type such as const uint16_t;
// the const_cast lets the pointer pass through void*, and call_getter puts the const back before
// the setter sees it.
template <class Output, tavik_status (*Getter)(i2c_dev*, Output*)>
tavik_status via_tree(subsystem* subsys, i2c_dev* dev, Output* output) {
    return st_get_i2c_dev_info(subsys, dev, const_cast<void*>(static_cast<const void*>(output)),
                               call_getter<Output, Getter>);
}

}  // namespace

// Null arguments are refused here, before the getter runs, so the wrappers built on via_tree carry
// no checks of their own.
tavik_status st_get_i2c_dev_info(subsystem* subsys, i2c_dev* dev, void* output, id_dev_getter getter) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev);
    CHECK_PARAM(getter);
    CHECK_PARAM(output);
    return getter(dev, output);
}

// Kept apart from st_get_i2c_dev_info because the question involves two devices, which the
// single-device getter form cannot carry.
tavik_status st_get_i2c_dev_number_of_fans(i2c_dev* ctrl, i2c_dev* fan, uint32_t* count,
                                           id_fan_count_getter getter) {
    CHECK_PARAM(ctrl);
    CHECK_PARAM(fan);
    CHECK_PARAM(count);
    CHECK_PARAM(getter);
    return getter(ctrl, fan, count);
}

tavik_status st_get_i2c_dev_temp(subsystem* subsys, i2c_dev* dev, temp_info* temps) {
    return via_tree<temp_info, id_get_temp>(subsys, dev, temps);
}
tavik_status st_get_i2c_dev_voltage(subsystem* subsys, i2c_dev* dev, volt_info* volts) {
    return via_tree<volt_info, id_get_volt>(subsys, dev, volts);
}
tavik_status st_get_i2c_dev_fan(subsystem* subsys, i2c_dev* dev, fan_speed_info* speeds) {
    return via_tree<fan_speed_info, id_get_fan_speed>(subsys, dev, speeds);
}
tavik_status st_get_fan_full_speed(subsystem* subsys, i2c_dev* dev, fan_full_speed_info* full) {
    return via_tree<fan_full_speed_info, id_get_fan_full_speed>(subsys, dev, full);
}
tavik_status st_get_i2c_dev_power(subsystem* subsys, i2c_dev* dev, power_info* power) {
    return via_tree<power_info, id_get_power>(subsys, dev, power);
}
tavik_status st_get_i2c_dev_fw_ver(subsystem* subsys, i2c_dev* dev, fw_ver_info* version) {
    return via_tree<fw_ver_info, id_get_fw_ver>(subsys, dev, version);
}
tavik_status st_get_i2c_dev_fit_min_ver(subsystem* subsys, i2c_dev* dev, fw_ver_info* version) {
    return via_tree<fw_ver_info, id_get_fit_min_ver>(subsys, dev, version);
}
// The subsystem parameter is unnamed and unchecked, so a null one is accepted here, unlike in the
// neighbouring wrappers.
tavik_status st_get_i2c_dev_fan_count(subsystem*, i2c_dev* ctrl, i2c_dev* fan, uint32_t* count) {
    return st_get_i2c_dev_number_of_fans(ctrl, fan, count, id_get_number_of_fans);
}

tavik_status st_get_i2c_dev_battery_capacity(subsystem* subsys, i2c_dev* dev,
                                             battery_capacity_info* capacity) {
    return via_tree<battery_capacity_info, id_get_battery_capacity>(subsys, dev, capacity);
}
tavik_status st_get_i2c_dev_battery_status(subsystem* subsys, i2c_dev* dev, battery_reg_info* reg) {
    return via_tree<battery_reg_info, id_get_battery_status>(subsys, dev, reg);
}
tavik_status st_get_i2c_dev_battery_safety_alert(subsystem* subsys, i2c_dev* dev, battery_reg_info* reg) {
    return via_tree<battery_reg_info, id_get_battery_safety_alert>(subsys, dev, reg);
}
tavik_status st_get_i2c_dev_battery_fw_upgrade_status(subsystem* subsys, i2c_dev* dev, uint8_t* burning) {
    return via_tree<uint8_t, id_get_dev_fw_upgrade_status>(subsys, dev, burning);
}
tavik_status st_get_i2c_dev_battery_cell_voltage(subsystem* subsys, i2c_dev* dev, battery_reg_info* reg) {
    return via_tree<battery_reg_info, id_get_bbu_cell_voltage>(subsys, dev, reg);
}
tavik_status st_get_i2c_dev_battery_gauging_status(subsystem* subsys, i2c_dev* dev, battery_reg_info* reg) {
    return via_tree<battery_reg_info, id_get_battery_gauging_status>(subsys, dev, reg);
}
tavik_status st_get_i2c_dev_battery_design(subsystem* subsys, i2c_dev* dev, battery_design_info* design) {
    return via_tree<battery_design_info, id_get_battery_design>(subsys, dev, design);
}
// The getter already takes void*, so it is passed directly without via_tree. The compiler
// therefore cannot check the buffer: the caller must supply the type id_get_battery_active writes.
tavik_status st_get_i2c_dev_battery_state(subsystem* subsys, i2c_dev* dev, void* state) {
    return st_get_i2c_dev_info(subsys, dev, state, id_get_battery_active);
}
tavik_status st_get_i2c_dev_battery_config(subsystem* subsys, i2c_dev* dev, uint16_t* config) {
    return via_tree<uint16_t, id_get_battery_config>(subsys, dev, config);
}
// The setters take the same route as the getters; only the const Output tells that the value goes
// to the device.
tavik_status st_set_i2c_dev_battery_config(subsystem* subsys, i2c_dev* dev, const uint16_t* config) {
    return via_tree<const uint16_t, id_set_battery_config>(subsys, dev, config);
}
tavik_status st_set_i2c_dev_battery_gauge_access_mask(subsystem* subsys, i2c_dev* dev, const uint16_t* mask) {
    return via_tree<const uint16_t, id_set_battery_gauge_access_mask>(subsys, dev, mask);
}
tavik_status st_set_i2c_dev_battery_self_test_time(subsystem* subsys, i2c_dev* dev, const uint8_t* value) {
    return via_tree<const uint8_t, id_set_battery_self_test_time>(subsys, dev, value);
}
tavik_status st_set_i2c_dev_battery_speed_rate(subsystem* subsys, i2c_dev* dev, const uint8_t* rate) {
    return via_tree<const uint8_t, id_set_battery_speed_rate>(subsys, dev, rate);
}

// ---- Fans and alarms ----

namespace {

// The chassis whose fans report their air-flow direction.
bool chassis_reports_fan_direction(uint32_t type) {
    switch (type) {
    case 78:
    case 94:
    case 95:
    case 100:
    case 101:
    case 102:
        return true;
    default:
        return false;
    }
}

// The first device of type 42 or 75 in list order wins. A device whose type cannot be read is
// passed over rather than ending the search, and *cpld is left alone when none matches.
tavik_status find_chassis_cpld(subsystem* root, i2c_dev** cpld) {
    for (int32_t i = 0; root->i2c_devs_list && i < root->num_of_i2c_devs; ++i) {
        uint32_t type = 0;
        if (id_get_type(root->i2c_devs_list[i], &type) == TAVIK_OK && (type == 42 || type == 75)) {
            *cpld = root->i2c_devs_list[i];
            return TAVIK_OK;
        }
    }
    return TAVIK_UNSUPPORTED_DEV;
}

}  // namespace

// Decides by the parent's type first, then by the device's type. The record is cleared before
// either choice, so entries that are not filled in hold their cleared values.
tavik_status st_get_fan_direction(subsystem* subsys, i2c_dev* dev, uint32_t num_of_fans,
                                  fan_direction_info* dirs) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev);
    // The chassis type is taken from the parent, so a subsystem without one, such as the root
    // itself, is refused.
    CHECK_PARAM(subsys->parent);
    CHECK_PARAM(dirs);
    *dirs = fan_direction_info{};
    // This answer is TAVIK_OK, not an error: the caller has to recognise it by the direction
    // values, as dev and num_of_fans are not filled in here.
    if (!chassis_reports_fan_direction(subsys->parent->slot.subsystem_type)) {
        dirs->direction[0] = FAN_DIR_UNKNOWN;
        dirs->direction[1] = FAN_DIR_UNKNOWN;
        return TAVIK_OK;
    }
    CHECK_RC(id_support_fan_direction(dev));
    uint32_t type = 0;
    CHECK_RC(id_get_type(dev, &type));
    switch (type) {
    case 48: {
        // The climb starts from the module that owns the device when that is recorded, else from
        // the subsystem given. It ends at the subsystem without a parent, whose device list holds
        // the chassis CPLD.
        subsystem* root = dev->parent_subsystem ? dev->parent_subsystem : subsys;
        while (root->parent)
            root = root->parent;
        i2c_dev* cpld = nullptr;
        CHECK_RC(find_chassis_cpld(root, &cpld));
        // The record holds FAN_INFO_FANS directions, whatever the caller asks for, and never
        // counts more than it holds.
        const uint32_t fans = std::min<uint32_t>(num_of_fans, FAN_INFO_FANS);
        dirs->dev = dev;
        dirs->num_of_fans = fans;
        const char* slot_name = dev->parent_subsystem ? dev->parent_subsystem->slot.name : subsys->slot.name;
        for (uint32_t j = 0; j < fans; ++j) {
            char pin[64];
            // The pin name joins slot name and fan index, counted from 0: fan 1 of a slot named
            // "FAN3" is read from "FAN3:1:DIR". The CPLD's pin table must use the same spelling.
            snprintf(pin, sizeof pin, "%s:%u:DIR", slot_name ? slot_name : "", j);
            uint8_t dir = 0;
            // A failed read ends the call at once. num_of_fans was set before the loop, so the
            // record is complete only when the call returns TAVIK_OK.
            CHECK_RC(cpld_get_pin_val_by_name(cpld, pin, &dir));
            dirs->direction[j] = dir;
        }
        dirs->query_status = 0;
        return TAVIK_OK;
    }
    case 82:
    case 89: {
        dirs->dev = dev;
        // The driver state must exist before the fan CPLD can be asked; a device without it counts
        // as unsupported.
        fan_cpld_state* fc = dev->extra_info.state_as<fan_cpld_state>();
        if (!fc)
            return TAVIK_UNSUPPORTED_DEV;
        tavik_status rc = fan_cpld_get_fan_dir(fc, dirs);
        // The status is both stored and returned, so a caller that keeps only the record can still
        // tell a failed query.
        dirs->query_status = rc;
        return rc;
    }
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
}

tavik_status st_get_i2c_dev_alarms(subsystem* subsys, i2c_dev* dev, alarm_info* alarms) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev);
    CHECK_PARAM(alarms);
    *alarms = alarm_info{};
    // The getter runs first and the names are added after it, so whatever it writes to the record
    // cannot replace them. On failure the names are not filled in.
    CHECK_RC(id_get_alarms(dev, alarms));
    alarms->module_name = subsys->slot.name;
    alarms->module_alias = subsys->slot.alias;
    return TAVIK_OK;
}

// ---- FRUs ----

namespace {

// The values from FRU_BOARD on are indexes into the counters array of count_fru, so the two orders
// must change together. FRU_NONE is negative and must never reach that array.
enum fru_kind : int {
    FRU_NONE = -1,
    FRU_BOARD,
    FRU_SPINE,
    FRU_LEAF,
    FRU_FAN,
    FRU_PS,
    FRU_BATTERY,
    FRU_OTHER_BOARD,
};

// clang-format off
fru_kind fru_kind_of(uint32_t type) {
    switch (type) {
    case 35: case 65: case 81: case 89:
        return FRU_SPINE;
    case 34: case 66: case 82: case 90:
        return FRU_LEAF;
    case 14: case 20: case 21: case 31: case 45: case 46: case 59: case 68: case 85: case 97:
        return FRU_FAN;
    case 8: case 15: case 32: case 41: case 51: case 55: case 58: case 67: case 69: case 91: case 99:
        return FRU_PS;
    case 70:
        return FRU_BATTERY;
    case 33: case 38: case 39: case 61: case 84: case 86:
        return FRU_OTHER_BOARD;
    // These lie inside the range the default case treats as boards, so they have to be listed to
    // stay uncounted.
    case 9: case 10: case 11: case 12: case 13: case 16: case 22:
    case 24: case 25: case 26: case 27: case 28: case 29:
    case 36: case 37: case 44: case 52: case 60: case 83: case 92: case 93: case 98:
        return FRU_NONE;
    default:
        // An unlisted type from 8 to 101 is a board: 40 counts as one, while 7 and 102 count as
        // nothing. A new type inside the range becomes a board unless it gets a case above.
        return type >= 8 && type <= 101 ? FRU_BOARD : FRU_NONE;
    }
}
// clang-format on

void count_fru(const subsystem* s, uint8_t* count, system_frus_info* frus) {
    // One pointer per fru_kind, in the order of the enum: FRU_FAN is 3 and picks frus->fans.
    uint64_t* counters[] = {&frus->boards,         &frus->spines,    &frus->leaves,      &frus->fans,
                            &frus->power_supplies, &frus->batteries, &frus->other_boards};
    fru_kind kind = fru_kind_of(s->slot.subsystem_type);
    if (kind == FRU_NONE)
        return;
    // The total and one kind counter grow together, so the kinds add up to the total as long as it
    // fits its 8 bits.
    ++*count;
    ++*counters[kind];
}

}  // namespace

// Looks one level down only: children of children are not visited. Neither presence nor power is
// tested, so an empty slot counts by the type its record holds.
tavik_status st_get_system_frus(subsystem* subsys, uint8_t* count, system_frus_info* frus) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    CHECK_PARAM(frus);
    *frus = system_frus_info{};
    *count = 0;
    for (int32_t i = 0; subsys->subsystems_list && i < subsys->num_of_subsystems; ++i)
        if (subsys->subsystems_list[i])
            count_fru(subsys->subsystems_list[i], count, frus);
    count_fru(subsys, count, frus);
    return TAVIK_OK;
}

// Milder than st_get_subsystem_all_vpd_field: a fatal module is still answered when its health,
// firmware or probe byte is set, and power is not looked at.
tavik_status st_get_subsystem_vpd_field(subsystem* subsys, fru_field* field) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(field);
    const subsystem_status& st = subsys->status;
    // A fatal module whose health, firmware and probe bytes are all clear was never read.
    if ((st.is_fatal && !st.health && !st.fw_stuck && !st.probe_failed) || !st.is_present)
        return TAVIK_FATAL_SUBSYSTEM;
    // The result of the earlier FRU read is kept in the record and handed back as this call's
    // status, so a failed read is reported again without touching the bus.
    if (subsys->fru_status != 0) {
        LOG_CHECK_RC(subsys->fru_status);
        return tavik_status(subsys->fru_status);
    }
    return com_get_fru_field(field, subsys->fru_fields, uint32_t(subsys->num_of_fru_fields));
}

// The checks run from the module's state to its FRU status and then its type, and the first that
// fails decides the status. *out and *count are written only once all of them have passed.
tavik_status st_get_subsystem_all_vpd_field(subsystem* subsys, fru_block_fields** out, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    CHECK_PARAM(count);
    if (subsys->status.is_fatal)
        return TAVIK_FATAL_SUBSYSTEM;
    // 2 means the module has no power control and is always on.
    if (subsys->status.is_powered_on == 0)
        return TAVIK_POWERED_OFF_SUBSYS;
    if (subsys->fru_status != 0) {
        LOG_CHECK_RC(subsys->fru_status);
        return tavik_status(subsys->fru_status);
    }
    switch (subsys->slot.subsystem_type) {
    case SUBSYS_PS_58:
    case SUBSYS_TOLVEK_PS:
    case SUBSYS_WARDEL_BBU_PS:
    case SUBSYS_BBU_SBS:
    case SUBSYS_ZM186:
    case SUBSYS_SYS_200G_PS:
        // Their identity sits behind PMBus commands, not in block fields.
        return TAVIK_UNSUPPORTED_PMBUS_FRU_REQUEST;
    default:
        break;
    }
    // A board whose FRU gave no blocks has nothing to copy; the system-FRU read tells that
    // case by the count of 0.
    if (!subsys->fru_fields || subsys->num_of_fru_fields <= 0) {
        *out = nullptr;
        *count = 0;
        return TAVIK_OK;
    }
    return copy_fru_info(out, count, subsys->fru_fields, subsys->num_of_fru_fields);
}

// ---- Counts and lists ----

tavik_status st_get_ports_subsystems(subsystem* subsys, subsystem** list, int32_t* count, int32_t room) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    *count = 0;
    if (subsys->qsfp_ports) {
        if (list) {
            if (room <= 0)
                return TAVIK_ERROR;
            list[0] = subsys;
        }
        *count = 1;
    }
    int32_t below = 0;
    // Both the write position and the room move past the entry already used: with room for 4 and
    // own ports, the listing below starts at entry 1 with room for 3.
    tavik_status rc = st_access_db(subsys, list ? list + *count : nullptr, &below, nullptr,
                                   DB_SUBSYSTEM_PORTS, room - *count);
    *count += below;
    return rc;
}

// A null list with room 0 asks st_access_db only for the number; the next function does the same
// for devices.
tavik_status st_get_num_of_detachable_subsystems(subsystem* subsys, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    return st_access_db(subsys, nullptr, count, nullptr, DB_GET_SUBSYS_DETACH_NUM, 0);
}

tavik_status st_get_num_of_detachable_i2c_devs(subsystem* subsys, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    return st_access_db(subsys, nullptr, count, nullptr, DB_GET_I2CDEVS_DETACH_NUM, 0);
}

tavik_status st_get_slot_num_wv(subsystem* subsys, uint8_t* slot) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(slot);
    if (!subsys->slot_num_gp)
        return TAVIK_UNSUPPORTED_SUBSYS;
    uint8_t read = 0;
    // The GPIO counts from 0 and callers count from 1, so a reading of 0 becomes slot 1. *slot is
    // written only after a good read.
    CHECK_RC(id_reg_get_slot_num(subsys->slot_num_gp, &read));
    *slot = uint8_t(read + 1);
    return TAVIK_OK;
}

// ---- Fields of the subsystem record ----

tavik_status st_get_subsystem_hndl(subsystem* subsys, uint32_t* hndl) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(hndl);
    *hndl = subsys->shndl;
    return TAVIK_OK;
}

tavik_status st_get_i2c_master_mode(subsystem* subsys, uint8_t* mode) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(mode);
    *mode = subsys->status.master_mode;
    return TAVIK_OK;
}

tavik_status st_get_i2c_post_switch_mode(subsystem* subsys, uint8_t* mode) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(mode);
    *mode = subsys->status.post_switch_mode;
    return TAVIK_OK;
}

// Defines a getter that checks both pointers and converts one record field to the output type. The
// field expression may use subsys, because it is expanded inside the function body.
#define ST_FIELD_GETTER(fn, type, expr)             \
    tavik_status fn(subsystem* subsys, type* out) { \
        CHECK_PARAM(subsys);                        \
        CHECK_PARAM(out);                           \
        *out = type(expr);                          \
        return TAVIK_OK;                            \
    }

// These report what the record holds, without asking hardware. is_detachable is cut to its low
// byte, so flags above bit 7 do not show: 0x101 would read as 1.
ST_FIELD_GETTER(st_get_is_present, uint8_t, subsys->status.is_present)
ST_FIELD_GETTER(st_get_is_ignored, uint8_t, subsys->status.is_ignored)
ST_FIELD_GETTER(st_get_is_fatal, uint8_t, subsys->status.is_fatal)
ST_FIELD_GETTER(st_get_fatal_reason, uint8_t, subsys->status.fatal_reason)
ST_FIELD_GETTER(st_get_is_powered_on, uint8_t, subsys->status.is_powered_on)
ST_FIELD_GETTER(st_get_type, uint32_t, subsys->slot.subsystem_type)
ST_FIELD_GETTER(st_get_hw_rev, uint8_t, subsys->hw_rev)
ST_FIELD_GETTER(st_get_is_detachable, uint8_t, subsys->slot.is_detachable & 0xFF)
ST_FIELD_GETTER(st_get_fru_status, int32_t, subsys->fru_status)
ST_FIELD_GETTER(st_get_i2c_health_status, uint8_t, subsys->status.health)

#undef ST_FIELD_GETTER
