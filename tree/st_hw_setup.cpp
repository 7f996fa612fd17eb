/*
 * Connects a module's record to its devices by the names in its description table, then brings the
 * hardware into its working state. st_init_sw_info resolves names to device pointers for power,
 * interrupts, bus reset, fans and LEDs. st_init_hw_info then sets up the I2C devices, FRU fields,
 * HA, pins and temperature thresholds, mostly when I2C access is enabled or `mode` is set. The two
 * share bus_reset_gp: the first fills it and st_gpio_hacks, called from the second, clears it when
 * the device is absent, so the lookup has to come first.
 */
#include "tree/st_hw_setup.h"

#include <cstring>

#include "access/device/dev_fans.h"
#include "access/fru/fru.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "tree/catalogue.h"
#include "tree/st_bus_reset.h"
#include "tree/st_detect.h"
#include "tree/st_dev_init.h"
#include "tree/st_devices.h"
#include "tree/st_fru_info.h"
#include "tree/st_ha.h"
#include "tree/st_leds.h"
#include "tree/st_pins.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

// The hosted-slot entries whose key is `key`, in order, give the fan positions and the
// tachometer of the next per-fan entries. TAVIK_INT_ERROR when they would run past the fan
// row's room.
tavik_status map_hosted_fans(const subsystem* s, fan_info& fan, uint8_t* tach, const hosted_slot_row* hosted,
                             uint32_t count, uint8_t key, uint8_t* mapped) {
    // Counts matches, not entries. With keys 2, 3, 2 and `key` 2, entries 0 and 2 fill fans[0] and
    // fans[1], the tachometer is that of entry 2, and `mapped` becomes 2. With no match the row
    // stays as it was and `mapped` is 0.
    uint8_t next = 0;
    for (uint32_t i = 0; hosted && i < count; ++i) {
        if (hosted[i].key != key)
            continue;
        // Tested before the write, so a surplus entry cannot reach past the end of the array.
        // `mapped` is not written on this path.
        if (next >= FAN_INFO_MAX_FANS) {
            TAVIK_LOG_E("Fan %s of %s: more than %d fans in its hosted-slot entries\n", text(fan.name),
                        text(s->hier_name), FAN_INFO_MAX_FANS);
            return TAVIK_INT_ERROR;
        }
        fan.fans[next].tach_id = hosted[i].fan_pos;
        *tach = hosted[i].tach;
        ++next;
    }
    *mapped = next;
    return TAVIK_OK;
}

}  // namespace

tavik_status init_info_arr(subsystem* subsys, i2c_dev** out, uint32_t capacity, const char* const* names,
                           uint32_t count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    // The count is checked even when `names` is null, before any slot of `out` is written.
    if (count > capacity) {
        TAVIK_LOG_E("init_info_arr: Number of dst member (%d) is greater that allowed (%d)\n", count,
                    capacity);
        return TAVIK_INT_ERROR;
    }
    // A null `names` leaves `out` untouched. A name that is not found stops the loop with the
    // earlier slots already filled.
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
    // The count is stored after every lookup has succeeded, so it never covers a slot this call
    // failed to fill. A null list stores 0.
    subsys->num_of_bus_reset_devs = names ? count : 0;
    return TAVIK_OK;
}

tavik_status st_init_sw_info(subsystem* subsys, const subsystem_devs_info* desc) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(desc);
    // Just the WV switch has a device for its slot number; the pointer is cleared on other types
    // so that no old value remains.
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
    // This device is optional. A null pointer records its absence and makes st_gpio_hacks skip the
    // reset setup; other failures stop the open.
    if (rc == TAVIK_NOT_EXIST_DEV) {
        subsys->bus_reset_gp = nullptr;
    } else if (rc != TAVIK_OK) {
        TAVIK_LOG_E("Failed to find %s GPIO !!\n", "RESET_SYS_GP");
        return rc;
    }
    CHECK_RC(st_find_fru_eeprom_devs(subsys));
    // The first interrupt device is looked up just when interrupts are in use, so a description
    // may name it without the device being needed otherwise.
    if (subsys->status.use_interrupts && desc->first_int_gp_name)
        CHECK_RC(st_db_find_int_dev(subsys, desc->first_int_gp_name, &subsys->first_int_gp));
    CHECK_RC(init_fan_controller(subsys, desc->fan_ctrls, desc->num_of_fan_ctrls, desc->fans,
                                 desc->num_of_fans, desc->hosted_slots, desc->num_of_hosted_slots));
    CHECK_RC(st_init_leds(subsys, desc->leds, desc->num_of_leds));
    return TAVIK_OK;
}

