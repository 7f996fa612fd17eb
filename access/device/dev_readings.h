#pragma once

// The device layer's readings and battery settings, by device type: each getter takes the
// device record and a record the caller zeroed, and fills what the device's driver reads.

#include <cstdint>

#include "access/device/dev_fans.h"
#include "access/device/dev_power.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct battery_capacity_info;
struct battery_reg_info;

// ---- Readings ----
tavik_status id_get_temp(i2c_dev* dev, temp_info* temps);
tavik_status id_get_volt(i2c_dev* dev, volt_info* volts);

// A device that cannot be read still answers TAVIK_OK, with query_status 1 (read error), 3
// (read without a measurement), 6 (bad power-supply health) or 9 (firmware burn running), so
// that a walk over many devices goes on.

// The switch ASIC's temperature, through its driver state.
tavik_status id_get_asic_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, double* temp);
// The host CPU: package and per-core temperatures. 0 on success, 1 on failure; the record
// belongs to no device.
tavik_status id_get_cpu_pkg_temp(temp_info* temps);
tavik_status id_get_cpu_core_temp(temp_info* temps);
tavik_status cpu_x86_pkg_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
// Names only four cores: a fifth answers 1 with the first four filled.
tavik_status cpu_x86_core_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);

// ---- Sensor lists ----
// The names of the device's sensors of one kind into `sensors`, which has room for `room`
// entries: a device with more sensors lists its first `room` ones and answers 0.
tavik_status id_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors, uint32_t room);
tavik_status id_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors, uint32_t room);

// ---- Firmware ----
tavik_status id_get_fw_ver(i2c_dev* dev, fw_ver_info* version);
tavik_status id_get_fit_min_ver(i2c_dev* dev, fw_ver_info* version);
tavik_status id_get_dev_fw_version(i2c_dev* dev, dev_fw_ver_info* version);
// Nonzero while a firmware burn runs on the device.
tavik_status id_get_dev_fw_upgrade_status(i2c_dev* dev, uint8_t* status);
// Writes the image file into the device's firmware.
tavik_status id_dev_fw_burn(i2c_dev* dev, const char* image_path);

// ---- Battery units ----
// Every one asks for a smart-battery device (type 58, else TAVIK_UNSUPPORTED_DEV) with its
// companion (else TAVIK_INT_ERROR), whose driver does the work. The readings marked below
// leave the unit alone while its firmware burns: status 9 in the record, answer 0.
// Busy-checked:
tavik_status id_get_battery_capacity(i2c_dev* dev, battery_capacity_info* capacity);
tavik_status id_get_battery_status(i2c_dev* dev, battery_reg_info* reg);
tavik_status id_get_battery_safety_alert(i2c_dev* dev, battery_reg_info* reg);
tavik_status id_get_bbu_cell_voltage(i2c_dev* dev, battery_reg_info* reg);
tavik_status id_get_battery_gauging_status(i2c_dev* dev, battery_reg_info* reg);
// Not busy-checked:
tavik_status id_get_battery_design(i2c_dev* dev, battery_design_info* design);
// Leaves `state` as the caller set it.
tavik_status id_get_battery_active(i2c_dev* dev, void* state);
tavik_status id_get_battery_config(i2c_dev* dev, uint16_t* config);
tavik_status id_set_battery_config(i2c_dev* dev, const uint16_t* config);
tavik_status id_set_battery_gauge_access_mask(i2c_dev* dev, const uint16_t* mask);
tavik_status id_set_battery_self_test_time(i2c_dev* dev, const uint8_t* value);
tavik_status id_set_battery_speed_rate(i2c_dev* dev, const uint8_t* rate);
// Charge mode 0 to 5 of the unit (sbs_charge_mode); `unused` goes to the driver as given.
tavik_status id_charge_battery(i2c_dev* dev, uint32_t mode, uint8_t unused);
// All of the unit's attributes as a kernel-driven query.
tavik_status id_query_battery(i2c_dev* dev, sysfs_query_info* query);
