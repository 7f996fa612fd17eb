// Board and chassis rows of the comex family, as the boards document them.
// OWN(...) marks the values that are board data of our own making: device ids, first
// multiplexer buses, the register offsets and indexes of CPLD fan controllers, slot aliases,
// presence kinds and, where a chassis lists several flag words for a group of slots, which
// slot carries which.

#include "tree/catalogue/data.h"

// System 60, 62
const subsystem_slot g_slots_60[9] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_X86_COMEX, SLOT_FIXED, 0x0, 0x0},
    {"FAN1", "FAN1", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN2", "FAN2", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN3", "FAN3", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN4", "FAN4", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN5", "FAN5", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN6", "FAN6", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"PS1", "PS1", SUBSYS_SYS_200G_PS, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
    {"PS2", "PS2", SUBSYS_SYS_200G_PS, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
};

// System 63
const subsystem_slot g_slots_63[6] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_X86_COMEX, SLOT_FIXED, 0x0, 0x0},
    {"FAN1", "FAN1", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN2", "FAN2", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN3", "FAN3", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"PS1", "PS1", SUBSYS_SYS_200G_PS, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
    {"PS2", "PS2", SUBSYS_SYS_200G_PS, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
};

// System 64
const subsystem_slot g_slots_64[7] = {
    // name, alias, subsystem type, presence kind, bus id, flags
    {"CPU Brd", "CPU Brd", SUBSYS_CPU_X86_COMEX, SLOT_FIXED, 0x0, 0x0},
    {"FAN1", "FAN1", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN2", "FAN2", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN3", "FAN3", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"FAN4", "FAN4", SUBSYS_CPLD_FAN, OWN(SLOT_PLUGGABLE), 0x0, 0x100},
    {"PS1", "PS1", SUBSYS_SYS_200G_PS, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
    {"PS2", "PS2", SUBSYS_SYS_200G_PS, OWN(SLOT_PLUGGABLE), 0x4, 0x100},
};

// Board 95
const i2c_dev_desc g_devs_95[13] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 8, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x5), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_LED", OWN(0x6), CPLD_LED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"acdc-monitor1", OWN(0x7), MAX11603_NP, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"acdc-monitor2", OWN(0x8), MAX11603_NP, 0, 0x64, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"FTN", OWN(0x9), FTN, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASIC VoltMonitor1", OWN(0xa70), TPS53679, 0, 0x70, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASIC VoltMonitor2", OWN(0xb71), TPS53679, 0, 0x71, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"FAN Board AMB temp", OWN(0xc), TMP102, 0, 0x49, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Front AMB temp", OWN(0xd), TMP102, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
};

// Board 97
const i2c_dev_desc g_devs_97[1] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FAN", OWN(0x1), CHASSIS_FAN, 0, OWN(0x88), DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
};

// Board 98
const i2c_dev_desc g_devs_98[6] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FRU_EEPROM", OWN(0x1), DEV_24LC32, 0, 0x50, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPU package Sensor", OWN(0x2), CPU_PKG_SENSOR, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_NONE},
    {"CPU Core Sensor", OWN(0x3), CPU_CORE_SENSORS, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_NONE},
    {"COMEX Ambient Sensor", OWN(0x4), TMP102, 0, 0x49, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"COMEX VoltMonitor1", OWN(0x558), TPS53679, 0, 0x58, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_FS},
    {"COMEX VoltMonitor2", OWN(0x661), TPS53679, 0, 0x61, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_FS},
};

// Board 99
const i2c_dev_desc g_devs_99[3] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"FRU_EEPROM", OWN(0x1), DEV_24LC32, 0, 0x50, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_I2C},
    {"power-mon", OWN(0x258), PMBUS_PS, 0, 0x58, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FS},
    {"FAN", OWN(0x3), PMBUS_PS_FAN, 0, 0x58, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FS},
};

// Board 100, 102
const i2c_dev_desc g_devs_100[13] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 8, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x5), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_LED", OWN(0x6), CPLD_LED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"acdc-monitor1", OWN(0x7), MAX11603_NP, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"acdc-monitor2", OWN(0x8), MAX11603_NP, 0, 0x64, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"VLM2", OWN(0x9), VLM, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASIC VoltMonitor1", OWN(0xa70), TPS53679, 0, 0x70, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASIC VoltMonitor2", OWN(0xb71), TPS53679, 0, 0x71, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"FAN Board AMB temp", OWN(0xc), TMP102, 0, 0x49, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Front AMB temp", OWN(0xd), TMP102, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
};

// Board 101
const i2c_dev_desc g_devs_101[17] = {
    // name, device id, device type, minimum hardware revision, bus address, detachable,
    // parent bus (LPC base), first multiplexer bus, bus type
    {"S_BRD_CPLD_MUX", OWN(0x1), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(2), BUS_TYPE_LPC},
    {"M_BRD_CPLD_MUX", OWN(0x2), CPLD_MUX2, 0, 0x00, DEV_FIXED, 0x2500, OWN(10), BUS_TYPE_LPC},
    {"FRU_EEPROM", OWN(0x3), DEV_24LC32, 0, 0x51, DEV_FIXED, 8, NO_MUX_BUS, BUS_TYPE_I2C},
    {"CPLD_TOR", OWN(0x2b), CPLD_TOR_42, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", OWN(0x5), CPLD_SWB_UNIFIED, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_PORT", OWN(0x6), CPLD_PORT, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"CPLD_GBOX", OWN(0x7), CPLD_GearBox, 0, 0x00, DEV_FIXED, 0x2500, NO_MUX_BUS, BUS_TYPE_LPC},
    {"acdc-monitor1", OWN(0x8), MAX11603_NP, 0, 0x6d, DEV_FIXED, 15, NO_MUX_BUS, BUS_TYPE_I2C},
    {"acdc-monitor2", OWN(0x9), MAX11603, 0, 0x6d, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_I2C},
    {"VLM2", OWN(0xa), VLM, 0, 0x48, DEV_FIXED, 2, NO_MUX_BUS, BUS_TYPE_I2C},
    {"ASIC VoltMonitor1", OWN(0xb70), TPS53679, 0, 0x70, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"ASIC VoltMonitor2", OWN(0xc71), TPS53679, 0, 0x71, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"GB VoltMonitor1", OWN(0xd72), TPS53679, 0, 0x72, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"GB VoltMonitor2", OWN(0xe73), TPS53679, 0, 0x73, DEV_FIXED, 5, NO_MUX_BUS, BUS_TYPE_FS},
    {"FAN Board AMB temp", OWN(0xf), TMP102, 0, 0x49, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Front AMB temp", OWN(0x10), TMP102, 0, 0x4a, DEV_FIXED, 7, NO_MUX_BUS, BUS_TYPE_I2C},
    {"Gearbox Sensors", OWN(0x11), GearBox_Temp, 0, 0x00, DEV_FIXED, 0, NO_MUX_BUS, BUS_TYPE_FW},
};
