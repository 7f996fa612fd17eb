#pragma once

// Bus access by access kind: every register access of every device goes through
// com_bus_read and com_bus_write, which dispatch on the device's bus_type. Beside them, the
// small bus services that the tree and the management interface use before or without
// device records: presence probe, bus scan, stuck-bus probe, CPLD multiplexer register,
// hierarchical names, LED colour names, transfer traces and type predicates.

#include <cstdint>

#include "access/record/i2c_dev.h"
#include "common/status.h"

struct subsystem;

// `width_or_attr`: the register-offset width (0, 1, 2 or 4) for I2C, the attribute id for a
// kernel-driven device; LPC ignores it. Without a device record the transfer is done on the
// given bus stream, without retries; its failure gives TAVIK_CR_ERROR.
tavik_status com_bus_read(i2c_dev* dev, bus_stream* mfile, uint32_t offset, uint8_t* buf, uint32_t length,
                          uint8_t slave, uint8_t width_or_attr);
tavik_status com_bus_write(i2c_dev* dev, bus_stream* mfile, uint32_t offset, const uint8_t* buf,
                           uint32_t length, uint8_t slave, uint8_t width_or_attr);

// ---- I2C with retries ----

// A raw transfer in the argument order of orvn_i2c_read / orvn_i2c_write:
// (bus, slave, offset, width, buffer, length) -> 0 or a negative errno-style number.
using com_i2c_xfer_fn = int (*)(int bus, uint16_t slave, uint32_t offset, int width, uint8_t* buf,
                                int length);

tavik_status com_i2c_read_int(i2c_dev* dev, bus_stream* mfile, uint32_t offset, uint8_t* buf, uint32_t length,
                              uint8_t slave, uint8_t width);
tavik_status com_i2c_write_int(i2c_dev* dev, bus_stream* mfile, uint32_t offset, const uint8_t* buf,
                               uint32_t length, uint8_t slave, uint8_t width);
// Up to five attempts on the device's own bus, failure messages, then the tree's stuck-bus
// test and recovery.
tavik_status com_access_i2c_new(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length, uint8_t slave,
                                uint8_t width, com_i2c_xfer_fn xfer);

// "[ 01 02 ff ] " for traces; at most ten bytes are listed. The text lives in a per-thread
// buffer of 100 bytes that the next call on the same thread overwrites.
const char* com_data_to_str(const uint8_t* bytes, int length);

// ---- Probes and services ----
//
// The probes and the CPLD multiplexer access work on temporary device records that belong
// to no subsystem. `tree` (any subsystem of the tree the caller works for, or null) tells
// them whether the tree was opened as a dry run; then they touch no hardware and answer as
// a device of that tree does.

// Five raw reads at bus 8, slave 0x51: TAVIK_I2C_BUS_IS_STUCK when none answers, else 0.
tavik_status com_check_bus_stuck(const subsystem* tree = nullptr);
tavik_status com_reset_i2c_switches(const subsystem* tree = nullptr);

// Probes `slave` on `bus`: *present is 1 when it answered. Returns 0 whether or not it did.
tavik_status com_check_pres_i2c_addr(bus_stream* mfile, uint8_t slave, uint8_t* present, uint16_t bus,
                                     const subsystem* tree = nullptr);
// The probe on bus 1: 1 when the address answered, else 0.
int com_is_i2c_addr_present(bus_stream* mfile, uint8_t slave, const subsystem* tree = nullptr);

// Reads one byte from every address 0..127 on the stream; map[address] = 1 when it answered.
tavik_status com_scan_bus(bus_stream* mfile, uint8_t map[128]);
tavik_status com_scan_slv_addrs(bus_stream* mfile, uint8_t map[128]);

// One byte without register offset on the stream's bus, without a device record.
tavik_status com_read_byte(bus_stream* mfile, uint8_t slave, uint8_t* byte);
tavik_status com_write_byte(bus_stream* mfile, uint8_t slave, uint8_t byte);

// The CPLD multiplexer registers in the LPC window at 0x2500.
tavik_status com_write_cpld_mux(uint8_t reg, uint8_t value, const subsystem* tree = nullptr);
tavik_status com_read_cpld_mux(uint8_t reg, uint8_t* value, const subsystem* tree = nullptr);
// Writes 0 to register 0xDA for the board types whose CPLD carries the multiplexer.
tavik_status com_reset_cpld_mux(uint32_t subsystem_type, const subsystem* tree = nullptr);

// *out = "<path>/<name>" on the heap (the empty text when both are empty); release it with
// com_free_str.
tavik_status com_build_hier_name(char** out, const char* path, const char* name);
void com_free_str(char* str);

// LED colour name (any case) to its led_color bits.
tavik_status com_parse_led_color(const char* name, uint32_t* color);

// ---- Predicates ----

// 1 when the device belongs to a tree opened as a dry run, else 0.
int com_is_dev_simulated(const i2c_dev* dev);
// 1 when the subsystem is, or hangs directly under, a root opened as a dry run.
int com_is_tree_simulated(const subsystem* subsys);
// 1 when this process is I2C master for the device's subsystem.
int com_is_i2c_master_mode(const i2c_dev* dev);

// The device-type families, as the device-type table (access/record/dev_types.h) records them; 0
// for a type past the table.
int com_is_gpio_type(uint32_t dev_type);
int com_is_cpld_type(uint32_t dev_type);
int com_has_pins_type(uint32_t dev_type);
int com_is_pseudo_fw_type(uint32_t dev_type);
// 0 for a switch or bridge ASIC, else TAVIK_UNSUPPORTED_DEV.
tavik_status com_is_asic_dev_type(uint32_t dev_type);
// 0 for a board type that carries a switch ASIC, else TAVIK_UNSUPPORTED_SUBSYS.
tavik_status com_subsys_has_asic(uint32_t subsystem_type);
// 0 for a leaf or spine board type, else TAVIK_UNSUPPORTED_SUBSYS.
tavik_status com_is_switch_blade_subsys(uint32_t subsystem_type);
int com_is_bus_reset_excluded(uint32_t subsystem_type);
