#pragma once

// LM5066 hot-swap controller (device type 63), through its kernel driver "lm5066".

#include <cstdint>
#include <memory>

#include "access/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct sysfs_attr_row;

tavik_status lm5066_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows);
tavik_status lm5066_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
tavik_status lm5066_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                      const char** names);
tavik_status lm5066_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status lm5066_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status lm5066_get_volt(i2c_dev* dev, volt_info* volts);
tavik_status lm5066_get_power(i2c_dev* dev, power_info* power);
tavik_status lm5066_query(i2c_dev* dev, sysfs_query_info* query);
