// Board and chassis tables of the QD family that the boards' documents give only by shape
// and count. Board data of our own making, to be replaced by the boards' real data; the
// device and slot rows they complete are in tree/catalogue/qd.cpp.

#include "tree/catalogue/filled.h"

namespace {

constexpr adm_volt_req adm_row(const char* reg, double expected, uint32_t mode, const char* sensor) {
    return adm_volt_req{reg, expected, mode, 0.0, sensor, expected == 1000.0 ? 0x8000u : 0x1u};
}

// One requirement record; "BUSDEV" keys it by (parent bus << 8) | address.
constexpr adm_regs_info make_adm_record(double busdev, const char* core_sensor) {
    return adm_regs_info{{
        adm_row("VCC", 3.3, 0, "SYS 3.3V"),
        adm_row("V2_5_EXT2", 2.5, 0, "SYS 2.5V"),
        adm_row("V5", 5.0, 0, "SYS 5V"),
        adm_row("V12", 12.0, 0, "SYS 12V"),
        adm_row("VCCP1", 0.9, 5, core_sensor),
        adm_row("VCCP2", 1.8, 0, "SYS 1.8V"),
        adm_row("AIN1", 1000.0, 0, "AIN1"),
        adm_row("AIN2", 1000.0, 0, "AIN2"),
        adm_volt_req{"AR_SZ", 1.0, 0, 0.0, "AR_SZ", 0x8000},
        adm_volt_req{"BUSDEV", busdev, 0, 0.0, "BUSDEV", 0x8000},
    }};
}

// ---- Management board of the first modular chassis ----

constexpr const char* k_mgmt_leds[] = {"STATUS", "FAN", "PSU", "UID", "MGMT"};
constexpr const char* k_mgmt_pwr[] = {"CPLD2_MGMT"};
constexpr const char* k_mgmt_int[] = {"CPLD1_MGMT"};
constexpr const char* k_mgmt_cplds[] = {"CPLD1_MGMT", "CPLD2_MGMT"};
constexpr switch_row k_mgmt_switches[] = {
    {1, 2, 0x100},  {2, 10, 0x100}, {2, 18, 0x100}, {2, 26, 0x100}, {2, 34, 0x100}, {3, 42, 0x100},
    {3, 50, 0x100}, {3, 58, 0x100}, {3, 66, 0x100}, {4, 74, 0x100}, {4, 82, 0x100}, {7, 90, 0x100},
};
constexpr adm_regs_info k_mgmt_adm[] = {make_adm_record(46.0, "CPU Vcore")};
// The monitor that later board revisions carry.
constexpr ltc4151_info k_mgmt_ltc4151 = {"MGMT_MONITOR", 48.0, 0.02};

// ---- Fixed switch boards ----

constexpr const char* k_tor_leds[] = {"STATUS", "FAN", "PS1", "PS2", "FAN1", "FAN2"};
constexpr const char* k_tor_int[] = {"CPLD_TOR"};
constexpr const char* k_cplds_49[] = {"CPLD_TOR", "CPLD_PORT1", "CPLD_MEZZ"};
constexpr const char* k_cplds_50[] = {"CPLD_TOR", "CPLD_PORT1", "CPLD_PORT2", "CPLD_MEZZ"};
constexpr switch_row k_tor_switches[] = {{1, 2, 0x100}, {1, 10, 0x100}};
constexpr adm_regs_info k_tor_adm[] = {make_adm_record(1838.0, "Asic Vcore")};
constexpr max_adc_info k_mezz_adc[] = {adc_monitor(14, 1, g_adc_chans_board, 8)};

// ---- Fan and power-supply modules ----

constexpr fan_info k_ps_fan[] = {{"FAN", 0, 1, {{1, 2, 25000.0, 30}}}};
constexpr fan_info k_module_fans[] = {{"FAN", 0, 2, {{1, 2, 25000.0, 30}, {2, 2, 25000.0, 30}}}};
constexpr fan_ctrl_info k_fan_ctrl_qd[] = {{"FAN", 1, "QD", 1}};
// A supply's fan: entry k for the supply of index k.
constexpr hosted_slot_row k_ps_hosted[] = {{5, 1, 0}, {6, 1, 1}};
// A fan module's two fans, keyed by the module's index.
constexpr hosted_slot_row k_fan_hosted[] = {{1, 1, 2}, {2, 1, 2}, {3, 1, 3}, {4, 1, 3}};

// ---- Chassis ----

constexpr gpio_group_map k_sys_groups_14[] = {
    {"INT_GP", "CPLD1_MGMT"},      {"PS_GP", "CPLD1_MGMT"},      {"FAN_GP", "CPLD1_MGMT"},
    {"LEAF_GP", "CPLD1_MGMT"},     {"SPINE_GP", "CPLD1_MGMT"},   {"HA_GP", "CPLD1_MGMT"},
    {"LED_GP", "CPLD1_MGMT"},      {"GEO_GP", "CPLD1_MGMT"},     {"RESET_SYS_GP", "CPLD1_MGMT"},
    {"BRD_CTRL_GP", "CPLD1_MGMT"}, {"MONITOR_GP", "CPLD1_MGMT"}, {"PWR_GP", "CPLD2_MGMT"},
    {"SLOT_NUM_GP", "CPLD1_MGMT"}, {"MGMT_GP", "CPLD1_MGMT"},
};
constexpr gpio_group_map k_sys_groups_6[] = {
    {"PS_GP", "CPLD_TOR"},  {"FAN_GP", "CPLD_TOR"},       {"INT_GP", "CPLD_TOR"},
    {"LED_GP", "CPLD_TOR"}, {"RESET_SYS_GP", "CPLD_TOR"}, {"MEZZ_GP", "CPLD_MEZZ"},
};
// Modules are numbered by their place on their bus.
constexpr ps_index_row k_ps_index_19[] = {
    {"FAN5", 0}, {"FAN2", 1}, {"FAN1", 0}, {"FAN6", 1}, {"FAN4", 0}, {"FAN7", 1},
    {"FAN3", 0}, {"FAN8", 1}, {"PS2", 0},  {"PS4", 1},  {"PS6", 2},  {"PS8", 3},
    {"PS10", 4}, {"PS1", 0},  {"PS3", 1},  {"PS5", 2},  {"PS7", 3},  {"PS9", 4},
};
constexpr ps_index_row k_ps_index_22[] = {{"FAN1", 0}, {"FAN2", 1}, {"FAN3", 0}, {"FAN4", 1},
                                          {"PS1", 0},  {"PS2", 1},  {"PS3", 0}};
constexpr ps_index_row k_ps_index_29[] = {{"FAN1", 0}, {"FAN2", 1}, {"PS1", 0}};
// The supplies share bus 4 with the fan modules, whose FRUs follow theirs.
constexpr ps_index_row k_ps_index_32[] = {{"FAN1", 2}, {"FAN2", 3}, {"PS1", 0}, {"PS2", 1}};

void tor_board(subsystem_devs_info& d, board_settings& s) {
    d.adm_info = k_tor_adm;
    set_table(d.leds, d.num_of_leds, k_tor_leds);
    set_table(d.int_src_gpios, d.num_of_int_src_gpios, k_tor_int);
    d.adm1191 = g_adm1191_info;
    set_table(d.switches, d.num_of_switches, k_tor_switches);
    d.cpld_map1 = &g_map_tor;
    d.num_of_cpld_map1 = 1;
    d.cpld_map2 = &g_map_tor;
    d.num_of_cpld_map2 = 1;
    set_table(d.max_adc, d.num_of_max_adc, k_mezz_adc);
    s.irq_lines = g_irq_lines_one;
    s.irq_map_row = &g_irq_map_tor;
    s.irq_bus_type = g_irq_map_tor.bus_type;
    s.irq_card_type = g_irq_map_tor.card_type;
    s.cpld_tor_map = &g_map_tor;
}

// A chassis of the family: the modular ones around the management board, with the chassis
// interrupt map or without, and the fixed ones around the top-of-rack CPLD.
enum class chassis_kind { modular_with_irq_map, modular, fixed };
struct system_row {
    uint32_t type;
    table_ref<subsystem_slot> slots;
    table_ref<ps_index_row> ps_index;
    chassis_kind kind;
};
// clang-format off
constexpr system_row k_systems[] = {
    // type           slots       power-supply index  kind
    {SYS_ZM136,       g_slots_19, k_ps_index_19,      chassis_kind::modular_with_irq_map},
    {SYS_ZM137,       g_slots_20, {},                 chassis_kind::modular_with_irq_map},
    {SYS_ZM138,       g_slots_21, {},                 chassis_kind::modular_with_irq_map},
    {SYS_ZM139,       g_slots_22, k_ps_index_22,      chassis_kind::modular_with_irq_map},
    // Shares the management board of the four above but has no chassis interrupt map.
    {SYS_QD_BABY,     g_slots_29, k_ps_index_29,      chassis_kind::modular},
    {SYS_QD_HOSKETX,  g_slots_32, k_ps_index_32,      chassis_kind::fixed},
    {SYS_ZM132,       g_slots_33, k_ps_index_32,      chassis_kind::fixed},
};
// clang-format on

}  // namespace

