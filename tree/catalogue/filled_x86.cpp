// Board and chassis tables of the x86 family that the boards' documents give only by shape
// and count: LEDs, interrupt sources, multiplexers, voltage monitors, fans, power-supply
// indexes and GPIO groups. Board data of our own making, to be replaced by the boards' real
// data; the device and slot rows they complete are in tree/catalogue/x86.cpp.

#include <iterator>

#include "power/sbs_bbu.h"
#include "tree/catalogue/filled.h"

namespace {

constexpr const char* k_leds_9[] = {"STATUS", "FAN", "PS1", "PS2", "UID", "FAN1", "FAN2", "FAN3", "FAN4"};
constexpr const char* k_leds_11[] = {"STATUS", "FAN",  "PS1",  "PS2",  "UID", "FAN1",
                                     "FAN2",   "FAN3", "FAN4", "FAN5", "FAN6"};
constexpr const char* k_leds_5[] = {"STATUS", "FAN", "PS1", "PS2", "UID"};

constexpr const char* k_int_src[] = {"CPLD_TOR"};
constexpr const char* k_mux_names[] = {"M_BRD_CPLD_MUX", "S_BRD_CPLD_MUX"};
constexpr const char* k_cplds_switch_brd[] = {"CPLD_TOR", "CPLD_SWITCH_BRD", "CPLD_PORT1"};
constexpr const char* k_cplds_unified[] = {"CPLD_TOR", "CPLD_SWB_UNIFIED"};
constexpr const char* k_cplds_led[] = {"CPLD_TOR", "CPLD_SWB_UNIFIED", "CPLD_LED"};

// The two CPLD multiplexers of the switch board and the main board.
constexpr switch_row k_switches_2[] = {{0x2500, 2, 0x100}, {0x2500, 10, 0x100}};

// Voltage monitors, keyed by the parent bus of their device row.
constexpr max_adc_info k_adc_15[] = {adc_monitor(15, 1, g_adc_chans_board, 8)};
constexpr max_adc_info k_adc_15_5[] = {adc_monitor(15, 2, g_adc_chans_board, 8),
                                       adc_monitor(5, 2, g_adc_chans_board, 8)};
constexpr max_adc_info k_adc_15_5ps[] = {adc_monitor(15, 2, g_adc_chans_board, 8),
                                         adc_monitor(5, 2, g_adc_chans_fixed_ps, 7)};
constexpr max_adc_info k_adc_5ps[] = {adc_monitor(5, 1, g_adc_chans_fixed_ps, 7)};

// Fans of the fixed boards with two fan drawers, controlled by the board's own ASIC.
constexpr fan_info k_fans_mgmt[] = {
    {"MGMT/FAN1", 0, 2, {{1, 2, 27500.0, 30}, {2, 2, 27500.0, 30}}},
    {"MGMT/FAN2", 0, 2, {{3, 2, 27500.0, 30}, {4, 2, 27500.0, 30}}},
    {"MGMT/FAN3", 0, 2, {{5, 2, 27500.0, 30}, {6, 2, 27500.0, 30}}},
    {"MGMT/FAN4", 0, 2, {{7, 2, 27500.0, 30}, {8, 2, 27500.0, 30}}},
};
constexpr fan_ctrl_info k_fan_ctrls_mgmt[] = {
    {"MGMT/FAN1", 1, "VLM", 0xE3},
    {"MGMT/FAN2", 1, "VLM", 0xE3},
    {"MGMT/FAN3", 1, "VLM", 0xE3},
    {"MGMT/FAN4", 1, "VLM", 0xE3},
};

// Fan modules: one fan description; the hosting board's ASIC drives them.
constexpr fan_info k_fan_module_1[] = {{"FAN", 0, 1, {{1, 2, 25000.0, 30}}}};
constexpr fan_info k_fan_module_2[] = {{"FAN", 0, 2, {{1, 2, 25000.0, 30}, {2, 2, 25000.0, 30}}}};
constexpr fan_ctrl_info k_fan_ctrl_qd[] = {{"FAN", 1, "QD", 0}};
constexpr fan_ctrl_info k_fan_ctrl_hdb[] = {{"FAN", 1, "HDB", 0}};
constexpr fan_ctrl_info k_fan_ctrl_hdb2[] = {{"FAN", 1, "HDB2", 0}};
constexpr fan_ctrl_info k_fan_ctrl_vlm[] = {{"FAN", 1, "VLM", 0}};
// Keyed by the slot bus id of the module (0x0B..0x0E).
constexpr hosted_slot_row k_hosted_by_bus[] = {{1, 1, 0x0B}, {2, 1, 0x0C}, {3, 1, 0x0D}, {4, 1, 0x0E}};
// Keyed by the module's handle (the CPU board is child 1).
constexpr hosted_slot_row k_hosted_by_hndl_4[] = {{1, 1, 2}, {2, 1, 2}, {3, 1, 3}, {4, 1, 3},
                                                  {5, 1, 4}, {6, 1, 4}, {7, 1, 5}, {8, 1, 5}};
constexpr hosted_slot_row k_hosted_by_hndl_6[] = {{1, 1, 2}, {2, 1, 2},  {3, 1, 3},  {4, 1, 3},
                                                  {5, 1, 4}, {6, 1, 4},  {7, 1, 5},  {8, 1, 5},
                                                  {9, 1, 6}, {10, 1, 6}, {11, 1, 7}, {12, 1, 7}};

// ---- Chassis tables ----

constexpr ps_index_row k_ps_index_6[] = {{"FAN1", 0}, {"FAN2", 1}, {"FAN3", 2},
                                         {"FAN4", 3}, {"PS1", 0},  {"PS2", 1}};
constexpr ps_index_row k_ps_index_37[] = {{"FAN1", 0}, {"FAN2", 1}, {"FAN3", 2}, {"FAN4", 3},
                                          {"PS1", 0},  {"PS2", 1},  {"BBU1", 0}, {"BBU2", 1}};
constexpr ps_index_row k_ps_index_59[] = {{"FAN1", 0}, {"FAN2", 1}, {"FAN3", 2}, {"FAN4", 3},
                                          {"FAN5", 4}, {"FAN6", 5}, {"PS1", 0},  {"PS2", 1}};

constexpr gpio_group_map k_sys_groups_7[] = {
    {"PS_GP", "CPLD_TOR"},      {"FAN_GP", "CPLD_TOR"},       {"INT_GP", "CPLD_TOR"},
    {"LED_GP", "CPLD_TOR"},     {"RESET_SYS_GP", "CPLD_TOR"}, {"BRD_CTRL_GP", "CPLD_TOR"},
    {"MONITOR_GP", "CPLD_TOR"},
};

constexpr battery_pair_row k_battery_pairs[] = {
    {"BBU1", "controller", "PS1", "power-mon"},
    {"BBU2", "controller", "PS2", "power-mon"},
};

// ---- Boards ----

// A fixed main board: the top-of-rack CPLD with its LEDs, interrupts and watchdogs, and what
// sets each board apart.
struct main_board_row {
    uint32_t type;
    table_ref<i2c_dev_desc> devs;
    const cpld_reg_map* tor;
    table_ref<const char*> leds;
    table_ref<const char*> cplds;
    table_ref<max_adc_info> adc;
    const sysfs_attr_row* ucd9224_attrs;
    const sysfs_attr_row* tps53679_attrs;
    table_ref<fan_info> fans;  // fans driven by the board's own ASIC
    table_ref<fan_ctrl_info> fan_ctrls;
    bool polled;  // no interrupt source, CPLD multiplexer reset or watchdog
};

// clang-format off
constexpr main_board_row k_main_boards[] = {
    // type          devices    CPLD map                LEDs       CPLD names          monitors        UCD9224            TPS53679            fans         fan controllers    polled
    {SUBSYS_ZM153,   g_devs_56, &g_map_tor,             k_leds_9,  k_cplds_switch_brd, k_adc_15,       g_ucd9224_attrs_1, nullptr,            {},          {},                false},
    {SUBSYS_ZM154,   g_devs_56, &g_map_tor,             k_leds_9,  k_cplds_switch_brd, k_adc_15,       g_ucd9224_attrs_1, nullptr,            {},          {},                false},
    {SUBSYS_ZM198,   g_devs_56, &g_map_tor,             k_leds_9,  k_cplds_switch_brd, k_adc_15,       g_ucd9224_attrs_1, nullptr,            {},          {},                false},
    {SUBSYS_ZM155,   g_devs_56, &g_map_tor,             k_leds_9,  k_cplds_switch_brd, k_adc_15,       g_ucd9224_attrs_1, nullptr,            {},          {},                false},
    {SUBSYS_ZM158,   g_devs_62, &g_map_tor,             k_leds_9,  k_cplds_switch_brd, k_adc_15_5,     g_ucd9224_attrs_1, nullptr,            {},          {},                false},
    {SUBSYS_ZM169,   g_devs_71, &g_map_tor,             k_leds_9,  k_cplds_switch_brd, k_adc_15_5,     g_ucd9224_attrs_1, nullptr,            {},          {},                false},
    {SUBSYS_ZM170,   g_devs_71, &g_map_tor,             k_leds_9,  k_cplds_switch_brd, k_adc_15_5,     g_ucd9224_attrs_1, nullptr,            {},          {},                false},
    {SUBSYS_ZM156,   g_devs_56, &g_map_tor,             k_leds_9,  k_cplds_switch_brd, k_adc_15_5,     g_ucd9224_attrs_1, nullptr,            {},          {},                false},
    {SUBSYS_ZM159,   g_devs_77, &g_map_tor,             k_leds_9,  k_cplds_unified,    k_adc_15_5,     g_ucd9224_attrs_5, nullptr,            {},          {},                false},
    {SUBSYS_ZM171,   g_devs_78, &g_map_tor,             k_leds_9,  k_cplds_unified,    k_adc_15_5,     g_ucd9224_attrs_5, nullptr,            {},          {},                false},
    {SUBSYS_ZM172,   g_devs_79, &g_map_tor_one_psu_led, k_leds_5,  k_cplds_unified,    k_adc_15_5ps,   g_ucd9224_attrs_6, nullptr,            k_fans_mgmt, k_fan_ctrls_mgmt,  false},
    {SUBSYS_ZM173,   g_devs_96, &g_map_tor_one_psu_led, k_leds_5,  k_cplds_unified,    k_adc_15_5ps,   nullptr,           g_tps53679_attrs_6, k_fans_mgmt, k_fan_ctrls_mgmt,  false},
    {SUBSYS_ZM185,   g_devs_84, &g_map_tor,             {},        k_cplds_unified,    {},             g_ucd9224_attrs_5, nullptr,            {},          {},                true},
    {SUBSYS_Lunkett, g_devs_86, &g_map_tor,             {},        k_cplds_unified,    k_adc_5ps,      g_ucd9224_attrs_7, nullptr,            {},          {},                true},
    {SUBSYS_ZM183,   g_devs_94, &g_map_tor,             k_leds_11, k_cplds_led,        k_adc_15_5,     nullptr,           g_tps53679_attrs_4, {},          {},                false},
};
// clang-format on

void fill_main_board(const main_board_row& b, subsystem_devs_info& d, board_settings& s) {
    set_table(d.devs, d.num_of_devs, b.devs);
    set_table(d.switches, d.num_of_switches, k_switches_2);
    d.cpld_map1 = b.tor;
    d.num_of_cpld_map1 = 1;
    d.cpld_map2 = b.tor;
    d.num_of_cpld_map2 = 1;
    set_table(d.leds, d.num_of_leds, b.leds);
    set_table(d.cpld_names, d.num_of_cpld_names, b.cplds);
    set_table(d.max_adc, d.num_of_max_adc, b.adc);
    d.ucd9224_attrs = b.ucd9224_attrs;
    d.tps53679_attrs = b.tps53679_attrs;
    set_table(d.fans, d.num_of_fans, b.fans);
    set_table(d.fan_ctrls, d.num_of_fan_ctrls, b.fan_ctrls);
    s.irq_lines = g_irq_lines_one;
    s.irq_map_row = &g_irq_map_tor;
    s.irq_bus_type = g_irq_map_tor.bus_type;
    s.irq_card_type = g_irq_map_tor.card_type;
    s.cpld_tor_map = b.tor;
    if (!b.polled) {
        set_table(d.int_src_gpios, d.num_of_int_src_gpios, k_int_src);
        set_table(d.bus_reset_devs, d.num_of_bus_reset_devs, k_mux_names);
        s.wd_map_row = &g_wd_map_quad;
    }
}

// A module: its own rows; a fan module takes its controller, fan rows and hosted-slot keys
// from the board it sits on, and so does a plain supply its attribute table.
struct module_row {
    uint32_t type;
    table_ref<i2c_dev_desc> devs;
    bool fan_from_host;
    bool supply_attrs_from_host;
    const sysfs_attr_row* pmbus_ps_attrs;
    const sysfs_attr_row* sbs_bbu_attrs;
    table_ref<bbu_test_stage> bbu_stages;
};

// clang-format off
constexpr module_row k_modules[] = {
    // type                devices    fans from host  supply from host  PMBus supply        battery            battery test
    {SUBSYS_PS_58,         g_devs_58, false,          true,             nullptr,            nullptr,           {}},
    {SUBSYS_FAN_59,        g_devs_59, true,           false,            nullptr,            nullptr,           {}},
    {SUBSYS_FAN_85,        g_devs_85, true,           false,            nullptr,            nullptr,           {}},
    {SUBSYS_CPU_BOARD,     g_devs_60, false,          false,            nullptr,            nullptr,           {}},
    {SUBSYS_CPU_X86_SFF,   g_devs_83, false,          false,            nullptr,            nullptr,           {}},
    {SUBSYS_WARDEL_BBU_PS, g_devs_69, false,          false,            g_pmbus_ps_attrs_3, nullptr,           {}},
    {SUBSYS_BBU_SBS,       g_devs_70, false,          false,            nullptr,            g_sbs_bbu_attrs_1, g_bbu_test_stages},
};

// What a module takes from the board it sits on; the last row is for any other board.
struct host_row {
    uint32_t type;  // of the hosting board
    table_ref<fan_ctrl_info> fan_ctrl;
    table_ref<fan_info> fans;
    table_ref<hosted_slot_row> hosted;
    const sysfs_attr_row* pmbus_ps_attrs;
};
constexpr host_row k_hosts[] = {
    // hosting board   fan controller   fan rows         hosted-slot keys    PMBus supply
    {SUBSYS_ZM158,     k_fan_ctrl_hdb,  k_fan_module_1,  k_hosted_by_bus,    g_pmbus_ps_attrs_1},
    {SUBSYS_ZM159,     k_fan_ctrl_hdb2, k_fan_module_1,  k_hosted_by_bus,    g_pmbus_ps_attrs_1},
    {SUBSYS_ZM169,     k_fan_ctrl_vlm,  k_fan_module_1,  k_hosted_by_bus,    g_pmbus_ps_attrs_1},
    {SUBSYS_ZM170,     k_fan_ctrl_vlm,  k_fan_module_1,  k_hosted_by_bus,    g_pmbus_ps_attrs_1},
    {SUBSYS_ZM171,     k_fan_ctrl_vlm,  k_fan_module_1,  k_hosted_by_hndl_4, g_pmbus_ps_attrs_4},
    {SUBSYS_ZM183,     k_fan_ctrl_vlm,  k_fan_module_2,  k_hosted_by_hndl_6, g_pmbus_ps_attrs_4},
    {SUBSYS_UNKNOWN,   k_fan_ctrl_qd,   k_fan_module_1,  k_hosted_by_bus,    g_pmbus_ps_attrs_1},
};
// clang-format on

const host_row& host_of(uint32_t parent) {
    const host_row* h = row_of_type(k_hosts, parent);
    return h ? *h : k_hosts[std::size(k_hosts) - 1];
}

void fill_module(const module_row& m, uint32_t parent_type, subsystem_devs_info& d) {
    const host_row& host = host_of(parent_type);
    set_table(d.devs, d.num_of_devs, m.devs);
    if (m.fan_from_host) {
        set_table(d.fan_ctrls, d.num_of_fan_ctrls, host.fan_ctrl);
        set_table(d.fans, d.num_of_fans, host.fans);
        set_table(d.hosted_slots, d.num_of_hosted_slots, host.hosted);
    }
    d.pmbus_ps_attrs = m.supply_attrs_from_host ? host.pmbus_ps_attrs : m.pmbus_ps_attrs;
    d.sbs_bbu_attrs = m.sbs_bbu_attrs;
    set_table(d.bbu_stages, d.num_of_bbu_stages, m.bbu_stages);
}

// ---- Chassis ----

struct system_row {
    uint32_t type;
    table_ref<subsystem_slot> slots;
    table_ref<ps_index_row> ps_index;
    table_ref<battery_pair_row> batteries;
    uint32_t system_class;
    bool cpld_groups;  // the top-of-rack GPIO groups and pin-map pair
};

// clang-format off
constexpr system_row k_systems[] = {
    // type          slots        power-supply index  batteries          class  CPLD groups
    {SYS_ZM153,      g_slots_36,  k_ps_index_6,       {},                0,     true},
    {SYS_ZM158,      g_slots_36,  k_ps_index_6,       {},                0,     true},
    {SYS_ZM169,      g_slots_36,  k_ps_index_6,       {},                0,     true},
    {SYS_ZM156,      g_slots_36,  k_ps_index_6,       {},                0,     true},
    {SYS_ZM155,      g_slots_36,  k_ps_index_6,       {},                0,     true},
    {SYS_ZM170,      g_slots_36,  k_ps_index_6,       {},                0,     true},
    {SYS_ZM159,      g_slots_36,  k_ps_index_6,       {},                0,     true},
    {SYS_ZM169_58,   g_slots_36,  k_ps_index_6,       {},                0,     true},
    {SYS_ZM154,      g_slots_37,  k_ps_index_37,      k_battery_pairs,   0,     true},
    {SYS_ZM198,      {},          {},                 {},                0,     false},  // no module slots
    {SYS_ZM171,      g_slots_51,  k_ps_index_6,       {},                0,     true},
    {SYS_ZM172,      g_slots_52,  k_ps_index_6,       {},                3,     true},
    {SYS_ZM173,      g_slots_61,  k_ps_index_6,       {},                3,     true},
    {SYS_ZM185,      g_slots_54,  {},                 {},                1,     false},
    {SYS_Lunkett,    g_slots_55,  {},                 {},                0,     false},
    {SYS_ZM184,      g_slots_59,  k_ps_index_59,      {},                0,     true},
};
// clang-format on

}  // namespace

bool fill_board_x86(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s) {
    if (const main_board_row* b = row_of_type(k_main_boards, type)) {
        fill_main_board(*b, d, s);
        return true;
    }
    if (const module_row* m = row_of_type(k_modules, type)) {
        fill_module(*m, parent_type, d);
        return true;
    }
    return false;
}

bool fill_system_x86(uint32_t type, system_extra_info& d) {
    const system_row* r = row_of_type(k_systems, type);
    if (!r)
        return false;
    set_table(d.slots, d.num_of_slots, r->slots);
    set_table(d.ps_index, d.num_of_ps_index, r->ps_index);
    set_table(d.battery_pairs, d.num_of_battery_pairs, r->batteries);
    d.system_class = r->system_class;
    if (r->cpld_groups) {
        set_table(d.gpio_grp_map, d.num_of_gpio_grp, k_sys_groups_7);
        set_table(d.cpld_pairs, d.num_of_cpld_pairs, g_pair_tor);
    }
    return true;
}
