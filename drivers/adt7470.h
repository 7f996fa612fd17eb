#pragma once

// ADT7470 temperature sensor hub and fan controller (device type 15): up to four fans of a
// fan module, each with a tachometer, a PWM duty and a speed window that raises the fan
// fault interrupt. Every register is one byte, reached with one-byte offsets.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct fan_info;  // catalogue fan description of one fan module

constexpr int ADT_MAX_FANS = 6;  // entries of the per-fan arrays
constexpr int ADT_TACHS = 4;     // tachometers of the chip

// What a query reads: speeds and the two limits of every fan, in RPM.
struct adt_reading {
    double speed[ADT_MAX_FANS];
    double low_limit[ADT_MAX_FANS];
    double high_limit[ADT_MAX_FANS];
    int32_t num_of_fans;
};

struct adt_state : driver_state {
    const fan_info* fans = nullptr;                // borrowed from the catalogue
    double recovery_threshold[ADT_MAX_FANS] = {};  // RPM a faulted fan must pass to recover
    double min_threshold[ADT_MAX_FANS] = {};       // RPM below which a fan faults
    uint8_t int_mode = 0;                          // bit i: fan i waits for recovery
    i2c_dev* dev = nullptr;                        // borrowed
};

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
// The fan-fault bits of the interrupt status register, one per fan of the description.
tavik_status adt_get_int_mask(adt_state* adt, bus_stream* mfile, uint8_t slave, uint8_t* mask);
tavik_status adt_get_default_fan_speed_min_threshold(adt_state* adt, uint32_t fan, double* threshold);
// `recovery` may be null.
tavik_status adt_get_default_speed_thresholds_int(adt_state* adt, uint32_t fan, double* min_rpm,
                                                  double* recovery);
tavik_status adt_get_curr_fan_speed_min_threshold(adt_state* adt, uint32_t fan, double* threshold);
tavik_status adt_change_fan_speed_thresholds(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan,
                                             double min_rpm);
tavik_status adt_restore_def_fan_speed_thresholds(adt_state* adt, bus_stream* mfile, uint8_t slave,
                                                  uint32_t fan);

// ---- Conversions ----

// A tachometer count to RPM: 0xFFFF is a stopped fan (0.0), 0 an invalid count (-1.0).
double adt_count_to_rpm(uint16_t count);
// RPM to the count a limit register holds; 0 RPM and speeds too slow to count give 0xFFFF.
uint16_t adt_rpm_to_count(double rpm);
// The speed a limit register can really hold.
double adt_quantize_rpm(double rpm);
double adt_rpm_at_percent(uint32_t percent, double max_rpm);
// The recovery speed of a fan whose minimum is `percent`: ten points higher, at most 100.
double adt_default_min_threshold(uint32_t percent, double max_rpm);
// The PWM duty byte of a percent (above 100 counts as 100).
uint8_t adt_duty_from_percent(uint32_t percent);
