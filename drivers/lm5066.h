#pragma once

// LM5066 hot-swap controller (device type 63), through its kernel driver "lm5066". Its main
// readings are raw PMBus words in DIRECT form, with coefficients chosen by board and reading.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"
#include "drivers/pmbus_formats.h"

struct sysfs_attr_row;
struct sysfs_dev;

// Attribute-file names by attribute id, ending with a null entry.
extern const char* const kLm5066AttrNames[];

// The DIRECT coefficient sets, by index: input voltage, input current, (unused), temperature,
// then the sets of the ZM180, ZM178 and ZM179 boards (see lm5066_coeffs_for).
extern const pmbus_direct_coeffs kLm5066Coeffs[10];

// The set for attribute `attr_id` (0 input voltage, 6 auxiliary voltage, 11 input current) on
// a board of `subsystem_type`, for the voltage getter (`for_power` false) or the power getter.
const pmbus_direct_coeffs* lm5066_coeffs_for(uint32_t subsystem_type, uint32_t dev_id, uint32_t attr_id,
                                             bool for_power);

// DIRECT with the divisor m * scale (truncated to an integer; 0 gives 0.0). `kind` changes
// nothing.
double lm5066_direct_convert(double scale, int16_t y, const pmbus_direct_coeffs* c, uint32_t kind);

tavik_status lm5066_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows);
tavik_status lm5066_attach(sysfs_dev* handle, i2c_dev* dev);
tavik_status lm5066_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
tavik_status lm5066_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                      const char** names);
tavik_status lm5066_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status lm5066_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status lm5066_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status lm5066_get_volt(i2c_dev* dev, volt_info* volts);
tavik_status lm5066_get_power(i2c_dev* dev, power_info* power);
tavik_status lm5066_get_temp(i2c_dev* dev, temp_info* temps);
tavik_status lm5066_query(i2c_dev* dev, sysfs_query_info* query);
