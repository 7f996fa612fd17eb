#pragma once

// Kernel I2C clients: instantiating and removing a chip's client through the bus's
// "new_device" and "delete_device" files, waiting for its driver, and the sysfs paths of
// buses, clients and their hwmon directories.

#include <cstdint>

#include "common/status.h"

constexpr const char* SYSFS_I2C_DEVICES = "/sys/bus/i2c/devices/";
constexpr const char* SYSFS_I2C_BUS_PREFIX = "/sys/bus/i2c/devices/i2c-";

// 0 when "/sys/bus/i2c/devices/i2c-<bus>" exists, else 2.
tavik_status com_test_vbus_exist(uint16_t bus);
// 0 when the client directory "/sys/bus/i2c/devices/<bus>-<addr as %04x>" exists, else 2.
tavik_status com_test_device_exist(uint16_t bus, uint8_t addr);

// Instantiates a client of `driver` and waits once for the driver to bind. A client that
// exists already answers TAVIK_UNSPECIFIED_ERR (112), which callers take as success;
// failing to instantiate or to bind answers TAVIK_ADD_I2C_DEVICE_FAILED (61).
tavik_status com_add_one_device_to_vbus(uint16_t bus, uint8_t addr, const char* driver);
tavik_status com_add_devices_to_vbus(uint16_t bus, uint8_t addr, const char* driver);

// The switch ASICs' client: bus or address 0 does nothing; 0 and 112 pass up, any other
// failure becomes 61. `asic_index` is carried for the caller's benefit only.
tavik_status add_device_to_kernel(uint8_t addr, uint16_t bus, const char* driver, uint8_t asic_index);

// Removes the client when it exists: 0 on success or when there is nothing to remove, 1
// when the request could not be written.
int com_delete_one_device_from_vbus(uint16_t bus, uint8_t addr);

// Sleeps 75 ms once, then 0 when the driver directory exists, else 61.
tavik_status com_wait_driver_bound(const char* driver_dir);

// Bus number of a multiplexer channel: channels 0 and 1 are the parent bus itself; above
// that the channel on parent buses 0 and 1, else (parent << 8) | channel.
tavik_status com_make_bus_num(uint16_t parent_bus, uint16_t channel, uint16_t* bus);

// Writes "<dir>/<first entry of dir>/<attr>" into `out` (at most `size` bytes with the
// terminator): 0, or 1 with `out` untouched when the directory cannot be listed or is empty.
int get_hwmon_name(char* out, const char* dir, int size, const char* attr);
