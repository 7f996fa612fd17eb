// Board and chassis rows of the x86 family, as the boards document them.
// OWN(...) marks the values that are board data of our own making: device ids, first
// multiplexer buses, the register offsets and indexes of CPLD fan controllers, slot aliases,
// presence kinds and, where a chassis lists several flag words for a group of slots, which
// slot carries which.

#include "tree/catalogue/data.h"

// System 36, 39, 44, 46, 47, 49, 50, 58
const subsystem_slot g_slots_36[7] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_BOARD, SLOT_FIXED, 0x10, 0x0},
    {"FAN1", "FAN1", SUBSYS_FAN_59, OWN(SLOT_PLUGGABLE), 0xb, 0x100},
    {"FAN2", "FAN2", SUBSYS_FAN_59, OWN(SLOT_PLUGGABLE), 0xc, 0x100},
    {"FAN3", "FAN3", SUBSYS_FAN_59, OWN(SLOT_PLUGGABLE), 0xd, 0x100},
    {"FAN4", "FAN4", SUBSYS_FAN_59, OWN(SLOT_PLUGGABLE), 0xe, 0x100},
    {"PS1", "PS1", SUBSYS_PS_58, OWN(SLOT_PLUGGABLE), 0xa, 0x100},
    {"PS2", "PS2", SUBSYS_PS_58, OWN(SLOT_PLUGGABLE), 0xa, 0x100},
};

// System 37
const subsystem_slot g_slots_37[9] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_BOARD, SLOT_FIXED, 0x10, 0x0},
    {"FAN1", "FAN1", SUBSYS_FAN_59, OWN(SLOT_PLUGGABLE), 0xb, 0x100},
    {"FAN2", "FAN2", SUBSYS_FAN_59, OWN(SLOT_PLUGGABLE), 0xc, 0x100},
    {"FAN3", "FAN3", SUBSYS_FAN_59, OWN(SLOT_PLUGGABLE), 0xd, 0x100},
    {"FAN4", "FAN4", SUBSYS_FAN_59, OWN(SLOT_PLUGGABLE), 0xe, 0x100},
    {"PS1", "PS1", SUBSYS_WARDEL_BBU_PS, OWN(SLOT_PLUGGABLE), 0xa, 0x100},
    {"PS2", "PS2", SUBSYS_WARDEL_BBU_PS, OWN(SLOT_PLUGGABLE), 0xa, 0x100},
    {"BBU1", "BBU1", SUBSYS_BBU_SBS, OWN(SLOT_THROUGH_HOST), 0xa, 0x100},
    {"BBU2", "BBU2", SUBSYS_BBU_SBS, OWN(SLOT_THROUGH_HOST), 0xa, 0x100},
};

// System 45

// System 51
const subsystem_slot g_slots_51[7] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_X86_SFF, SLOT_FIXED, 0x10, 0x0},
    {"FAN1", "FAN1", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x0},
    {"FAN2", "FAN2", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x0},
    {"FAN3", "FAN3", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x0},
    {"FAN4", "FAN4", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x0},
    {"PS1", "PS1", SUBSYS_PS_58, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
    {"PS2", "PS2", SUBSYS_PS_58, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
};

// System 52
const subsystem_slot g_slots_52[1] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_X86_SFF, SLOT_FIXED, 0x10, 0x0},
};

// System 54
const subsystem_slot g_slots_54[1] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_X86_SFF, SLOT_FIXED, 0x10, 0x0},
};

// System 55
const subsystem_slot g_slots_55[1] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_X86_SFF, SLOT_FIXED, 0x10, 0x0},
};

// System 59
const subsystem_slot g_slots_59[9] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_X86_SFF, SLOT_FIXED, 0x10, 0x0},
    {"FAN1", "FAN1", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN2", "FAN2", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN3", "FAN3", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN4", "FAN4", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN5", "FAN5", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN6", "FAN6", SUBSYS_FAN_85, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"PS1", "PS1", SUBSYS_PS_58, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
    {"PS2", "PS2", SUBSYS_PS_58, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
};

// System 61
const subsystem_slot g_slots_61[1] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_X86_SFF, SLOT_FIXED, 0x10, 0x0},
};

// Board 56, 57, 72, 73, 74
const i2c_dev_desc g_devs_56[13] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX1, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX1, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 16, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWITCH_BRD", OWN(0x5), CPLD_SWITCH_BRD, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_PORT1", OWN(0x6), CPLD_PORT_41, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
    {"BOARD_MONITOR", OWN(0x7), MAX11603, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Board AMB temp", OWN(0x8), LM75, 0, 0x49, DEV_FIXED, 17, NO_MUX_BUS, BUS_TYPE_I2C},
    {"QD", OWN(0x9), QD, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASICVoltMonitor1", OWN(0xa27), UCD9224, 0, 0x27, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASICVoltMonitor2", OWN(0xb41), UCD9224, 0, 0x41, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"Ports AMB temp", OWN(0xc), LM75, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FW_DEV", OWN(0xd), PSEUDO_FW, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
};

// Board 58
const i2c_dev_desc g_devs_58[3] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FRU_EEPROM", OWN(0x1), DEV_24LC02, 0, 0x50, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"power-mon", OWN(0x277), PMBUS_PS, 0, 0x58, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FS},
    {"FAN", OWN(0x3), PMBUS_PS_FAN, 0, 0x58, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FS},
};

