#pragma once

// Fans and temperatures served by the switch ASIC (types 27, 65 to 68, 81, 86), the
// gearbox temperature sensors (type 90) and the firmware-access pseudo device (type 76).
// The kernel's switch-ASIC driver shows the ASIC's access registers as raw attribute files
// of its I2C client: a read of "mfsm_reg" (fan speed) or "mtmp_reg" (temperature) answers
// the request last written to "cache"; "mgir_reg" (general information) is read as it is,
// "mfsc_reg" (fan speed control) is written.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"
#include "tree/catalogue.h"

constexpr int QD_MAX_FANS = 6;
constexpr int QD_FAN_NAME_SIZE = 40;

// One fan module whose fans the ASIC measures; its first field is the fan's handle.
struct qd_fan_entry {
    uint32_t hndl;
    fan_info fan;  // a copy of the catalogue description
    uint8_t tach_id;
    char name[QD_FAN_NAME_SIZE];
};

struct qd_fan_state : driver_state {
    i2c_dev* dev = nullptr;  // borrowed
    uint8_t qd_index = 0;
    int32_t num_of_fans = 0;
    // QD_MAX_FANS entries, made when the first fan is registered: most ASICs of a chassis
    // control no fan.
    std::unique_ptr<qd_fan_entry[]> fans;
    uint32_t bus = 0;
    uint8_t slave = 0;
};

// The ASIC temperature: degrees Celsius and the sensor's label.
struct qd_temp_reading {
    double value;
    const char* name;
};

// Installs the ASIC as its subsystem's source of the expected core voltage when the
// subsystem has none yet; the close takes it out again.
tavik_status qd_open(std::unique_ptr<driver_state>* state, uint8_t qd_index, i2c_dev* dev);
tavik_status qd_close(std::unique_ptr<driver_state> state);
// A fan already registered under a name that begins the new one is skipped unless `force`.
tavik_status qd_init_fan_info(qd_fan_state* qd, uint32_t fan_hndl, const fan_info* fan, uint8_t tach_id,
                              const char* name, uint8_t force);
tavik_status qd_get_number_of_fans(qd_fan_state* qd, uint32_t fan_hndl, uint32_t* count);
tavik_status qd_get_fan_dev_info_by_index(qd_fan_state* qd, uint32_t index, const qd_fan_entry** entry);
// `speeds->dev` names the fan device whose module is read.
tavik_status qd_get_fan_speeds(qd_fan_state* qd, fan_speed_info* speeds);
tavik_status qd_get_fan_speed(qd_fan_state* qd, uint32_t tach, double* rpm);
tavik_status qd_set_fan_power(qd_fan_state* qd, uint32_t pwm, uint8_t percent);
// `tach` is 1-based.
tavik_status qd_get_ctrl_tach_id(qd_fan_state* qd, uint32_t fan_hndl, uint32_t tach, uint8_t* tach_id);
tavik_status qd_get_temp(qd_fan_state* qd, qd_temp_reading* temp);
tavik_status qd_import_expected_voltage(qd_fan_state* qd, double* volts);
tavik_status qd_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);

// Gearbox sensors exist on ZM176 boards only; their temperatures have no source here, so a
// reading always fails.
tavik_status get_gbox_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status asic_get_gbox_temp(i2c_dev* dev, temp_info* temps);

tavik_status pseudo_fw_set_pin(i2c_dev* dev, const char* pin, uint32_t value);
tavik_status pseudo_fw_get_led_color(i2c_dev* dev, const char* pin, int32_t* color);

// ---- Register images ----

constexpr int QD_MFSM_SIZE = 8;
constexpr int QD_MFSC_SIZE = 8;
constexpr int QD_MTMP_SIZE = 20;
constexpr int QD_MGIR_SIZE = 128;

// The 16-bit result field at bytes 6 and 7, lower-addressed byte least significant.
uint16_t qd_image_word(const uint8_t* image);
// A temperature word in 1/8 degree steps.
double qd_temp_from_word(uint16_t word);
// The expected core voltage from byte 7 of the information register.
double qd_volts_from_mgir(uint8_t byte7);
// The fan-control duty of a percent (above 100 counts as 100).
uint8_t qd_duty_from_percent(uint32_t percent);
