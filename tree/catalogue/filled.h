#pragma once

// Helpers and shared tables of the filled_*.cpp files. Those files hold board data
// of our own making: the boards' documents give the shape and count of these tables, not
// their content. Replace them with the boards' real data when it is available.

#include <array>
#include <cstddef>
#include <initializer_list>

#include "drivers/driver_records.h"
#include "tree/catalogue/data.h"

// ---- CPLD register maps ----

// A named register; every other row of a map is reserved.
struct reg_spec {
    uint8_t addr;
    const char* name;
    uint32_t type;
    uint8_t rw;
    uint8_t def;
    const char* group;
    uint8_t preset;  // 1: work_val starts at the default (version and id registers)
};

// Rows indexed by address: the named registers at their addresses, "RSVD" elsewhere.
template <size_t N, size_t M>
constexpr std::array<cpld_reg_info, N> make_regs(const reg_spec (&named)[M]) {
    std::array<cpld_reg_info, N> rows{};
    for (size_t i = 0; i < N; ++i) {
        rows[i] = cpld_reg_info{"RSVD", 0, 0, 0, static_cast<uint8_t>(i), REG_RESERVED, 3, 0, {}, "RSVD"};
    }
    for (const reg_spec& r : named) {
        rows[r.addr] = cpld_reg_info{
            r.name, r.preset ? r.def : uint8_t{0}, 0, 0, r.addr, r.type, r.rw, r.def, {}, r.group};
    }
    return rows;
}

