// Board and chassis tables of the ZM180 modular family that the boards' documents give only
// by shape and count. Board data of our own making, to be replaced by the boards' real data;
// the device and slot rows they complete are in tree/catalogue/zm180.cpp.

#include "tree/catalogue/filled.h"

namespace {

// Completes the descriptors of one modular chassis family from constant tables, chosen by a
// numeric type. There are two independent entry points: fill_board_zm180 fills the device tables
// and settings of one board, and fill_system_zm180 the slots, supply indexes and GPIO groups of a
// whole chassis. Both switch on the type, attach tables together with their counts, and return
// false for an unknown type before writing anything. The two line cards share their common part
// through line_card, and each case then adds what is its own.
constexpr const char* k_mgmt_leds[] = {"STATUS", "FAN", "PSU", "UID", "MGMT"};
// Serves two fields of the management board, the power GPIOs and the interrupt sources. The
// three-name list after it is the board's full set of CPLD names.
constexpr const char* k_mgmt_cpld[] = {"CPLD1_MGMT"};
constexpr const char* k_mgmt_cplds[] = {"CPLD1_MGMT", "CPLD_SWITCH_BRD", "CPLD_SWITCH_BRD2"};
constexpr const char* k_mgmt_muxes[] = {"M_BRD_CPLD_MUX", "S_BRD_CPLD_MUX", "MGMT_EXT_I2C_MUX_1",
                                        "MGMT_EXT_I2C_MUX_2"};
// Six rows against the four names of k_mgmt_muxes: the two tables go to separate fields and do not
// pair up by index.
constexpr switch_row k_mgmt_switches[] = {{0x2500, 2, 0x100},  {0x2500, 10, 0x100}, {0x2500, 18, 0x100},
                                          {0x2500, 74, 0x100}, {0x2500, 82, 0x100}, {0x2500, 90, 0x100}};
constexpr max_adc_info k_mgmt_adc[] = {adc_monitor(96, 2, g_adc_chans_board, 8),
                                       adc_monitor(97, 2, g_adc_chans_board, 8)};
// The board's regulators report their status on the management CPLD, its monitoring device.
constexpr gpio_group_map k_mgmt_groups[] = {
    {"INT_GP", "CPLD1_MGMT"},         {"PS_GP", "CPLD1_MGMT"},
    {"FAN_GP", "CPLD1_MGMT"},         {"LEAF_GP", "CPLD1_MGMT"},
    {"SPINE_GP", "CPLD1_MGMT"},       {"HA_GP", "CPLD1_MGMT"},
    {"LED_GP", "CPLD1_MGMT"},         {"RESET_SYS_GP", "CPLD_SWITCH_BRD"},
    {"INT_MONITOR_GP", "CPLD1_MGMT"},
};
// The chassis fans: one CPLD fan controller per fan drawer, entry i for the drawer of index i.
// Tachometers are numbered from 1 over the CPLD's tachometer registers, two per drawer: the
// controller reads tachometer n at its address + n - 1.
constexpr fan_info k_chassis_fans[] = {
    {"FAN1", 0, 2, {{1, 2, 23000.0, 30}, {2, 2, 23000.0, 30}}},
    {"FAN2", 0, 2, {{3, 2, 23000.0, 30}, {4, 2, 23000.0, 30}}},
    {"FAN3", 0, 2, {{5, 2, 23000.0, 30}, {6, 2, 23000.0, 30}}},
    {"FAN4", 0, 2, {{7, 2, 23000.0, 30}, {8, 2, 23000.0, 30}}},
    {"FAN5", 0, 2, {{9, 2, 23000.0, 30}, {10, 2, 23000.0, 30}}},
};
// Must stay in the order of k_chassis_fans. The last value rises by one per drawer, 0xE3 + i,
// while the tachometers rise by two, 2i + 1 and 2i + 2: FAN4, index 3, has 0xE6 and tachometers 7
// and 8.
constexpr fan_ctrl_info k_chassis_fan_ctrls[] = {
    {"FAN1", 0, "FAN1", 0xE3}, {"FAN2", 0, "FAN2", 0xE4}, {"FAN3", 0, "FAN3", 0xE5},
    {"FAN4", 0, "FAN4", 0xE6}, {"FAN5", 0, "FAN5", 0xE7},
};

constexpr const char* k_card_leds[] = {"STATUS", "UID"};
constexpr const char* k_card_cplds[] = {"CPLD_MODULE"};
constexpr switch_row k_card_switch[] = {{0, 2, 0x100}};
constexpr max_adc_info k_card_adc[] = {adc_monitor(4, 1, g_adc_chans_module, 8)};
// C++ has no arrays of length zero, so an empty table still needs one row; the count set beside it
// is what makes it empty.
constexpr qsfp_temp_row k_no_qsfp_temps[1] = {{nullptr, 0.0, 0.0}};
// The spine card's fans are seen through its CPLD.
constexpr gpio_group_map k_spine_groups[] = {
    {"MONITOR_GP", "CPLD_MODULE"},
    {"INT_MONITOR_GP", "CPLD_MODULE"},
    {"FAN1_GP", "CPLD_MODULE"},
    {"FAN2_GP", "CPLD_MODULE"},
};
// Where the spine card lists two fan groups, the leaf card lists its QSFP groups, one for each
// port of k_qsfp_ports plus two common ones.
constexpr gpio_group_map k_leaf_groups[] = {
    {"MONITOR_GP", "CPLD_MODULE"},  {"INT_MONITOR_GP", "CPLD_MODULE"}, {"QSFP_SEL_GP", "CPLD_MODULE"},
    {"QSFP_RES_GP", "CPLD_MODULE"}, {"QSFP1_GP", "CPLD_MODULE"},       {"QSFP2_GP", "CPLD_MODULE"},
    {"QSFP3_GP", "CPLD_MODULE"},    {"QSFP4_GP", "CPLD_MODULE"},
};
// Port numbers start at 1, so QSFPn is row n - 1.
constexpr qsfp_port_row k_qsfp_ports[] = {{"QSFP1", 1}, {"QSFP2", 2}, {"QSFP3", 3}, {"QSFP4", 4}};

// The chassis view. It shares eight groups with k_mgmt_groups, leaves out INT_MONITOR_GP and adds
// six more. RESET_SYS_GP is the one group on the switch board's CPLD in both lists, so a change
// there belongs in both.
constexpr gpio_group_map k_sys_groups_14[] = {
    {"INT_GP", "CPLD1_MGMT"},      {"PS_GP", "CPLD1_MGMT"},      {"FAN_GP", "CPLD1_MGMT"},
    {"LEAF_GP", "CPLD1_MGMT"},     {"SPINE_GP", "CPLD1_MGMT"},   {"HA_GP", "CPLD1_MGMT"},
    {"LED_GP", "CPLD1_MGMT"},      {"GEO_GP", "CPLD1_MGMT"},     {"RESET_SYS_GP", "CPLD_SWITCH_BRD"},
    {"BRD_CTRL_GP", "CPLD1_MGMT"}, {"MONITOR_GP", "CPLD1_MGMT"}, {"PWR_GP", "CPLD1_MGMT"},
    {"SLOT_NUM_GP", "CPLD1_MGMT"}, {"MGMT_GP", "CPLD1_MGMT"},
};
// Supplies are numbered by their place on their bus.
constexpr ps_index_row k_ps_index_56[] = {
    {"PS1", 0}, {"PS2", 1},  {"PS3", 2},  {"PS4", 0},  {"PS5", 1},  {"PS6", 2},  {"PS7", 0},  {"PS8", 1},
    {"PS9", 0}, {"PS10", 1}, {"PS11", 2}, {"PS12", 0}, {"PS13", 1}, {"PS14", 2}, {"PS15", 0}, {"PS16", 1},
};
// PS4 starts again at 0 because it is the first on the next bus. An index therefore does not
// identify a supply by itself: PS1 and PS4 share 0.
constexpr ps_index_row k_ps_index_57[] = {{"PS1", 0}, {"PS2", 1}, {"PS3", 2}, {"PS4", 0}};

// The part common to SUBSYS_ZM178 and SUBSYS_ZM179. Device rows, regulator attributes and GPIO
// groups differ between the cards and are left to the caller. The map counts are set by hand
// because each map is a single object, not an array.
void line_card(subsystem_devs_info& d, board_settings& s) {
    set_table(d.leds, d.num_of_leds, k_card_leds);
    set_table(d.switches, d.num_of_switches, k_card_switch);
    d.cpld_map1 = &g_map_module;
    d.num_of_cpld_map1 = 1;
    d.cpld_map2 = &g_map_module_empty;
    d.num_of_cpld_map2 = 1;
    set_table(d.cpld_names, d.num_of_cpld_names, k_card_cplds);
    set_table(d.max_adc, d.num_of_max_adc, k_card_adc);
    s.has_cpld_mgmt = 1;
}

}  // namespace

