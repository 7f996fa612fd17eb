#pragma once

// UCD9224 and TPS53679 regulators (device types 53 and 79), through their kernel drivers
// "ucd9224" and "tps53679". Raw rails select their PMBus page before the read.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct sysfs_attr_row;
struct sysfs_dev;

// Attribute-file names of both chips by attribute id (120 entries, then a null entry).
extern const char* const kRegulatorAttrNames[];

// Whether the platform, not this driver, instantiates the UCD9224 of a board of this type.
bool ucd_platform_binds(uint32_t subsystem_type);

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
// `dev` is the firmware companion of the rail device: MFR_REVISION into fw_version, MFR_MODEL
// into part_number (the two data bytes of each block, first byte low).
tavik_status tps53679_get_revision(i2c_dev* dev, dev_fw_ver_info* version);
