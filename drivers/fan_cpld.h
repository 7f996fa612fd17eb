#pragma once

// Fan controller inside a CPLD (device types 82 and 89), reached over LPC: one tachometer
// byte per fan from the device's address byte on, a tachometer divider at 0xF8, one PWM
// register per fan module for all its fans, and the fans' airflow direction on pins of the
// CPLD_TOR.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"
#include "tree/catalogue.h"

struct fan_cpld_state : driver_state {
    uint8_t module_index = 0;
    fan_info fan = {};                    // empty until the tree hands a description over
    const fan_ctrl_info* ctrl = nullptr;  // borrowed from the catalogue
    i2c_dev* dev = nullptr;               // borrowed
    uint8_t divider = 4;
};

// Sets the device's LPC window, picks its description and control row (on a ZM180 by the
// device's catalogue index byte) and reads the tachometer divider once.
tavik_status fan_cpld_open(std::unique_ptr<driver_state>* state, i2c_dev* dev);
tavik_status fan_cpld_close(std::unique_ptr<driver_state> state);
// With a nonzero `count`, takes a copy of the description and `count` as the module index.
tavik_status fan_cpld_init_fan_info(fan_cpld_state* fc, uint32_t fan_hndl, const fan_info* fan,
                                    uint8_t tach_id, const char* name, uint8_t count);
tavik_status fan_cpld_get_number_of_fans(fan_cpld_state* fc, uint32_t fan_hndl, uint32_t* count);
// A stopped fan of the other management CPU's module reads as not present (status 2)
// while that CPU is absent.
tavik_status fan_cpld_get_fan_speeds(fan_cpld_state* fc, fan_speed_info* speeds);
// One duty serves every fan of the module: `fan` is not used.
tavik_status fan_cpld_set_fan_pwm(fan_cpld_state* fc, uint32_t fan, uint8_t percent);
// `dirs->dev` names the fan device whose module's slot names the direction pins.
tavik_status fan_cpld_get_fan_dir(fan_cpld_state* fc, fan_direction_info* dirs);
tavik_status fan_cpld_get_ctrl_tach_id(fan_cpld_state* fc, uint32_t fan_hndl, uint32_t tach);

// ---- Conversions ----

// RPM of a tachometer byte with divider `divider` (0xFF: no fan turning, 0.0).
double fan_cpld_rpm(uint8_t tach, uint8_t divider);
// The divider register's value as a divider: a failed read, 0 or above 64 mean 4.
uint8_t fan_cpld_divider(bool read_ok, uint8_t value);
// The PWM byte of a percent (above 100 counts as 100); 100 % gives 254.
uint8_t fan_cpld_duty(uint32_t percent);
