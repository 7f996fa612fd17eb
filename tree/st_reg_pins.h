#pragma once

// Pin access of the tree: each call looks at the device that carries the pin and hands the
// request to the CPLD driver (CPLD_MGMT, CPLD_MODULE, CPLD_TOR), to the GPIO-expander
// operations of the device layer (every type not named here), or does nothing for the
// CPLD kinds whose pins the tree does not drive this way (port, switch-board, LED and
// gearbox CPLDs and the firmware-access pseudo device): those answer TAVIK_OK and leave
// outputs alone, so a caller gives its output a defined value first.
// A device whose access kind is not I2C, LPC, FW or FS answers TAVIK_ERROR.
// The input-value read of the same family, id_reg_get_pin_value, is in access/i2c_dev.h.

#include <cstdint>

#include "common/status.h"

struct i2c_dev;
struct gpio_int_comp;
struct led_pin_info;
struct cpld_read_memo;

tavik_status id_reg_init(i2c_dev* dev);
tavik_status id_reg_init_pin(i2c_dev* dev, const char* pin);
// `pins`: the expander's pin table or the CPLD driver's context, as the device takes it.
tavik_status id_reg_set_default_pins(i2c_dev* dev, const void* pins);
tavik_status id_reg_update_int_cache(i2c_dev* dev);
tavik_status id_reg_clean_input_cashe(i2c_dev* dev);
// Drives every output pin of the device to `level`.
tavik_status id_reg_up_out(i2c_dev* dev, uint8_t level);
// Drives the output pin of component `comp` to `value`. The passive CPLD kinds go to the
// CPLD driver here too; only the pseudo device does nothing.
tavik_status id_reg_set_out_pin_by_comp(i2c_dev* dev, const char* comp, uint8_t value);
// Drives the pin named `name` (or the pin of the component of that name) with role `role`
// to `value`. The passive CPLD kinds go to the CPLD driver, the pseudo device to its own
// pin setter; an expander ignores the role.
tavik_status id_reg_set_pin(i2c_dev* dev, const char* name, uint32_t role, uint8_t value);
tavik_status id_reg_set_pin_conf(i2c_dev* dev, const char* pin, uint8_t direction);
tavik_status id_reg_config_input_pin_by_comp(i2c_dev* dev, const char* comp);
tavik_status id_reg_find_comp_with_type(i2c_dev* dev, const char* comp, uint32_t role);
tavik_status id_reg_find_pwr_pin(i2c_dev* dev, const char* comp);
tavik_status id_reg_check_pwr_on(i2c_dev* dev, const char* comp, uint8_t* powered);
// A CPLD_MODULE being powered on first gets the default levels of its pins.
tavik_status id_reg_up_pwr_on(i2c_dev* dev, const char* comp, uint8_t value);
tavik_status id_reg_get_present(i2c_dev* dev, const char* comp, uint8_t* present);
tavik_status id_reg_get_pin_by_comp(i2c_dev* dev, const char* comp, const char** pin);
tavik_status id_reg_get_output_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
tavik_status id_reg_get_conf_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
tavik_status id_reg_get_pin_val_by_name(i2c_dev* dev, const char* pin, uint8_t* value);
// The same, a CPLD register read once per `memo` (see cpld_get_pin_val_by_name_memo); a null
// memo reads as id_reg_get_pin_val_by_name.
tavik_status id_reg_get_pin_val_by_name_memo(i2c_dev* dev, const char* pin, cpld_read_memo* memo,
                                             uint8_t* value);
tavik_status id_reg_get_pin_val_by_comp_and_type(i2c_dev* dev, const char* comp, uint32_t role,
                                                 uint8_t* value);
// The slot number the board reads on its slot-number GPIO expander or CPLD (from 0).
tavik_status id_reg_get_slot_num(i2c_dev* dev, uint8_t* slot);
// `capacity`: the records left in the caller's array; the expanders check it (the CPLD driver
// reports no interrupt components and leaves the array alone).
tavik_status id_reg_get_all_int_comp_info(i2c_dev* dev, gpio_int_comp* comps, uint8_t* count, uint8_t* flag,
                                          uint32_t capacity);
tavik_status id_reg_get_int_mask(i2c_dev* dev, uint32_t role, const char* comp, uint32_t* mask);
tavik_status id_reg_up_led_pins(i2c_dev* dev, const char* comp, led_pin_info* pins, int32_t* count,
                                uint32_t role, uint32_t capacity);

// The led_color bits of a CPLD LED field value. `red_to_yellow`: the subsystem shows its
// red LEDs as yellow; `blue`: the LED's green is blue.
tavik_status id_cpld_led_mask_to_color(uint8_t mask, int32_t* color, uint8_t red_to_yellow, uint8_t blue);
