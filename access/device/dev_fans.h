#pragma once

// The device layer's fans: count, speeds, full-speed state and power of every kind of fan
// controller (ADT7470, the switch ASIC, a PMBus supply's fan, the CPLD fan controller), the
// ADT7470's start-up and speed thresholds, the CPLD controller's fan table, and the
// temperature thresholds of the LM75, ADM1024 and TMP102 kept in the device record.
//
// A fan reading of a device that cannot be read still answers TAVIK_OK with the record's
// query_status 1 (read error), 2 (not present), 6 (bad power-supply health) or 9 (firmware
// burn running).

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct fan_info;

// ---- Readings ----
// The number of fans of `fan`, asked of its controller `ctrl`.
tavik_status id_get_number_of_fans(i2c_dev* ctrl, i2c_dev* fan, uint32_t* count);
// For a switch-ASIC controller the caller stores the fan device in `speeds->dev` first.
tavik_status id_get_fan_speed(i2c_dev* ctrl, fan_speed_info* speeds);
// ADT7470 controllers only: the fans whose duty register holds full speed.
tavik_status id_get_fan_full_speed(i2c_dev* dev, fan_full_speed_info* full);

// ---- Control ----
// ADT7470 controllers only: pulses and speed limits from the fan description.
tavik_status id_init_fan(i2c_dev* dev);
// `flag` (ADT7470): also lift the fan's maximum duty to full.
tavik_status id_set_fan_power(i2c_dev* ctrl, uint8_t fan, uint32_t percent, uint8_t flag);

// ---- ADT7470 speed thresholds (fan numbers from 1) ----
tavik_status id_get_default_min_speed_threshold(i2c_dev* dev, uint8_t fan, double* rpm);
tavik_status id_get_curr_fan_speed_min_threshold(i2c_dev* dev, uint8_t fan, double* rpm);
tavik_status id_change_fan_speed_thresholds(i2c_dev* dev, uint8_t fan, double rpm);
tavik_status id_restore_def_fan_speed_thresholds(i2c_dev* dev, uint8_t fan);

// ---- Temperature thresholds ----
// The defaults, applied; the changes below need them in first (TAVIK_UNSUPPORTED_DEV before).
tavik_status id_init_thresholds(i2c_dev* dev, double low, double high);
tavik_status id_change_thresholds(i2c_dev* dev, double low, double high);
tavik_status id_restore_def_thresholds(i2c_dev* dev);
// Low goes 5 degrees under the new high.
tavik_status id_set_temp_hi_threshold(i2c_dev* dev, double high);
// The high threshold applied last.
tavik_status id_get_default_temp_hi_threshold(i2c_dev* dev, double* high);
// Stores the thresholds and writes them to the chip; the chip's answer is not looked at.
tavik_status id_apply_thresholds(i2c_dev* dev, double low, double high);

// ---- CPLD fan controller ----
tavik_status id_fan_cpld_init_fan_info(i2c_dev* dev, uint32_t fan_hndl, const fan_info* fan, uint8_t tach_id,
                                       const char* name, uint8_t count);
tavik_status id_fan_cpld_get_ctrl_tach_id(i2c_dev* dev, uint32_t fan_hndl, uint8_t tach);
