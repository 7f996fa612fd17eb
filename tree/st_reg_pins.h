#pragma once

// Pin access of the tree: each call looks at the device that carries the pin (a GPIO
// expander or a CPLD) and hands the request to that driver's pin operation.

#include <cstdint>

#include "common/status.h"

struct i2c_dev;

// Drives the pin named `name` (or the pin of the component of that name) with role `role`
// to `value`.
tavik_status id_reg_set_pin(i2c_dev* dev, const char* name, uint32_t role, uint8_t value);
// Drives the output pin of component `comp` to `value`.
tavik_status id_reg_set_out_pin_by_comp(i2c_dev* dev, const char* comp, uint8_t value);
// Brings the device's pins into their configured state.
tavik_status id_reg_init(i2c_dev* dev);
// Drives every output pin of the device to `level`.
tavik_status id_reg_up_out(i2c_dev* dev, uint8_t level);
// The slot number the board reads on its slot-number GPIO expander or CPLD (from 0).
tavik_status id_reg_get_slot_num(i2c_dev* dev, uint8_t* slot);
