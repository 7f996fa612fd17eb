#pragma once

// 48 V to 12 V DC/DC brick (device type 64), through the kernel driver "pmbus": input voltage
// in LINEAR11, output voltage in LINEAR16 (exponent -12), output current in LINEAR11.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct sysfs_attr_row;
struct sysfs_dev;

// Attribute-file names by attribute id (52 entries, then a null entry).
extern const char* const kBrickAttrNames[];

tavik_status dc_dc_brick_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                const sysfs_attr_row* rows);
tavik_status dc_dc_brick_attach(sysfs_dev* handle, i2c_dev* dev);
tavik_status dc_dc_brick_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
tavik_status dc_dc_brick_get_volt(i2c_dev* dev, volt_info* volts);
tavik_status dc_dc_brick_get_power(i2c_dev* dev, power_info* power);
tavik_status dc_dc_brick_query(i2c_dev* dev, sysfs_query_info* query);
tavik_status dc_dc_brick_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status dc_dc_brick_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status dc_dc_brick_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                           const char** names);
