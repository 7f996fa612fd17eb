#pragma once

// Bringing an opened board's devices into a known state: CPLD default pins, monitor and fan
// controller start-up, a line card's ASIC health wait and kernel binding, the present flags
// of its devices, the kernel drivers bound once the module is open, and the chassis' default
// pin tables handed to the devices that carry them.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct gpio_topology;
struct cpld_pin_map_pair;

// Starts each device of the board by its type, in list order. On a line card each switch ASIC
// waits for good health (at most three passes) and then takes the next command-interface
// handle; a failure marks the record fatal with its reason.
tavik_status st_init_i2c_devs(subsystem* subsys, uint8_t mode);
// Once the module is open: each module CPLD gets the board's default pins. Failures are
// ignored; only a failed descriptor look-up is answered.
tavik_status st_post_init_i2c_devs(subsystem* subsys);
// Binds the kernel drivers of the module's devices while they are reached in I2C master mode.
tavik_status st_attach_i2c_devs_in_kernel(subsystem* subsys, uint8_t mode);

// 74 when the first ASIC's firmware is stuck, 79 for a later one, else 0 (line cards only).
tavik_status test_fw_stuck(subsystem* subsys);
// 1 when an ASIC of a line card or management board has lost its kernel device; else 0 with
// the ASIC's firmware status word in `status`.
tavik_status test_fatal_reason(subsystem* subsys, uint32_t* status);

// The present flag of each device: by its detachable kind while the module is reached,
// otherwise by the module's presence under the front end's -ignore_powered.
tavik_status st_update_detachable_i2c_devs(subsystem* subsys, uint8_t enable_i2c_access, uint8_t mode);

// The chassis' default pins of each GPIO expander named in `rows`; a dry run does nothing.
tavik_status st_update_gpios_info(subsystem* subsys, const gpio_topology* rows, uint32_t count);
// The default pins of the CPLD named by each pair's register map.
tavik_status st_update_cpld_info(subsystem* subsys, const cpld_pin_map_pair* pairs, uint32_t count);