// Can turn `enable_i2c_access` off but never on. It reads the power pin of the module types that
// have one and leaves other types unchanged.
tavik_status update_power_state(subsystem* subsys, uint8_t* enable_i2c_access, uint8_t mode) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(enable_i2c_access);
    const uint32_t type = subsys->slot.subsystem_type;
    // With access already off and `mode` 0 there is nothing left to decide, so the pin is not
    // read.
    if ((*enable_i2c_access == 0 && mode == 0) || st_is_pwr_pin_blade_type(type) != TAVIK_OK)
        return TAVIK_OK;
    const bool sw_pin = st_is_sw_pwr_blade_type(type) == TAVIK_OK;
    const char* pin = sw_pin ? "SW_PWR_ON" : "FRU_PWR_ON#";
    // The two pins have opposite polarity: "SW_PWR_ON" at 1 means powered, "FRU_PWR_ON#" at 0
    // does. A "FRU_PWR_ON#" level of 1 therefore ends I2C access and clears is_powered_on.
    const uint8_t powered_level = sw_pin ? 1 : 0;
    uint8_t value = 0;
    CHECK_RC(st_common_get_pin_real_val(subsys, pin, &value));
    // A powered module has is_powered_on set just when `mode` is non-zero; otherwise the flag
    // keeps its value.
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
    // Runs before the access test, so detachable devices are updated for a module that cannot be
    // reached too.
    CHECK_RC(st_update_detachable_i2c_devs(subsys, enable_i2c_access, mode));
    // A non-zero `mode` carries on with the full setup even when access is off.
    if (!enable_i2c_access && !mode) {
        // A module that is not accessible drops its FRU field count, while one that is accessible
        // keeps the fields it has.
        if (!accessible)
            subsys->num_of_fru_fields = 0;
        return TAVIK_OK;
    }
    TAVIK_LOG_D("-D- i2c access: subsystem: %s\n", text(subsys->hier_name));
    // The devices are set up first because the steps below read and write through them.
    CHECK_RC(st_init_i2c_devs(subsys, mode));
    TAVIK_LOG_D("subsystem->subsystem_status.ignore_fru=%d\n", subsys->status.ignore_fru);
    // Fields that are already there are kept, so a repeated call does not read the FRU again.
    if (!subsys->status.ignore_fru && !subsys->fru_fields)
        CHECK_RC(st_init_fru_info(subsys, desc));
    if (ha)
        CHECK_RC(init_ha(subsys));
    CHECK_RC(st_gpio_hacks(subsys, desc->init_gpios, desc->num_of_init_gpios));
    CHECK_RC(check_geo_addr(subsys));
    CHECK_RC(init_int_dev(subsys, desc->qsfp_temps, desc->num_of_qsfp_temps));
    return TAVIK_OK;
}

// Edits the caller's row in place for fans whose position depends on the slot hosting them. The
// module type decides which value is matched against the entries' key. `mapped` is written just
// for SUBSYS_CPLD_FAN, ZM160 and ZM162; elsewhere the caller's value stands.
tavik_status st_hosted_fan_row(const subsystem* s, fan_info* row, uint8_t* tach, uint8_t* mapped,
                               const hosted_slot_row* hosted, uint32_t count) {
    CHECK_PARAM(s);
    CHECK_PARAM(row);
    CHECK_PARAM(tach);
    CHECK_PARAM(mapped);
    fan_info& fan = *row;
    const uint32_t type = s->slot.subsystem_type;
    const uint32_t parent_type = s->parent ? s->parent->slot.subsystem_type : SUBSYS_UNKNOWN;
    uint8_t found = 0;
    switch (type) {
    case SUBSYS_ZM126_PS:
    case SUBSYS_400W_PS: {
        const uint8_t k = s->status.index;
        // Power supplies use their index as a position in the table, not as a key: index 1 takes
        // hosted[1]. An index at or past `count` is an error, where the key searches accept no
        // match.
        if (!hosted || k >= count) {
            TAVIK_LOG_E("-E- No topology changeable info for the power supply fan %s\n", text(s->hier_name));
            return TAVIK_INT_ERROR;
        }
        fan.fans[0].tach_id = hosted[k].fan_pos;
        *tach = hosted[k].tach;
        return TAVIK_OK;
    }
    case SUBSYS_ZM129_FAN:
        return map_hosted_fans(s, fan, tach, hosted, count, s->status.index, &found);
    // The low byte of the bus id is the key, so 0x0112 looks for entries with key 0x12.
    case SUBSYS_FAN_59:
        return map_hosted_fans(s, fan, tach, hosted, count, static_cast<uint8_t>(s->slot.bus_id & 0xFF),
                               &found);
    case SUBSYS_CPLD_FAN:
        return map_hosted_fans(s, fan, tach, hosted, count, s->shndl, mapped);
    case SUBSYS_FAN_85:
        if (parent_type == SUBSYS_ZM171) {
            // One fan: the last entry of the module wins.
            for (uint32_t i = 0; hosted && i < count; ++i) {
                if (hosted[i].key == s->shndl) {
                    fan.fans[0].tach_id = hosted[i].fan_pos;
                    *tach = hosted[i].tach;
                }
            }
        } else if (parent_type == SUBSYS_ZM183) {
            return map_hosted_fans(s, fan, tach, hosted, count, s->shndl, &found);
        }
        return TAVIK_OK;
    // The positions in the row already fit these boards; reporting 1 is all that is done.
    case SUBSYS_ZM160:
    case SUBSYS_ZM162:
        *mapped = 1;
        return TAVIK_OK;
    default:
        return TAVIK_OK;
    }
}

