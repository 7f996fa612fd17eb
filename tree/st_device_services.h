#pragma once

// What the device layer asks of the tree about the subsystem a device belongs to.
//
// The device layer (access/) and the drivers (drivers/, power/) reach the tree only through
// the calls declared here, and read the catalogue's constant rows through tree/catalogue.h;
// the subsystem record stays an opaque type to them.

#include <cstdint>
#include <memory>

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

// ---- Finding devices of the tree ----

// A device of the subtree by its hierarchical name; TAVIK_NOT_EXIST_DEV when there is none.
tavik_status st_db_find_dev(subsystem* subsys, const char* hier_name, i2c_dev** dev);
// A device of the subsystem itself by plain name. On a CPLD-managed board a GPIO-group name
// finds the device that carries the group.
tavik_status st_db_find_int_dev(subsystem* subsys, const char* name, i2c_dev** dev);

// The record's own devices in the order they were opened (null and 0 before that).
tavik_status st_get_i2c_devs(const subsystem* subsys, i2c_dev*** devs, int32_t* count);
// The first of the record's own devices that is a CPLD on the LPC window;
// TAVIK_NOT_EXIST_DEV when there is none. The last argument is not read.
tavik_status st_get_dev_lpc(subsystem* subsys, i2c_dev** out, void* unused);

// ---- More fields of the record ----

// The parent record; null for a root (and for a null record).
subsystem* st_get_parent(const subsystem* subsys);
// The slot's name ("PS1", "FAN3" ...), null when the slot has none.
tavik_status st_get_slot_name(const subsystem* subsys, const char** name);
tavik_status st_get_hier_name(subsystem* subsys, const char** out);
// TAVIK_INT_ERROR when the name is not set.
tavik_status st_get_display_name(subsystem* subsys, const char** out);
// The module's own bus number, which its devices' buses are composed with.
tavik_status st_get_bus_num(const subsystem* subsys, uint16_t* bus);
// 0 off, 1 on, 2 no power control.
tavik_status st_get_is_powered_on(subsystem* subsys, uint8_t* value);
// The health byte kept for the module (0 good).
tavik_status st_get_i2c_health_status(subsystem* subsys, uint8_t* value);
// The power supply hosting the battery unit `subsys`, else TAVIK_UNSUPPORTED_SUBSYS.
tavik_status st_get_depending_subsystem(subsystem* subsys, uint32_t* hndl);

// How a supply's analog monitor turns counts into amperes and degrees, as its FRU gave it;
// all zero (the converter's own defaults) until the FRU was read.
struct st_ps_analog_scale {
    double curr_gain;
    double curr_offset;
    double temp_gain;
    uint16_t rated_power;  // watts
};
tavik_status st_get_ps_analog_scale(const subsystem* subsys, st_ps_analog_scale* scale);

// ---- The board's catalogue tables as the tree keeps them ----

struct subsystem_devs_info;
struct cpld_reg_map;

// The catalogue descriptor of the subsystem's current type (see get_subsystem_devs_info).
tavik_status st_get_subsystem_devs_extra_info(subsystem* subsys, subsystem_devs_info* desc);
// The tree's own copy of a catalogue CPLD map, whose register cache may change; null for a
// record that belongs to no tree.
cpld_reg_map* st_get_tree_cpld_map(const subsystem* subsys, const cpld_reg_map* map);

// ---- Named signals of the record's pins ----

// "<ps_name>:AC_OK" and "<ps_name>:HEALTH" of `subsys`.
tavik_status st_get_ps_ac_ok(subsystem* subsys, const char* ps_name, uint8_t* ac_ok);
tavik_status st_get_ps_health(subsystem* subsys, const char* ps_name, uint8_t* health);
// Whether the other management CPU is there.
tavik_status st_get_other_cpu_present(subsystem* subsys, uint8_t* present);

// ---- The module's switch ASIC ----

// 1 when the command interface of the module's first switch ASIC is open, else 0.
int st_has_cmdif_hndl(const subsystem* subsys);
// The index of the subsystem's first switch ASIC.
tavik_status st_get_asic_idx(subsystem* subsys, uint8_t* index);

// Reads a switch ASIC's expected core voltage.
using st_expected_volt_fn = tavik_status (*)(void* asic_ctx, double* volts);
// The module's first ASIC driver to open installs its reader; a later one leaves it.
// Releasing clears it only when `asic_ctx` is the one installed, so a closing driver never
// leaves a reader of a freed state behind.
tavik_status st_install_expected_volt_reader(subsystem* subsys, st_expected_volt_fn read, void* asic_ctx);
tavik_status st_release_expected_volt_reader(subsystem* subsys, const void* asic_ctx);
// 1 when a reader is installed, else 0.
int st_has_expected_volt_reader(const subsystem* subsys);
// Asks the installed reader; TAVIK_UNSUPPORTED_DEV without one.
tavik_status st_read_expected_volt(subsystem* subsys, double* volts);
// The answer kept for the regulators: 0.0 not asked yet, -1.0 asking failed.
tavik_status st_get_exp_core_volt(const subsystem* subsys, double* volts);
tavik_status st_set_exp_core_volt(subsystem* subsys, double volts);

// ---- Power-supply module flags ----
//
// Kept in the module record across reopen and refresh. The supply drivers write them at
// create and attach; the readings and the gates read them.
struct st_ps_flags {
    uint8_t health;         // last health read from the pin: 1 good, 0 bad
    uint8_t no_fan;         // the module reports no fan (the 9-16 V DC unit)
    uint8_t compute_power;  // power is voltage x current, not read
    uint8_t bbu_present;    // the supply reports its battery unit seated
    uint16_t fru_capacity;  // watts from the module FRU; 0 none
};
tavik_status st_get_ps_flags(const subsystem* subsys, st_ps_flags* flags);
tavik_status st_set_ps_stored_health(subsystem* subsys, uint8_t health);
tavik_status st_set_ps_power_flags(subsystem* subsys, uint8_t no_fan, uint8_t compute_power);
tavik_status st_set_bbu_present(subsystem* subsys, uint8_t present);
// Marks the module fatal: it stays in the tree, and nothing reads it.
tavik_status st_set_fatal(subsystem* subsys);

struct cpld_pin_index;

// The pin-name index of a CPLD register map of the subsystem's tree: built on first use and
// shared by every CPLD of the tree that uses the same map. Null for a subsystem of no tree.
const cpld_pin_index* st_get_cpld_pin_index(subsystem* subsys, const cpld_reg_map* map);

struct sysfs_attr;

// The tree's slot for the attribute list of a kernel-driven chip's group of rows (`rows`, its
// first row) with file names from `names`: empty until the first device of the tree fills it,
// then shared by every device of the tree with the same rows and names. Null for a subsystem
// of no tree.
std::shared_ptr<sysfs_attr[]>* st_get_sysfs_attr_list(subsystem* subsys, const void* rows, const void* names);

// Marks the module for the tree's next refresh: a battery unit that did not answer its probe.
tavik_status st_set_pending_refresh(subsystem* subsys);
