#pragma once

// Who drives the chassis I2C tree (master mode of the management boards), the multiplexer
// table of a record, the named-pin access over every pin-carrying device of a record, the
// hardware semaphore shared by the two management CPUs, and the reset mode that carries a
// module's power state.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct i2c_dev;

// ---- Master mode ----
// Management boards set their own "I_AM_MASTER" (and remember it), line cards their parent's;
// any other board answers 0 and sets nothing.
tavik_status obtain_i2c_chassis_master_mode(subsystem* subsys);
// Gives back master mode only when the management board's open took it.
tavik_status release_i2c_chassis_master_mode(subsystem* subsys);

// ---- Board predicates ----
// *out 1 for the boards whose LED code shows red as yellow.
tavik_status is_led_red_to_yellow_converted(const subsystem* subsys, uint8_t* out);
// 0 when the board's CPLD drives its UID LED, else TAVIK_UNSUPPORTED_SUBSYS.
tavik_status is_uid_cpld_control(const subsystem* subsys);

// ---- Multiplexer table ----
// The switch whose virtual buses hold `bus`, looked up in the parent for the record's own bus.
tavik_status get_upper_switch_id(const subsystem* subsys, uint32_t bus, uint32_t* out);
// Removes the kernel devices of the table, last first; nothing in a dry run.
tavik_status st_remove_switch_devices(subsystem* subsys);
tavik_status st_remove_switch_device(subsystem* subsys, uint32_t switch_id, uint32_t upper_id);

// ---- Named pins over the devices of a record ----
enum st_gpio_access_kind : uint32_t {
    ST_GPIO_PRESENCE = 0,    // the component's PRESENT pin into *value (2: no answer)
    ST_GPIO_INT_MODULE = 1,  // the component's INT_MODULE pin into *value, its device out
    ST_GPIO_FIND_DEV = 2,    // the first device with a pin of that component name, out
};
// Asks the record's pin-carrying devices in order; TAVIK_MISS_GPIO_INFO when none answers.
// `value` is needed by the two reads only. `use_cache` 1: an expander is read from its input
// cache, which must have been filled before.
tavik_status st_gpio_access_int(subsystem* subsys, const char* pin_name, uint8_t* value, uint32_t access,
                                i2c_dev** device_out, uint8_t use_cache);
tavik_status st_gpio_access(subsystem* subsys, const char* pin_name, uint8_t* value, uint32_t access,
                            i2c_dev** device_out);
tavik_status route_to_gpio(i2c_dev* dev, uint8_t use_cache);

// ---- Hardware semaphore ----
// `lock` 1 waits for the other side to let go (TAVIK_TIMEOUT_SEM_LOCKED after 500 reads);
// 0 releases it.
tavik_status st_lock_release_hw_sem(subsystem* subsys, uint8_t lock);

// The address of the other management board's main switch.
tavik_status get_other_cpu_main_sw(subsystem* subsys, uint8_t* out);
tavik_status st_report_problematic_module(const char* name);

// ---- Reset mode: bit 1 says that bit 0 carries the module's power state ----
uint8_t st_make_reset_mode(uint32_t subsystem_type, uint8_t power);
bool st_is_reset_mode_with_power(uint8_t mode);
tavik_status st_power_mode_from_reset_mode(uint8_t mode, uint8_t* out);
// 0 for leaf and spine cards, 2 for any other board.
uint8_t st_reset_mode_of_type(uint32_t subsystem_type);
