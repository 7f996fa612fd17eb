#pragma once

// The command hw_test_func: for each present module of the chassis, the presence, power and
// software power pins on the GPIO expanders of the management board, and the board's eleven
// HA pins, handed to the hardware-test kernel module. The routines read the open handle of
// the front end.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct i2c_dev;
struct gpio_pin_row;
struct hwtest_pin_entry;

namespace cli {

constexpr uint32_t HWTEST_HA_FUNCS = 11;

// The HA function names by index.
extern const char* const g_hwtest_ha_funcs[HWTEST_HA_FUNCS];

// The module's pin of `role` (PRESENT, PWR_ON) on the expander into `entry`: 0;
// TAVIK_NOT_EXIST_DEV (the entry zeroed) when the expander has none, TAVIK_UNSUPPORTED_DEV
// for a chip the test module does not drive, TAVIK_UNSUPPORTED_FEATURE for another role.
tavik_status hwtest_get_func_component(subsystem* module, uint32_t shndl, i2c_dev* expander, uint32_t dhndl,
                                       uint32_t role, hwtest_pin_entry* entry);
// The power pin of the module's own "MONITOR" expander, which the module's software drives.
tavik_status hwtest_get_module_sw_pwr(subsystem* module, uint32_t shndl, hwtest_pin_entry* entry);
// The HA function index of a pin row: 0 with the index, 1 when the row is no HA pin.
tavik_status hwtest_ha_func_index(const gpio_pin_row* row, uint32_t* index);
// The first HA pin of the expander whose function is not found yet into its entry of
// `entries` (HWTEST_HA_FUNCS of them, by function), marking it in `found`: 0, or 1 when the
// expander has no new one.
tavik_status hwtest_get_ha_component(i2c_dev* expander, uint32_t dhndl, hwtest_pin_entry* entries,
                                     uint8_t* found);

}  // namespace cli
