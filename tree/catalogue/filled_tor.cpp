// Register map and pins of the top-of-rack CPLD of the fixed systems: board data of our own
// making, to be replaced by the boards' real data. One superset pin table serves every
// board; a board uses the pins of the slots and LEDs it has.

#include "tree/catalogue/filled.h"

namespace {

// Describes one CPLD to the rest of the program as constant tables: its registers, the pins that
// lie in them, and the maps that tie the two together. A register that a pin refers to has its
// address in a constant, so the register row and the pin rows move together when the address
// changes. The pin list is written once as a macro and expanded into two arrays that differ in one
// argument. Two exported maps combine these arrays with the shared registers, and fill_main_board
// in filled_x86.cpp hands one of them to each fixed main board.
constexpr uint8_t R_PSU_PRSNT = 0x30;
// Two names share each of these bits: "PS1:HEALTH" and "MGMT/PS1:HEALTH" both resolve to bit 0,
// the PS2 pair to bit 1. R_PSU_AC_OK is doubled in the same way, so a moved bit has to be changed
// under both names.
constexpr uint8_t R_PSU_HEALTH = 0x31;
constexpr uint8_t R_PSU_AC_OK = 0x32;
// Holds PS1_OFF in bit 0 and PS2_OFF in bit 1. As the two supplies share the byte, a change to one
// has to leave the other's bit as it was.
constexpr uint8_t R_PSU_CTRL = 0x33;
// The CPLD select of a field upgrade writes its one-hot position here.
constexpr uint8_t R_FIELD_UPGRADE = 0x34;
// FANn is bit n - 1, so FAN6 is bit 5; bits 6 and 7 have no pin.
constexpr uint8_t R_FAN_PRSNT = 0x35;
// Exposed twice: bit by bit as FANn:0:DIR, and whole as the byte pin FAN_DIRECTION. With only the
// bits of FAN1 and FAN3 set, the byte pin reads 0x05.
constexpr uint8_t R_FAN_DIR = 0x36;
// The battery pins belong to PS_GP, the group of the supplies, and have no group of their own.
constexpr uint8_t R_BBU_HEALTH = 0x37;
constexpr uint8_t R_SW_HEALTH = 0x38;
// The voltage regulators' firmware-update status: the main board's in the low nibble, the CPU
// module's in the high nibble. 0x39 is the CPLD multiplexer's geographic address.
constexpr uint8_t R_TPS_STATUS = 0x3A;
constexpr uint8_t R_RESET_CAUSE = 0x10;
// Bits 0 to 6 mix pins of kind RESET with pins of kind OUTPUT: QD_RESET_N is bit 2 and its _WP
// companion bit 3, UCD_RST_N bit 5 and its companion bit 6. Changing one pin has to preserve its
// neighbours, or another reset line moves with it.
constexpr uint8_t R_RESET_1 = 0x13;
constexpr uint8_t R_RESET_2 = 0x14;
// First of six consecutive LED registers, each holding two LEDs: one at shift 0, one at shift 4.
// From FAN1 on, the fans follow each other nibble by nibble: FAN1 is 0x22 high, FAN2 0x23 low,
// FAN3 0x23 high, up to FAN6 at 0x25 low, with PSU in the nibble above it. UID, in 0x22 low, has
// two pins on the same nibble that differ only in their LED code; its blue is driven with the code
// named green.
constexpr uint8_t R_LEDS_1 = 0x20;
constexpr uint8_t R_GEN_PURP = 0x70;

// Address order keeps every prefix look-up on its intended row ("Reset_REG" finds
// "Reset_REG_1", "CPLD1_PN_REG" finds "CPLD1_PN_REG_1").
constexpr reg_spec k_tor_named[] = {
    {0x00, "CPLD1_VER_REG", INFO, 0, 0x10, "VER", 0},
    {0x01, "CPLD2_VER_REG", INFO, 0, 0x10, "VER", 0},
    {0x02, "CPLD3_VER_REG", INFO, 0, 0x10, "VER", 0},
    {0x03, "CPLD4_VER_REG", INFO, 0, 0x10, "VER", 0},
    {0x04, "CPLD1_PN_REG_1", INFO, 0, 0x00, "PN", 0},
    {0x05, "CPLD1_PN_REG_2", INFO, 0, 0x00, "PN", 0},
    {0x06, "CPLD2_PN_REG_1", INFO, 0, 0x00, "PN", 0},
    {0x07, "CPLD2_PN_REG_2", INFO, 0, 0x00, "PN", 0},
    {0x08, "CPLD3_PN_REG_1", INFO, 0, 0x00, "PN", 0},
    {0x09, "CPLD3_PN_REG_2", INFO, 0, 0x00, "PN", 0},
    {0x0A, "CPLD4_PN_REG_1", INFO, 0, 0x00, "PN", 0},
    {0x0B, "CPLD4_PN_REG_2", INFO, 0, 0x00, "PN", 0},
    {R_RESET_CAUSE, "Reset_Cause_REG_1", INFO, 0, 0x04, "RST_CAUSE", 0},
    {0x11, "Reset_Cause_REG_2", INFO, 0, 0x04, "RST_CAUSE", 0},
    {0x12, "Reset_Cause_REG_3", INFO, 0, 0x04, "RST_CAUSE", 0},
    {R_RESET_1, "Reset_REG_1", RESET, 1, 0xFF, "RESET_SYS_GP", 0},
    {R_RESET_2, "Reset_REG_2", RESET, 1, 0xFF, "RESET_SYS_GP", 0},
    {0x15, "PG_Status_REG_1", INFO, 0, 0xFF, "PG", 0},
    {0x16, "PG_Status_REG_2", INFO, 0, 0xFF, "PG", 0},
    {R_LEDS_1 + 0, "LEDs_REG_1", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {R_LEDS_1 + 1, "LEDs_REG_2", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {R_LEDS_1 + 2, "LEDs_REG_3", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {R_LEDS_1 + 3, "LEDs_REG_4", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {R_LEDS_1 + 4, "LEDs_REG_5", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {R_LEDS_1 + 5, "LEDs_REG_6", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {0x2B, "VCCSA_SEL_REG", INFO, 0, 0x40, "MON", 0},
    {R_PSU_PRSNT, "PSU_PRSNT_REG", PRESENT, 0, 0xFF, "PS_GP", 0},
    {R_PSU_HEALTH, "PSU_HEALTH_REG", 14, 0, 0xFF, "PS_GP", 0},
    {R_PSU_AC_OK, "PSU_AC_OK_REG", INFO, 0, 0xFF, "PS_GP", 0},
    {R_PSU_CTRL, "PSU_CTRL_REG", OUTPUT, 1, 0x00, "PS_GP", 0},
    {R_FIELD_UPGRADE, "Field_Upgrade_REG", REG_FIELD_UPGRADE, 1, 0x00, "FU", 0},
    {R_FAN_PRSNT, "FAN_PRSNT_REG", PRESENT, 0, 0xFF, "FAN_GP", 0},
    {R_FAN_DIR, "FAN_DIR_REG", INFO, 0, 0x00, "FAN_GP", 0},
    {R_BBU_HEALTH, "BBU_HEALTH_REG", 14, 0, 0xFF, "PS_GP", 0},
    {R_SW_HEALTH, "SW_HEALTH_REG", INFO, 0, 0x00, "INT_GP", 0},
    {R_TPS_STATUS, "TPS_STATUS_REG", INFO, 0, 0x00, "INT_MONITOR_GP", 0},
    {0x41, "KEEPALIVE", REG_GEN_PURPOSE, 1, 0x00, "QUENTA", 0},
    {0x50, "INT_AGGR_REG", REG_AGGR_STATUS, 0, 0x00, "INT_GP", 0},
    {0x51, "INT_AGGR_MASK_REG", REG_AGGR_MASK, 1, 0xFF, "INT_GP", 0},
    {0x52, "PSU_EVENT_REG", REG_EVENT, 0, 0x00, "INT_GP", 0},
    {0x53, "PSU_MASK_REG", REG_MASK, 1, 0xFF, "INT_GP", 0},
    {0x54, "FAN_EVENT_REG", REG_EVENT, 0, 0x00, "INT_GP", 0},
    {0x55, "FAN_MASK_REG", REG_MASK, 1, 0xFF, "INT_GP", 0},
    {0x60, "WD1_REG", REG_WATCHDOG, 1, 0x00, "WD", 0},
    {0x61, "WD2_REG", REG_WATCHDOG, 1, 0x00, "WD", 0},
    {0x62, "WD3_REG", REG_WATCHDOG, 1, 0x00, "WD", 0},
    {0x63, "WD4_REG", REG_WATCHDOG, 1, 0x00, "WD", 0},
    {R_GEN_PURP, "GEN_PURP_REG_1", REG_GEN_PURPOSE, 1, 0x01, "GEN_PURP", 0},
    {0x80, "TEST_REG", REG_TEST, 1, 0x00, "TEST", 0},
};

// Built at compile time, so a row that make_regs cannot evaluate as a constant breaks the build
// and not the running program. The 255 is repeated by hand in both maps below; change all three
// together.
constexpr auto k_tor_regs = make_regs<255>(k_tor_named);

// A macro because the two pin arrays must stay identical except for the fix-up of the PS1 and PS2
// LEDs, which is its only parameter; the separate PSU LED always takes CPLD_FIXUP_NONE. A pin
// added here reaches both arrays. The list carries its own pin_end() as the last element, so new
// pins go before it, and each continued line needs its trailing backslash, without which the macro
// ends early. A // comment inside would swallow the rest of the list, since the lines are joined
// before comments are removed.
#define TOR_PINS(psled_fixup)                                                                               \
    pin_bit("PS_GP", "PS1", PRESENT, R_PSU_PRSNT, 0), pin_bit("PS_GP", "PS2", PRESENT, R_PSU_PRSNT, 1),     \
        pin_bit("PS_GP", "PS1:HEALTH", HEALTH, R_PSU_HEALTH, 0),                                            \
        pin_bit("PS_GP", "PS2:HEALTH", HEALTH, R_PSU_HEALTH, 1),                                            \
        pin_bit("PS_GP", "PS1:AC_OK", INFO, R_PSU_AC_OK, 0),                                                \
        pin_bit("PS_GP", "PS2:AC_OK", INFO, R_PSU_AC_OK, 1),                                                \
        pin_bit("PS_GP", "MGMT/PS1:HEALTH", HEALTH, R_PSU_HEALTH, 0),                                       \
        pin_bit("PS_GP", "MGMT/PS2:HEALTH", HEALTH, R_PSU_HEALTH, 1),                                       \
        pin_bit("PS_GP", "MGMT/PS1:AC_OK", INFO, R_PSU_AC_OK, 0),                                           \
        pin_bit("PS_GP", "MGMT/PS2:AC_OK", INFO, R_PSU_AC_OK, 1),                                           \
        pin_bit("PS_GP", "PS1_OFF", OUTPUT, R_PSU_CTRL, 0),                                                 \
        pin_bit("PS_GP", "PS2_OFF", OUTPUT, R_PSU_CTRL, 1),                                                 \
        pin_bit("PS_GP", "BBU1:HEALTH", HEALTH, R_BBU_HEALTH, 0),                                           \
        pin_bit("PS_GP", "BBU2:HEALTH", HEALTH, R_BBU_HEALTH, 1),                                           \
        pin_bit("FAN_GP", "FAN1", PRESENT, R_FAN_PRSNT, 0),                                                 \
        pin_bit("FAN_GP", "FAN2", PRESENT, R_FAN_PRSNT, 1),                                                 \
        pin_bit("FAN_GP", "FAN3", PRESENT, R_FAN_PRSNT, 2),                                                 \
        pin_bit("FAN_GP", "FAN4", PRESENT, R_FAN_PRSNT, 3),                                                 \
        pin_bit("FAN_GP", "FAN5", PRESENT, R_FAN_PRSNT, 4),                                                 \
        pin_bit("FAN_GP", "FAN6", PRESENT, R_FAN_PRSNT, 5),                                                 \
        pin_bit("FAN_GP", "FAN1:0:DIR", INFO, R_FAN_DIR, 0),                                                \
        pin_bit("FAN_GP", "FAN2:0:DIR", INFO, R_FAN_DIR, 1),                                                \
        pin_bit("FAN_GP", "FAN3:0:DIR", INFO, R_FAN_DIR, 2),                                                \
        pin_bit("FAN_GP", "FAN4:0:DIR", INFO, R_FAN_DIR, 3),                                                \
        pin_bit("FAN_GP", "FAN5:0:DIR", INFO, R_FAN_DIR, 4),                                                \
        pin_bit("FAN_GP", "FAN6:0:DIR", INFO, R_FAN_DIR, 5),                                                \
        pin_byte("FAN_GP", "FAN_DIRECTION", INFO, R_FAN_DIR),                                               \
        pin_byte("RST_CAUSE", "Reset_Cause_REG_1", INFO, R_RESET_CAUSE),                                    \
        pin_bit("INT_GP", "SW_HEALTH0", INFO, R_SW_HEALTH, 0),                                              \
        pin_bit("INT_GP", "SW_HEALTH1", INFO, R_SW_HEALTH, 1),                                              \
        pin_nibble("INT_MONITOR_GP", "TPS_STATUS", INFO, R_TPS_STATUS, 0),                                  \
        pin_nibble("INT_MONITOR_GP", "TPS_STATUS:CPU Brd", INFO, R_TPS_STATUS, 4),                          \
        pin_bit("RESET_SYS_GP", "PIN_HW_RESET", RESET, R_RESET_1, 0),                                       \
        pin_bit("RESET_SYS_GP", "SYS_PWR_CYCLE", OUTPUT, R_RESET_1, 1),                                     \
        pin_bit("RESET_SYS_GP", "QD_RESET_N", RESET, R_RESET_1, 2),                                         \
        pin_bit("RESET_SYS_GP", "QD_RESET_N_WP", OUTPUT, R_RESET_1, 3),                                     \
        pin_bit("RESET_SYS_GP", "FLASH_PRESENT", OUTPUT, R_RESET_1, 4),                                     \
        pin_bit("RESET_SYS_GP", "UCD_RST_N", RESET, R_RESET_1, 5),                                          \
        pin_bit("RESET_SYS_GP", "UCD_RST_N_WP", OUTPUT, R_RESET_1, 6),                                      \
        pin_bit("RESET_SYS_GP", "Platform_RST_N_1", RESET, R_RESET_2, 0),                                   \
        pin_bit("RESET_SYS_GP", "Platform_RST_N_2", RESET, R_RESET_2, 1),                                   \
        pin_bit("RESET_SYS_GP", "I2C_RESET", RESET, R_RESET_2, 2),                                          \
        pin_bit("RESET_SYS_GP", "MB_TO_CPU_RST_N", RESET, R_RESET_2, 3),                                    \
        CPLD_LED4("STATUS", R_LEDS_1 + 0, 0, CPLD_FIXUP_NONE),                                              \
        CPLD_LED4("FAN", R_LEDS_1 + 0, 4, CPLD_FIXUP_NONE), CPLD_LED4("PS1", R_LEDS_1 + 1, 0, psled_fixup), \
        CPLD_LED4("PS2", R_LEDS_1 + 1, 4, psled_fixup),                                                     \
        pin_led("UID:BLUE:H", R_LEDS_1 + 2, 0, LED_CODE_GREEN),                                             \
        pin_led("UID:NONE:H", R_LEDS_1 + 2, 0, LED_CODE_NONE),                                              \
        CPLD_LED4("FAN1", R_LEDS_1 + 2, 4, CPLD_FIXUP_NONE),                                                \
        CPLD_LED4("FAN2", R_LEDS_1 + 3, 0, CPLD_FIXUP_NONE),                                                \
        CPLD_LED4("FAN3", R_LEDS_1 + 3, 4, CPLD_FIXUP_NONE),                                                \
        CPLD_LED4("FAN4", R_LEDS_1 + 4, 0, CPLD_FIXUP_NONE),                                                \
        CPLD_LED4("FAN5", R_LEDS_1 + 4, 4, CPLD_FIXUP_NONE),                                                \
        CPLD_LED4("FAN6", R_LEDS_1 + 5, 0, CPLD_FIXUP_NONE),                                                \
        CPLD_LED4("PSU", R_LEDS_1 + 5, 4, CPLD_FIXUP_NONE), pin_end()

// The plain variant: PS1 and PS2 each keep their own LED nibble, 0x21 low and 0x21 high, with no
// fix-up. Both g_map_tor and g_pair_tor refer to this array.
constexpr gpio_pin_info k_tor_pins[] = {TOR_PINS(CPLD_FIXUP_NONE)};
// Boards with one PSU status LED show both supplies on it.
constexpr gpio_pin_info k_tor_pins_one_psu_led[] = {TOR_PINS(CPLD_FIXUP_LED_WARDEL)};

// Kept apart from TOR_PINS because the maps take these pins in a field of their own. Both pins lie
// in GEN_PURP_REG_1, at bits 0 and 1, and both maps share the list, which needs its own pin_end()
// too.
constexpr gpio_pin_info k_tor_gp_pins[] = {
    pin_gp("WD_DISABLE", R_GEN_PURP, 0, 1),
    pin_gp("LED_AUTO", R_GEN_PURP, 1, 1),
    pin_end(),
};

}  // namespace

// A const object at namespace scope is private to its source file unless an earlier declaration
// makes it extern, so the declaration in an included header is what lets filled_x86.cpp take this
// address. The map points into tables of the unnamed namespace; they have static storage, so the
// pointers hold for the whole run.
const cpld_reg_map g_map_tor = {"CPLD_TOR",       255, 0, k_tor_pins, k_tor_gp_pins, g_reset_cause_masks,
                                k_tor_regs.data()};
// Differs from g_map_tor in the pin list alone. It keeps the name "CPLD_TOR", so tables that refer
// to the CPLD by name, such as the interrupt sources and GPIO groups of filled_x86.cpp, serve
// boards with either map. k_main_boards selects it for SUBSYS_ZM172 and SUBSYS_ZM173.
const cpld_reg_map g_map_tor_one_psu_led = {
    "CPLD_TOR", 255, 0, k_tor_pins_one_psu_led, k_tor_gp_pins, g_reset_cause_masks, k_tor_regs.data()};

// Must pair the map with the same pin array that the map itself holds. fill_system_x86 attaches it
// to a chassis whose row has cpld_groups set.
const cpld_pin_map_pair g_pair_tor[1] = {{&g_map_tor, k_tor_pins}};