// Pin rows: a single bit of a register, a nibble of an LED register, the end row.
constexpr gpio_pin_info pin_bit(const char* obj, const char* cmp, uint32_t role, uint8_t reg, uint8_t bit) {
    return gpio_pin_info{obj, "N/E", cmp, role, reg, bit, CPLD_PIN_BIT, 1, CPLD_FIXUP_NONE};
}
constexpr gpio_pin_info pin_byte(const char* obj, const char* cmp, uint32_t role, uint8_t reg) {
    return gpio_pin_info{obj, "N/E", cmp, role, reg, 8, 0, 1, CPLD_FIXUP_NONE};
}
// A four-bit input: the low (shift 0) or high (shift 4) half of a register.
constexpr gpio_pin_info pin_nibble(const char* obj, const char* cmp, uint32_t role, uint8_t reg,
                                   uint8_t shift) {
    return gpio_pin_info{obj, "N/E", cmp, role, reg, shift, 0x0F, 1, CPLD_FIXUP_NONE};
}
constexpr gpio_pin_info pin_led(const char* cmp, uint8_t reg, uint8_t shift, uint8_t code,
                                cpld_fixup_kind fixup = CPLD_FIXUP_NONE) {
    return gpio_pin_info{"LED_GP", "N/E", cmp, LED_OUT, reg, shift, code, 1, fixup};
}
constexpr gpio_pin_info pin_gp(const char* cmp, uint8_t reg, uint8_t bit, uint8_t value) {
    return gpio_pin_info{"GEN_PURP", "N/E", cmp, REG_GEN_PURPOSE, reg, bit, value, 1, CPLD_FIXUP_NONE};
}
constexpr gpio_pin_info pin_end() {
    return gpio_pin_info{"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE};
}

// LED nibble codes of the CPLDs.
constexpr uint8_t LED_CODE_NONE = 0x0;
constexpr uint8_t LED_CODE_RED = 0x5;
constexpr uint8_t LED_CODE_RBLINK = 0x6;
constexpr uint8_t LED_CODE_RBLINK6 = 0x7;
constexpr uint8_t LED_CODE_YELLOW = 0x9;
constexpr uint8_t LED_CODE_YBLINK = 0xA;
constexpr uint8_t LED_CODE_YBLINK6 = 0xB;
constexpr uint8_t LED_CODE_GREEN = 0xD;
constexpr uint8_t LED_CODE_GBLINK = 0xE;
constexpr uint8_t LED_CODE_GBLINK6 = 0xF;

// Reset-cause masks read by the reset-cause query.
extern const uint32_t g_reset_cause_masks[3];

// ---- Interrupts ----

// Interrupt lines: only line 0, or all three.
extern const uint8_t g_irq_lines_one[2];
extern const uint8_t g_irq_lines_three[4];

// The interrupt map of a board: int_id, the available interrupt mask and a signal row per
// interrupt source of the board's CPLD.
extern const irq_map g_irq_map_tor;     // fixed systems with a CPLD_TOR
extern const irq_map g_irq_map_mgmt;    // management boards of modular chassis
extern const irq_map g_irq_map_module;  // leaf and spine cards
extern const irq_map g_irq_map_qd_modular;

// ---- Attribute tables of kernel-driven chips ----

extern const sysfs_attr_row g_ucd9224_attrs_1[];
extern const sysfs_attr_row g_ucd9224_attrs_2[];
extern const sysfs_attr_row g_ucd9224_attrs_3[];
extern const sysfs_attr_row g_ucd9224_attrs_4[];
extern const sysfs_attr_row g_ucd9224_attrs_5[];
extern const sysfs_attr_row g_ucd9224_attrs_6[];
extern const sysfs_attr_row g_ucd9224_attrs_7[];
extern const sysfs_attr_row g_tps53679_attrs_1[];
extern const sysfs_attr_row g_tps53679_attrs_2[];
extern const sysfs_attr_row g_tps53679_attrs_3[];
extern const sysfs_attr_row g_tps53679_attrs_4[];
extern const sysfs_attr_row g_tps53679_attrs_5[];
extern const sysfs_attr_row g_tps53679_attrs_6[];
extern const sysfs_attr_row g_tps53679_attrs_7[];
extern const sysfs_attr_row g_tps53679_attrs_8[];
extern const sysfs_attr_row g_tps53679_attrs_9[];
extern const sysfs_attr_row g_pmbus_ps_attrs_2[];
extern const sysfs_attr_row g_pmbus_ps_attrs_3[];
extern const sysfs_attr_row g_pmbus_ps_attrs_4[];
extern const sysfs_attr_row g_sbs_bbu_attrs_1[];
extern const sysfs_attr_row g_lm5066_attrs_1[];
extern const sysfs_attr_row g_lm5066_attrs_2[];
extern const sysfs_attr_row g_lm5066_attrs_3[];
extern const sysfs_attr_row g_lm5066_attrs_4[];
extern const sysfs_attr_row g_lm5066_attrs_5[];
extern const sysfs_attr_row g_lm5066_attrs_6[];
extern const sysfs_attr_row g_lm5066_attrs_7[];
extern const sysfs_attr_row g_brick_attrs_1[];
extern const sysfs_attr_row g_brick_attrs_2[];
extern const sysfs_attr_row g_brick_attrs_3[];
extern const sysfs_attr_row g_lm90_attrs_1[];

// Every attribute table of the catalogue, for checks over all of them.
struct attr_table_ref {
    const char* kind;  // "UCD9224", "TPS53679", "PMBUS_PS", "SBS_BBU", "LM5066", "BRICK", "LM90"
    const sysfs_attr_row* rows;
};
extern const attr_table_ref g_attr_tables[32];

// ---- Shared CPLD maps ----

extern const cpld_reg_map g_map_tor;              // top-of-rack CPLD of the fixed systems
extern const cpld_reg_map g_map_tor_one_psu_led;  // the same, boards with one PSU status LED
extern const cpld_pin_map_pair g_pair_tor[1];

// ---- Voltage monitors ----

// A plain channel: one candidate.
constexpr adc_volt_chan adc_chan(const char* net, double expected, double coef, const char* name,
                                 adc_chan_kind kind = ADC_CHAN_PLAIN, uint32_t flags = 0x1) {
    return adc_volt_chan{net,
                         1,
                         {expected, 65535.0, 65535.0, 65535.0},
                         {coef, 0.0, 0.0, 0.0},
                         kind,
                         {{name, flags}, {nullptr, 0x8000}, {nullptr, 0x8000}, {nullptr, 0x8000}}};
}

// A monitor entry reading `count` channels in one pass.
constexpr max_adc_info adc_monitor(uint8_t bus_id, uint8_t num_entries, const adc_volt_chan* chans,
                                   uint8_t count) {
    max_adc_info m{};
    m.bus_id = bus_id;
    m.setup = 0xDA;
    m.config = count == 8 ? 0x0F : 0x0D;
    m.num_chans = count;
    m.chans = chans;
    m.num_entries = num_entries;
    m.num_passes = 1;
    for (int i = 0; i < 32; ++i)
        m.chan_map[i] = static_cast<uint8_t>(i);
    return m;
}

// Channels shared by the boards' monitors.
extern const adc_volt_chan g_adc_chans_board[8];     // rails of a switch board
extern const adc_volt_chan g_adc_chans_fixed_ps[7];  // with the fixed supplies' 12 V and currents
extern const adc_volt_chan g_adc_chans_module[8];    // rails of a leaf or spine card

// ---- Pin tables built from slot names ----

inline constexpr const char* k_leaf_slots[36] = {
    "L01", "L02", "L03", "L04", "L05", "L06", "L07", "L08", "L09", "L10", "L11", "L12",
    "L13", "L14", "L15", "L16", "L17", "L18", "L19", "L20", "L21", "L22", "L23", "L24",
    "L25", "L26", "L27", "L28", "L29", "L30", "L31", "L32", "L33", "L34", "L35", "L36"};
inline constexpr const char* k_spine_slots[20] = {"S01", "S02", "S03", "S04", "S05", "S06", "S07",
                                                  "S08", "S09", "S10", "S11", "S12", "S13", "S14",
                                                  "S15", "S16", "S17", "S18", "S19", "S20"};
inline constexpr const char* k_fan_slots[20] = {"FAN1",  "FAN2",  "FAN3",  "FAN4",  "FAN5",  "FAN6",  "FAN7",
                                                "FAN8",  "FAN9",  "FAN10", "FAN11", "FAN12", "FAN13", "FAN14",
                                                "FAN15", "FAN16", "FAN17", "FAN18", "FAN19", "FAN20"};
inline constexpr const char* k_ps_slots[16] = {"PS1", "PS2",  "PS3",  "PS4",  "PS5",  "PS6",  "PS7",  "PS8",
                                               "PS9", "PS10", "PS11", "PS12", "PS13", "PS14", "PS15", "PS16"};
inline constexpr const char* k_ps_health[16] = {"PS1:HEALTH",  "PS2:HEALTH",  "PS3:HEALTH",  "PS4:HEALTH",
                                                "PS5:HEALTH",  "PS6:HEALTH",  "PS7:HEALTH",  "PS8:HEALTH",
                                                "PS9:HEALTH",  "PS10:HEALTH", "PS11:HEALTH", "PS12:HEALTH",
                                                "PS13:HEALTH", "PS14:HEALTH", "PS15:HEALTH", "PS16:HEALTH"};
inline constexpr const char* k_ps_ac_ok[16] = {"PS1:AC_OK",  "PS2:AC_OK",  "PS3:AC_OK",  "PS4:AC_OK",
                                               "PS5:AC_OK",  "PS6:AC_OK",  "PS7:AC_OK",  "PS8:AC_OK",
                                               "PS9:AC_OK",  "PS10:AC_OK", "PS11:AC_OK", "PS12:AC_OK",
                                               "PS13:AC_OK", "PS14:AC_OK", "PS15:AC_OK", "PS16:AC_OK"};
// The switch pin of a supply is named after the first three characters of its slot name, so
// PS10 to PS16 share PS1_OFF.
inline constexpr const char* k_ps_off[9] = {"PS1_OFF", "PS2_OFF", "PS3_OFF", "PS4_OFF", "PS5_OFF",
                                            "PS6_OFF", "PS7_OFF", "PS8_OFF", "PS9_OFF"};
inline constexpr const char* k_geo_addr[6] = {"GEO_ADDR0", "GEO_ADDR1", "GEO_ADDR2",
                                              "GEO_ADDR3", "GEO_ADDR4", "GEO_ADDR5"};

// Collects pin rows at compile time; done() adds the end row.
template <size_t N>
struct pin_builder {
    std::array<gpio_pin_info, N> rows{};
    size_t n = 0;
    constexpr void add(const gpio_pin_info& p) { rows[n++] = p; }
    constexpr void add(std::initializer_list<gpio_pin_info> list) {
        for (const gpio_pin_info& p : list)
            add(p);
    }
    // One bit per name from bit 0 of `reg`, eight names per register.
    constexpr void bits(const char* obj, const char* const* names, int count, uint32_t role, uint8_t reg) {
        for (int i = 0; i < count; ++i) {
            add(pin_bit(obj, names[i], role, static_cast<uint8_t>(reg + i / 8), static_cast<uint8_t>(i % 8)));
        }
    }
    constexpr std::array<gpio_pin_info, N> done() {
        add(pin_end());
        return rows;
    }
};

// The colour pins of a CPLD LED's four-bit field: every code of the field but blue, which only
// the UID LEDs show (their green), so that an LED can also be switched off and blink.
#define CPLD_LED4(name, reg, shift, fixup)                               \
    pin_led(name ":GREEN:H", reg, shift, LED_CODE_GREEN, fixup),         \
        pin_led(name ":RED:H", reg, shift, LED_CODE_RED, fixup),         \
        pin_led(name ":YELLOW:H", reg, shift, LED_CODE_YELLOW, fixup),   \
        pin_led(name ":GBLINK:H", reg, shift, LED_CODE_GBLINK, fixup),   \
        pin_led(name ":NONE:H", reg, shift, LED_CODE_NONE, fixup),       \
        pin_led(name ":RBLINK:H", reg, shift, LED_CODE_RBLINK, fixup),   \
        pin_led(name ":RBLINK6:H", reg, shift, LED_CODE_RBLINK6, fixup), \
        pin_led(name ":YBLINK:H", reg, shift, LED_CODE_YBLINK, fixup),   \
        pin_led(name ":YBLINK6:H", reg, shift, LED_CODE_YBLINK6, fixup), \
        pin_led(name ":GBLINK6:H", reg, shift, LED_CODE_GBLINK6, fixup)

// Maps of the modular chassis.
extern const cpld_reg_map g_map_mgmt;          // management CPLD of the management boards
extern const cpld_reg_map g_map_swb;           // their switch-board CPLDs
extern const cpld_reg_map g_map_module;        // CPLD of a leaf or spine card
extern const cpld_reg_map g_map_module_empty;  // a card's second map: no registers
extern const cpld_reg_map g_map_qd_mgmt1;      // the first modular chassis: presence and HA
extern const cpld_reg_map g_map_qd_mgmt2;      // and the cards' power pins
extern const cpld_pin_map_pair g_pair_mgmt[1];
extern const cpld_pin_map_pair g_pair_qd_mgmt[2];
