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

tavik_status pcf8591_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, ps_analog_info* info);
tavik_status pcf8591_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pcf8591_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pcf8591_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pcf8574_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t* port);
tavik_status ltc4151_query(i2c_dev* dev, const ltc4151_info* info, bus_stream* mfile, uint8_t slave,
                           power_reading* reading);
tavik_status ltc4151_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
