#pragma once

// PCF8591 and PCF8574 of the older power supplies and the LTC4151 board monitor (device
// types 21, 19 and 25).

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

// What the PCF8591 of a supply reads.
struct ps_analog_info {
    double volts;
    double temperature;  // degrees Celsius
    double amperes;
    double power;        // W
    double rated_power;  // W
};
struct ltc4151_info;  // catalogue LTC4151 information (its leading name is the device's)

// ---- Conversions ----
// The PCF8591's three channels after the stale byte; `curr_gain` 0.0 stands for 0.0977.
void pcf8591_convert(const uint8_t channels[3], double curr_gain, double curr_offset, double temp_gain,
                     ps_analog_info* info);
// The LTC4151's 12-bit SENSE code from its two registers, and the current it gives.
uint16_t ltc4151_sense_code(uint8_t high, uint8_t low);
double ltc4151_amperes(uint16_t code, double rsense);

tavik_status pcf8591_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, ps_analog_info* info);
tavik_status pcf8591_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pcf8591_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pcf8591_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pcf8574_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t* port);
tavik_status ltc4151_read_reg(i2c_dev* dev, bus_stream* mfile, uint8_t reg, uint8_t* value, uint8_t slave);
tavik_status ltc4151_query(i2c_dev* dev, const ltc4151_info* info, bus_stream* mfile, uint8_t slave,
                           power_reading* reading);
tavik_status ltc4151_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
