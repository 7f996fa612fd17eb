// Register maps and pins of the modular chassis: the management CPLD of the management
// boards, their switch-board CPLDs and the CPLD of the leaf and spine cards. Board data of
// our own making, to be replaced by the boards' real data. One superset pin table serves
// each kind of CPLD; a board uses the pins of the slots and LEDs it has.

#include "tree/catalogue/filled.h"

namespace {

// ---- Management CPLD (LPC window 0x2500; 0x39 and 0xDA belong to the multiplexer) ----

constexpr uint8_t M_GEO = 0x18;
constexpr uint8_t M_HA_IN = 0x19;
constexpr uint8_t M_HA_OUT = 0x1A;
constexpr uint8_t M_OTHER_CPU = 0x1B;
// Occupies 0x10 to 0x12, with the reset controls following directly at 0x13. A fourth cause
// register would collide with M_RESET_1.
constexpr uint8_t M_RESET_CAUSE = 0x10;  // 3 registers
constexpr uint8_t M_RESET_1 = 0x13;
constexpr uint8_t M_RESET_2 = 0x14;
constexpr uint8_t M_LEDS = 0x20;
// The slot blocks from here to the supply registers hold one bit per slot. Twenty slots take two
// full registers and bits 0 to 3 of the third. A block has no spare register behind it where the
// next one follows directly: a 25th spine would land on bit 0 of 0x33, which is the first leaf's
// presence bit.
constexpr uint8_t M_SPINE_PRSNT = 0x30;  // 3 registers
constexpr uint8_t M_LEAF_PRSNT = 0x33;   // 3
constexpr uint8_t M_SPINE_PWR = 0x36;    // 3
// The spine power block ends at 0x38, and the leaf block skips 0x39 because that address belongs
// to the multiplexer.
constexpr uint8_t M_LEAF_PWR = 0x3A;     // 3
constexpr uint8_t M_FAN_PRSNT = 0x3D;    // 3
constexpr uint8_t M_PS_PRSNT = 0x40;     // 2
constexpr uint8_t M_PS_HEALTH = 0x42;    // 2
constexpr uint8_t M_PS_AC_OK = 0x44;     // 2
// Nine switch pins need two registers: PS1_OFF to PS8_OFF are bits 0 to 7 of 0x46, and PS9_OFF is
// bit 0 of 0x47.
constexpr uint8_t M_PS_OFF = 0x46;
// The voltage regulators' firmware-update status: the board's in the low nibble, the CPU
// module's in the high nibble.
constexpr uint8_t M_TPS_STATUS = 0x4A;
constexpr uint8_t M_GEN_PURP = 0x70;

// Row order is free, since make_regs places each row by its address, but addresses must be unique:
// a second row with the same address silently replaces the first. The group strings repeat the
// object names used by many of the pins below. Defaults are raw register bytes, so 0xDD in an LED
// register is the green code 0xD in both nibbles.
constexpr reg_spec k_mgmt_named[] = {
    {0x00, "CPLD1_VER_REG", INFO, 0, 0x10, "VER", 1},
    {0x01, "CPLD2_VER_REG", INFO, 0, 0x10, "VER", 1},
    {0x02, "CPLD3_VER_REG", INFO, 0, 0x10, "VER", 1},
    {0x03, "CPLD4_VER_REG", INFO, 0, 0x10, "VER", 1},
    {0x04, "CPLD1_PN_REG_1", INFO, 0, 0x01, "PN", 1},
    {0x05, "CPLD1_PN_REG_2", INFO, 0, 0x00, "PN", 1},
    {M_RESET_CAUSE + 0, "Reset_Cause_REG_1", INFO, 0, 0x04, "RST_CAUSE", 0},
    {M_RESET_CAUSE + 1, "Reset_Cause_REG_2", INFO, 0, 0x04, "RST_CAUSE", 0},
    {M_RESET_CAUSE + 2, "Reset_Cause_REG_3", INFO, 0, 0x04, "RST_CAUSE", 0},
    {M_RESET_1, "Reset_REG_1", RESET, 1, 0xFF, "RESET_SYS_GP", 0},
    {M_RESET_2, "Reset_REG_2", RESET, 1, 0xFF, "RESET_SYS_GP", 0},
    {0x15, "PG_Status_REG_1", INFO, 0, 0xFF, "PG", 0},
    {0x16, "PG_Status_REG_2", INFO, 0, 0xFF, "PG", 0},
    {M_GEO, "GEO_ADDR_REG", REG_GEO_ADDR, 0, 0x25, "GEO", 0},
    {M_HA_IN, "HA_IN_REG", 15, 0, 0x00, "HA_GP", 0},
    {M_HA_OUT, "HA_OUT_REG", 15, 1, 0x00, "HA_GP", 0},
    {M_OTHER_CPU, "OTHER_CPU_REG", OUTPUT, 1, 0x03, "HA_GP", 0},
    {M_LEDS + 0, "LEDs_REG_1", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {M_LEDS + 1, "LEDs_REG_2", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {M_LEDS + 2, "LEDs_REG_3", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {0x2B, "VCCSA_SEL_REG", INFO, 0, 0x40, "MON", 0},
    {M_SPINE_PRSNT + 0, "SPINE_PRSNT_REG_1", PRESENT, 0, 0xFF, "SPINE_GP", 0},
    {M_SPINE_PRSNT + 1, "SPINE_PRSNT_REG_2", PRESENT, 0, 0xFF, "SPINE_GP", 0},
    {M_SPINE_PRSNT + 2, "SPINE_PRSNT_REG_3", PRESENT, 0, 0xFF, "SPINE_GP", 0},
    {M_LEAF_PRSNT + 0, "LEAF_PRSNT_REG_1", PRESENT, 0, 0xFF, "LEAF_GP", 0},
    {M_LEAF_PRSNT + 1, "LEAF_PRSNT_REG_2", PRESENT, 0, 0xFF, "LEAF_GP", 0},
    {M_LEAF_PRSNT + 2, "LEAF_PRSNT_REG_3", PRESENT, 0, 0xFF, "LEAF_GP", 0},
    {M_SPINE_PWR + 0, "SPINE_PWR_REG_1", PWR_ON, 1, 0xFF, "SPINE_GP", 0},
    {M_SPINE_PWR + 1, "SPINE_PWR_REG_2", PWR_ON, 1, 0xFF, "SPINE_GP", 0},
    {M_SPINE_PWR + 2, "SPINE_PWR_REG_3", PWR_ON, 1, 0xFF, "SPINE_GP", 0},
    {M_LEAF_PWR + 0, "LEAF_PWR_REG_1", PWR_ON, 1, 0xFF, "LEAF_GP", 0},
    {M_LEAF_PWR + 1, "LEAF_PWR_REG_2", PWR_ON, 1, 0xFF, "LEAF_GP", 0},
    {M_LEAF_PWR + 2, "LEAF_PWR_REG_3", PWR_ON, 1, 0xFF, "LEAF_GP", 0},
    {M_FAN_PRSNT + 0, "FAN_PRSNT_REG_1", PRESENT, 0, 0xFF, "FAN_GP", 0},
    {M_FAN_PRSNT + 1, "FAN_PRSNT_REG_2", PRESENT, 0, 0xFF, "FAN_GP", 0},
    {M_FAN_PRSNT + 2, "FAN_PRSNT_REG_3", PRESENT, 0, 0xFF, "FAN_GP", 0},
    {M_PS_PRSNT + 0, "PSU_PRSNT_REG_1", PRESENT, 0, 0xFF, "PS_GP", 0},
    {M_PS_PRSNT + 1, "PSU_PRSNT_REG_2", PRESENT, 0, 0xFF, "PS_GP", 0},
    {M_PS_HEALTH + 0, "PSU_HEALTH_REG_1", 14, 0, 0xFF, "PS_GP", 0},
    {M_PS_HEALTH + 1, "PSU_HEALTH_REG_2", 14, 0, 0xFF, "PS_GP", 0},
    {M_PS_AC_OK + 0, "PSU_AC_OK_REG_1", INFO, 0, 0xFF, "PS_GP", 0},
    {M_PS_AC_OK + 1, "PSU_AC_OK_REG_2", INFO, 0, 0xFF, "PS_GP", 0},
    {M_PS_OFF, "PSU_CTRL_REG", OUTPUT, 1, 0x00, "PS_GP", 0},
    {M_PS_OFF + 1, "PSU_CTRL_REG_2", OUTPUT, 1, 0x00, "PS_GP", 0},
    {0x48, "Field_Upgrade_REG", REG_FIELD_UPGRADE, 1, 0x00, "FU", 0},
    {M_TPS_STATUS, "TPS_STATUS_REG", INFO, 0, 0x00, "INT_MONITOR_GP", 0},
    {0x50, "INT_AGGR_REG", REG_AGGR_STATUS, 0, 0x00, "INT_GP", 0},
    {0x51, "INT_AGGR_MASK_REG", REG_AGGR_MASK, 1, 0xFF, "INT_GP", 0},
    {0x52, "MODULE_EVENT_REG", REG_EVENT, 0, 0x00, "INT_GP", 0},
    {0x53, "MODULE_MASK_REG", REG_MASK, 1, 0xFF, "INT_GP", 0},
    {0x60, "WD1_REG", REG_WATCHDOG, 1, 0x00, "WD", 0},
    {0x61, "WD2_REG", REG_WATCHDOG, 1, 0x00, "WD", 0},
    {0x62, "WD3_REG", REG_WATCHDOG, 1, 0x00, "WD", 0},
    {0x63, "WD4_REG", REG_WATCHDOG, 1, 0x00, "WD", 0},
    {M_GEN_PURP, "GEN_PURP_REG_1", REG_GEN_PURPOSE, 1, 0x01, "GEN_PURP", 0},
};
// Gives 255 rows for addresses 0x00 to 0xFE, so that a row's index is its register address. The
// table is built at compile time, and a named register at 0xFF would therefore stop the build
// instead of writing past the end.
constexpr auto k_mgmt_regs = make_regs<255>(k_mgmt_named);

// Builds the superset of management pins for both kinds of management board. The flag changes only
// the names and number of the HA pins; the other rows are the same in both tables. The end row is
// left out here and added by done().
constexpr auto make_mgmt_pins(bool out_names) {
    // The capacity must cover the rows added here plus the end row: 234 + 1 with out_names, 230 +
    // 1 without. Running past 250 fails at compile time. Unused rows stay zeroed behind the end
    // row, so a reader has to stop at that row and not rely on the array size.
    pin_builder<250> b;
    b.bits("SPINE_GP", k_spine_slots, 20, PRESENT, M_SPINE_PRSNT);
    b.bits("LEAF_GP", k_leaf_slots, 20, PRESENT, M_LEAF_PRSNT);
    // Power pins carry the same object and component names as the presence pins, so a lookup also
    // needs the role to tell them apart. S10, at index 9, is bit 1 of 0x31 as PRESENT and bit 1 of
    // 0x37 as PWR_ON.
    b.bits("SPINE_GP", k_spine_slots, 20, PWR_ON, M_SPINE_PWR);
    b.bits("LEAF_GP", k_leaf_slots, 20, PWR_ON, M_LEAF_PWR);
    b.bits("FAN_GP", k_fan_slots, 20, PRESENT, M_FAN_PRSNT);
    // Sixteen supplies fill both registers of each block. A supply keeps its bit position in all
    // three blocks: PS10 is bit 1 of 0x41 for presence, of 0x43 for health and of 0x45 for AC_OK.
    b.bits("PS_GP", k_ps_slots, 16, PRESENT, M_PS_PRSNT);
    b.bits("PS_GP", k_ps_health, 16, HEALTH, M_PS_HEALTH);
    b.bits("PS_GP", k_ps_ac_ok, 16, INFO, M_PS_AC_OK);
    b.bits("PS_GP", k_ps_off, 9, OUTPUT, M_PS_OFF);
    // The reset-cause reader asks for its registers as components.
    b.add({pin_byte("RST_CAUSE", "Reset_Cause_REG_1", INFO, M_RESET_CAUSE + 0),
           pin_byte("RST_CAUSE", "Reset_Cause_REG_2", INFO, M_RESET_CAUSE + 1),
           pin_byte("RST_CAUSE", "Reset_Cause_REG_3", INFO, M_RESET_CAUSE + 2)});
    // Two components share one register and differ in their shift. With 0x52 in the register, the
    // board's status is 2 and the CPU module's is 5.
    b.add({pin_nibble("INT_MONITOR_GP", "TPS_STATUS", INFO, M_TPS_STATUS, 0),
           pin_nibble("INT_MONITOR_GP", "TPS_STATUS:CPU Brd", INFO, M_TPS_STATUS, 4)});
    // The address can be reached bit by bit or, through the next row, as a whole register. The
    // default 0x25 is binary 100101, which sets GEO_ADDR0, GEO_ADDR2 and GEO_ADDR5.
    b.bits("GEO", k_geo_addr, 6, REG_GEO_ADDR, M_GEO);
    b.add(pin_byte("GEO", "GEO_ADDR", REG_GEO_ADDR, M_GEO));
    // These inputs have the same names on both kinds of board. Bit 1 is left out because its name
    // depends on out_names and is added below.
    b.add({pin_bit("HA_GP", "MGMT2", PRESENT, M_HA_IN, 0),
           pin_bit("HA_GP", "HA_SUPPORT_IND1", HA, M_HA_IN, 2),
           pin_bit("HA_GP", "HA_SUPPORT_IND2", HA, M_HA_IN, 3),
           pin_bit("HA_GP", "HA_RESET_IND1", HA, M_HA_IN, 4),
           pin_bit("HA_GP", "HA_RESET_IND2", HA, M_HA_IN, 5)});
    // Both branches describe bit 1 of M_HA_IN and bit 0 of M_HA_OUT, under different names. Code
    // that looks pins up by name must use the set that fits its board.
    if (out_names) {
        // Boards whose own indications are separate output pins.
        b.add({pin_bit("HA_GP", "MASTER_PRESENT_IN", HA, M_HA_IN, 1),
               pin_bit("HA_GP", "MASTER_PRESENT_OUT", HA_OUT, M_HA_OUT, 0),
               pin_bit("HA_GP", "HA_SUPPORT_IND1_OUT", HA_OUT, M_HA_OUT, 2),
               pin_bit("HA_GP", "HA_SUPPORT_IND2_OUT", HA_OUT, M_HA_OUT, 3),
               pin_bit("HA_GP", "HA_RESET_IND1_OUT", HA_OUT, M_HA_OUT, 4),
               pin_bit("HA_GP", "HA_RESET_IND2_OUT", HA_OUT, M_HA_OUT, 5)});
    } else {
        // Here bits 2 to 5 of M_HA_OUT get no pins, so the support and reset indications exist as
        // inputs only.
        b.add({pin_bit("HA_GP", "MASTER_PRESENT", HA, M_HA_IN, 1),
               pin_bit("HA_GP", "MASTER_INDICATION", HA_OUT, M_HA_OUT, 0)});
    }
    // I_AM_MASTER is bit 1 of the output register in both variants, which is why neither branch
    // above uses that bit. The default 0x03 of M_OTHER_CPU sets the reset and power-on pins and
    // leaves ON_OF_OTHER_CPU clear. Each LED register holds two LEDs: with STATUS green and FAN
    // red, 0x20 reads 0x5D. The UID LED has the low nibble of 0x22 and shows blue with the code
    // that is green elsewhere.
    b.add({pin_bit("HA_GP", "I_AM_MASTER", OUTPUT, M_HA_OUT, 1),
           pin_bit("HA_GP", "RESET_TO_OTHER_CPU", OUTPUT, M_OTHER_CPU, 0),
           pin_bit("HA_GP", "PWR_ON_TO_OTHER_CPU", OUTPUT, M_OTHER_CPU, 1),
           pin_bit("HA_GP", "ON_OF_OTHER_CPU", OUTPUT, M_OTHER_CPU, 2),
           pin_bit("RESET_SYS_GP", "PIN_HW_RESET", RESET, M_RESET_1, 0),
           pin_bit("RESET_SYS_GP", "SYS_PWR_CYCLE", OUTPUT, M_RESET_1, 1),
           pin_bit("RESET_SYS_GP", "QD_RESET_N", RESET, M_RESET_1, 2),
           pin_bit("RESET_SYS_GP", "QD_RESET_N_WP", OUTPUT, M_RESET_1, 3),
           pin_bit("RESET_SYS_GP", "FLASH_PRESENT", OUTPUT, M_RESET_1, 4),
           pin_bit("RESET_SYS_GP", "Platform_RST_N_1", RESET, M_RESET_2, 0),
           pin_bit("RESET_SYS_GP", "Platform_RST_N_2", RESET, M_RESET_2, 1),
           pin_bit("RESET_SYS_GP", "MB_TO_CPU_RST_N", RESET, M_RESET_2, 3),
           CPLD_LED4("STATUS", M_LEDS + 0, 0, CPLD_FIXUP_NONE),
           CPLD_LED4("FAN", M_LEDS + 0, 4, CPLD_FIXUP_NONE), CPLD_LED4("PSU", M_LEDS + 1, 0, CPLD_FIXUP_NONE),
           CPLD_LED4("MGMT", M_LEDS + 1, 4, CPLD_FIXUP_NONE),
           pin_led("UID:BLUE:H", M_LEDS + 2, 0, LED_CODE_GREEN),
           pin_led("UID:NONE:H", M_LEDS + 2, 0, LED_CODE_NONE)});
    return b;
}
constexpr auto k_mgmt_builder = make_mgmt_pins(true);
// done() appends to its builder, so it cannot be called on the constexpr object. It runs on a
// temporary copy, which leaves k_mgmt_builder without an end row.
constexpr auto k_mgmt_pins = pin_builder<250>(k_mgmt_builder).done();
constexpr auto k_qd_mgmt_builder = make_mgmt_pins(false);
constexpr auto k_qd_mgmt_pins = pin_builder<250>(k_qd_mgmt_builder).done();

// Written by hand without pin_builder, so the end row must be kept last here. Both management maps
// of the modular chassis share this table.
constexpr gpio_pin_info k_mgmt_gp_pins[] = {
    pin_gp("WD_DISABLE", M_GEN_PURP, 0, 1),
    pin_gp("MUX_ENABLE", M_GEN_PURP, 1, 1),
    pin_end(),
};

// ---- Switch-board CPLDs of the management boards (0x80.. of the same window) ----

constexpr uint8_t W_RESET = 0x90;
// Addresses are absolute within the window, not relative to 0x80, so rows 0x00 to 0x7F of the
// resulting table are all reserved.
constexpr reg_spec k_swb_named[] = {
    {0x80, "CPLD2_VER_REG", INFO, 0, 0x10, "VER", 1},
    {0x81, "CPLD3_VER_REG", INFO, 0, 0x10, "VER", 1},
    {0x82, "CPLD4_VER_REG", INFO, 0, 0x10, "VER", 1},
    {0x84, "CPLD2_PN_REG_1", INFO, 0, 0x02, "PN", 1},
    {0x85, "CPLD2_PN_REG_2", INFO, 0, 0x00, "PN", 1},
    {0x86, "CPLD3_PN_REG_1", INFO, 0, 0x03, "PN", 1},
    {0x87, "CPLD3_PN_REG_2", INFO, 0, 0x00, "PN", 1},
    {0x88, "CPLD4_PN_REG_1", INFO, 0, 0x04, "PN", 1},
    {0x89, "CPLD4_PN_REG_2", INFO, 0, 0x00, "PN", 1},
    {W_RESET, "SWB_Reset_REG_1", RESET, 1, 0xFF, "RESET_SYS_GP", 0},
    {0x91, "SWB_PG_Status_REG_1", INFO, 0, 0xFF, "PG", 0},
    {0x98, "SWB_Field_Upgrade_REG", REG_FIELD_UPGRADE, 1, 0x00, "FU", 0},
};
constexpr auto k_swb_regs = make_regs<255>(k_swb_named);
constexpr gpio_pin_info k_swb_pins[] = {
    pin_bit("RESET_SYS_GP", "I2C_RESET", RESET, W_RESET, 0),
    pin_bit("RESET_SYS_GP", "I2C_SEC_RESET_N", RESET, W_RESET, 1),
    pin_bit("RESET_SYS_GP", "SEC_CPLD_RST_N", RESET, W_RESET, 2),
    pin_end(),
};

// ---- Leaf and spine card CPLD (I2C, 84 registers) ----

constexpr uint8_t C_HEALTH = 0x30;
// The default 0x01 sets bit 0, which is SW_PWR_ON.
constexpr uint8_t C_CTRL = 0x31;
constexpr uint8_t C_FAN = 0x32;
// Ten cages need two registers per function: the first eight use bits 0 to 7 and the last two use
// bits 0 and 1 of the next. Select, reset and regulator status lie back to back from 0x33 to 0x37,
// which leaves no room for a third register.
constexpr uint8_t C_QSFP_SEL = 0x33;   // 2 registers
constexpr uint8_t C_QSFP_RST = 0x35;   // 2 registers
constexpr uint8_t C_PG_STATUS = 0x15;  // 2 registers
constexpr uint8_t C_LEDS = 0x20;
constexpr uint8_t C_GEN_PURP = 0x40;
// The regulators' status in the low nibble.
constexpr uint8_t C_TPS_STATUS = 0x37;
// Version and part-number rows have preset 0 here, unlike those of the management maps, so their
// work_val starts at zero even where the default is 0x10.
constexpr reg_spec k_module_named[] = {
    {0x00, "CPLD1_VER_REG", INFO, 0, 0x10, "VER", 0},
    {0x01, "CPLD2_VER_REG", INFO, 0, 0x10, "VER", 0},
    {0x04, "CPLD1_PN_REG_1", INFO, 0, 0x00, "PN", 0},
    {0x05, "CPLD1_PN_REG_2", INFO, 0, 0x00, "PN", 0},
    {0x06, "CPLD2_PN_REG_1", INFO, 0, 0x00, "PN", 0},
    {0x07, "CPLD2_PN_REG_2", INFO, 0, 0x00, "PN", 0},
    {0x10, "Reset_Cause_REG_1", INFO, 0, 0x04, "RST_CAUSE", 0},
    {0x13, "Reset_REG_1", RESET, 1, 0xFF, "RESET_SYS_GP", 0},
    {C_PG_STATUS + 0, "PG_Status_REG_1", INFO, 0, 0xFF, "PG", 0},
    {C_PG_STATUS + 1, "PG_Status_REG_2", INFO, 0, 0xFF, "PG", 0},
    {C_LEDS + 0, "LEDs_REG_1", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {C_LEDS + 1, "LEDs_REG_2", LED_OUT, 1, 0xDD, "LED_GP", 0},
    {C_HEALTH, "SW_HEALTH_REG", INFO, 0, 0x0A, "MONITOR_GP", 0},
    {C_CTRL, "MODULE_CTRL_REG", OUTPUT, 1, 0x01, "MONITOR_GP", 0},
    {C_FAN, "FAN_PRSNT_REG", PRESENT, 0, 0x00, "INT_MONITOR_GP", 0},
    {C_QSFP_SEL + 0, "QSFP_SEL_REG_1", SELECT, 1, 0xFF, "QSFP_SEL_GP", 0},
    {C_QSFP_SEL + 1, "QSFP_SEL_REG_2", SELECT, 1, 0xFF, "QSFP_SEL_GP", 0},
    {C_QSFP_RST + 0, "QSFP_RST_REG_1", RESET, 1, 0xFF, "QSFP_RES_GP", 0},
    {C_QSFP_RST + 1, "QSFP_RST_REG_2", RESET, 1, 0xFF, "QSFP_RES_GP", 0},
    {C_TPS_STATUS, "TPS_STATUS_REG", INFO, 0, 0x00, "INT_MONITOR_GP", 0},
    {C_GEN_PURP, "GEN_PURP_REG_1", REG_GEN_PURPOSE, 1, 0x01, "GEN_PURP", 0},
    {0x48, "Field_Upgrade_REG", REG_FIELD_UPGRADE, 1, 0x00, "FU", 0},
    {0x50, "INT_AGGR_REG", REG_AGGR_STATUS, 0, 0x00, "INT_MONITOR_GP", 0},
    {0x51, "INT_AGGR_MASK_REG", REG_AGGR_MASK, 1, 0xFF, "INT_MONITOR_GP", 0},
};
// 84 rows cover 0x00 to 0x53. A register named above that range needs a larger count here and in
// g_map_module, or the build fails.
constexpr auto k_module_regs = make_regs<84>(k_module_named);

// The order fixes the bit numbers for both the select and the reset pins. QSFP3, at index 8, is
// bit 0 of 0x34 for select and bit 0 of 0x36 for reset; inserting a name would shift every cage
// after it.
constexpr const char* k_qsfp_cages[10] = {"QSFP-ASIC1-1", "QSFP-ASIC1-2", "QSFP-ASIC1-3", "QSFP-ASIC2-1",
                                          "QSFP-ASIC2-2", "QSFP-ASIC2-3", "QSFP1",        "QSFP2",
                                          "QSFP3",        "QSFP4"};

constexpr auto make_module_pins() {
    // Uses 67 rows plus the end row, which leaves 12 spare.
    pin_builder<80> b;
    // Health bits 0 and 1 belong to one pair of names and bits 2 and 3 to the "_2" pair. The
    // default 0x0A sets SW_HEALTH1 and SW_HEALTH1_2 and clears the other two. The reset pins at
    // 0x13 use the same bits 2 to 4 as on the management CPLD.
    b.add({pin_bit("MONITOR_GP", "SW_HEALTH0", INFO, C_HEALTH, 0),
           pin_bit("MONITOR_GP", "SW_HEALTH1", INFO, C_HEALTH, 1),
           pin_bit("MONITOR_GP", "SW_HEALTH0_2", INFO, C_HEALTH, 2),
           pin_bit("MONITOR_GP", "SW_HEALTH1_2", INFO, C_HEALTH, 3),
           pin_bit("MONITOR_GP", "SW_PWR_ON", OUTPUT, C_CTRL, 0),
           pin_bit("INT_MONITOR_GP", "FAN_S_PRSNT", PRESENT, C_FAN, 0),
           pin_bit("INT_MONITOR_GP", "FAN_S_PRSNT_2", PRESENT, C_FAN, 1),
           pin_nibble("INT_MONITOR_GP", "TPS_STATUS", INFO, C_TPS_STATUS, 0),
           pin_bit("RESET_SYS_GP", "QD_RESET_N", RESET, 0x13, 2),
           pin_bit("RESET_SYS_GP", "QD_RESET_N_WP", OUTPUT, 0x13, 3),
           pin_bit("RESET_SYS_GP", "FLASH_PRESENT", OUTPUT, 0x13, 4),
           pin_bit("RESET_SYS_GP", "UCD_RST_N", RESET, 0x13, 5),
           pin_bit("RESET_SYS_GP", "UCD_RST_N_WP", OUTPUT, 0x13, 6),
           // The power-good check reads the rails of each ASIC as one component byte.
           pin_byte("PG", "PG_Status_REG_1", INFO, C_PG_STATUS + 0),
           pin_byte("PG", "PG_Status_REG_2", INFO, C_PG_STATUS + 1)});
    b.bits("QSFP_SEL_GP", k_qsfp_cages, 10, SELECT, C_QSFP_SEL);
    b.bits("QSFP_RES_GP", k_qsfp_cages, 10, RESET, C_QSFP_RST);
    // The card has two LED registers, so UID shares the second with PWR: UID is the low nibble,
    // PWR the high one.
    b.add({CPLD_LED4("STATUS", C_LEDS + 0, 0, CPLD_FIXUP_NONE),
           CPLD_LED4("FAN", C_LEDS + 0, 4, CPLD_FIXUP_NONE), CPLD_LED4("PWR", C_LEDS + 1, 4, CPLD_FIXUP_NONE),
           pin_led("UID:BLUE:H", C_LEDS + 1, 0, LED_CODE_GREEN),
           pin_led("UID:NONE:H", C_LEDS + 1, 0, LED_CODE_NONE)});
    return b;
}
constexpr auto k_module_builder = make_module_pins();
constexpr auto k_module_pins = pin_builder<80>(k_module_builder).done();

constexpr gpio_pin_info k_module_gp_pins[] = {
    pin_gp("SW_PWR_ON_DEFAULT", C_GEN_PURP, 0, 1),
    pin_gp("FAN_AUTO", C_GEN_PURP, 1, 1),
    pin_end(),
};

// ---- The first modular chassis' management board: two I2C CPLDs ----

constexpr uint8_t Q_LEAF_PWR = 0x30;   // 5 registers
constexpr uint8_t Q_SPINE_PWR = 0x35;  // 3 registers
// Here the leaf block comes first and takes five registers, 0x30 to 0x34, with spine power
// directly behind it at 0x35. These addresses mean presence in the management CPLD's map, so the
// two maps are not interchangeable.
constexpr reg_spec k_qd_pwr_named[] = {
    {0x00, "CPLD2_VER_REG", INFO, 0, 0x10, "VER", 1},
    {0x04, "CPLD2_PN_REG_1", INFO, 0, 0x02, "PN", 1},
    {Q_LEAF_PWR + 0, "LEAF_PWR_REG_1", PWR_ON, 1, 0xFF, "LEAF_GP", 0},
    {Q_LEAF_PWR + 1, "LEAF_PWR_REG_2", PWR_ON, 1, 0xFF, "LEAF_GP", 0},
    {Q_LEAF_PWR + 2, "LEAF_PWR_REG_3", PWR_ON, 1, 0xFF, "LEAF_GP", 0},
    {Q_LEAF_PWR + 3, "LEAF_PWR_REG_4", PWR_ON, 1, 0xFF, "LEAF_GP", 0},
    {Q_LEAF_PWR + 4, "LEAF_PWR_REG_5", PWR_ON, 1, 0xFF, "LEAF_GP", 0},
    {Q_SPINE_PWR + 0, "SPINE_PWR_REG_1", PWR_ON, 1, 0xFF, "SPINE_GP", 0},
    {Q_SPINE_PWR + 1, "SPINE_PWR_REG_2", PWR_ON, 1, 0xFF, "SPINE_GP", 0},
    {Q_SPINE_PWR + 2, "SPINE_PWR_REG_3", PWR_ON, 1, 0xFF, "SPINE_GP", 0},
};
constexpr auto k_qd_pwr_regs = make_regs<255>(k_qd_pwr_named);
constexpr auto make_qd_pwr_pins() {
    // An exact fit: 36 leaves, 18 spines and the end row. One more slot stops the build until the
    // capacity is raised.
    pin_builder<55> b;
    // The fifth register holds L33 to L36 in bits 0 to 3.
    b.bits("LEAF_GP", k_leaf_slots, 36, PWR_ON, Q_LEAF_PWR);
    // Takes only the first 18 of the 20 spine names; S17 and S18 are bits 0 and 1 of 0x37.
    b.bits("SPINE_GP", k_spine_slots, 18, PWR_ON, Q_SPINE_PWR);
    return b;
}
constexpr auto k_qd_pwr_builder = make_qd_pwr_pins();
constexpr auto k_qd_pwr_pins = pin_builder<55>(k_qd_pwr_builder).done();

}  // namespace

// The maps are given pointers into the tables above, which have static storage and so last as long
// as the program. The second value must match the row count of the register table.
const cpld_reg_map g_map_mgmt = {
    "CPLD1_MGMT", 255, 0, k_mgmt_pins.data(), k_mgmt_gp_pins, g_reset_cause_masks, k_mgmt_regs.data()};
// Has no general-purpose pins and no reset-cause registers, hence the two null pointers.
const cpld_reg_map g_map_swb = {"CPLD_SWITCH_BRD", 255, 0, k_swb_pins, nullptr, nullptr, k_swb_regs.data()};
const cpld_reg_map g_map_module = {
    "CPLD_MODULE", 84, 0, k_module_pins.data(), k_module_gp_pins, g_reset_cause_masks, k_module_regs.data()};
// A module's second map: no registers.
const cpld_reg_map g_map_module_empty = {"CPLD_PORT1", 0, 0, nullptr, nullptr, nullptr, nullptr};
// Shares the name, register table and general-purpose pins of g_map_mgmt; only the pin table
// differs, in its HA names. The name alone therefore does not tell the two maps apart.
const cpld_reg_map g_map_qd_mgmt1 = {
    "CPLD1_MGMT", 255, 0, k_qd_mgmt_pins.data(), k_mgmt_gp_pins, g_reset_cause_masks, k_mgmt_regs.data()};
const cpld_reg_map g_map_qd_mgmt2 = {"CPLD2_MGMT",        255, 0, k_qd_pwr_pins.data(), nullptr, nullptr,
                                     k_qd_pwr_regs.data()};

// Each pair repeats the pin table already set in its map, so a change of table has to be made in
// both places.
const cpld_pin_map_pair g_pair_mgmt[1] = {{&g_map_mgmt, k_mgmt_pins.data()}};
const cpld_pin_map_pair g_pair_qd_mgmt[2] = {{&g_map_qd_mgmt1, k_qd_mgmt_pins.data()},
                                             {&g_map_qd_mgmt2, k_qd_pwr_pins.data()}};
