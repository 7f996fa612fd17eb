#pragma once

// UCD9224 and TPS53679 regulators (device types 53 and 79), through their kernel drivers.

#include <cstdint>
#include <memory>

#include "access/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct sysfs_attr_row;
struct sysfs_dev;

tavik_status ucd_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows);
tavik_status ucd_attach(sysfs_dev* handle, i2c_dev* dev);
tavik_status ucd_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
tavik_status ucd_get_volt(i2c_dev* dev, bus_stream* mfile, uint8_t slave, volt_info* volts, uint8_t print);
tavik_status ucd_query(i2c_dev* dev, sysfs_query_info* query);
tavik_status ucd_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status ucd_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values, const char** names);

tavik_status tps53679_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows);
tavik_status tps53679_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
tavik_status tps53679_get_volt(i2c_dev* dev, bus_stream* mfile, uint8_t slave, volt_info* volts,
                               uint8_t print);
tavik_status tps53679_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
// `dev` is the firmware companion of the rail device.
tavik_status tps53679_get_revision(i2c_dev* dev, fw_ver_info* version);