// Returns true when the type belongs to this family, even if little was filled in. The parent is
// ignored: no board here takes rows from its host, unlike the modules of fill_board_x86.
bool fill_board_zm180(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s) {
    (void)parent_type;
    switch (type) {
    case SUBSYS_ZM180:
        set_table(d.devs, d.num_of_devs, g_devs_87);
        set_table(d.fans, d.num_of_fans, k_chassis_fans);
        set_table(d.leds, d.num_of_leds, k_mgmt_leds);
        set_table(d.mgmt_slots, d.num_of_mgmt_slots, g_mgmt_slots_by_geo);
        set_table(d.pwr_gpios, d.num_of_pwr_gpios, k_mgmt_cpld);
        set_table(d.int_src_gpios, d.num_of_int_src_gpios, k_mgmt_cpld);
        set_table(d.fan_ctrls, d.num_of_fan_ctrls, k_chassis_fan_ctrls);
        set_table(d.switches, d.num_of_switches, k_mgmt_switches);
        d.cpld_map1 = &g_map_mgmt;
        d.num_of_cpld_map1 = 1;
        d.cpld_map2 = &g_map_swb;
        d.num_of_cpld_map2 = 1;
        set_table(d.cpld_names, d.num_of_cpld_names, k_mgmt_cplds);
        set_table(d.max_adc, d.num_of_max_adc, k_mgmt_adc);
        d.tps53679_attrs = g_tps53679_attrs_1;
        d.lm5066_attrs = g_lm5066_attrs_2;
        set_table(d.bus_reset_devs, d.num_of_bus_reset_devs, k_mgmt_muxes);
        // The bus and card types are copied from the same row that irq_map_row points to;
        // switching to another row means changing all three.
        s.irq_lines = g_irq_lines_three;
        s.irq_map_row = &g_irq_map_mgmt;
        s.irq_bus_type = g_irq_map_mgmt.bus_type;
        s.irq_card_type = g_irq_map_mgmt.card_type;
        s.wd_map_row = &g_wd_map_quad;
        s.has_cpld_mgmt = 1;
        s.asic_count = 1;
        set_table(s.gpio_grp_map, s.num_of_gpio_grp, k_mgmt_groups);
        s.reset_cpld_mux = 1;
        return true;
    // Known, but with no tables: d stays as the caller passed it and only the ASIC count is set.
    case SUBSYS_ZM180_88:
        s.asic_count = 1;
        return true;
    case SUBSYS_ZM178:
        set_table(d.devs, d.num_of_devs, g_devs_89);
        line_card(d, s);
        d.qsfp_temps = k_no_qsfp_temps;
        // Set by hand, as the array's own length is 1; a loop bounded by this count never meets
        // the row with the null name.
        d.num_of_qsfp_temps = 0;
        d.tps53679_attrs = g_tps53679_attrs_3;
        d.lm5066_attrs = g_lm5066_attrs_6;
        set_table(s.gpio_grp_map, s.num_of_gpio_grp, k_spine_groups);
        return true;
    case SUBSYS_ZM179:
        set_table(d.devs, d.num_of_devs, g_devs_90);
        line_card(d, s);
        d.tps53679_attrs = g_tps53679_attrs_2;
        d.lm5066_attrs = g_lm5066_attrs_7;
        set_table(s.gpio_grp_map, s.num_of_gpio_grp, k_leaf_groups);
        set_table(s.qsfp_ports, s.num_of_ports, k_qsfp_ports);
        return true;
    // The supply's attribute table is fixed here, and the board settings are not touched.
    case SUBSYS_ZM186:
        set_table(d.devs, d.num_of_devs, g_devs_91);
        d.pmbus_ps_attrs = g_pmbus_ps_attrs_4;
        return true;
    default:
        return false;
    }
}

bool fill_system_zm180(uint32_t type, system_extra_info& d) {
    switch (type) {
    case SYS_ZM181:
        set_table(d.slots, d.num_of_slots, g_slots_56);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_56);
        d.num_of_leaf_slots = 20;
        d.num_of_spine_slots = 20;
        break;
    case SYS_ZM182:
        set_table(d.slots, d.num_of_slots, g_slots_57);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_57);
        d.num_of_leaf_slots = 5;
        d.num_of_spine_slots = 5;
        break;
    default:
        return false;
    }
    // Only the two known chassis get this far, as the default case has already returned. What
    // follows is the same for both; slots, supply indexes and leaf and spine counts were set
    // above.
    set_table(d.gpio_grp_map, d.num_of_gpio_grp, k_sys_groups_14);
    set_table(d.cpld_pairs, d.num_of_cpld_pairs, g_pair_mgmt);
    d.irq_map_sys = &g_irq_map_mgmt;
    d.irq_bus_type = g_irq_map_mgmt.bus_type;
    d.irq_card_type = g_irq_map_mgmt.card_type;
    // No row of k_systems in filled_x86.cpp uses class 2; those have 0, 1 or 3.
    d.system_class = 2;
    return true;
}
