/*
 * Turns a board or chassis type into its constant catalogue rows and puts a board's settings on
 * the live subsystem record. The board look-up empties its outputs, lets an optional hook refuse,
 * then asks the family fillers in turn; get_subsystem_devs_info runs it and applies the result,
 * partly through the public setters. The finders stand apart from this and search by name in
 * tables the caller passes in. Maps and rows are handed on as pointers, so the tables must outlive
 * the records that refer to them. The hook is the only state kept here.
 */
#include "tree/catalogue.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "access/bus/com.h"
#include "common/log.h"
#include "common/names.h"
#include "tree/catalogue/data.h"
#include "tree/st_device_services.h"
#include "tree/st_records.h"
#include "tree/tree_context.h"

namespace {

// Reading this register of the CPLD multiplexer resets it.
constexpr uint8_t CPLD_MUX_RESET_REG = 0xDA;

// Lets the trace lines print a name for a null subsystem or an unnamed slot, since a null pointer
// must not reach %s.
const char* slot_name(const subsystem* s) {
    return s && s->slot.name ? s->slot.name : "";
}

void irq_trace_caps(uint64_t caps) {
    for (int bit = 0; bit < 64; ++bit) {
        // The 1 is widened before the shift, because shifting a plain int would be undefined for
        // the upper bits. A value of 0x83 traces bits 0, 1 and 7.
        if (caps & (uint64_t{1} << bit))
            TAVIK_TRACE_IRQ("capability bit %d\n", bit);
    }
}

// The first of `count` rows named `name`, or null.
template <typename Row>
const Row* row_named(const Row* rows, uint32_t count, const char* name) {
    // A null name or table fails the loop condition at once and so gives null, whatever the count.
    // With duplicate names the first row wins.
    for (uint32_t i = 0; name && rows && i < count; ++i) {
        if (rows[i].name && std::strcmp(rows[i].name, name) == 0)
            return &rows[i];
    }
    return nullptr;
}

// The system types that have a case of their own.
bool system_case(uint32_t type, system_extra_info& d) {
    // The chain stops at the first filler that accepts the type, and the later ones do not run.
    return fill_system_qd(type, d) || fill_system_x86(type, d) || fill_system_tolvek(type, d) ||
           fill_system_zm180(type, d) || fill_system_comex(type, d);
}

std::atomic<st_board_lookup_hook_fn> g_board_lookup_hook{nullptr};

}  // namespace

void st_set_board_lookup_hook(st_board_lookup_hook_fn fn) {
    // Storing null removes the hook.
    g_board_lookup_hook.store(fn);
}

tavik_status st_lookup_subsystem_devs_info(uint32_t type, uint32_t parent_type, subsystem_devs_info* desc,
                                           board_settings* settings) {
    CHECK_PARAM(desc);
    CHECK_PARAM(settings);
    *desc = subsystem_devs_info{};
    *settings = board_settings{};
    // The pointer is loaded once, so the one tested is the one called even if another thread
    // changes the hook meanwhile. The hook is asked before the unknown type is handled, and its
    // refusal leaves both outputs empty.
    if (st_board_lookup_hook_fn hook = g_board_lookup_hook.load()) {
        tavik_status rc = hook(type, parent_type);
        if (rc != TAVIK_OK)
            return rc;
    }
    // An unknown type is a valid question with an empty answer, so get_subsystem_devs_info then
    // finds no setting to apply.
    if (type == SUBSYS_UNKNOWN)
        return TAVIK_OK;
    if (fill_board_qd(type, parent_type, *desc, *settings) ||
        fill_board_x86(type, parent_type, *desc, *settings) ||
        fill_board_tolvek(type, parent_type, *desc, *settings) ||
        fill_board_zm180(type, parent_type, *desc, *settings) ||
        fill_board_comex(type, parent_type, *desc, *settings)) {
        return TAVIK_OK;
    }
    *desc = subsystem_devs_info{};
    *settings = board_settings{};
    // Both outputs have been emptied again, so nothing a filler wrote before declining reaches the
    // caller.
    return TAVIK_UNSUPPORTED_SUBSYS;
}

