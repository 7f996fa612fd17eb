#pragma once

// Fans and temperatures served by the switch ASIC (types 27, 65 to 68, 81, 86), the
// gearbox temperature sensors (type 90) and the firmware-access pseudo device (type 76).

#include <cstdint>
#include <memory>

#include "access/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct fan_info;
struct qd_fan_entry;  // one fan registered with an ASIC; its first field is the fan's handle

struct qd_fan_state : driver_state {};

// The ASIC temperature: degrees Celsius and the sensor's label.
struct qd_temp_reading {
    double value;
    const char* name;
};

tavik_status qd_open(std::unique_ptr<driver_state>* state, uint8_t qd_index, i2c_dev* dev);
tavik_status qd_close(std::unique_ptr<driver_state> state);
tavik_status qd_init_fan_info(qd_fan_state* qd, uint32_t fan_hndl, const fan_info* fan, uint8_t tach_id,
                              const char* name, uint8_t force);
tavik_status qd_get_number_of_fans(qd_fan_state* qd, uint32_t fan_hndl, uint32_t* count);
tavik_status qd_get_fan_dev_info_by_index(qd_fan_state* qd, uint32_t index, const qd_fan_entry** entry);
tavik_status qd_get_fan_speeds(qd_fan_state* qd, fan_speed_info* speeds);
tavik_status qd_set_fan_power(qd_fan_state* qd, uint32_t pwm, uint8_t percent);
// `tach` is 1-based.
tavik_status qd_get_ctrl_tach_id(qd_fan_state* qd, uint32_t fan_hndl, uint32_t tach, uint8_t* tach_id);
tavik_status qd_get_temp(qd_fan_state* qd, qd_temp_reading* temp);
tavik_status qd_import_expected_voltage(qd_fan_state* qd, double* volts);
tavik_status qd_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);

tavik_status get_gbox_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status asic_get_gbox_temp(i2c_dev* dev, temp_info* temps);

tavik_status pseudo_fw_set_pin(i2c_dev* dev, const char* pin, uint32_t value);
tavik_status pseudo_fw_get_led_color(i2c_dev* dev, const char* pin, int32_t* color);
