#pragma once

// ADT7470 temperature sensor hub and fan controller (device type 15).

#include <cstdint>
#include <memory>

#include "access/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct fan_info;     // catalogue fan description of one fan module
struct adt_reading;  // fan count, limits and speeds of a query

struct adt_state : driver_state {};

tavik_status adt_open(std::unique_ptr<driver_state>* state, i2c_dev* dev, const fan_info* fans);
tavik_status adt_close(std::unique_ptr<driver_state> state);
tavik_status adt_init(adt_state* adt, bus_stream* mfile, uint8_t slave);
// The fan count itself (0 without a state), not a status.
uint32_t adt_get_number_of_fans(adt_state* adt);
tavik_status adt_get_fan_speeds(adt_state* adt, bus_stream* mfile, uint8_t slave, fan_speed_info* speeds);
tavik_status adt_get_full_speed_state(adt_state* adt, bus_stream* mfile, uint8_t slave, uint8_t* full,
                                      uint32_t count);
tavik_status adt_query(adt_state* adt, bus_stream* mfile, uint8_t slave, adt_reading* reading);
// `fan` is 1-based in the threshold and power operations.
tavik_status adt_set_fan_power(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan,
                               uint8_t percent, uint8_t override_flag);
tavik_status adt_clean_fan_int(adt_state* adt, bus_stream* mfile, uint8_t slave);
tavik_status adt_get_default_fan_speed_min_threshold(adt_state* adt, uint32_t fan, double* threshold);
tavik_status adt_get_curr_fan_speed_min_threshold(adt_state* adt, uint32_t fan, double* threshold);
tavik_status adt_change_fan_speed_thresholds(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan,
                                             double min_rpm);
tavik_status adt_restore_def_fan_speed_thresholds(adt_state* adt, bus_stream* mfile, uint8_t slave,
                                                  uint32_t fan);
