#pragma once

// PMBus power supplies: the DELTA (type 56), ACBEL (61) and TOLVEK (70) variants, through
// the kernel driver "dps460", and the readings of the devices that use them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct fru_attr_row;
struct sysfs_attr_row;
struct sysfs_dev;

// Attribute-file names by attribute id; the three share their first 93 names, and the catalogue
// rows of every variant use the ACBEL ids. The create looks a row's id up without bounds, so
// every table spans the ids of all three, the ids a variant does not name being null.
constexpr size_t kPmbusPsNameSlots = 115;
using pmbus_ps_names = std::array<const char*, kPmbusPsNameSlots>;
extern const pmbus_ps_names kPmbusPsDeltaNames;
extern const pmbus_ps_names kPmbusPsAcbelNames;
extern const pmbus_ps_names kPmbusPsTolvekNames;

// The input kind and designed capacity of a DELTA unit, chosen from its MFR_VIN_MIN and
// MFR_VIN_MAX words and the board type of its module.
struct pmbus_ps_input {
    uint32_t input_type;  // ps_input_type
    uint16_t capacity;    // watts
    uint8_t no_fan;
    uint8_t compute_power;
};
pmbus_ps_input pmbus_ps_delta_input(uint16_t vin_min, uint16_t vin_max, uint32_t module_type);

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
// Reads the battery-present flag of the module again from the supply's GPIO word.
tavik_status pmbus_ps_acbel_refresh_battery_presence(i2c_dev* dev);

// PMBus page selection: through PAGE, and for the output current of a battery-backed supply
// through PAGE_PLUS_READ (page 1 for `page_flag` 1, else page 0). Nothing is written when the
// device is on the page already; a PAGE read as 0xFF counts only when the unit says so again
// (write_back.h), and reads that do not settle write nothing and answer TAVIK_CR_ERROR.
tavik_status pmbus_ps_set_page(i2c_dev* dev, uint8_t page);
tavik_status pmbus_ps_set_page_for_current(i2c_dev* dev, uint8_t cmd, uint8_t page_flag);

tavik_status pmbus_ps_query(i2c_dev* dev, volt_info* volts, uint8_t print);
tavik_status pmbus_ps_query_all(i2c_dev* dev, sysfs_query_info* query);
tavik_status pmbus_ps_query_power(i2c_dev* dev, power_info* power);
// The output side from the hwmon files alone.
tavik_status pmbus_ps_query_power_stby(i2c_dev* dev, power_info* power);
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
tavik_status pmbus_ps_get_fw_version(i2c_dev* dev, dev_fw_ver_info* version);
tavik_status pmbus_ps_get_fw_upgrade_status(i2c_dev* dev, uint8_t* status);
tavik_status pmbus_ps_get_fru_field(i2c_dev* dev, fru_attr_row* row);
// A set of FRU fields read after the template rows: name, id and size copied, the data read.
tavik_status pmbus_ps_create_fru_fields(i2c_dev* dev, const fru_attr_row* templ, uint32_t count,
                                        std::unique_ptr<fru_attr_row[]>* fields);
tavik_status pmbus_ps_destroy_fru_fields(std::unique_ptr<fru_attr_row[]>* fields);

tavik_status pmbus_ps_tolvek_get_voltage(i2c_dev* dev, volt_info* volts, uint8_t print);
tavik_status pmbus_ps_tolvek_get_temp(i2c_dev* dev, temp_info* temps);
tavik_status pmbus_ps_tolvek_query_power(i2c_dev* dev, power_info* power);
tavik_status pmbus_ps_tolvek_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pmbus_ps_tolvek_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status pmbus_ps_tolvek_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