tavik_status get_subsystem_devs_info(subsystem* subsys, subsystem_devs_info* desc) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(desc);
    // The ports are cleared before the look-up, so a record whose type has changed does not keep
    // the old board's ports, even when the look-up fails.
    subsys->qsfp_ports = nullptr;
    subsys->num_of_ports = 0;
    uint32_t type = subsys->slot.subsystem_type;
    uint32_t parent_type = subsys->parent ? subsys->parent->slot.subsystem_type : SUBSYS_UNKNOWN;
    board_settings s{};
    tavik_status rc = st_lookup_subsystem_devs_info(type, parent_type, desc, &s);
    if (rc != TAVIK_OK) {
        TAVIK_LOG_E("%s: unsupported subsystem %s (%d)\n", "get_subsystem_devs_info",
                    subsys_type_name(int(type)), int(type));
        return rc;
    }

    // From here on a zero or null setting means "leave the record alone": SUBSYS_ZM160 has no
    // watchdog map, so wd_map_row keeps whatever it held.
    if (s.has_cpld_mgmt)
        subsys->has_cpld_mgmt = 1;
    if (s.gpio_grp_map) {
        subsys->gpio_grp_map = s.gpio_grp_map;
        subsys->num_of_gpio_grp = s.num_of_gpio_grp;
    }
    if (s.qsfp_ports) {
        subsys->qsfp_ports = s.qsfp_ports;
        subsys->num_of_ports = s.num_of_ports;
    }
    if (s.asic_count)
        subsys->num_of_asics = s.asic_count;
    // Each tree keeps the CPLD_TOR map of its own board; another tree is not affected.
    if (s.cpld_tor_map && subsys->tree)
        subsys->tree->cpld_tor_map = s.cpld_tor_map;
    // A failure in this or a later setter returns at once and does not undo the settings applied
    // before it.
    if (s.irq_lines) {
        rc = set_subsystem_irq_lines(subsys, s.irq_lines);
        if (rc != TAVIK_OK)
            return rc;
    }
    if (s.irq_map_row) {
        rc = set_subsystem_irq_map(subsys, s.irq_map_row, s.irq_bus_type, s.irq_card_type);
        if (rc != TAVIK_OK)
            return rc;
    }
    if (s.wd_map_row) {
        rc = set_subsystem_wd_map(subsys, s.wd_map_row);
        if (rc != TAVIK_OK)
            return rc;
    }
    if (s.reset_cpld_mux && !st_is_dryrun(subsys)) {
        // Only the act of reading matters: the value is dropped and the outcome is not checked, so
        // it cannot change the result. A dry run skips it because it would touch the hardware.
        uint8_t value = 0;
        com_read_cpld_mux(CPLD_MUX_RESET_REG, &value, subsys);
    }
    return TAVIK_OK;
}

tavik_status st_get_subsystem_devs_extra_info(subsystem* subsys, subsystem_devs_info* desc) {
    return get_subsystem_devs_info(subsys, desc);
}

tavik_status get_system_extra_info(uint32_t system_type, system_extra_info* desc) {
    CHECK_PARAM(desc);
    *desc = system_extra_info{};
    if (system_case(system_type, *desc))
        return TAVIK_OK;
    *desc = system_extra_info{};
    TAVIK_LOG_E("Unsupported system type %d\n", int(system_type));
    return TAVIK_UNSUPPORTED_SYS;
}

bool catalogue_has_system(uint32_t system_type) {
    // The descriptor is scratch space that the fillers need; only their yes or no is used.
    system_extra_info d{};
    return system_case(system_type, d);
}

tavik_status set_subsystem_irq_lines(subsystem* subsys, const uint8_t* config) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(config);
    // A line the configuration leaves out is no line, not an empty path.
    for (auto& line : subsys->irq_lines)
        snprintf(line, sizeof(line), "%s", "__empty__");
    for (int n = 0; n < ST_IRQ_LINES && config[n] != IRQ_LINE_END; ++n) {
        if (config[n] == 1) {
            snprintf(subsys->irq_lines[n], sizeof(subsys->irq_lines[n]), "/dev/cpld/cpld%d", n);
        } else if (config[n] != 0) {
            // Values other than 0, 1 and the end byte are refused, for example 2. Lines named
            // before the bad byte stay named.
            TAVIK_TRACE_IRQ("Invalid configuration for interrupt line %d\n", n);
            return TAVIK_INT_ERROR;
        }
    }
    TAVIK_TRACE_IRQ("%s system_type=%d (name %s) *irq_map %d\n", slot_name(subsys),
                    subsys->status.system_type, sys_type_name(subsys->status.system_type), config[0]);
    return TAVIK_OK;
}