tavik_status init_fan_controller(subsystem* subsys, const fan_ctrl_info* ctrls, uint32_t num_ctrls,
                                 const fan_info* fans, uint32_t num_fans, const hosted_slot_row* hosted,
                                 uint32_t num_hosted) {
    CHECK_PARAM(subsys);
    // A module without fan controllers is valid and returns before the other tables are looked at.
    if (!ctrls || num_ctrls == 0)
        return TAVIK_OK;
    const uint32_t type = subsys->slot.subsystem_type;
    TAVIK_LOG_D("Init fan subsystem %s type %d, num_of_fan_ctrls %d\n", text(subsys->hier_name), type,
                num_ctrls);
    for (uint32_t i = 0; i < num_ctrls; ++i) {
        const fan_ctrl_info& row = ctrls[i];
        // The row's pwm_reg is the starting value; st_hosted_fan_row replaces it when a
        // hosted-slot entry supplies a tachometer.
        uint8_t tach = row.pwm_reg;
        uint8_t mapped = 0;
        i2c_dev* fan_dev = nullptr;
        CHECK_RC(st_db_find_int_dev(subsys, text(row.fan_name), &fan_dev));
        // A board with its own fan controller keeps it even where the row names the parent.
        const bool own_ctrl = type == SUBSYS_ZM131 || type == SUBSYS_ZM172 || type == SUBSYS_ZM173;
        // The controller is looked up in the parent when in_parent is 1, as for a fan module
        // driven from its host board. The fan device itself is always found in this module.
        subsystem* owner = row.in_parent == 1 && !own_ctrl ? subsys->parent : subsys;
        if (!owner) {
            TAVIK_LOG_E(
                "init_fan_controller: It seems that the parent subsystem is NULL, please check the legality "
                "of "
                "the fan ctrl info");
            return TAVIK_INT_ERROR;
        }
        i2c_dev* ctrl = nullptr;
        CHECK_RC(st_db_find_int_dev(owner, text(row.ctrl_name), &ctrl));
        uint32_t ctrl_hndl = 0;
        CHECK_RC(id_get_dev_hndl(ctrl, &ctrl_hndl));
        CHECK_RC(id_set_fan_controller(fan_dev, ctrl_hndl));
        const fan_info* found = nullptr;
        CHECK_RC(st_find_fan_info(row.fan_name, fans, num_fans, &found));
        // A copy, because the table is const and the hosted-slot step writes this module's
        // positions into the row.
        fan_info fan = *found;
        CHECK_RC(st_hosted_fan_row(subsys, &fan, &tach, &mapped, hosted, num_hosted));
        uint32_t fan_hndl = 0;
        CHECK_RC(id_get_dev_hndl(fan_dev, &fan_hndl));
        // The module type selects the controller call: ZM180 and SUBSYS_CPLD_FAN go to the CPLD
        // one, other types to the other. Both receive the same adjusted row.
        if (type == SUBSYS_ZM180 || type == SUBSYS_CPLD_FAN)
            CHECK_RC(id_fan_cpld_init_fan_info(ctrl, fan_hndl, &fan, tach, text(subsys->hier_name), mapped));
        else
            CHECK_RC(id_qd_init_fan_info(ctrl, fan_hndl, &fan, tach, text(subsys->hier_name), mapped));
    }
    return TAVIK_OK;
}

tavik_status st_gpio_hacks(subsystem* subsys, const init_gpio_row* rows, uint32_t count) {
    CHECK_PARAM(subsys);
    // The debug switch skips the bus reset device below as well as the pin table.
    if (g_tavik_dbg.ignore_hacks)
        return TAVIK_OK;
    CHECK_RC(init_needed_gpios(subsys, rows, count));
    if (!subsys->bus_reset_gp)
        return TAVIK_OK;
    uint8_t present = 0;
    CHECK_RC(id_get_present(subsys->bus_reset_gp, &present));
    // A device can be found by name and still not answer as present. Clearing the pointer records
    // that there is no bus reset device, and the open goes on.
    if (!present) {
        subsys->bus_reset_gp = nullptr;
        return TAVIK_OK;
    }
    CHECK_RC(id_reg_init(subsys->bus_reset_gp));
    return TAVIK_OK;
}

