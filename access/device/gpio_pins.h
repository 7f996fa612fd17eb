#pragma once

// The device layer's face of the GPIO-expander pins (types 5 PCA9505, 6 PCA9555,
// 7 MCP23017): one call per pin function, each handing the device's driver state to the
// expander driver. Calls on any other device type answer TAVIK_UNSUPPORTED_DEV, except
// id_gpio_find_pwr_pin and id_gpio_check_pwr_on, which answer TAVIK_OK and touch nothing.
// Also the fan-interrupt clean-up of an ADT7470 and the availability of an LTC4151.

#include <cstdint>

#include "common/status.h"

struct i2c_dev;
struct gpio_topology;
struct gpio_int_comp;
struct gpio_reset_req;
struct led_pin_info;
struct cpld_read_memo;

tavik_status id_gpio_init(i2c_dev* dev);
tavik_status id_gpio_init_pin(i2c_dev* dev, const char* pin);
tavik_status id_gpio_init_pin_by_comp(i2c_dev* dev, const char* comp);
tavik_status id_gpio_set_default_pins(i2c_dev* dev, const gpio_topology* pins);
tavik_status id_set_gpio_pin(i2c_dev* dev, const char* pin, uint8_t value);
// `direction`: 1 input, 0 output.
tavik_status id_set_gpio_pin_conf(i2c_dev* dev, const char* pin, uint8_t direction);
tavik_status id_gpio_up_out(i2c_dev* dev, uint8_t level);
tavik_status id_gpio_update_reset(i2c_dev* dev, const gpio_reset_req* reqs, uint32_t count);
tavik_status id_gpio_get_pin_value(i2c_dev* dev, const char* pin, uint8_t* value);
// The same, each input port read once per `memo` (null: always read).
tavik_status id_gpio_get_pin_value_memo(i2c_dev* dev, const char* pin, cpld_read_memo* memo, uint8_t* value);
tavik_status id_gpio_get_pin_by_comp(i2c_dev* dev, const char* comp, const char** pin);
tavik_status id_gpio_get_input_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
tavik_status id_gpio_get_output_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
tavik_status id_gpio_get_conf_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
tavik_status id_gpio_get_present(i2c_dev* dev, const char* comp, uint8_t* present);
// The expander's pin table, as the catalogue gave it at open.
tavik_status id_gpio_get_pins(i2c_dev* dev, const gpio_topology** pins);
// Only the roles PRESENT and PWR_ON may be asked.
tavik_status id_gpio_find_comp_with_type(i2c_dev* dev, const char* comp, uint32_t role);
tavik_status id_gpio_find_pwr_pin(i2c_dev* dev, const char* comp);
tavik_status id_gpio_check_pwr_on(i2c_dev* dev, const char* comp, uint8_t* powered);
tavik_status id_gpio_get_pin_val_by_comp_and_type(i2c_dev* dev, const char* comp, uint32_t role,
                                                  uint8_t* value);
// The input bit of the component "<comp>:HEALTH".
tavik_status id_gpio_get_health(i2c_dev* dev, const char* comp, uint8_t* health);
// Starts from the chip's real registers (the caches are dropped first) unless the component
// is one of the "LEDS_GP_2" LEDs, then makes the pin an output and drives it.
tavik_status id_gpio_set_out_pin_by_comp(i2c_dev* dev, const char* comp, uint8_t value);
tavik_status id_gpio_config_input_pin_by_comp(i2c_dev* dev, const char* comp);
// `capacity`: the records left in the caller's array (pins, components).
tavik_status id_gpio_up_led_pins(i2c_dev* dev, const char* comp, led_pin_info* pins, int32_t* count,
                                 uint32_t role, uint32_t capacity);
tavik_status id_set_int_masks(i2c_dev* dev);
tavik_status id_gpio_get_all_int_comp_info(i2c_dev* dev, gpio_int_comp* comps, uint8_t* count, uint8_t* flag,
                                           uint32_t capacity);
tavik_status id_gpio_get_int_mask(i2c_dev* dev, uint32_t role, const char* comp, uint32_t* mask);
tavik_status id_read_full_gpio(i2c_dev* dev);
tavik_status id_gpio_update_int_cache(i2c_dev* dev);
tavik_status id_is_input_gpio_cached(i2c_dev* dev, uint8_t* cached);
// Drives the component's power-on pin of the expander to `value`.
tavik_status id_up_pwr_on(i2c_dev* dev, const char* comp, uint8_t value);

// ADT7470 fan controllers only.
tavik_status id_clean_fan_int(i2c_dev* dev);
// LTC4151 monitors only: *available 1 when the monitor answers a read, else 0; TAVIK_OK
// either way.
tavik_status id_check_device_availability(i2c_dev* dev, uint8_t* available);
