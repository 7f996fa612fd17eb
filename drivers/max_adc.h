#pragma once

// MAX11603 voltage monitor ADC (device types 43 and 44). The driver keeps no state of its
// own: its create points the device's driver information at the device's table entry.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct max_adc_info;  // catalogue monitor table

tavik_status max_adc_create(i2c_dev* dev, const max_adc_info* table);
tavik_status max_adc_attach(i2c_dev* dev);
tavik_status max_adc_query(i2c_dev* dev, double* values, uint8_t* selection, uint8_t* count);
tavik_status max_add_fill_volt_req(i2c_dev* dev, const double* values, uint8_t selection, volt_info* volts,
                                   uint8_t count);
tavik_status max_add_fill_power_req(i2c_dev* dev, const double* values, uint8_t selection,
                                    power_reading* reading, uint8_t count);
tavik_status max_add_fill_power_req_fixed_ps(i2c_dev* dev, const double* values, uint8_t selection,
                                             power_reading* reading, uint8_t count, uint8_t ps_selector,
                                             uint8_t a2d_flag);
tavik_status max_adc_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
