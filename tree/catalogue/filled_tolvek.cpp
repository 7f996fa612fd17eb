// Board and chassis tables of the Tolvek modular family that the boards' documents give only
// by shape and count. Board data of our own making, to be replaced by the boards' real data;
// the device and slot rows they complete are in tree/catalogue/tolvek.cpp.

#include "tree/catalogue/filled.h"

namespace {

// ---- Management board ----

constexpr const char* k_mgmt_leds[] = {"STATUS", "FAN", "PSU", "UID", "MGMT"};
// One list serves both the power GPIOs and the interrupt source GPIOs of SUBSYS_ZM164, so a name
// added here appears in both tables. Split it if the two ever need different CPLDs.
constexpr const char* k_mgmt_cpld[] = {"CPLD1_MGMT"};
constexpr const char* k_mgmt_cplds[] = {"CPLD1_MGMT", "CPLD_SWITCH_BRD", "CPLD_SWITCH_BRD2",
                                        "CPLD_SWB_BUFFER"};
// These names become the board's bus_reset_devs. SUBSYS_ZM164 is the one board in this family that
// fills that table, and the same case also sets reset_cpld_mux.
constexpr const char* k_mgmt_muxes[] = {"M_BRD_CPLD_MUX", "S_BRD_CPLD_MUX", "MGMT_EXT_I2C_MUX_1",
                                        "MGMT_EXT_I2C_MUX_2"};
// The second column steps by 8 within each group of three: 2, 10, 18, then 74, 82, 90. The jump
// from 18 to 74 leaves out the values between, so don't extend the table by simply continuing the
// first run.
constexpr switch_row k_mgmt_switches[] = {{0x2500, 2, 0x100},  {0x2500, 10, 0x100}, {0x2500, 18, 0x100},
                                          {0x2500, 74, 0x100}, {0x2500, 82, 0x100}, {0x2500, 90, 0x100}};
// Shared by address between the management board, both kinds of line card and the fan module.
// Changing a value here changes it for all of them; a board that needs its own figures needs its
// own record.
constexpr ltc4151_info k_ltc4151 = {"current-monitor1", 48.0, 0.02};
constexpr max_adc_info k_mgmt_adc[] = {adc_monitor(97, 1, g_adc_chans_board, 8)};
// Repeats eight of the thirteen rows of k_sys_groups_13, at board level rather than chassis level.
// RESET_SYS_GP is the one group held by CPLD_SWITCH_BRD instead of CPLD1_MGMT, in both tables.
// Moving a group to another CPLD means editing both.
constexpr gpio_group_map k_mgmt_groups[] = {
    {"INT_GP", "CPLD1_MGMT"},   {"PS_GP", "CPLD1_MGMT"},
    {"FAN_GP", "CPLD1_MGMT"},   {"LEAF_GP", "CPLD1_MGMT"},
    {"SPINE_GP", "CPLD1_MGMT"}, {"HA_GP", "CPLD1_MGMT"},
    {"LED_GP", "CPLD1_MGMT"},   {"RESET_SYS_GP", "CPLD_SWITCH_BRD"},
};

// ---- Line cards ----

constexpr const char* k_spine_leds[] = {"STATUS", "FAN", "UID", "PWR"};
constexpr const char* k_leaf_leds[] = {"STATUS", "UID"};
constexpr const char* k_spine_cplds[] = {"CPLD_MODULE"};
constexpr const char* k_leaf_cplds[] = {"CPLD_MODULE", "CPLD_PORT1"};
constexpr switch_row k_card_switch[] = {{0, 2, 0x100}};
constexpr max_adc_info k_card_adc[] = {adc_monitor(4, 1, g_adc_chans_module, 8)};
// C++ has no zero-length arrays, so this holds one blank row just to give spine cards a valid
// pointer. The row must not be counted: the spine branch pairs it with a count of 0.
constexpr qsfp_temp_row k_no_qsfp_temps[1] = {{nullptr, 0.0, 0.0}};
// The six names are the same, in the same order, as in k_qsfp_ports; rename or add a module in
// both tables together.
constexpr qsfp_temp_row k_qsfp_temps[] = {
    {"QSFP-ASIC1-1", 70.0, 75.0}, {"QSFP-ASIC1-2", 70.0, 75.0}, {"QSFP-ASIC1-3", 70.0, 75.0},
    {"QSFP-ASIC2-1", 70.0, 75.0}, {"QSFP-ASIC2-2", 70.0, 75.0}, {"QSFP-ASIC2-3", 70.0, 75.0},
};
// Ports run on across the ASICs, three to each: port = (asic - 1) * 3 + n. QSFP-ASIC2-1 is
// therefore (2 - 1) * 3 + 1 = 4.
constexpr qsfp_port_row k_qsfp_ports[] = {
    {"QSFP-ASIC1-1", 1}, {"QSFP-ASIC1-2", 2}, {"QSFP-ASIC1-3", 3},
    {"QSFP-ASIC2-1", 4}, {"QSFP-ASIC2-2", 5}, {"QSFP-ASIC2-3", 6},
};
constexpr gpio_group_map k_spine_groups[] = {{"MONITOR_GP", "CPLD_MODULE"},
                                             {"INT_MONITOR_GP", "CPLD_MODULE"}};
// A leaf card has the two groups of a spine card plus two for its QSFP modules.
constexpr gpio_group_map k_leaf_groups[] = {{"MONITOR_GP", "CPLD_MODULE"},
                                            {"INT_MONITOR_GP", "CPLD_MODULE"},
                                            {"QSFP_SEL_GP", "CPLD_MODULE"},
                                            {"QSFP_RES_GP", "CPLD_MODULE"}};
// The two fans of a spine card, driven by its own ASIC.
constexpr fan_info k_spine_fans[] = {
    {"FAN1", 0, 2, {{1, 2, 21000.0, 30}, {2, 2, 21000.0, 30}}},
    {"FAN2", 0, 2, {{3, 2, 21000.0, 30}, {4, 2, 21000.0, 30}}},
};
// The entries are tied to k_spine_fans by the names FAN1 and FAN2. The next table differs from
// this one only in the driver name, HDB2 in place of HDB, which is why spine_card_row carries the
// controllers but not the fans.
constexpr fan_ctrl_info k_spine_fan_ctrls[] = {{"FAN1", 0, "HDB", 0}, {"FAN2", 0, "HDB", 0}};
constexpr fan_ctrl_info k_spine2_fan_ctrls[] = {{"FAN1", 0, "HDB2", 0}, {"FAN2", 0, "HDB2", 0}};

// ---- Fan module ----

constexpr gpio_pin_row k_leds_gp_pins[16] = {
    {"0.0", LED_OUT, 0, "FAN:GREEN:H", "FAN_LED_GREEN"},
    {"0.1", LED_OUT, 0, "FAN:YELLOW:H", "FAN_LED_AMBER"},
    {"0.2", NC, 0, "", "NC"},
    {"0.3", NC, 0, "", "NC"},
    {"0.4", NC, 0, "", "NC"},
    {"0.5", NC, 0, "", "NC"},
    {"0.6", NC, 0, "", "NC"},
    {"0.7", NC, 0, "", "NC"},
    {"1.0", INFO, 0, "FAN_DIR", "FAN_DIRECTION"},
    {"1.1", NC, 0, "", "NC"},
    {"1.2", NC, 0, "", "NC"},
    {"1.3", NC, 0, "", "NC"},
    {"1.4", NC, 0, "", "NC"},
    {"1.5", NC, 0, "", "NC"},
    {"1.6", NC, 0, "", "NC"},
    {"1.7", NC, 0, "", "NC"},
};
// The 16 is written by hand and must equal the number of rows in k_leds_gp_pins. Unconnected pins
// keep their NC rows there, so the table covers 0.0 to 0.7 and 1.0 to 1.7 without gaps, although
// only 0.0, 0.1 and 1.0 are used.
constexpr gpio_topology k_fan_gpio[] = {{"LEDS_GP", 16, k_leds_gp_pins}};
// The third field counts the inner rows that follow, here 2. It isn't derived from them, so it
// must be changed by hand whenever an inner row is added or removed.
constexpr fan_info k_tolvek_fan[] = {{"FAN", 0, 2, {{1, 2, 27500.0, 30}, {2, 2, 27500.0, 30}}}};
constexpr const char* k_fan_leds[] = {"FAN"};
// The number after each name is the length of its address list, 3 and 8 here, and must be kept in
// step with it. LEDS_GP has to stay spelled as in k_fan_gpio.
constexpr slave_addr_array k_fan_slaves[] = {
    {"FAN", 3, {0x2E, 0x2C, 0x2F}},
    {"LEDS_GP", 8, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}},
};