// Board 59
const i2c_dev_desc g_devs_59[1] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FAN", OWN(0x1), WARDEL_FAN, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
};

// Board 60
const i2c_dev_desc g_devs_60[3] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FRU_EEPROM", OWN(0x1), DEV_24LC32, 0, 0x51, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPU package Sensor", OWN(0x2), CPU_PKG_SENSOR, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_NONE},
    {"CPU Core Sensor", OWN(0x3), CPU_CORE_SENSORS, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_NONE},
};

// Board 62
const i2c_dev_desc g_devs_62[14] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX1, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX1, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 16, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWITCH_BRD", OWN(0x5), CPLD_SWITCH_BRD, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_PORT1", OWN(0x6), CPLD_PORT_41, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
    {"acdc-monitor1", OWN(0x7), MAX11603, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Board AMB temp", OWN(0x8), LM75, 0, 0x49, DEV_FIXED, 17, NO_MUX_BUS, BUS_TYPE_I2C},
    {"HDB", OWN(0x9), HD, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASICVoltMonitor1", OWN(0xa27), UCD9224, 0, 0x27, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASICVoltMonitor2", OWN(0xb41), UCD9224, 0, 0x41, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"acdc-monitor2", OWN(0xc), MAX11603_NP, 0, 0x6d, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Ports AMB temp", OWN(0xd), LM75, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FW_DEV", OWN(0xe), PSEUDO_FW, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
};

// Board 69
const i2c_dev_desc g_devs_69[4] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FRU_EEPROM", OWN(0x158), PMBUS_PS_VPD, 0, 0x58, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FS},
    {"power-mon", OWN(0x2), PMBUS_PS_BBU, 0, 0x58, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FS},
    {"FAN", OWN(0x3), PMBUS_PS_FAN, 0, 0x58, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FS},
    {"FRU_EEPROM_CUSTOM", OWN(0x4), DEV_24LC02, 0, 0x48, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
};

// Board 70
const i2c_dev_desc g_devs_70[2] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FRU_EEPROM", OWN(0x138), SBS_BBU_VPD, 0, 0x38, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FS},
    {"controller", OWN(0x2), SBS_BBU, 0, 0x38, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FS},
};

// Board 71, 76
const i2c_dev_desc g_devs_71[14] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX1, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX1, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 16, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWITCH_BRD", OWN(0x5), CPLD_SWITCH_BRD, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_PORT1", OWN(0x6), CPLD_PORT_41, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
    {"acdc-monitor1", OWN(0x7), MAX11603, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Board AMB temp", OWN(0x8), LM75, 0, 0x49, DEV_FIXED, 17, NO_MUX_BUS, BUS_TYPE_I2C},
    {"VLM", OWN(0x9), VLM, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASICVoltMonitor1", OWN(0xa27), UCD9224, 0, 0x27, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASICVoltMonitor2", OWN(0xb41), UCD9224, 0, 0x41, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"acdc-monitor2", OWN(0xc), MAX11603_NP, 0, 0x6d, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Ports AMB temp", OWN(0xd), LM75, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FW_DEV", OWN(0xe), PSEUDO_FW, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
};

// Board 77
const i2c_dev_desc g_devs_77[13] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX1, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX1, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 16, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x5), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"acdc-monitor1", OWN(0x6), MAX11603, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Board AMB temp", OWN(0x7), LM75, 0, 0x49, DEV_FIXED, 17, NO_MUX_BUS, BUS_TYPE_I2C},
    {"HDB2", OWN(0x8), HD, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASICVoltMonitor1", OWN(0x927), UCD9224, 0, 0x27, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASICVoltMonitor2", OWN(0xa41), UCD9224, 0, 0x41, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"acdc-monitor2", OWN(0xb), MAX11603_NP, 0, 0x6d, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Ports AMB temp", OWN(0xc), LM75, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FW_DEV", OWN(0xd), PSEUDO_FW, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
};

// Board 78
const i2c_dev_desc g_devs_78[13] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 8, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x5), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"acdc-monitor1", OWN(0x6), MAX11603_NP, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"acdc-monitor2", OWN(0x7), MAX11603, 0, 0x64, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"VLM", OWN(0x8), VLM, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASICVoltMonitor1", OWN(0x927), UCD9224, 0, 0x27, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASICVoltMonitor2", OWN(0xa41), UCD9224, 0, 0x41, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"Ports AMB temp", OWN(0xb), TMP102, 0, 0x48, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Board AMB temp", OWN(0xc), TMP102, 0, 0x49, DEV_FIXED, 6, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FW_DEV", OWN(0xd), PSEUDO_FW, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
};