bool fill_board_qd(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s) {
    (void)parent_type;
    switch (type) {
    case SUBSYS_ZM126_PS:
    case SUBSYS_400W_PS:
        set_table(d.devs, d.num_of_devs, g_devs_32);
        set_table(d.fans, d.num_of_fans, k_ps_fan);
        set_table(d.fan_ctrls, d.num_of_fan_ctrls, k_fan_ctrl_qd);
        set_table(d.hosted_slots, d.num_of_hosted_slots, k_ps_hosted);
        return true;
    case SUBSYS_QD_X86_MGMT:
        set_table(d.devs, d.num_of_devs, g_devs_36);
        d.adm_info = k_mgmt_adm;
        set_table(d.leds, d.num_of_leds, k_mgmt_leds);
        set_table(d.mgmt_slots, d.num_of_mgmt_slots, g_mgmt_slots_by_addr);
        d.ltc4151 = &k_mgmt_ltc4151;
        set_table(d.pwr_gpios, d.num_of_pwr_gpios, k_mgmt_pwr);
        set_table(d.int_src_gpios, d.num_of_int_src_gpios, k_mgmt_int);
        set_table(d.switches, d.num_of_switches, k_mgmt_switches);
        d.cpld_map1 = &g_map_qd_mgmt1;
        d.num_of_cpld_map1 = 1;
        d.cpld_map2 = &g_map_qd_mgmt2;
        d.num_of_cpld_map2 = 1;
        set_table(d.cpld_names, d.num_of_cpld_names, k_mgmt_cplds);
        return true;
    case SUBSYS_ZM129_FAN:
        set_table(d.devs, d.num_of_devs, g_devs_45);
        set_table(d.fans, d.num_of_fans, k_module_fans);
        set_table(d.fan_ctrls, d.num_of_fan_ctrls, k_fan_ctrl_qd);
        set_table(d.hosted_slots, d.num_of_hosted_slots, k_fan_hosted);
        return true;
    case SUBSYS_HOSKETX:
        set_table(d.devs, d.num_of_devs, g_devs_49);
        tor_board(d, s);
        set_table(d.cpld_names, d.num_of_cpld_names, k_cplds_49);
        s.wd_map_row = &g_wd_map_quad;
        return true;
    case SUBSYS_ZM128:
        set_table(d.devs, d.num_of_devs, g_devs_50);
        tor_board(d, s);
        set_table(d.cpld_names, d.num_of_cpld_names, k_cplds_50);
        s.wd_map_row = &g_wd_map_single;
        return true;
    case SUBSYS_CPU_X86:
        set_table(d.devs, d.num_of_devs, g_devs_52);
        return true;
    default:
        return false;
    }
}

bool fill_system_qd(uint32_t type, system_extra_info& d) {
    const system_row* r = row_of_type(k_systems, type);
    if (!r)
        return false;
    set_table(d.slots, d.num_of_slots, r->slots);
    set_table(d.ps_index, d.num_of_ps_index, r->ps_index);
    if (r->kind == chassis_kind::fixed) {
        set_table(d.gpio_grp_map, d.num_of_gpio_grp, k_sys_groups_6);
        set_table(d.cpld_pairs, d.num_of_cpld_pairs, g_pair_tor);
        return true;
    }
    set_table(d.gpio_grp_map, d.num_of_gpio_grp, k_sys_groups_14);
    set_table(d.cpld_pairs, d.num_of_cpld_pairs, g_pair_qd_mgmt);
    d.system_class = 2;
    if (r->kind == chassis_kind::modular_with_irq_map) {
        d.irq_map_sys = &g_irq_map_qd_modular;
        d.irq_bus_type = g_irq_map_qd_modular.bus_type;
        d.irq_card_type = g_irq_map_qd_modular.card_type;
    }
    return true;
}
