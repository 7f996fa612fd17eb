// Board and chassis tables of the COMEx family that the boards' documents give only by shape
// and count. Board data of our own making, to be replaced by the boards' real data; the
// device and slot rows they complete are in tree/catalogue/comex.cpp.

#include <iterator>

#include "tree/catalogue/filled.h"

namespace {

constexpr const char* k_leds_11[] = {"STATUS", "FAN",  "PS1",  "PS2",  "UID", "FAN1",
                                     "FAN2",   "FAN3", "FAN4", "FAN5", "FAN6"};
constexpr const char* k_leds_9[] = {"STATUS", "FAN", "PS1", "PS2", "UID", "FAN1", "FAN2", "FAN3", "FAN4"};
constexpr const char* k_leds_8[] = {"STATUS", "FAN", "PS1", "PS2", "UID", "FAN1", "FAN2", "FAN3"};
constexpr const char* k_int_src[] = {"CPLD_TOR"};
constexpr const char* k_mux_names[] = {"M_BRD_CPLD_MUX", "S_BRD_CPLD_MUX"};
constexpr const char* k_cplds_led[] = {"CPLD_TOR", "CPLD_SWB_UNIFIED", "CPLD_LED"};
constexpr const char* k_cplds_gbox[] = {"CPLD_TOR", "CPLD_SWB_UNIFIED", "CPLD_PORT", "CPLD_GBOX"};
constexpr switch_row k_switches_2[] = {{0x2500, 2, 0x100}, {0x2500, 10, 0x100}};
constexpr max_adc_info k_adc_15_5[] = {adc_monitor(15, 2, g_adc_chans_board, 8),
                                       adc_monitor(5, 2, g_adc_chans_board, 8)};
// The board's regulators report their status on the top-of-rack CPLD, its monitoring device.
constexpr gpio_group_map k_board_groups[] = {
    {"INT_GP", "CPLD_TOR"},       {"PS_GP", "CPLD_TOR"},          {"FAN_GP", "CPLD_TOR"},
    {"RESET_SYS_GP", "CPLD_TOR"}, {"INT_MONITOR_GP", "CPLD_TOR"},
};

// A CPLD fan drawer: the hosting board's CPLD drives it; hosted rows keyed by the module's
// handle (the CPU board is child 1).
constexpr fan_info k_drawer_fan[] = {{"FAN", 0, 2, {{1, 2, 25000.0, 30}, {2, 2, 25000.0, 30}}}};
constexpr fan_ctrl_info k_drawer_ctrl[] = {{"FAN", 0, "FAN", 0xE3}};
constexpr hosted_slot_row k_hosted_3[] = {{1, 1, 2}, {2, 1, 3}, {3, 1, 4}};
constexpr hosted_slot_row k_hosted_8[] = {{1, 1, 2}, {2, 1, 2}, {3, 1, 3}, {4, 1, 3},
                                          {5, 1, 4}, {6, 1, 4}, {7, 1, 5}, {8, 1, 5}};
constexpr hosted_slot_row k_hosted_12[] = {{1, 1, 2}, {2, 1, 2},  {3, 1, 3},  {4, 1, 3},
                                           {5, 1, 4}, {6, 1, 4},  {7, 1, 5},  {8, 1, 5},
                                           {9, 1, 6}, {10, 1, 6}, {11, 1, 7}, {12, 1, 7}};

constexpr gpio_group_map k_sys_groups_7[] = {
    {"PS_GP", "CPLD_TOR"},      {"FAN_GP", "CPLD_TOR"},       {"INT_GP", "CPLD_TOR"},
    {"LED_GP", "CPLD_TOR"},     {"RESET_SYS_GP", "CPLD_TOR"}, {"BRD_CTRL_GP", "CPLD_TOR"},
    {"MONITOR_GP", "CPLD_TOR"},
};
constexpr ps_index_row k_ps_index_8[] = {{"FAN1", 0}, {"FAN2", 1}, {"FAN3", 2}, {"FAN4", 3},
                                         {"FAN5", 4}, {"FAN6", 5}, {"PS1", 0},  {"PS2", 1}};
constexpr ps_index_row k_ps_index_5[] = {{"FAN1", 0}, {"FAN2", 1}, {"FAN3", 2}, {"PS1", 0}, {"PS2", 1}};
constexpr ps_index_row k_ps_index_6[] = {{"FAN1", 0}, {"FAN2", 1}, {"FAN3", 2},
                                         {"FAN4", 3}, {"PS1", 0},  {"PS2", 1}};

void main_board(subsystem_devs_info& d, board_settings& s) {
    set_table(d.int_src_gpios, d.num_of_int_src_gpios, k_int_src);
    set_table(d.switches, d.num_of_switches, k_switches_2);
    d.cpld_map1 = &g_map_tor;
    d.num_of_cpld_map1 = 1;
    d.cpld_map2 = &g_map_tor;
    d.num_of_cpld_map2 = 1;
    set_table(d.max_adc, d.num_of_max_adc, k_adc_15_5);
    set_table(d.bus_reset_devs, d.num_of_bus_reset_devs, k_mux_names);
    s.irq_lines = g_irq_lines_one;
    s.irq_map_row = &g_irq_map_tor;
    s.irq_bus_type = g_irq_map_tor.bus_type;
    s.irq_card_type = g_irq_map_tor.card_type;
    s.wd_map_row = &g_wd_map_quad;
    s.cpld_tor_map = &g_map_tor;
    set_table(s.gpio_grp_map, s.num_of_gpio_grp, k_board_groups);
}

// The main boards: one top-of-rack shape, their own device rows, LEDs, CPLDs and regulators.
struct main_board_row {
    uint32_t type;
    table_ref<i2c_dev_desc> devs;
    table_ref<const char*> leds;
    table_ref<const char*> cplds;
    const sysfs_attr_row* tps53679_attrs;
};
// clang-format off
constexpr main_board_row k_main_boards[] = {
    // type         devices     LEDs       CPLD names    TPS53679
    {SUBSYS_ZM177,  g_devs_95,  k_leds_11, k_cplds_led,  g_tps53679_attrs_5},
    {SUBSYS_ZM175,  g_devs_100, k_leds_11, k_cplds_led,  g_tps53679_attrs_5},
    {SUBSYS_ZM174,  g_devs_100, k_leds_9,  k_cplds_led,  g_tps53679_attrs_9},
    {SUBSYS_ZM176,  g_devs_101, k_leds_8,  k_cplds_gbox, g_tps53679_attrs_8},
};

// The hosted-slot keys of a fan drawer, by the board it sits in; the last row for any other.
struct drawer_host_row {
    uint32_t type;  // of the hosting board
    table_ref<hosted_slot_row> keys;
};
constexpr drawer_host_row k_drawer_hosts[] = {
    {SUBSYS_ZM174,   k_hosted_8},
    {SUBSYS_ZM177,   k_hosted_12},
    {SUBSYS_ZM175,   k_hosted_12},
    {SUBSYS_UNKNOWN, k_hosted_3},
};
// clang-format on

table_ref<hosted_slot_row> drawer_keys_on(uint32_t parent_type) {
    const drawer_host_row* h = row_of_type(k_drawer_hosts, parent_type);
    return h ? h->keys : k_drawer_hosts[std::size(k_drawer_hosts) - 1].keys;
}

}  // namespace

