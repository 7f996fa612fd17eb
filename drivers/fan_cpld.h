#pragma once

// Fan controller inside a CPLD (device types 82 and 89).

#include <cstdint>
#include <memory>

#include "access/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct fan_info;

struct fan_cpld_state : driver_state {};

tavik_status fan_cpld_open(std::unique_ptr<driver_state>* state, i2c_dev* dev);
tavik_status fan_cpld_close(std::unique_ptr<driver_state> state);
tavik_status fan_cpld_init_fan_info(fan_cpld_state* fc, uint32_t fan_hndl, const fan_info* fan,
                                    uint8_t tach_id, const char* name, uint8_t count);
tavik_status fan_cpld_get_number_of_fans(fan_cpld_state* fc, uint32_t fan_hndl, uint32_t* count);
tavik_status fan_cpld_get_fan_speeds(fan_cpld_state* fc, fan_speed_info* speeds);
tavik_status fan_cpld_set_fan_pwm(fan_cpld_state* fc, uint32_t fan, uint8_t percent);
tavik_status fan_cpld_get_fan_dir(fan_cpld_state* fc, fan_direction_info* dirs);
tavik_status fan_cpld_get_ctrl_tach_id(fan_cpld_state* fc, uint32_t fan_hndl, uint32_t tach);
