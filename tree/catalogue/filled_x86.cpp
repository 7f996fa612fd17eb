// Board and chassis tables of the x86 family that the boards' documents give only by shape
// and count: LEDs, interrupt sources, multiplexers, voltage monitors, fans, power-supply
// indexes and GPIO groups. Board data of our own making, to be replaced by the boards' real
// data; the device and slot rows they complete are in tree/catalogue/x86.cpp.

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

// The switch-board CPLD, LEDs, interrupts and watchdogs every fixed main board has.
void main_board(subsystem_devs_info& d, board_settings& s, const cpld_reg_map* tor) {
    set_table(d.int_src_gpios, d.num_of_int_src_gpios, k_int_src);
    set_table(d.switches, d.num_of_switches, k_switches_2);
    d.cpld_map1 = tor;
    d.num_of_cpld_map1 = 1;
    d.cpld_map2 = tor;
    d.num_of_cpld_map2 = 1;
    set_table(d.bus_reset_devs, d.num_of_bus_reset_devs, k_mux_names);
    s.irq_lines = g_irq_lines_one;
    s.irq_map_row = &g_irq_map_tor;
    s.irq_bus_type = g_irq_map_tor.bus_type;
    s.irq_card_type = g_irq_map_tor.card_type;
    s.wd_map_row = &g_wd_map_quad;
    s.cpld_tor_map = tor;
}

const fan_ctrl_info* fan_ctrl_of_parent(uint32_t parent_type) {
    switch (parent_type) {
    case SUBSYS_ZM158:
        return k_fan_ctrl_hdb;
    case SUBSYS_ZM159:
        return k_fan_ctrl_hdb2;
    case SUBSYS_ZM169:
    case SUBSYS_ZM170:
    case SUBSYS_ZM171:
    case SUBSYS_ZM183:
        return k_fan_ctrl_vlm;
    default:
        return k_fan_ctrl_qd;
    }
}

}  // namespace