// Board 79
const i2c_dev_desc g_devs_79[19] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 16, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x5), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"acdc-monitor1", OWN(0x6), MAX11603_NP, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"VLM", OWN(0x7), VLM, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASICVoltMonitor1", OWN(0x827), UCD9224, 0, 0x27, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASICVoltMonitor2", OWN(0x941), UCD9224, 0, 0x41, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"acdc-monitor2", OWN(0xa), MAX11603, 0, 0x6d, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Ports AMB temp", OWN(0xb), LM75, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Board AMB temp", OWN(0xc), LM75, 0, 0x4b, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/FAN1", OWN(0xd), QD_FAN_2DRWR_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/FAN2", OWN(0xe), QD_FAN_2DRWR_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/FAN3", OWN(0xf), QD_FAN_2DRWR_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/FAN4", OWN(0x10), QD_FAN_2DRWR_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/PS1", OWN(0x61), PS_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/PS2", OWN(0x62), PS_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FW_DEV", OWN(0x13), PSEUDO_FW, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
};

// Board 83
const i2c_dev_desc g_devs_83[2] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FRU_EEPROM", OWN(0x1), DEV_24LC32, 0, 0x51, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPU Core Sensor", OWN(0x2), CPU_CORE_SENSORS, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_NONE},
};

// Board 84
const i2c_dev_desc g_devs_84[14] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"CPLD_TOR", OWN(0x3), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x4), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"VLM", OWN(0x5), VLM, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASICVoltMonitor1", OWN(0x627), UCD9224, 0, 0x27, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASICVoltMonitor2", OWN(0x741), UCD9224, 0, 0x41, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"On-board inlet 1", OWN(0x8), LM75, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"On-board outlet 1", OWN(0x9), LM75, 0, 0x4b, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"On-board inlet 2", OWN(0xa), LM75, 0, 0x4c, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"On-board outlet 2", OWN(0xb), LM75, 0, 0x4d, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"On-board inlet 3", OWN(0xc), LM75, 0, 0x4e, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FRU_EEPROM", OWN(0xd), DEV_24LC32, 0, 0x51, DEV_FIXED, 16, NO_MUX_BUS, BUS_TYPE_I2C},
    {"PRELLIX", OWN(0xe), PRELLIX, 0, 0x7f, DEV_FIXED, 9, NO_MUX_BUS, BUS_TYPE_I2C},
};

// Board 85
const i2c_dev_desc g_devs_85[2] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FRU_EEPROM", OWN(0x1), DEV_24LC32, 0, 0x50, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FAN", OWN(0x2), WARDEL_FAN, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
};

// Board 86
const i2c_dev_desc g_devs_86[9] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"CPLD_TOR", OWN(0x3), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x4), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"VLM", OWN(0x5), VLM, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASICVoltMonitor1", OWN(0x641), UCD9224, 0, 0x41, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"acdc-monitor1", OWN(0x7), MAX11603, 0, 0x6d, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FRU_EEPROM", OWN(0x8), DEV_24LC32, 0, 0x51, DEV_FIXED, 16, NO_MUX_BUS, BUS_TYPE_I2C},
    {"QUENTA", OWN(0x9), QUENTA, 0, 0x7e, DEV_FIXED, 9, NO_MUX_BUS, BUS_TYPE_I2C},
};

// Board 94
const i2c_dev_desc g_devs_94[14] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 8, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x5), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_LED", OWN(0x6), CPLD_LED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"acdc-monitor1", OWN(0x7), MAX11603_NP, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"acdc-monitor2", OWN(0x8), MAX11603, 0, 0x64, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"VLM", OWN(0x9), VLM, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASIC VoltMonitor1", OWN(0xa70), TPS53679, 0, 0x70, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASIC VoltMonitor2", OWN(0xb71), TPS53679, 0, 0x71, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"FAN Board AMB temp", OWN(0xc), TMP102, 0, 0x49, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Front AMB temp", OWN(0xd), TMP102, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FW_DEV", OWN(0xe), PSEUDO_FW, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
};

// Board 96
const i2c_dev_desc g_devs_96[19] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 16, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x5), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"VLM", OWN(0x6), VLM, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"acdc-monitor1", OWN(0x7), MAX11603_NP, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"acdc-monitor2", OWN(0x8), MAX11603, 0, 0x6d, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASIC VoltMonitor1", OWN(0x970), TPS53679, 0, 0x70, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASIC VoltMonitor2", OWN(0xa71), TPS53679, 0, 0x71, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"Ports AMB temp", OWN(0xb), LM75, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Board AMB temp", OWN(0xc), LM75, 0, 0x4b, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/FAN1", OWN(0xd), QD_FAN_2DRWR_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/FAN2", OWN(0xe), QD_FAN_2DRWR_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/FAN3", OWN(0xf), QD_FAN_2DRWR_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/FAN4", OWN(0x10), QD_FAN_2DRWR_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/PS1", OWN(0x61), PS_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"MGMT/PS2", OWN(0x62), PS_FIX, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FW_DEV", OWN(0x13), PSEUDO_FW, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
};
