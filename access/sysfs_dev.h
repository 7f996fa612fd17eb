#pragma once

#include <cstdint>

#include "access/i2c_dev.h"
#include "common/status.h"

// One row of a chip's attribute table in the catalogue.
struct sysfs_attr_row {
    uint32_t attr_id;  // 0x7FFF group header, 0xFFFF end of table
    uint32_t attr_acc;
    uint8_t offset;
    uint8_t length;
    double expect;
    double min;  // in a group header: the low byte of the device ids that use the group
    double max;
    double scale;
    uint32_t param1;
    const char* alias;
    uint32_t show;
    uint32_t param2;
};

constexpr uint32_t SYSFS_ATTR_GROUP = 0x7FFF;
constexpr uint32_t SYSFS_ATTR_END = 0xFFFF;

// Access flags of an attribute.
enum sysfs_attr_acc : uint32_t {
    SYSFS_ACC_ALT_HWMON = 0x400,
    SYSFS_ACC_DEV_DIR = 0x800,
    SYSFS_ACC_RAW = 0x1000,
    SYSFS_ACC_EXTRA_BYTE = 0x2000,
    SYSFS_ACC_RAW_PEC = 0x4000,
    SYSFS_ACC_NO_READ_BACK = 0x8000,
};

// One entry of a device's attribute list.
struct sysfs_attr {
    sysfs_attr* next;
    sysfs_attr* prev;
    uint32_t attr_id;
    uint32_t attr_acc;
    uint8_t offset;
    uint8_t length;
    double expect, min, max, scale;
    uint32_t param1;
    const char* alias;
    uint32_t show;
    uint32_t param2;
    const char* name;
};

tavik_status sysfs_read(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length, uint8_t slave,
                        uint8_t attr_id);
tavik_status sysfs_write(i2c_dev* dev, uint32_t offset, const uint8_t* buf, uint32_t length,
                         uint8_t slave, uint8_t attr_id);
