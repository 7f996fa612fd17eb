#pragma once

// The set-up of a record once its devices exist: device references for special roles,
// power state, device initialisation and display names.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct subsystem_devs_info;
struct i2c_dev;
struct fan_ctrl_info;
struct fan_info;
struct hosted_slot_row;
struct init_gpio_row;
struct qsfp_temp_row;

tavik_status st_init_sw_info(subsystem* subsys, const subsystem_devs_info* desc);
tavik_status update_power_state(subsystem* subsys, uint8_t* enable_i2c_access, uint8_t mode);
tavik_status st_init_hw_info(subsystem* subsys, const subsystem_devs_info* desc, uint8_t ha,
                             uint8_t enable_i2c_access, uint8_t accessible, uint8_t mode);

tavik_status init_info_arr(subsystem* subsys, i2c_dev** out, uint32_t capacity, const char* const* names,
                           uint32_t count);
tavik_status st_init_bus_reset_data(subsystem* subsys, const char* const* names, uint32_t count);

// Where a module's fans sit on the board that hosts it, from the hosting board's slot entries,
// by the module's type: the fan positions of `row` and the tachometer; `mapped` the number of
// entries taken (CPLD fan drawers) or 1 for the line cards that drive their own fans.
// TAVIK_INT_ERROR when a supply's index has no entry or the entries of a key outnumber the
// row's room for fans.
tavik_status st_hosted_fan_row(const subsystem* module, fan_info* row, uint8_t* tach, uint8_t* mapped,
                               const hosted_slot_row* hosted, uint32_t count);
// Ties each fan of the board to its controller and hands the controller the fan's row, with
// the fan positions and tachometer of the hosting board's slot for this module.
tavik_status init_fan_controller(subsystem* subsys, const fan_ctrl_info* ctrls, uint32_t num_ctrls,
                                 const fan_info* fans, uint32_t num_fans, const hosted_slot_row* hosted,
                                 uint32_t num_hosted);
// The board's GPIO settings at open and reopen (none under TAVIK_IGNORE_HACKS): the init-GPIO
// rows, then the bus-reset GPIO when it is present (an absent one is dropped).
tavik_status st_gpio_hacks(subsystem* subsys, const init_gpio_row* rows, uint32_t count);
// A row of 255 pins initialises the whole device, otherwise each named pin. Every row is
// checked first: a bad one answers TAVIK_INT_ERROR with nothing initialised.
tavik_status init_needed_gpios(subsystem* subsys, const init_gpio_row* rows, uint32_t count);
tavik_status st_init_pin(subsystem* subsys, const char* dev_name, const char* pin);
// Initialises the devices that carry the children's power pins, in order.
tavik_status st_init_pwr_on_gpios(subsystem* subsys);
// The QSFP cages' temperature thresholds: warning and critical of each row's sensor.
tavik_status init_int_dev(subsystem* subsys, const qsfp_temp_row* rows, uint32_t count);

// Clears the switch caches of every device of the record and of its children.
tavik_status st_rec_cleanup_i2c_switches_cashe(subsystem* subsys);

tavik_status st_init_display_name(subsystem* subsys);
tavik_status update_other_mgmt_display_name(subsystem* subsys);
