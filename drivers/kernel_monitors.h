#pragma once

// LM87 and LM90 monitors (device types 54 and 73), through their kernel drivers.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct sysfs_attr_row;
struct sysfs_dev;

tavik_status lm87_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows);
tavik_status lm87_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
tavik_status lm87_get_temp(i2c_dev* dev, temp_info* temps);
tavik_status lm87_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status lm87_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
// The LM87's voltage getter: every attribute of the device.
tavik_status lm87_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, void* unused, volt_info* volts,
                        int32_t unused_flag);

tavik_status lm90_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows);
tavik_status lm90_attach(sysfs_dev* handle, i2c_dev* dev);
tavik_status lm90_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
tavik_status lm90_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                    const char** names);
tavik_status lm90_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status lm90_get_temp(i2c_dev* dev, temp_info* temps);
tavik_status lm90_query(i2c_dev* dev, sysfs_query_info* query);

// Attribute-file names by attribute id, ending with a null entry.
extern const char* const kLm90AttrNames[];
extern const char* const kLm87AttrNames[];
