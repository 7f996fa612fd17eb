#pragma once

// PMBus power supplies: the DELTA (type 56), ACBEL (61) and TOLVEK (70) variants, through
// the kernel driver "dps460", and the readings of the devices that use them.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct sysfs_attr_row;
struct sysfs_dev;

tavik_status pmbus_ps_delta_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                   const sysfs_attr_row* rows);
tavik_status pmbus_ps_acbel_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                   const sysfs_attr_row* rows);
tavik_status pmbus_ps_tolvek_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                    const sysfs_attr_row* rows);
tavik_status pmbus_ps_delta_attach(sysfs_dev* handle, i2c_dev* dev);
tavik_status pmbus_ps_acbel_attach(sysfs_dev* handle, i2c_dev* dev);
tavik_status pmbus_ps_tolvek_attach(sysfs_dev* handle, i2c_dev* dev);
// Removes the kernel client when this process added it.
tavik_status pmbus_ps_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
tavik_status pmbus_ps_acbel_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
// Releases the state and leaves the kernel client in place.
tavik_status pmbus_ps_free(std::unique_ptr<driver_state> state, i2c_dev* dev);

tavik_status pmbus_ps_query(i2c_dev* dev, volt_info* volts, uint8_t print);
tavik_status pmbus_ps_query_all(i2c_dev* dev, sysfs_query_info* query);
tavik_status pmbus_ps_query_power(i2c_dev* dev, power_info* power);
tavik_status pmbus_ps_get_temp(i2c_dev* dev, temp_info* temps);
tavik_status pmbus_ps_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pmbus_ps_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pmbus_ps_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pmbus_ps_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                        const char** names);
tavik_status pmbus_ps_acbel_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                              const char** names);
tavik_status pmbus_ps_tolvek_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                               const char** names);
tavik_status pmbus_ps_delta_get_alarms(i2c_dev* dev, alarm_info* alarms);
tavik_status pmbus_ps_acbel_get_alarms(i2c_dev* dev, alarm_info* alarms);
tavik_status pmbus_ps_tolvek_get_alarms(i2c_dev* dev);
tavik_status pmbus_ps_get_number_of_fans(i2c_dev* dev, uint32_t* count);
tavik_status pmbus_ps_get_fan_speeds(i2c_dev* dev, fan_speed_info* speeds);
tavik_status pmbus_ps_set_fan_power(i2c_dev* dev, uint8_t percent);
tavik_status pmbus_ps_get_fw_version(i2c_dev* dev, fw_ver_info* version);
tavik_status pmbus_ps_get_fw_upgrade_status(i2c_dev* dev, uint8_t* status);
tavik_status pmbus_ps_get_fru_field(i2c_dev* dev, fru_attr_row* row);

tavik_status pmbus_ps_tolvek_get_voltage(i2c_dev* dev, volt_info* volts, uint8_t print);
tavik_status pmbus_ps_tolvek_get_temp(i2c_dev* dev, temp_info* temps);
tavik_status pmbus_ps_tolvek_query_power(i2c_dev* dev, power_info* power);
tavik_status pmbus_ps_tolvek_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pmbus_ps_tolvek_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pmbus_ps_tolvek_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
