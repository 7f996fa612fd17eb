#pragma once

// The device layer's power readings, power sensor lists, alarms and kernel-attribute
// listing, by device type. Like the other getters they take the device record and a record
// the caller zeroed; a device that cannot be read answers TAVIK_OK with its query status
// set (1 read error, 2 not present, 3 read without a measurement, 5 no input power or bad
// health, 6 bad power-supply health, 9 firmware burn running).

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

tavik_status id_get_power(i2c_dev* dev, power_info* power);
// id_get_power, and for the kinds only the FAE report reads (the 48-to-12 V brick) their
// reading; any other failure answers TAVIK_BAD_PARAMS with a zeroed record.
tavik_status id_get_power_fae(i2c_dev* dev, power_info* power);
tavik_status id_get_alarms(i2c_dev* dev, alarm_info* alarms);
// Power sensors (the current sensors of the devices that report current instead) into
// `sensors`, which has room for `room` entries.
tavik_status id_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors, uint32_t room);
// The kernel-driven device's attributes: their values and file names, into arrays with room
// for `room` entries (TAVIK_ERROR with the entries written when they hold fewer than all).
tavik_status id_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values, const char** names,
                                  uint32_t room);