// ---- Chassis ----

constexpr gpio_group_map k_sys_groups_13[] = {
    {"INT_GP", "CPLD1_MGMT"},      {"PS_GP", "CPLD1_MGMT"},      {"FAN_GP", "CPLD1_MGMT"},
    {"LEAF_GP", "CPLD1_MGMT"},     {"SPINE_GP", "CPLD1_MGMT"},   {"HA_GP", "CPLD1_MGMT"},
    {"LED_GP", "CPLD1_MGMT"},      {"GEO_GP", "CPLD1_MGMT"},     {"RESET_SYS_GP", "CPLD_SWITCH_BRD"},
    {"BRD_CTRL_GP", "CPLD1_MGMT"}, {"MONITOR_GP", "CPLD1_MGMT"}, {"PWR_GP", "CPLD1_MGMT"},
    {"SLOT_NUM_GP", "CPLD1_MGMT"},
};

// Fans sit one to a bus; the supplies are numbered by their place on their bus.
constexpr ps_index_row k_ps_index_40[] = {
    {"FAN1", 0},  {"FAN2", 0},  {"FAN3", 0},  {"FAN4", 0},  {"FAN5", 0},  {"FAN6", 0},
    {"FAN7", 0},  {"FAN8", 0},  {"FAN9", 0},  {"FAN10", 0}, {"FAN11", 0}, {"FAN12", 0},
    {"FAN13", 0}, {"FAN14", 0}, {"FAN15", 0}, {"FAN16", 0}, {"FAN17", 0}, {"FAN18", 0},
    {"FAN19", 0}, {"FAN20", 0}, {"PS1", 0},   {"PS2", 1},   {"PS3", 2},   {"PS4", 3},
    {"PS5", 4},   {"PS6", 0},   {"PS7", 1},   {"PS8", 2},   {"PS9", 3},   {"PS10", 4},
};
// PS4 starts again at 0 because the supplies sit three to a bus: PS1 to PS3 are 0 to 2 on one, PS4
// to PS6 are 0 to 2 on the next.
constexpr ps_index_row k_ps_index_41[] = {
    {"FAN1", 0}, {"FAN2", 0}, {"FAN3", 0}, {"FAN4", 0},  {"FAN5", 0},  {"FAN6", 0},
    {"FAN7", 0}, {"FAN8", 0}, {"FAN9", 0}, {"FAN10", 0}, {"FAN11", 0}, {"FAN12", 0},
    {"PS1", 0},  {"PS2", 1},  {"PS3", 2},  {"PS4", 0},   {"PS5", 1},   {"PS6", 2},
};
// Here the supplies sit two to a bus, so PS3 is back at 0. The index alone therefore doesn't
// identify a supply; PS1 and PS3 share one.
constexpr ps_index_row k_ps_index_42[] = {
    {"FAN1", 0}, {"FAN2", 0}, {"FAN3", 0}, {"FAN4", 0}, {"FAN5", 0}, {"FAN6", 0},
    {"FAN7", 0}, {"FAN8", 0}, {"PS1", 0},  {"PS2", 1},  {"PS3", 0},  {"PS4", 1},
};
constexpr ps_index_row k_ps_index_43[] = {
    {"FAN1", 0}, {"FAN2", 0}, {"FAN3", 0}, {"FAN4", 0}, {"FAN5", 0},
    {"FAN6", 0}, {"PS1", 0},  {"PS2", 1},  {"PS3", 0},  {"PS4", 1},
};

