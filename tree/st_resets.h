#pragma once

// Thresholds, resets and bus health of one subsystem or device: temperature and fan-speed
// thresholds, the hardware reset of the system and its reset cause, the pulsed assertion of
// a named reset signal, fan direction by index, the fan-controller and command-interface
// handles, the leaf count and the bus-recovery flag and failure counters.
// st_get_sw_health, st_get_asic_idx and st_get_system_power_good belong to the device
// initialisation; st_get_i2c_bus_num and st_get_cmdif_hndl are declared with the device
// services.

#include <cstdint>

#include "common/status.h"
#include "tree/st_device_services.h"

struct subsystem;
struct i2c_dev;

// ---- Thresholds of a device (the subsystem is only checked) ----
// High threshold `high`, low threshold 5 below it.
tavik_status st_change_thresholds(subsystem* subsys, i2c_dev* dev, double high);
tavik_status st_restore_default_thresholds(subsystem* subsys, i2c_dev* dev);
tavik_status st_change_fan_speed_thresholds(subsystem* subsys, i2c_dev* dev, uint32_t fan, double value);
tavik_status st_restore_default_speed_thresholds(subsystem* subsys, i2c_dev* dev, uint32_t fan);

// ---- Counts and bus health ----
tavik_status st_get_leaves_num(subsystem* subsys, int32_t* count);
tavik_status st_set_system_bus_recovery(subsystem* subsys, uint8_t flag);
// How often the bus recovery reset the bus for the subsystem, or for the device.
tavik_status st_get_subsystem_bus_failure_cntr(subsystem* subsys, uint64_t* count);
tavik_status st_get_device_bus_failure_cntr(i2c_dev* dev, uint64_t* count);

// ---- Resets ----
// Drives "PIN_HW_RESET" low: the system resets.
tavik_status st_hw_reset(subsystem* subsys);
// The reset-cause registers of the board's management or TOR CPLD, masked by the masks of
// its first CPLD map. Unknown causes (0xFFFFFFFF and -1, status 0) on a board without CPLD
// management, without such a CPLD, or whose map has no masks. cause2 is one of the bits
// 0x10 to 0x80, or -1 where the CPLD has no second register.
tavik_status st_get_system_reset_cause(subsystem* subsys, uint32_t* cause1, int32_t* cause2);
// Pulses reset signal `signal` (a reset_signal_name) for 10 ms on the board's TOR CPLD with
// its write protection lifted; signal 17 pulses "QD_RESET_N" while "FLASH_PRESENT" is held
// low. TAVIK_UNSUPPORTED_FEATURE without CPLD management, without such a CPLD or for a signal
// above 17.
tavik_status st_assert_reset_signal(subsystem* subsys, uint32_t signal);

// ---- Fans ----
// 1 (FAN_FORWARD) or 0 (FAN_BACKWARD) for fans 1 to 8 of the boards whose TOR CPLD reports
// them; another index answers TAVIK_BAD_PARAMS.
tavik_status st_get_fan_direction_by_index(subsystem* subsys, uint32_t fan_index, int32_t* direction);
// The fan controller of the device with handle `dhndl`, anywhere in the tree.
tavik_status st_get_fan_ctrl_hndl(subsystem* subsys, uint32_t dhndl, uint32_t* ctrl_hndl);
tavik_status st_get_fan_ctrl(subsystem* subsys, uint32_t dhndl, i2c_dev** ctrl);
