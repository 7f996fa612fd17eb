/*
 * Builds the child subsystems of a chassis from its catalogue description and answers questions
 * about their type, name, presence and power. st_create_subsystems detects the system, checks the
 * ignored and bad module names against its slots, creates the child map and then has
 * create_subsystem_from_info open one child per slot. Presence comes from a simulation value, from
 * pins or, for a battery, from the power supply that hosts it. A battery and its host are tied
 * through dependent, depended_on and bbu_present, so the host must exist before the battery is
 * created. A failure while building closes the children made so far.
 */
#include "tree/st_subsystems.h"

#include <cstdio>
#include <cstring>

#include "access/bus/id_maps.h"
#include "access/fru/fru.h"
#include "access/mh_map.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "tree/catalogue.h"
#include "tree/st_bus_owner.h"
#include "tree/st_detect.h"
#include "tree/st_dev_init.h"
#include "tree/st_interrupts.h"
#include "tree/st_open.h"
#include "tree/st_pins.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/tree_context.h"

namespace {

// Group membership is given as a status, so callers compare with TAVIK_OK instead of using the
// result as a truth value.
tavik_status in_group(uint32_t type, std::initializer_list<uint32_t> types) {
    return one_of(type, types) ? TAVIK_OK : TAVIK_UNSUPPORTED_SUBSYS;
}

// Compares the first strlen(prefix) characters.
bool begins_with(const char* name, const char* prefix) {
    return name && prefix && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The pair row of a battery slot, or null.
const battery_pair_row* battery_pair(const system_extra_info& d, const char* slot_name, const char* who) {
    // Rows are tried in table order and the first match wins.
    for (uint32_t i = 0; i < d.num_of_battery_pairs; ++i) {
        const battery_pair_row& pair = d.battery_pairs[i];
        TAVIK_LOG_D("%s %s -> %s for %s\n", who, text(pair.bbu_slot), text(pair.ps_slot), text(slot_name));
        // The slot name is the prefix here and the row's battery name is the string searched.
        // battery_host works the other way round, with the row's power-supply name as the prefix
        // of the child's name.
        if (begins_with(pair.bbu_slot, slot_name)) {
            TAVIK_LOG_D("%s %s %s\n", who, text(pair.bbu_slot), text(pair.ps_slot));
            return &pair;
        }
    }
    return nullptr;
}

// The power supply of a pair among the children created so far, or null.
subsystem* battery_host(subsystem* parent, const battery_pair_row& pair, const char* who) {
    subsystem** children = nullptr;
    int32_t count = 0;
    // A failed list lookup counts as having no host; the callers turn the null into
    // TAVIK_INT_ERROR.
    if (st_get_children_list(parent, &children, &count) != TAVIK_OK)
        return nullptr;
    for (int32_t i = 0; children && i < count; ++i) {
        subsystem* child = children[i];
        if (!begins_with(child->slot.name, pair.ps_slot))
            continue;
        TAVIK_LOG_D("%s %s %s BBU is %s\n", who, text(child->slot.name), text(pair.ps_slot),
                    child->bbu_present == 1 ? "present" : "not present");
        return child;
    }
    return nullptr;
}

// The slot types whose index byte comes from the chassis' power-supply index rows.
bool takes_ps_index(uint32_t type) {
    return one_of(type, {8, 20, 21, 31, 32, 41, 45, 46, 51, 55, 58, 59, 67, 69, 70, 85, 91, 97, 99});
}

}  // namespace

// ---- Subsystem-type groups ----

tavik_status st_is_sw_pwr_blade_type(uint32_t type) {
    // This group and the next two are nested: st_is_pwr_pin_blade_type adds 18 and 19, and
    // st_check_blade_type adds 2 and 4 to those. A type added here therefore belongs in the two
    // wider lists as well.
    return in_group(type, {34, 35, 65, 66, 81, 82, 89, 90});
}

tavik_status st_is_pwr_pin_blade_type(uint32_t type) {
    return in_group(type, {34, 35, 65, 66, 81, 82, 89, 90, 18, 19});
}

// The widest of the nested groups. st_check_subsys_pwr_on uses it to decide whether a slot has a
// power pin worth looking for.
tavik_status st_check_blade_type(uint32_t type) {
    return in_group(type, {34, 35, 65, 66, 81, 82, 89, 90, 18, 19, 2, 4});
}

tavik_status st_check_subsys_blade_type(const subsystem* subsys) {
    CHECK_PARAM(subsys);
    return st_check_blade_type(subsys->slot.subsystem_type);
}

tavik_status st_is_ps_or_bbu_type(uint32_t type) {
    return in_group(type, {58, 67, 69, 70, 91, 99});
}

tavik_status st_support_total_power_supply(uint32_t type) {
    return in_group(type, {30, 33, 38, 39, 42, 43, 47, 48, 49, 50, 53, 54, 56, 57, 61,  62,  71,
                           72, 73, 74, 75, 76, 77, 78, 79, 80, 84, 86, 94, 95, 96, 100, 101, 102});
}

bool st_is_cpld_managed_type(uint32_t type) {
    return one_of(type, {36, 42, 48, 49, 50, 56, 57, 61, 62, 63, 65, 66, 71, 72,  73,  74, 76,
                         77, 78, 79, 81, 82, 84, 86, 87, 89, 90, 94, 95, 96, 100, 101, 102});
}

// A type outside the group is told both ways, by the status and by a 0 in the output, so a caller
// may use either.
tavik_status st_has_cpld_mgmt(const subsystem* subsys, uint32_t* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    *out = 0;
    uint32_t type = subsys->slot.subsystem_type;
    if (!st_is_cpld_managed_type(type))
        return TAVIK_UNSUPPORTED_SUBSYS;
    *out = 1;
    TAVIK_LOG_D("%s subsystem %s type=%d subsystem with CPLD management\n", "st_has_cpld_mgmt",
                text(subsys->slot.name), type);
    return TAVIK_OK;
}

// The id is the subsystem's handle, which st_create_subsystems also uses as the key of the child
// in the parent's map.
tavik_status st_get_subsystem_int_id(const subsystem* subsys, uint8_t* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    *out = subsys->shndl;
    return TAVIK_OK;
}

// ---- Names ----

tavik_status st_find_slot_by_name(const subsystem_slot* slots, uint32_t count, const char* name) {
    // A null table, a null name and an empty table all end as "not found". Slots without a name
    // are skipped, and the whole name has to match.
    for (uint32_t i = 0; slots && name && i < count; ++i) {
        if (slots[i].name && std::strcmp(slots[i].name, name) == 0)
            return TAVIK_OK;
    }
    return TAVIK_NOT_EXIST_SUBSYS;
}

tavik_status st_is_name_in_list(char* const* names, uint32_t count, const char* name) {
    for (uint32_t i = 0; names && name && i < count; ++i) {
        if (names[i] && std::strcmp(names[i], name) == 0)
            return TAVIK_OK;
    }
    return TAVIK_NOT_EXIST_SUBSYS;
}

tavik_status st_check_listed_modules_exist(char* const* names, uint32_t count, const subsystem_slot* slots,
                                           uint32_t num_slots, int32_t system_type) {
    // An empty or null list passes. The first name without a slot ends the check, and a null entry
    // counts as such a name.
    for (uint32_t i = 0; names && i < count; ++i) {
        if (st_find_slot_by_name(slots, num_slots, names[i]) != TAVIK_OK) {
            TAVIK_LOG_E(
                "The module \"%s\" module (which was indicated as ignored/bad!) is not existing in the "
                "system %s\n",
                text(names[i]), sys_type_name(system_type));
            return TAVIK_NOT_EXIST_SUBSYS;
        }
    }
    return TAVIK_OK;
}

tavik_status update_last_pointed_module_from_name(subsystem* subsys, const char* name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    // The text is copied into the subsystem's own buffer and cut to its size, so the caller's
    // string need not outlive the call.
    std::snprintf(subsys->last_pointed_module, sizeof(subsys->last_pointed_module), "%s", name);
    return TAVIK_OK;
}

tavik_status update_last_pointed_module(subsystem* parent, const subsystem* child) {
    CHECK_PARAM(parent);
    CHECK_PARAM(child);
    return update_last_pointed_module_from_name(parent, text(child->slot.name));
}

tavik_status st_set_display_name(subsystem* subsys, const char* name) {
    CHECK_PARAM(subsys);
    subsys->display_name = name;
    return TAVIK_OK;
}

// ---- Presence and power ----

namespace {

tavik_status read_slot_presence(subsystem* parent, const char* slot_name, uint8_t* present) {
    return st_gpio_access(parent, text(slot_name), present, ST_GPIO_PRESENCE, nullptr);
}

}  // namespace

// Asks the host power supply about its battery: present needs both the supply itself to be present
// and its bbu_present to be set.
tavik_status st_check_presence_through_host(subsystem* ps, uint8_t mode, uint32_t* bbu_index,
                                            uint8_t* present) {
    (void)mode;
    CHECK_PARAM(ps);
    CHECK_PARAM(bbu_index);
    CHECK_PARAM(present);
    if (ps->slot.subsystem_type != SUBSYS_WARDEL_BBU_PS)
        return TAVIK_INT_ERROR;
    *present = ps->status.is_present && ps->bbu_present ? 1 : 0;
    // The index is the battery's handle less one, so handle 5 gives 4. Without a linked battery it
    // is not written, so the caller gives it a value first.
    if (ps->dependent)
        *bbu_index = ps->dependent->shndl - 1u;
    return TAVIK_OK;
}

// Finds whether a slot is occupied, by the kind of slot. Both outputs are cleared first, so an
// early TAVIK_OK means absent, and reset_mode stays 0 on every path. `child` may be null, as it is
// while the child is being created.
tavik_status st_check_subsys_pres(subsystem* parent, subsystem* child, const subsystem_slot* slot,
                                  uint8_t mode, uint8_t* present, uint8_t* reset_mode) {
    (void)mode;
    CHECK_PARAM(parent);
    CHECK_PARAM(slot);
    CHECK_PARAM(present);
    CHECK_PARAM(reset_mode);
    *present = 0;
    *reset_mode = 0;
    // Only the low byte selects the kind of slot; higher bits of the field are ignored.
    uint16_t kind = slot->is_detachable & 0xFF;
    TAVIK_LOG_D("%s(%d) cpld mgmt %d name=%s %s detach=%d\n", __func__, __LINE__, parent->has_cpld_mgmt,
                text(slot->name), text(parent->hier_name), kind);
    // A simulated child is answered before any pin is read. Any non-zero value switches simulation
    // on and bit 1 holds the answer: 1 means absent, 2 and 3 mean present.
    if (child && child->status.simulated) {
        *present = (child->status.simulated >> 1) & 1;
        return TAVIK_OK;
    }
    switch (kind) {
    case SLOT_FIXED:
    case 17:
        *present = 1;
        return TAVIK_OK;
    case SLOT_PLUGGABLE:
        CHECK_RC(read_slot_presence(parent, slot->name, present));
        return TAVIK_OK;
    case SLOT_PLUGGABLE_HEALTH: {
        char health_pin[256] = {};
        // A slot named "A" has its health pin under "A:HEALTH". Both pins are read, and a module
        // that is seated but not healthy counts as absent.
        std::snprintf(health_pin, sizeof(health_pin), "%s:HEALTH", text(slot->name));
        uint8_t seated = 0;
        uint8_t healthy = 0;
        CHECK_RC(read_slot_presence(parent, slot->name, &seated));
        CHECK_RC(st_common_get_pin(parent, health_pin, &healthy));
        *present = seated & healthy;
        return TAVIK_OK;
    }
    case SLOT_THROUGH_HOST: {
        // With no child there is no link to follow, so the slot reads as absent. That is why
        // creation asks pre_init_bbu_ps_dependency about a battery instead of coming here.
        if (!child) {
            TAVIK_LOG_D("Dependency for subsystem is not set yet - empty");
            return TAVIK_OK;
        }
        if (!child->depended_on) {
            TAVIK_LOG_D("Dependency for subsystem %s is not set yet\n", text(slot->name));
            // The link is made on demand, and success is judged by depended_on rather than by the
            // returned status. If there is still no host the battery reads as absent, not as an
            // error.
            post_init_bbu_ps_dependency(child);
            TAVIK_LOG_D("Dependency for subsystem %s (%p)\n", text(slot->name),
                        static_cast<void*>(child->depended_on));
            if (!child->depended_on)
                return TAVIK_OK;
        }
        uint32_t index = 0;
        // The index is needed only to satisfy the call. A host that is not a SUBSYS_WARDEL_BBU_PS
        // makes this answer TAVIK_INT_ERROR.
        return st_check_presence_through_host(child->depended_on, 0, &index, present);
    }
    default:
        TAVIK_LOG_E("BAD is_detachable field (%d)on %s subsystem\n", kind, text(slot->name));
        return TAVIK_INT_ERROR;
    }
}

tavik_status st_check_subsys_pwr_on(subsystem* parent, const subsystem_slot* slot, uint8_t* powered,
                                    int32_t* power_value) {
    CHECK_PARAM(parent);
    CHECK_PARAM(slot);
    CHECK_PARAM(powered);
    CHECK_PARAM(power_value);
    // A dry run returns before either output is written, so callers set both beforehand.
    if (st_is_dryrun(parent))
        return TAVIK_OK;
    *power_value = 0;
    // Types outside the blade group have no power pin looked up. They get 2 in both outputs, which
    // keeps them apart from the power values 0 and 1 that a pin read gives.
    if (st_check_blade_type(slot->subsystem_type) != TAVIK_OK) {
        *powered = 2;
        *power_value = 2;
        return TAVIK_OK;
    }
    i2c_dev* pwr_gpio = nullptr;
    CHECK_RC(st_get_subsys_pwr_gpio(parent, slot->name, &pwr_gpio));
    CHECK_RC(id_reg_check_pwr_on(pwr_gpio, slot->name, powered));
    *power_value = *powered ? 1 : 0;
    return TAVIK_OK;
}

tavik_status st_get_subsys_pwr_gpio(subsystem* parent, const char* module_name, i2c_dev** out) {
    CHECK_PARAM(parent);
    CHECK_PARAM(module_name);
    CHECK_PARAM(out);
    // The array is read up to its first null entry, so devices have to be stored without gaps. The
    // first device that knows a power pin for the module is taken.
    for (i2c_dev* dev : parent->st_pwr_gpios) {
        if (!dev)
            break;
        if (id_reg_find_pwr_pin(dev, module_name) == TAVIK_OK) {
            *out = dev;
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("Could not get pin power for the subsystem \"%s\" in the subsystem \"%s\".\n", module_name,
                text(parent->hier_name));
    return TAVIK_UNKNOWN_SUBSYSTEM_NAME;
}

// Gives the presence of a battery whose subsystem does not exist yet, taken from its power
// supply's bbu_present. It makes no link to the battery; post_init_bbu_ps_dependency does that
// once the child is open. For another slot type, or without a parent, the output is left alone.
tavik_status pre_init_bbu_ps_dependency(subsystem* parent, const subsystem_slot* slot, uint8_t* present) {
    CHECK_PARAM(slot);
    CHECK_PARAM(present);
    if (!parent || slot->subsystem_type != SUBSYS_BBU_SBS)
        return TAVIK_OK;
    system_extra_info d{};
    CHECK_RC(get_system_extra_info(uint32_t(parent->status.system_type), &d));
    if (d.num_of_battery_pairs == 0)
        return TAVIK_INT_ERROR;
    const battery_pair_row* pair = battery_pair(d, slot->name, __func__);
    if (!pair)
        return TAVIK_INT_ERROR;
    // Only children created earlier can be found, so a power supply has to come before its battery
    // in the slot order. Otherwise creating the battery fails, and with it the whole chassis.
    subsystem* ps = battery_host(parent, *pair, __func__);
    if (!ps)
        return TAVIK_INT_ERROR;
    *present = ps->bbu_present;
    ps->depended_on = nullptr;
    return TAVIK_OK;
}

// Ties an open battery to its power supply. It runs at creation and again from
// st_check_subsys_pres when the link is missing, so it has to stay repeatable. A child without a
// parent is left as it is.
tavik_status post_init_bbu_ps_dependency(subsystem* battery) {
    CHECK_PARAM(battery);
    subsystem* parent = battery->parent;
    if (!parent)
        return TAVIK_OK;
    // Any other type loses both links, so no stale pointer survives on a subsystem that is not a
    // battery.
    if (battery->slot.subsystem_type != SUBSYS_BBU_SBS) {
        battery->dependent = nullptr;
        battery->depended_on = nullptr;
        return TAVIK_OK;
    }
    system_extra_info d{};
    CHECK_RC(get_system_extra_info(uint32_t(parent->status.system_type), &d));
    if (d.num_of_battery_pairs == 0) {
        TAVIK_LOG_N("For %s BBU mapping not found\n", text(battery->slot.name));
        return TAVIK_INT_ERROR;
    }
    const battery_pair_row* pair = battery_pair(d, battery->slot.name, __func__);
    if (!pair) {
        TAVIK_LOG_E("For %s BBU slave not found\n", text(battery->slot.name));
        return TAVIK_INT_ERROR;
    }
    subsystem* ps = battery_host(parent, *pair, __func__);
    if (!ps)
        return TAVIK_INT_ERROR;
    // The battery points to its host through depended_on and the host back through dependent; the
    // opposite fields are cleared, so the relation is one level deep.
    // st_check_presence_through_host relies on the back pointer for the battery index.
    battery->dependent = nullptr;
    battery->depended_on = ps;
    ps->depended_on = nullptr;
    ps->dependent = battery;
    // Overrides the presence the battery was opened with, so the host's current bbu_present
    // decides.
    battery->status.is_present = ps->bbu_present;
    TAVIK_LOG_N("Subsystem %s (set as %s), depending on substystem %s\n", text(battery->slot.name),
                ps->bbu_present ? "present" : "not present", text(ps->slot.name));
    return TAVIK_OK;
}

// ---- Children ----

tavik_status create_subsystem_from_info(subsystem* parent, subsystem** out, const subsystem_slot* slot,
                                        char** bad_list, uint32_t bad_count, char** ignore_list,
                                        int32_t ignore_count, const system_extra_info* system_desc,
                                        uint8_t ignore_fru, uint8_t use_int, uint8_t master_mode,
                                        uint8_t asic_base, uint8_t dryrun, uint8_t given_system_type) {
    (void)given_system_type;
    CHECK_PARAM(parent);
    CHECK_PARAM(out);
    CHECK_PARAM(slot);
    CHECK_PARAM(system_desc);
    *out = nullptr;
    const uint32_t type = slot->subsystem_type;
    // A negative count is taken as an empty list. Being ignored or bad does not stop the creation:
    // both flags travel in the status record, and the child is still opened.
    uint8_t ignored = st_is_name_in_list(ignore_list, ignore_count > 0 ? uint32_t(ignore_count) : 0,
                                         slot->name) == TAVIK_OK;
    uint8_t bad = st_is_name_in_list(bad_list, bad_count, slot->name) == TAVIK_OK;
    if (bad)
        st_report_problematic_module(slot->name);
    parent->system_class = system_desc->system_class;

    uint8_t present = 0;
    int32_t power_value = 0;
    // A dry run reads no pins, so its child is opened with presence 0 and power value 0.
    if (!dryrun) {
        uint8_t reset_mode = 0;
        if (type == SUBSYS_BBU_SBS)
            CHECK_RC(pre_init_bbu_ps_dependency(parent, slot, &present));
        else
            CHECK_RC(st_check_subsys_pres(parent, nullptr, slot, 0, &present, &reset_mode));
        uint8_t powered = 0;
        CHECK_RC(st_check_subsys_pwr_on(parent, slot, &powered, &power_value));
        TAVIK_LOG_D("subsys: %s pwr_on = %d is_present = %d\n", text(slot->name), powered, present);
        if (reset_mode & 0x2)
            power_value = reset_mode & 0x1;
    }

    uint8_t index = 0;
    // Other types keep index 0. For these a failed lookup ends the creation before anything is
    // opened.
    if (takes_ps_index(type))
        CHECK_RC(st_find_ps_index(slot->name, system_desc->ps_index, system_desc->num_of_ps_index, &index));
    // These types replace the running base they were given with a fixed one. The parameter is a
    // copy, so the caller's count does not move.
    if (type == SUBSYS_ZM164 || type == SUBSYS_ZM180)
        asic_base = 254;
    else if (type == SUBSYS_ZM164_64 || type == SUBSYS_ZM180_88)
        asic_base = 253;
    // Counts by slot type and not by presence, so an empty leaf slot is counted too.
    if (com_is_leaf_subsys_type(type) == 0)
        ++parent->leaf_count;

    subsystem_status status{};
    // All that was found out above reaches the child through this record, so presence, power,
    // index and ASIC base have to be final before st_open_wrap runs.
    st_init_subsystem_status(&status, present, 1, 0, ignored, index, power_value, 0, SYS_UNKNOWN, ignore_fru,
                             1, bad, use_int, master_mode, asic_base, dryrun, 0, parent->status.open_flags);
    subsystem* child = nullptr;
    CHECK_RC(st_open_wrap(&child, slot, parent->mfile, parent->mfile2, text(parent->hier_name), parent,
                          status, 0, parent->open_arg, nullptr));

    tavik_status rc = TAVIK_OK;
    // Marks which kind of step ran, because that decides what a failure means: kernel steps leave
    // a fatal child in place, while a failed battery link removes the child.
    bool kernel_steps = false;
    // These types need their devices initialised before they are attached in the kernel, and only
    // when the module is present. If the first step fails the second is not tried.
    if (child->status.is_present && one_of(type, {65, 66, 67, 68, 81, 82, 89, 90, 91})) {
        kernel_steps = true;
        rc = st_post_init_i2c_devs(child);
        if (rc == TAVIK_OK)
            rc = st_attach_i2c_devs_in_kernel(child, 0);
    } else if (type == SUBSYS_BBU_SBS) {
        rc = post_init_bbu_ps_dependency(child);
    } else if (type == SUBSYS_SYS_200G_PS) {
        kernel_steps = true;
        rc = st_attach_i2c_devs_in_kernel(child, 0);
    }
    if (rc != TAVIK_OK && kernel_steps) {
        // One chip of a module that will not start or bind must not stop the management of
        // the whole chassis: the module stays, marked fatal, as a module whose open failed.
        LOG_CHECK_RC(rc);
        TAVIK_LOG_E("Fatal of subsystem \"%s/%s\" is because of %s ptr=%p\n", text(parent->hier_name),
                    text(slot->name), status_name(rc), static_cast<void*>(child));
        child->status.is_fatal = 1;
    } else if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        // The output is still null here, so the caller could not close the child; it has to be
        // done before returning.
        st_close(child, 0);
        return rc;
    }
    *out = child;
    return TAVIK_OK;
}

tavik_status st_create_subsystems(subsystem* subsys, st_switch_inst* switches, uint32_t num_of_switches,
                                  uint8_t ignore_fru, uint8_t use_int, uint8_t master_mode, uint8_t dryrun,
                                  char** bad_list, uint32_t bad_count, uint8_t given_system_type) {
    (void)switches;
    (void)num_of_switches;
    CHECK_PARAM(subsys);
    // Cleared first, so the early returns below leave a subsystem with no children instead of old
    // values.
    subsys->num_of_subsystems = 0;
    subsys->subsystems_list = nullptr;
    if (subsys->status.system_type == SYS_UNKNOWN || (subsys->status.open_flags & ST_OPEN_NO_CHILDREN))
        return TAVIK_OK;

    system_extra_info d{};
    CHECK_RC(st_detect_current_system(subsys, &d));
    subsys->num_of_leaf_slots = d.num_of_leaf_slots;
    subsys->num_of_spine_slots = d.num_of_spine_slots;
    tavik_status rc = TAVIK_OK;
    if (!subsys->has_cpld_mgmt)
        rc = st_update_gpios_info(subsys, d.gpio_info, d.num_of_gpio_info);
    // With a system type given by the caller, a chassis of more than one slot stops here with
    // TAVIK_OK and no children.
    if (rc == TAVIK_OK && given_system_type && d.num_of_slots > 1)
        return TAVIK_OK;
    char** ignore_list = subsys->status.ignore_list;
    uint32_t ignore_count = subsys->status.ignore_count > 0 ? uint32_t(subsys->status.ignore_count) : 0;
    // Both name lists are checked before the first child is opened, so an unknown module name
    // fails without any module having been touched.
    if (rc == TAVIK_OK)
        rc = st_check_listed_modules_exist(ignore_list, ignore_count, d.slots, d.num_of_slots,
                                           subsys->status.system_type);
    if (rc == TAVIK_OK)
        rc = st_check_listed_modules_exist(bad_list, bad_count, d.slots, d.num_of_slots,
                                           subsys->status.system_type);
    if (rc == TAVIK_OK && d.num_of_slots > 0) {
        rc = mh_create(&subsys->subsystems_map, int(d.num_of_slots));
        void** members = nullptr;
        if (rc == TAVIK_OK && mh_get_list(subsys->subsystems_map, &members, nullptr) == TAVIK_OK)
            subsys->subsystems_list = reinterpret_cast<subsystem**>(members);
    }
    // Each step above runs only while rc is TAVIK_OK, so this returns the first failure. No child
    // exists yet, hence none is closed.
    if (rc != TAVIK_OK) {
        fru_free_fields(&subsys->sys_fru_fields);
        subsys->num_of_sys_fru_fields = 0;
        return rc;
    }

    // A reopen builds the children again: the leaves are counted afresh.
    subsys->leaf_count = 0;
    const uint32_t root_type = subsys->slot.subsystem_type;
    // Four ASIC indexes are set aside for each spine slot, the same step by which the base
    // advances below.
    const uint32_t spine_base = 4u * d.num_of_spine_slots;
    uint32_t asic_base = 1;
    bool first_card = true;
    int32_t made = 0;
    for (uint32_t i = 0; i < d.num_of_slots && rc == TAVIK_OK; ++i) {
        const subsystem_slot& slot = d.slots[i];
        // Has to precede the opening of the child. The number is the slot position plus one, so
        // the first slot passes 1.
        st_set_next_shndl(subsys->tree, static_cast<uint8_t>(i + 1));
        TAVIK_LOG_D("-D- -------------------- Creating Subsystem %s --------------------\n", text(slot.name));
        TAVIK_TRACE_TS("%s(%d) start %s\n", __func__, __LINE__, text(slot.name));
        if (root_type == SUBSYS_ZM164 || root_type == SUBSYS_ZM180) {
            uint32_t limit = root_type == SUBSYS_ZM164 ? 73 : 81;
            // Once the spine range is used up the base jumps to a fixed start, at most once
            // because it is then no longer below the limit. With 2 spine slots spine_base is 8:
            // two ordinary children with ASICs move the base from 1 to 5 to 9, and the next child
            // gets 73, or 81 on a SUBSYS_ZM180.
            if (asic_base >= spine_base && asic_base < limit)
                asic_base = limit;
        }
        subsystem* child = nullptr;
        rc = create_subsystem_from_info(subsys, &child, &slot, bad_list, bad_count, ignore_list,
                                        int32_t(ignore_count), &d, ignore_fru, use_int, master_mode,
                                        static_cast<uint8_t>(asic_base), dryrun, given_system_type);
        if (rc != TAVIK_OK)
            break;
        uint8_t key = 0;
        st_get_subsystem_int_id(child, &key);
        rc = mh_add_member(subsys->subsystems_map, key, child);
        if (rc != TAVIK_OK) {
            // The child is not in the map and not yet counted in `made`, so the common cleanup
            // would miss it; it is closed here.
            st_close(child, 0);
            break;
        }
        // Counted only once the map holds the child, since `made` tells the cleanup how many
        // children to close.
        ++made;
        uint32_t asics = child->num_of_asics;
        // Tested after the child was counted, so a child with too many ASICs is closed together
        // with the others.
        if (asics > ST_MAX_ASICS) {
            TAVIK_LOG_E("We assume max number of orvn devices is %d, we got %d on %s.\n", ST_MAX_ASICS, asics,
                        text(slot.name));
            rc = TAVIK_INT_ERROR;
            break;
        }
        // Children without ASICs use up no indexes. An ordinary child takes a block of four
        // however many ASICs it has, so successive ones start at 1, 5 and 9.
        if (asics > 0) {
            uint32_t type = slot.subsystem_type;
            if (type == SUBSYS_ZM164_64 || type == SUBSYS_ZM180_88) {
                // The management board's own ASICs carry fixed indexes.
            } else if (one_of(type, {SUBSYS_ZM160, SUBSYS_ZM162, SUBSYS_ZM178}) && first_card) {
                first_card = false;
                if (asic_base <= 1)
                    asic_base = 5;
            } else {
                asic_base += 4;
            }
        }
        TAVIK_TRACE_TS("%s(%d) end creating subsystem %s\n", __func__, __LINE__, text(slot.name));
    }
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        // One failed slot undoes the whole build: the children made so far are closed, the system
        // FRU fields are freed and their count is set to 0 to match.
        st_close_free_subsystems(subsys, made);
        fru_free_fields(&subsys->sys_fru_fields);
        subsys->num_of_sys_fru_fields = 0;
        return rc;
    }
    // Set only when every slot has its child; until then, and after a failure in the loop, the
    // count stays 0.
    subsys->num_of_subsystems = int32_t(d.num_of_slots);
    // The interrupt masks come last, when the children exist. Their status becomes the result, and
    // a failure here leaves the children open.
    return set_int_masks(subsys);
}