// The two generations of spine and leaf cards differ in their device rows and in the ASIC
// that drives a spine card's fans.
struct spine_card_row {
    // Key for row_of_type in fill_board_tolvek. Keep it unique within the table and absent from
    // the leaf table, because spine rows are looked up first.
    uint32_t type;
    table_ref<i2c_dev_desc> devs;
    table_ref<fan_ctrl_info> fan_ctrls;
};
constexpr spine_card_row k_spine_cards[] = {
    {SUBSYS_ZM160, g_devs_65, k_spine_fan_ctrls},
    {SUBSYS_ZM162, g_devs_81, k_spine2_fan_ctrls},
};
// Has no fan controllers, since the leaf branch fills neither fans nor fan_ctrls.
struct leaf_card_row {
    uint32_t type;
    table_ref<i2c_dev_desc> devs;
};
constexpr leaf_card_row k_leaf_cards[] = {
    {SUBSYS_ZM161, g_devs_66},
    {SUBSYS_ZM163, g_devs_82},
};

// Fills the part that spine and leaf cards have in common. It writes none of the fields that the
// two branches of fill_board_tolvek set themselves, so where they call it among their own
// assignments doesn't matter. Keep it that way: a field set in both places would make the result
// depend on the order.
void line_card(subsystem_devs_info& d, board_settings& s) {
    set_table(d.switches, d.num_of_switches, k_card_switch);
    d.ltc4151 = &k_ltc4151;
    d.cpld_map1 = &g_map_module;
    d.num_of_cpld_map1 = 1;
    // The second map is filled in here too, with a count of 1, so code that loops over
    // num_of_cpld_map2 sees one entry on a line card as well.
    d.cpld_map2 = &g_map_module_empty;
    d.num_of_cpld_map2 = 1;
    set_table(d.max_adc, d.num_of_max_adc, k_card_adc);
    // The bus and card types must come from the same row that irq_map_row points to; change all
    // three together.
    s.irq_map_row = &g_irq_map_module;
    s.irq_bus_type = g_irq_map_module.bus_type;
    s.irq_card_type = g_irq_map_module.card_type;
    s.has_cpld_mgmt = 1;
}

}  // namespace

