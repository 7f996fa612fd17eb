#pragma once

// The records of the system tree. This first form holds what the device layer reads of a
// subsystem; the tree completes the record with its own fields.

#include <cstdint>

#include "common/status.h"

struct i2c_dev;

constexpr uint8_t ROOT_SHNDL = 255;

// One slot row of a system (or the root's own row).
struct subsystem_slot {
    const char* name;
    const char* alias;
    uint32_t subsystem_type;
    uint16_t is_detachable;
    uint16_t bus_id;
    uint32_t flags;
};

struct subsystem_status {
    uint8_t is_present;
    uint8_t is_powered_on;
    uint8_t is_fatal;
    uint8_t is_ignored;
    uint8_t pair_busy;
    uint8_t index;
    uint8_t full_open;
    uint8_t ha_open;
    uint8_t no_hw;  // the tree was opened as a dry run: no device is touched
    uint8_t given_system_type;
    int32_t power_value;
    int32_t system_type;
    uint8_t ignore_fru;
    uint8_t is_bad_fru;
    uint8_t use_interrupts;
    uint8_t master_mode;  // chassis I2C master mode
    uint8_t post_switch_mode;
    uint8_t removed_switch;
    uint8_t health;
    uint8_t fw_stuck;
    uint8_t probe_failed;
    uint8_t fatal_reason;
    uint8_t asic_index_base;
    uint8_t master_mode_obtained;
    char** ignore_list;
    int32_t ignore_count;
    uint8_t simulated;
    int32_t open_flags;
};

struct subsystem {
    uint8_t shndl = 0;
    uint16_t bus_num = 0;
    subsystem_slot slot = {};
    uint8_t hw_rev = 0;
    subsystem_status status = {};
    subsystem* parent = nullptr;
};

// Asks the tree to test the bus of a failed transfer and recover it when it is stuck:
// 0 the bus is healthy (or the handle is above 0xFFFF), 44 recovered, 43 still stuck,
// 5 for a device without subsystem, otherwise the failing recovery step's status.
tavik_status st_i2c_test_and_recover(subsystem* subsys, i2c_dev* dev, uint32_t dhndl);
