#pragma once

#include <cstdint>

#include "access/driver_state.h"
#include "common/status.h"

struct subsystem;
struct sysfs_attr;

// An i2c-dev bus device that a caller opened and keeps open (the "bus stream").
struct bus_stream {
    int fd;
};

// Access kinds of a device.
enum bus_type_code : uint8_t {
    BUS_TYPE_I2C = 0,
    BUS_TYPE_LPC = 1,
    BUS_TYPE_FW = 2,  // firmware access through another device; no bus path of its own
    BUS_TYPE_FS = 3,  // attribute files of a kernel driver
};

constexpr uint16_t LPC_CPLD_BASE = 0x2500;
constexpr uint16_t LPC_WINDOW_SIZE = 256;

// One device row of a subsystem in the hardware catalogue.
struct i2c_dev_desc {
    const char* name;
    uint32_t id;            // low byte: kernel attribute group; 0x2F: transaction-outage rule
    uint32_t type;          // dev_type
    uint8_t min_hw_rev;
    uint8_t slave_addr;     // 7-bit
    uint8_t detachable;
    uint16_t bus_id;        // parent bus (0 = the subsystem's main bus); LPC base for an LPC CPLD
    uint8_t first_mux_bus;  // 0xFF none
    uint8_t bus_type;
};

// The record of one device of a subsystem, built by id_open from its catalogue row.
struct i2c_dev {
    uint8_t index = 0;
    uint32_t hndl = 0;  // (subsystem handle << 8) | index
    i2c_dev_desc dev_info = {};
    extra_info_holder extra_info;
    bus_stream* mfile = nullptr;
    uint8_t present = 0;
    uint8_t main_switch = 0;
    char desc[100] = {};
    char* hier_name = nullptr;  // owned
    subsystem* parent_subsystem = nullptr;
    uint8_t switch_cache = 0xFF;
    uint8_t sem_mask = 0;
    double def_low_thresh = 0, def_high_thresh = 0, low_thresh = 0, high_thresh = 0;
    uint32_t fan_controller = 0;
    uint8_t fan_controller_set = 0;
    uint8_t kernel_client = 0;
    uint8_t qd_index = 0;
    uint8_t bus_type = 0;

    // Access area. I2C: bus number and offset width. LPC: bus holds the LPC base and
    // lpc_size the window size; width reads 0.
    uint16_t bus = 0;
    uint8_t width = 0;
    uint16_t lpc_size = 0;
    // Kernel-driver devices: the attribute list in catalogue row order, the binding bus, the
    // device directory recorded by the binding and the attribute class prefix.
    sysfs_attr* attr_head = nullptr;
    sysfs_attr* attr_tail = nullptr;
    uint16_t fs_bus = 0;
    char fs_dir[256] = {};
    char fs_prefix[64] = {};

    i2c_dev* companion = nullptr;
    uint8_t device_configured = 0;
};

// The bus number of the device: the I2C bus for kind 0, the binding bus for kind 3, else 0.
tavik_status id_get_parent_bus_num(const i2c_dev* dev, uint16_t* bus);
// Stores the bus and makes the device an I2C device.
tavik_status id_set_bus_num(i2c_dev* dev, uint16_t bus);
