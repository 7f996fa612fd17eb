#pragma once

// What the device layer asks of the tree about the subsystem a device belongs to.

#include <cstdint>

#include "common/status.h"

struct subsystem;

// The subsystem's handle (255 for the root).
tavik_status st_get_subsystem_hndl(subsystem* subsys, uint32_t* hndl);

// The Linux bus number of a device on `channel` of the subsystem's bus; 0 for bus kind 2
// (firmware access).
tavik_status st_get_i2c_bus_num(subsystem* subsys, uint16_t channel, int32_t bus_kind, uint16_t* bus);

// The command-interface handle of the tree's switch ASIC (null when there is none).
tavik_status st_get_cmdif_hndl(subsystem* subsys, void** handle);

// The chassis I2C master-mode and post-switch-mode bytes of the subsystem.
tavik_status st_get_i2c_master_mode(subsystem* subsys, uint8_t* mode);
tavik_status st_get_i2c_post_switch_mode(subsystem* subsys, uint8_t* mode);

// ---- Record fields the device layer reads or keeps up to date ----
//
// The device layer reaches the subsystem record only through these, so the record's
// layout stays the tree's business.

struct i2c_dev;
struct i2c_dev_desc;

// The board's catalogue device rows, as the tree set them before opening the devices
// (null and 0 before that).
tavik_status st_get_dev_rows(const subsystem* subsys, const i2c_dev_desc** rows, uint32_t* count);
// The board type of the subsystem (the detected one once detection ran).
tavik_status st_get_subsystem_type(const subsystem* subsys, uint32_t* type);
// The module's alert device (also its power-supply device). Releasing clears it only when
// `dev` is the one recorded, so a closing record never leaves a stale pointer behind.
tavik_status st_set_alert_dev(subsystem* subsys, i2c_dev* dev);
tavik_status st_release_alert_dev(subsystem* subsys, const i2c_dev* dev);

// 1 when the subsystem's module is in its slot, else 0 (also for a null subsystem).
int st_is_present(const subsystem* subsys);
// 1 when the subsystem belongs to a tree opened as a dry run: the subsystem is, or hangs
// directly under, a dry-run root, or it is a temporary record of a dry-run tree.
int st_is_dry_run(const subsystem* subsys);
// 1 when this process is I2C master for the subsystem: a root by its own mode, a module by
// its root's mode while the module is present.
int st_is_i2c_master(const subsystem* subsys);

// Asks the tree to test the bus of a failed transfer and recover it when it is stuck:
// 0 the bus is healthy (or the handle is above 0xFFFF), 44 recovered, 43 still stuck,
// 5 for a device without subsystem, otherwise the failing recovery step's status. While a
// recovery runs on the device's tree, and for a record that belongs to no tree, it answers
// 0 without touching the bus, so the transfer answers its own failure.
tavik_status st_i2c_test_and_recover(subsystem* subsys, i2c_dev* dev, uint32_t dhndl);

// The health pin of the module `subsys`, which its parent carries under the module's name;
// TAVIK_UNSUPPORTED_SUBSYS for a record without a parent.
tavik_status st_get_parent_ps_health(subsystem* subsys, uint8_t* health);

struct cpld_reg_map;
struct cpld_pin_index;

// The pin-name index of a CPLD register map of the subsystem's tree: built on first use and
// shared by every CPLD of the tree that uses the same map. Null for a subsystem of no tree.
const cpld_pin_index* st_get_cpld_pin_index(subsystem* subsys, const cpld_reg_map* map);
