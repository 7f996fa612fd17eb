#pragma once

// GPIO expanders PCA9505, PCA9555 and MCP23017 (device types 5 to 7): pins by position
// or by component, register caches, QSFP classification, interrupt masks.

#include <cstdint>
#include <memory>

#include "access/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct gpio_topology;   // catalogue pin table of one expander
struct gpio_pin_state;  // one pin of a query
struct gpio_int_comp;   // one component with an active interrupt pin
struct gpio_reset_req;  // {pin or component name; value} of a reset request

struct gpio_state : driver_state {};

tavik_status gp9505_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, bus_stream* mfile,
                           uint8_t slave, const gpio_topology* pins, uint32_t type);
tavik_status gp9505_destroy(std::unique_ptr<driver_state> state);
tavik_status gp9505_init(gpio_state* gpio);
tavik_status gp9505_query(gpio_state* gpio, gpio_pin_state* pins);
tavik_status gp9505_check_pwr_on(gpio_state* gpio, const char* comp, uint8_t* powered);
tavik_status gp9505_find_comp_with_type(gpio_state* gpio, const char* comp, uint32_t role);
tavik_status gp9505_get_is_qsfp(gpio_state* gpio, uint8_t* is_qsfp);
tavik_status gp9505_get_present(gpio_state* gpio, const char* comp, uint8_t* present);
tavik_status gp9505_get_qsfp_type(gpio_state* gpio, uint32_t* qsfp_type);
tavik_status gp9505_up_pwr_on(gpio_state* gpio, const char* comp, uint8_t level);
tavik_status gp9505_update_reset(gpio_state* gpio, const gpio_reset_req* reqs, uint32_t count);

tavik_status gpio_set_mfile(gpio_state* gpio, bus_stream* mfile);
tavik_status gpio_set_default_pins(gpio_state* gpio, const gpio_topology* pins);
tavik_status gpio_clean_cache(gpio_state* gpio);
tavik_status gpio_clean_input_cashe(gpio_state* gpio);
tavik_status gpio_dump(gpio_state* gpio, const gpio_pin_state* pins);
tavik_status gpio_find_pwr_pin(gpio_state* gpio, const char* comp);
// The count is a byte, as the interrupt loop keeps it; `flag` may be null.
tavik_status gpio_get_all_int_comp_info(gpio_state* gpio, gpio_int_comp* comps, uint8_t* count,
                                        uint8_t* flag);
tavik_status gpio_get_input_val_by_comp(gpio_state* gpio, const char* comp, uint8_t* value);
tavik_status gpio_get_output_val_by_comp(gpio_state* gpio, const char* comp, uint8_t* value);
tavik_status gpio_get_conf_val_by_comp(gpio_state* gpio, const char* comp, uint8_t* value);
tavik_status gpio_get_int_mask(gpio_state* gpio, uint32_t role, const char* comp, uint32_t* mask);
tavik_status gpio_get_pin_by_comp(gpio_state* gpio, const char* comp, const char** pin);
tavik_status gpio_get_pin_val(gpio_state* gpio, const char* pin, uint8_t* value);
tavik_status gpio_init_pin(gpio_state* gpio, const char* pin);
tavik_status gpio_init_pin_by_comp(gpio_state* gpio, const char* comp);
tavik_status gpio_input_is_cached(gpio_state* gpio, uint8_t* cached);
tavik_status gpio_pin_val_by_comp_and_type(gpio_state* gpio, const char* comp, uint32_t role, uint8_t* value);
tavik_status gpio_read_full_input(gpio_state* gpio);
tavik_status gpio_set_int_masks(gpio_state* gpio);
tavik_status gpio_set_pin(gpio_state* gpio, const char* pin, uint8_t level);
tavik_status gpio_set_pin_conf(gpio_state* gpio, const char* pin, uint8_t direction);
tavik_status gpio_up_led_pins(gpio_state* gpio, const char* led, led_pin_info* pins, int32_t* count,
                              uint32_t role, i2c_dev* owner);
tavik_status gpio_up_out(gpio_state* gpio, uint8_t on);
tavik_status gpio_update_int_cache(gpio_state* gpio);

// Colour and active level of an LED pin from the texts of its LED description.
tavik_status update_led_info(led_pin_info* led, const char* color, const char* level);