// Tries the spine table, then the leaf table, then the switch for boards that occur in one form. A
// false return means the type isn't one of this family's, and d and s are then untouched. Each
// path writes only the fields its board needs, so the caller must pass structures already
// initialised; whatever they held elsewhere stays. The tables are constants with static storage,
// so pointers stored from them stay valid for the whole run.
bool fill_board_tolvek(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s) {
    (void)parent_type;
    if (const spine_card_row* c = row_of_type(k_spine_cards, type)) {
        set_table(d.devs, d.num_of_devs, c->devs);
        set_table(d.fan_ctrls, d.num_of_fan_ctrls, c->fan_ctrls);
        line_card(d, s);
        set_table(d.fans, d.num_of_fans, k_spine_fans);
        set_table(d.leds, d.num_of_leds, k_spine_leds);
        d.qsfp_temps = k_no_qsfp_temps;
        // Set by hand, because k_no_qsfp_temps does contain one row and the count has to say none.
        d.num_of_qsfp_temps = 0;
        set_table(d.cpld_names, d.num_of_cpld_names, k_spine_cplds);
        d.ucd9224_attrs = g_ucd9224_attrs_3;
        d.lm5066_attrs = g_lm5066_attrs_3;
        d.brick_attrs = g_brick_attrs_3;
        set_table(s.gpio_grp_map, s.num_of_gpio_grp, k_spine_groups);
        return true;
    }
    if (const leaf_card_row* c = row_of_type(k_leaf_cards, type)) {
        set_table(d.devs, d.num_of_devs, c->devs);
        line_card(d, s);
        set_table(d.leds, d.num_of_leds, k_leaf_leds);
        set_table(d.qsfp_temps, d.num_of_qsfp_temps, k_qsfp_temps);
        set_table(d.cpld_names, d.num_of_cpld_names, k_leaf_cplds);
        d.ucd9224_attrs = g_ucd9224_attrs_4;
        d.lm5066_attrs = g_lm5066_attrs_4;
        d.brick_attrs = g_brick_attrs_2;
        set_table(s.gpio_grp_map, s.num_of_gpio_grp, k_leaf_groups);
        set_table(s.qsfp_ports, s.num_of_ports, k_qsfp_ports);
        return true;
    }
    switch (type) {
    case SUBSYS_ZM164:
        set_table(d.devs, d.num_of_devs, g_devs_63);
        set_table(d.leds, d.num_of_leds, k_mgmt_leds);
        set_table(d.mgmt_slots, d.num_of_mgmt_slots, g_mgmt_slots_by_geo);
        d.ltc4151 = &k_ltc4151;
        set_table(d.pwr_gpios, d.num_of_pwr_gpios, k_mgmt_cpld);
        set_table(d.int_src_gpios, d.num_of_int_src_gpios, k_mgmt_cpld);
        set_table(d.switches, d.num_of_switches, k_mgmt_switches);
        d.cpld_map1 = &g_map_mgmt;
        d.num_of_cpld_map1 = 1;
        d.cpld_map2 = &g_map_swb;
        d.num_of_cpld_map2 = 1;
        set_table(d.cpld_names, d.num_of_cpld_names, k_mgmt_cplds);
        set_table(d.max_adc, d.num_of_max_adc, k_mgmt_adc);
        d.ucd9224_attrs = g_ucd9224_attrs_2;
        d.lm5066_attrs = g_lm5066_attrs_1;
        d.brick_attrs = g_brick_attrs_1;
        d.lm90_attrs = g_lm90_attrs_1;
        set_table(d.bus_reset_devs, d.num_of_bus_reset_devs, k_mgmt_muxes);
        // The line cards leave irq_lines as the caller passed it; within this family only this
        // board sets it.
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
    // Nothing but the ASIC count is set for this type, not even device rows. Returning true still
    // marks the type as known, unlike the default case.
    case SUBSYS_ZM164_64:
        s.asic_count = 1;
        return true;
    // Unlike the QD supplies, this one gets no fan, fan controller or hosted slot tables, only its
    // device rows and PMBus attributes.
    case SUBSYS_TOLVEK_PS:
        set_table(d.devs, d.num_of_devs, g_devs_67);
        d.pmbus_ps_attrs = g_pmbus_ps_attrs_2;
        return true;
    case SUBSYS_TOLVEK_FAN:
        set_table(d.devs, d.num_of_devs, g_devs_68);
        set_table(d.gpio_info, d.num_of_gpio_info, k_fan_gpio);
        set_table(d.fans, d.num_of_fans, k_tolvek_fan);
        set_table(d.leds, d.num_of_leds, k_fan_leds);
        set_table(d.slave_addrs, d.num_of_slave_addrs, k_fan_slaves);
        d.ltc4151 = &k_ltc4151;
        d.lm5066_attrs = g_lm5066_attrs_5;
        return true;
    default:
        return false;
    }
}