bool fill_board_comex(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s) {
    if (const main_board_row* b = row_of_type(k_main_boards, type)) {
        set_table(d.devs, d.num_of_devs, b->devs);
        main_board(d, s);
        set_table(d.leds, d.num_of_leds, b->leds);
        set_table(d.cpld_names, d.num_of_cpld_names, b->cplds);
        d.tps53679_attrs = b->tps53679_attrs;
        return true;
    }
    switch (type) {
    case SUBSYS_CPLD_FAN:
        set_table(d.devs, d.num_of_devs, g_devs_97);
        set_table(d.fans, d.num_of_fans, k_drawer_fan);
        set_table(d.fan_ctrls, d.num_of_fan_ctrls, k_drawer_ctrl);
        set_table(d.hosted_slots, d.num_of_hosted_slots, drawer_keys_on(parent_type));
        return true;
    case SUBSYS_CPU_X86_COMEX:
        set_table(d.devs, d.num_of_devs, g_devs_98);
        d.tps53679_attrs = g_tps53679_attrs_7;
        return true;
    case SUBSYS_SYS_200G_PS:
        set_table(d.devs, d.num_of_devs, g_devs_99);
        d.pmbus_ps_attrs = g_pmbus_ps_attrs_4;
        return true;
    default:
        return false;
    }
}

bool fill_system_comex(uint32_t type, system_extra_info& d) {
    switch (type) {
    case SYS_ZM177:
    case SYS_ZM175:
        set_table(d.slots, d.num_of_slots, g_slots_60);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_8);
        break;
    case SYS_ZM176:
        set_table(d.slots, d.num_of_slots, g_slots_63);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_5);
        d.system_class = 4;
        break;
    case SYS_ZM174:
        set_table(d.slots, d.num_of_slots, g_slots_64);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_6);
        break;
    default:
        return false;
    }
    set_table(d.gpio_grp_map, d.num_of_gpio_grp, k_sys_groups_7);
    set_table(d.cpld_pairs, d.num_of_cpld_pairs, g_pair_tor);
    return true;
}