// Shared by the two map setters, which differ only in the field they fill. The record has one bus
// type and one card type for both maps, so the later call decides them, and they come from the
// arguments rather than from the map.
static tavik_status store_irq_map(subsystem* subsys, const irq_map* map, uint8_t bus_type, uint8_t card_type,
                                  const irq_map** field) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(map);
    *field = map;
    subsys->irq_bus_type = bus_type;
    subsys->irq_card_type = card_type;
    TAVIK_TRACE_IRQ("%s system_type=%d (name %s) int_id=%d bus_type=%d card_type=%d cap_avail=0x%" PRIx64
                    "\n",
                    slot_name(subsys), subsys->status.system_type, sys_type_name(subsys->status.system_type),
                    int(map->int_id), bus_type, card_type, map->int_cap_avail);
    irq_trace_caps(map->int_cap_avail);
    return TAVIK_OK;
}

tavik_status set_subsystem_irq_map(subsystem* subsys, const irq_map* map, uint8_t bus_type,
                                   uint8_t card_type) {
    // Checked here although store_irq_map checks it too, because the address of the field is
    // formed from subsys before that call.
    CHECK_PARAM(subsys);
    return store_irq_map(subsys, map, bus_type, card_type, &subsys->irq_map_sys);
}

tavik_status set_subsystem_irq_map_def(subsystem* subsys, const irq_map* map, uint8_t bus_type,
                                       uint8_t card_type) {
    CHECK_PARAM(subsys);
    return store_irq_map(subsys, map, bus_type, card_type, &subsys->irq_map_def);
}

tavik_status set_subsystem_wd_map(subsystem* subsys, const wd_map* map) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(map);
    // Only the pointer is stored. Bus and card type are not copied to the record as they are for
    // interrupt maps; they are read from the row.
    subsys->wd_map_row = map;
    TAVIK_TRACE_WD("%s bus_type=%d card_type=%d cap_avail=0x%08x wd_num=%d\n", slot_name(subsys),
                   map->bus_type, map->card_type, map->cap_avail, map->wd_num);
    return TAVIK_OK;
}

tavik_status st_find_i2c_dev_info(const i2c_dev_desc* rows, uint32_t count, const char* name,
                                  const i2c_dev_desc** out) {
    // A null table is accepted when its count is 0, and the search then ends in TAVIK_ERROR like
    // any other miss.
    CHECK_PARAM(rows || count == 0);
    CHECK_PARAM(name);
    CHECK_PARAM(out);
    const i2c_dev_desc* row = row_named(rows, count, name);
    if (!row)
        return TAVIK_ERROR;
    *out = row;
    return TAVIK_OK;
}

tavik_status st_find_fan_info(const char* name, const fan_info* rows, uint32_t count, const fan_info** out) {
    if (!out)
        return TAVIK_INT_ERROR;
    if (const fan_info* row = row_named(rows, count, name)) {
        *out = row;
        return TAVIK_OK;
    }
    // A null name matches no row, so it arrives here as a miss and is logged as an empty name. The
    // caller's pointer is left unchanged.
    TAVIK_LOG_E("miss info for Fan %s\n", name ? name : "");
    return TAVIK_MISS_FAN_INFO;
}

tavik_status st_find_gpio_info(const char* name, const gpio_topology* rows, uint32_t count,
                               const gpio_topology** out) {
    // The missing output has its own code, so the caller can tell it from a table without the
    // name, which gives TAVIK_MISS_GPIO_INFO.
    if (!out)
        return TAVIK_INT_ERROR;
    if (const gpio_topology* row = row_named(rows, count, name)) {
        *out = row;
        return TAVIK_OK;
    }
    TAVIK_LOG_E("miss info for gpio %s\n", name ? name : "");
    return TAVIK_MISS_GPIO_INFO;
}

tavik_status st_find_ps_index(const char* name, const ps_index_row* rows, uint32_t count, uint8_t* out) {
    if (!rows || count == 0) {
        TAVIK_LOG_E("No PS indexes array on the subsystem");
        return TAVIK_INT_ERROR;
    }
    // These rows are keyed by slot, not name, so the shared search does not fit. A null name or
    // output skips the loop and ends in the same error as an unknown supply.
    for (uint32_t i = 0; name && out && i < count; ++i) {
        if (rows[i].slot && std::strcmp(rows[i].slot, name) == 0) {
            *out = rows[i].index;
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("The given PS \"%s\" is not existing in the Power Supplies index array!!\n",
                name ? name : "");
    return TAVIK_INT_ERROR;
}