// The switch fills what differs between the chassis, and each case then breaks to the common part
// below. An unknown type returns false from inside the switch, before anything in d is written.
bool fill_system_tolvek(uint32_t type, system_extra_info& d) {
    switch (type) {
    case SYS_ZM165:
        set_table(d.slots, d.num_of_slots, g_slots_40);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_40);
        // Leaf and spine counts are equal within each chassis: 18, 9, 6 and 3 of each. They are
        // typed in rather than computed from the slot table, so a change to the slots needs a
        // check here.
        d.num_of_leaf_slots = 18;
        d.num_of_spine_slots = 18;
        break;
    case SYS_ZM166:
        set_table(d.slots, d.num_of_slots, g_slots_41);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_41);
        d.num_of_leaf_slots = 9;
        d.num_of_spine_slots = 9;
        break;
    case SYS_ZM167:
        set_table(d.slots, d.num_of_slots, g_slots_42);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_42);
        d.num_of_leaf_slots = 6;
        d.num_of_spine_slots = 6;
        break;
    case SYS_ZM168:
        set_table(d.slots, d.num_of_slots, g_slots_43);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_43);
        d.num_of_leaf_slots = 3;
        d.num_of_spine_slots = 3;
        break;
    default:
        return false;
    }
    set_table(d.gpio_grp_map, d.num_of_gpio_grp, k_sys_groups_13);
    set_table(d.cpld_pairs, d.num_of_cpld_pairs, g_pair_mgmt);
    // The same interrupt row that SUBSYS_ZM164 uses for its board settings, so chassis and
    // management board agree on the bus and card types.
    d.irq_map_sys = &g_irq_map_mgmt;
    d.irq_bus_type = g_irq_map_mgmt.bus_type;
    d.irq_card_type = g_irq_map_mgmt.card_type;
    d.system_class = 2;
    return true;
}