tavik_status init_needed_gpios(subsystem* subsys, const init_gpio_row* rows, uint32_t count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(rows || count == 0);
    // Every row is checked before any pin is touched, so a bad row leaves the board as it was.
    for (uint32_t i = 0; i < count; ++i) {
        const init_gpio_row& row = rows[i];
        // 255 stands for the whole device and has no pin list, so it must be let through before
        // the limit test.
        if (row.num_pins == 255)
            continue;
        if (row.num_pins > INIT_GPIO_MAX_PINS) {
            TAVIK_LOG_E(
                "Number of pins of GPIO %s (module: \"%s\") is (%d) which is greater than allowed (%d).\n",
                text(row.dev), text(subsys->hier_name), row.num_pins, INIT_GPIO_MAX_PINS);
            return TAVIK_INT_ERROR;
        }
        for (uint8_t p = 0; p < row.num_pins; ++p) {
            // An empty name is refused just like a null one.
            if (!row.pins[p] || !row.pins[p][0]) {
                TAVIK_LOG_E("Pin number %d on the init_gpio of  %s (module: \"%s\") is null.\n", p,
                            text(row.dev), text(subsys->hier_name));
                return TAVIK_INT_ERROR;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const init_gpio_row& row = rows[i];
        i2c_dev* dev = nullptr;
        // Device names are resolved in this second pass, so an unknown one ends the call with the
        // earlier rows already applied. A row with 0 pins still needs its device to exist.
        CHECK_RC(st_db_find_int_dev(subsys, text(row.dev), &dev));
        if (row.num_pins == 255) {
            CHECK_RC(id_reg_init(dev));
            continue;
        }
        for (uint8_t p = 0; p < row.num_pins; ++p)
            CHECK_RC(id_reg_init_pin(dev, row.pins[p]));
    }
    return TAVIK_OK;
}

// Sets up one named pin, for callers that have no table row; the device must belong to this
// module.
tavik_status st_init_pin(subsystem* subsys, const char* dev_name, const char* pin) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev_name);
    CHECK_PARAM(pin);
    i2c_dev* dev = nullptr;
    CHECK_RC(st_db_find_int_dev(subsys, dev_name, &dev));
    return id_reg_init_pin(dev, pin);
}

tavik_status st_init_pwr_on_gpios(subsystem* subsys) {
    CHECK_PARAM(subsys);
    for (i2c_dev* dev : subsys->st_pwr_gpios) {
        // init_info_arr fills the array from the front, so the first null entry marks its end.
        if (!dev)
            break;
        CHECK_RC(id_reg_init(dev));
    }
    return TAVIK_OK;
}

tavik_status init_int_dev(subsystem* subsys, const qsfp_temp_row* rows, uint32_t count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(rows || count == 0);
    for (uint32_t i = 0; i < count; ++i) {
        i2c_dev* dev = nullptr;
        CHECK_RC(st_db_find_int_dev(subsys, text(rows[i].name), &dev));
        // The warning and critical limits come from the same row and are set together; the first
        // failure leaves the later devices without theirs.
        CHECK_RC(id_init_thresholds(dev, rows[i].warn, rows[i].crit));
    }
    return TAVIK_OK;
}

tavik_status st_rec_cleanup_i2c_switches_cashe(subsystem* subsys) {
    CHECK_PARAM(subsys);
    // This module's cache is cleaned before those of its children. A failure anywhere ends the
    // whole walk, leaving the modules not yet visited as they were.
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
    // A module with a null or empty hierarchical name is shown as "MGMT".
    subsys->display_name = subsys->hier_name && subsys->hier_name[0] ? subsys->hier_name : "MGMT";
    // Comes after the default name, so that the default stays when the slot is not known.
    if (subsys->slot.name && std::strcmp(subsys->slot.name, "MGMT2") == 0)
        update_other_mgmt_display_name(subsys);
    return TAVIK_OK;
}

tavik_status update_other_mgmt_display_name(subsystem* subsys) {
    CHECK_PARAM(subsys);
    uint8_t slot = 0;
    // The status is not checked: on failure `slot` stays 0 and the name is left unchanged, as it
    // is without a parent.
    if (subsys->parent)
        st_get_slot_number(subsys->parent, &slot);
    // The name is that of the opposite slot: with this CPU in slot 2, the other board is shown as
    // "MGMT1".
    if (slot == 1)
        subsys->display_name = "MGMT2";
    else if (slot == 2)
        subsys->display_name = "MGMT1";
    return TAVIK_OK;
}