bool fill_board_x86(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s) {
    switch (type) {
    case SUBSYS_ZM153:
    case SUBSYS_ZM154:
    case SUBSYS_ZM198:
    case SUBSYS_ZM155:
        set_table(d.devs, d.num_of_devs, g_devs_56);
        main_board(d, s, &g_map_tor);
        set_table(d.leds, d.num_of_leds, k_leds_9);
        set_table(d.cpld_names, d.num_of_cpld_names, k_cplds_switch_brd);
        set_table(d.max_adc, d.num_of_max_adc, k_adc_15);
        d.ucd9224_attrs = g_ucd9224_attrs_1;
        return true;
    case SUBSYS_ZM158:
    case SUBSYS_ZM169:
    case SUBSYS_ZM170:
    case SUBSYS_ZM156:
        if (type == SUBSYS_ZM158) {
            set_table(d.devs, d.num_of_devs, g_devs_62);
        } else if (type == SUBSYS_ZM156) {
            set_table(d.devs, d.num_of_devs, g_devs_56);
        } else {
            set_table(d.devs, d.num_of_devs, g_devs_71);
        }
        main_board(d, s, &g_map_tor);
        set_table(d.leds, d.num_of_leds, k_leds_9);
        set_table(d.cpld_names, d.num_of_cpld_names, k_cplds_switch_brd);
        set_table(d.max_adc, d.num_of_max_adc, k_adc_15_5);
        d.ucd9224_attrs = g_ucd9224_attrs_1;
        return true;
    case SUBSYS_ZM159:
    case SUBSYS_ZM171:
        if (type == SUBSYS_ZM159) {
            set_table(d.devs, d.num_of_devs, g_devs_77);
        } else {
            set_table(d.devs, d.num_of_devs, g_devs_78);
        }
        main_board(d, s, &g_map_tor);
        set_table(d.leds, d.num_of_leds, k_leds_9);
        set_table(d.cpld_names, d.num_of_cpld_names, k_cplds_unified);
        set_table(d.max_adc, d.num_of_max_adc, k_adc_15_5);
        d.ucd9224_attrs = g_ucd9224_attrs_5;
        return true;
    case SUBSYS_ZM172:
    case SUBSYS_ZM173:
        if (type == SUBSYS_ZM172) {
            set_table(d.devs, d.num_of_devs, g_devs_79);
            d.ucd9224_attrs = g_ucd9224_attrs_6;
        } else {
            set_table(d.devs, d.num_of_devs, g_devs_96);
            d.tps53679_attrs = g_tps53679_attrs_6;
        }
        main_board(d, s, &g_map_tor_one_psu_led);
        set_table(d.fans, d.num_of_fans, k_fans_mgmt);
        set_table(d.fan_ctrls, d.num_of_fan_ctrls, k_fan_ctrls_mgmt);
        set_table(d.leds, d.num_of_leds, k_leds_5);
        set_table(d.cpld_names, d.num_of_cpld_names, k_cplds_unified);
        set_table(d.max_adc, d.num_of_max_adc, k_adc_15_5ps);
        return true;
    case SUBSYS_ZM185:
        set_table(d.devs, d.num_of_devs, g_devs_84);
        main_board(d, s, &g_map_tor);
        set_table(d.cpld_names, d.num_of_cpld_names, k_cplds_unified);
        d.ucd9224_attrs = g_ucd9224_attrs_5;
        d.int_src_gpios = nullptr;
        d.num_of_int_src_gpios = 0;
        d.bus_reset_devs = nullptr;
        d.num_of_bus_reset_devs = 0;
        s.wd_map_row = nullptr;
        return true;
    case SUBSYS_Lunkett:
        set_table(d.devs, d.num_of_devs, g_devs_86);
        main_board(d, s, &g_map_tor);
        set_table(d.cpld_names, d.num_of_cpld_names, k_cplds_unified);
        set_table(d.max_adc, d.num_of_max_adc, k_adc_5ps);
        d.ucd9224_attrs = g_ucd9224_attrs_7;
        d.int_src_gpios = nullptr;
        d.num_of_int_src_gpios = 0;
        d.bus_reset_devs = nullptr;
        d.num_of_bus_reset_devs = 0;
        s.wd_map_row = nullptr;
        return true;
    case SUBSYS_ZM183:
        set_table(d.devs, d.num_of_devs, g_devs_94);
        main_board(d, s, &g_map_tor);
        set_table(d.leds, d.num_of_leds, k_leds_11);
        set_table(d.cpld_names, d.num_of_cpld_names, k_cplds_led);
        set_table(d.max_adc, d.num_of_max_adc, k_adc_15_5);
        d.tps53679_attrs = g_tps53679_attrs_4;
        return true;
    case SUBSYS_PS_58:
        set_table(d.devs, d.num_of_devs, g_devs_58);
        d.pmbus_ps_attrs = (parent_type == SUBSYS_ZM171 || parent_type == SUBSYS_ZM183) ? g_pmbus_ps_attrs_4
                                                                                        : g_pmbus_ps_attrs_1;
        return true;
    case SUBSYS_FAN_59:
    case SUBSYS_FAN_85:
        if (type == SUBSYS_FAN_59) {
            set_table(d.devs, d.num_of_devs, g_devs_59);
        } else {
            set_table(d.devs, d.num_of_devs, g_devs_85);
        }
        d.fan_ctrls = fan_ctrl_of_parent(parent_type);
        d.num_of_fan_ctrls = 1;
        if (parent_type == SUBSYS_ZM171) {
            set_table(d.fans, d.num_of_fans, k_fan_module_1);
            set_table(d.hosted_slots, d.num_of_hosted_slots, k_hosted_by_hndl_4);
        } else if (parent_type == SUBSYS_ZM183) {
            set_table(d.fans, d.num_of_fans, k_fan_module_2);
            set_table(d.hosted_slots, d.num_of_hosted_slots, k_hosted_by_hndl_6);
        } else {
            set_table(d.fans, d.num_of_fans, k_fan_module_1);
            set_table(d.hosted_slots, d.num_of_hosted_slots, k_hosted_by_bus);
        }
        return true;
    case SUBSYS_CPU_BOARD:
        set_table(d.devs, d.num_of_devs, g_devs_60);
        return true;
    case SUBSYS_CPU_X86_SFF:
        set_table(d.devs, d.num_of_devs, g_devs_83);
        return true;
    case SUBSYS_WARDEL_BBU_PS:
        set_table(d.devs, d.num_of_devs, g_devs_69);
        d.pmbus_ps_attrs = g_pmbus_ps_attrs_3;
        return true;
    case SUBSYS_BBU_SBS:
        set_table(d.devs, d.num_of_devs, g_devs_70);
        d.sbs_bbu_attrs = g_sbs_bbu_attrs_1;
        set_table(d.bbu_stages, d.num_of_bbu_stages, g_bbu_test_stages);
        return true;
    default:
        return false;
    }
}

bool fill_system_x86(uint32_t type, system_extra_info& d) {
    switch (type) {
    case SYS_ZM153:
    case SYS_ZM158:
    case SYS_ZM169:
    case SYS_ZM156:
    case SYS_ZM155:
    case SYS_ZM170:
    case SYS_ZM159:
    case SYS_ZM169_58:
        set_table(d.slots, d.num_of_slots, g_slots_36);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_6);
        break;
    case SYS_ZM154:
        set_table(d.slots, d.num_of_slots, g_slots_37);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_37);
        set_table(d.battery_pairs, d.num_of_battery_pairs, k_battery_pairs);
        break;
    case SYS_ZM198:
        return true;  // a chassis without module slots
    case SYS_ZM171:
        set_table(d.slots, d.num_of_slots, g_slots_51);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_6);
        break;
    case SYS_ZM172:
    case SYS_ZM173:
        if (type == SYS_ZM172) {
            set_table(d.slots, d.num_of_slots, g_slots_52);
        } else {
            set_table(d.slots, d.num_of_slots, g_slots_61);
        }
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_6);
        d.system_class = 3;
        break;
    case SYS_ZM185:
        set_table(d.slots, d.num_of_slots, g_slots_54);
        d.system_class = 1;
        return true;
    case SYS_Lunkett:
        set_table(d.slots, d.num_of_slots, g_slots_55);
        return true;
    case SYS_ZM184:
        set_table(d.slots, d.num_of_slots, g_slots_59);
        set_table(d.ps_index, d.num_of_ps_index, k_ps_index_59);
        break;
    default:
        return false;
    }
    set_table(d.gpio_grp_map, d.num_of_gpio_grp, k_sys_groups_7);
    set_table(d.cpld_pairs, d.num_of_cpld_pairs, g_pair_tor);
    return true;
}
