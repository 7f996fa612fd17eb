#pragma once

// LM75 and TMP102 temperature sensors (device types 3 and 78).

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct lm75_reading;  // temperature, configuration, hysteresis and over-temperature registers

tavik_status lm_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, lm75_reading* reading);
tavik_status lm_get_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, lm75_reading* reading);
tavik_status lm_set_threshold(i2c_dev* dev, bus_stream* mfile, uint8_t slave, double low, double high);
tavik_status lm75_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);

// Resolves the device's bus and configures the chip; the driver keeps no state.
tavik_status tmp102_init(i2c_dev* dev);
tavik_status tmp102_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, float temps[3]);
tavik_status tmp102_get_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, float* temp);
tavik_status tmp102_set_threshold(i2c_dev* dev, bus_stream* mfile, uint8_t slave, double low, double high);
tavik_status tmp102_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
