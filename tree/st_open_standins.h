#pragma once

// Calls of the open and close road into tree parts that are not built yet. Each answers as
// tree/st_open_standins.cpp lists; the change that builds the real function moves its
// declaration to the real header and deletes the stand-in.

#include <cstdint>

#include "common/status.h"
#include "tree/st_device_services.h"

struct subsystem;
struct i2c_dev;
struct gpio_topology;
struct fan_ctrl_info;
struct fan_info;
struct hosted_slot_row;
struct qsfp_temp_row;
struct init_gpio_row;
struct fru_block_fields;

// ---- Board set-up ----
tavik_status init_fan_controller(subsystem* subsys, const fan_ctrl_info* ctrls, uint32_t num_ctrls,
                                 const fan_info* fans, uint32_t num_fans, const hosted_slot_row* hosted,
                                 uint32_t num_hosted);
tavik_status st_gpio_hacks(subsystem* subsys, const init_gpio_row* rows, uint32_t count);
tavik_status init_ha(subsystem* subsys);
tavik_status init_int_dev(subsystem* subsys, const qsfp_temp_row* rows, uint32_t count);

// ---- Device initialisation ----
tavik_status st_update_gpios_info(subsystem* subsys, const gpio_topology* rows, uint32_t count);
tavik_status set_int_masks(subsystem* subsys);
tavik_status init_interrupts_gpio(subsystem* subsys);
tavik_status st_init_i2c_devs(subsystem* subsys, uint8_t mode);
tavik_status st_post_init_i2c_devs(subsystem* subsys);
tavik_status st_attach_i2c_devs_in_kernel(subsystem* subsys, uint8_t mode);
tavik_status test_fw_stuck(subsystem* subsys);
tavik_status st_update_detachable_i2c_devs(subsystem* subsys, uint8_t enable_i2c_access, uint8_t mode);

// ---- Power budget ----
// What the chassis and its powered modules draw, in watts.
tavik_status st_get_system_consumed_power(subsystem* root, uint32_t* watts);

// ---- High availability ----
// (st_get_other_cpu_present, which a driver asks too, is declared with the device services.)
tavik_status st_set_other_cpu_reset(subsystem* subsys, uint8_t value);
tavik_status st_set_other_cpu_power_on(subsystem* subsys, uint8_t value);
tavik_status st_get_slot_number(subsystem* subsys, uint8_t* slot);

// ---- Module power ----
// The power the module would add if it were powered on; 0 when it is.
tavik_status st_get_subsystem_delta_power_consumption(subsystem* subsys, int32_t* delta);
tavik_status st_set_presence_status(subsystem* subsys, uint8_t present);

// ---- ASIC indexes ----
// (st_get_asic_idx, which a driver asks, is declared with the device services.)
