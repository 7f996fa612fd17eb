#pragma once

// Which board sits in a slot and which chassis the root is, read from their FRU EEPROMs,
// and the small look-ups the open makes right after it: the switch inventory of a board,
// its QSFP and slot-number GPIOs, and the access check before a module is routed to.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct subsystem_devs_info;
struct system_extra_info;
struct st_switch_inst;
struct bus_stream;
struct fru_block_fields;

tavik_status st_detect_current_module(subsystem* subsys, uint8_t read_fru, uint8_t index,
                                      subsystem_devs_info* desc);
// The board type and revision from the record's module FRU fields.
tavik_status update_subsystem_type_rev(subsystem* subsys);
tavik_status st_detect_current_system(subsystem* subsys, system_extra_info* system_desc);
// The chassis type from the record's system FRU fields.
tavik_status update_system_type(subsystem* subsys);
// 0 for the board types whose type is never taken from their FRU.
int st_is_fru_detect_type(uint32_t type);

// Reads a whole FRU before any device record exists. `tree` is the record being opened:
// in a dry-run tree nothing reaches a bus.
tavik_status com_get_fru_info_int_at_first(subsystem* tree, bus_stream* mfile, uint8_t address, uint8_t width,
                                           uint16_t bus, fru_block_fields** out, int32_t* count);
// Routes the multiplexer at `mux_address` on `bus` to the FRU EEPROM behind its channel 6,
// up to five times, until the EEPROM answers; TAVIK_AUTO_DETECT_FAILED when it never does.
tavik_status st_open_fru_mux_path(uint16_t bus, uint8_t mux_address);
// The parent's device that powers the module, looked up before the module's FRU is read.
tavik_status open_i2c_for_fru(subsystem* parent, subsystem* child);

// One entry per I2C multiplexer device of the record, in device order; free with
// st_free_switches_info.
tavik_status st_get_switches_info_inst(subsystem* subsys, st_switch_inst** list, uint32_t* count);
tavik_status st_free_switches_info(st_switch_inst* list);
tavik_status st_set_slot_num_gp(subsystem* subsys);
tavik_status st_set_qsfp_gpios(subsystem* subsys);
// Refuses a fatal (46), ignored (45) or bad-FRU (47) module; otherwise remembers it as the
// module its parent reached last.
tavik_status st_pre_access_i2c(subsystem* subsys);

// The kernel FRU driver that serves the FRU EEPROM of a line card of slot type `type`, or null
// for a type whose FRU is read over the bus.
const char* st_kernel_fru_driver(uint32_t type);
