#pragma once

// CPLDs: pin and register model, pin operations, registers, versions and field upgrade
// (device types 30, 35 to 42, 55, 71, 75, 80, 88).

#include <cstdint>
#include <memory>

#include "access/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct cpld_reg_map;   // register map of one CPLD (the tree's run-time copy)
struct gpio_pin_info;  // one pin row of a CPLD map
struct gpio_int_comp;

struct cpld_state : driver_state {};

// `mode`: access kind 1 (CPLD_MGMT over I2C), 2 (CPLD_MODULE) or 3.
tavik_status cpld_create(i2c_dev* dev, cpld_reg_map* map, uint32_t type, uint8_t mode, uint8_t slave,
                         std::unique_ptr<driver_state>* state);
tavik_status cpld_destroy(std::unique_ptr<driver_state> state);

tavik_status cpld_get_pin_val_by_name(i2c_dev* dev, const char* name, uint8_t* value);
tavik_status id_cpld_init(i2c_dev* dev);
tavik_status id_cpld_get_input_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
tavik_status id_cpld_get_output_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
tavik_status id_cpld_get_conf_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* direction);
tavik_status id_cpld_get_present(i2c_dev* dev, const char* comp, uint8_t* present);
tavik_status id_cpld_check_pwr_on(i2c_dev* dev, const char* comp, uint8_t* powered);
tavik_status id_cpld_get_pin_by_comp(i2c_dev* dev, const char* comp, const char** pin);
tavik_status id_cpld_find_comp_with_type(i2c_dev* dev, const char* comp, uint32_t role);
tavik_status id_cpld_find_pwr_pin(i2c_dev* dev, const char* comp);
tavik_status id_cpld_set_pin(i2c_dev* dev, const char* name, uint32_t role, uint8_t value);
tavik_status id_cpld_susbsytem_set_pin_value(subsystem* subsys, const char* comp, int32_t value);
tavik_status id_cpld_up_pwr_on(i2c_dev* dev, const char* comp, uint8_t on);
tavik_status id_cpld_set_out_pin_by_comp(i2c_dev* dev, const char* comp, uint8_t value);
tavik_status id_cpld_up_led_pins(i2c_dev* dev, const char* led, led_pin_info* pins, int32_t* count,
                                 uint32_t role);
tavik_status id_cpld_set_default_pins(i2c_dev* dev, const void* context);
tavik_status id_cpld_dev_set_default_pins(i2c_dev* dev, gpio_pin_info* rows);
tavik_status id_cpld_init_pin(i2c_dev* dev, const char* pin);
tavik_status id_cpld_up_out(i2c_dev* dev, uint8_t on);
tavik_status id_cpld_config_input_pin_by_comp(i2c_dev* dev, const char* comp);
tavik_status id_cpld_get_pin_val_by_comp_and_type(i2c_dev* dev, const char* comp, uint32_t role,
                                                  uint8_t* value);
// The count is a byte, as the interrupt loop keeps it.
tavik_status id_cpld_get_all_int_comp_info(i2c_dev* dev, gpio_int_comp* comps, uint8_t* count, uint8_t* flag);
tavik_status id_cpld_get_slot_num(i2c_dev* dev, uint8_t* slot);
tavik_status id_cpld_get_int_mask(i2c_dev* dev, uint32_t role, const char* comp, uint32_t* mask);
tavik_status id_cpld_set_pin_conf(i2c_dev* dev, const char* name, uint8_t direction);
tavik_status id_cpld_update_int_cache(i2c_dev* dev);
tavik_status id_cpld_clean_input_cashe(i2c_dev* dev);

tavik_status id_cpld_read_reg(i2c_dev* dev, const char* reg, uint8_t* value);
tavik_status id_cpld_write_reg(i2c_dev* dev, const char* reg, uint8_t* value);
tavik_status id_cpld_write_reg_with_mask(i2c_dev* dev, const char* reg, uint8_t keep_mask, uint8_t* value);
tavik_status id_cpld_toggle_reg(i2c_dev* dev, const char* reg, uint8_t keep_mask, uint32_t unused);
tavik_status id_cpld_get_version(i2c_dev* dev, uint8_t cpld_num, uint8_t offset, uint8_t* version);
tavik_status id_cpld_get_pn(i2c_dev* dev, uint8_t cpld_num, uint8_t offset, uint16_t* pn);
tavik_status id_cpld_set_upgrade(i2c_dev* dev, uint8_t cpld_num, uint8_t enable);
tavik_status get_all_cplds(subsystem* root, subsystem* subsys, dev_name_list* list);
tavik_status id_get_cpld_version(subsystem* subsys, const char* cpld_name, uint8_t* version);
// The image path goes to the programmer as one argument, never through a shell.
tavik_status id_update_cpld(subsystem* subsys, const char* cpld_name, const char* image_path);
