#pragma once

// The set-up of a record once its devices exist: device references for special roles,
// power state, device initialisation and display names.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct subsystem_devs_info;
struct i2c_dev;

tavik_status st_init_sw_info(subsystem* subsys, const subsystem_devs_info* desc);
tavik_status update_power_state(subsystem* subsys, uint8_t* enable_i2c_access, uint8_t mode);
tavik_status st_init_hw_info(subsystem* subsys, const subsystem_devs_info* desc, uint8_t ha,
                             uint8_t enable_i2c_access, uint8_t accessible, uint8_t mode);

tavik_status init_info_arr(subsystem* subsys, i2c_dev** out, uint32_t capacity, const char* const* names,
                           uint32_t count);
tavik_status st_init_bus_reset_data(subsystem* subsys, const char* const* names, uint32_t count);

// Clears the switch caches of every device of the record and of its children.
tavik_status st_rec_cleanup_i2c_switches_cashe(subsystem* subsys);

tavik_status st_init_display_name(subsystem* subsys);
tavik_status update_other_mgmt_display_name(subsystem* subsys);
