#pragma once

// QSFP cages behind a shared I2C path: the port number's cage, the check that a cable module
// is plugged in, routing the bus to one cage and holding or releasing its module's reset
// (the select and reset pins are active low). Also two presence checks: whether a device's
// presence pin disagrees with the presence recorded for it, and whether the management
// board's main spine is seated.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct i2c_dev;

// The cage of the first port row with that port number; TAVIK_BAD_PORT_NUM when none.
tavik_status get_qsp_dev_name(subsystem* subsys, uint8_t port, const char** name);
// The subsystem's device of the cage; TAVIK_NOT_EXIST_QSFP_CABLE while no module is plugged in.
tavik_status get_qsfp_dev_handler_and_check_present(subsystem* subsys, const char* name, i2c_dev** dev);
// Routes the bus to the cage: TAVIK_INT_ERROR on a subsystem without a select device.
tavik_status select_qsfp_device(subsystem* subsys, const char* name);
// 1 holds the cage's module in reset, 0 releases it: TAVIK_INT_ERROR without a reset device.
tavik_status set_reset_qsfp_device(subsystem* subsys, const char* name, uint8_t value);
// Selects the port's cage and, unless `release_reset` is 0, releases its reset.
tavik_status st_route_to_port(subsystem* subsys, uint8_t port, uint8_t release_reset);
// Puts the port's module back into reset; the cage stays selected.
tavik_status st_free_qsfp_port(subsystem* subsys, uint8_t port);

// The main spine's presence pin; present without touching the bus when the board has none.
tavik_status st_is_an_mgmt_zr4_present(subsystem* subsys, uint8_t* present);
// `changed` 1 when the presence pin of the component `name` disagrees with `present`. Only
// the pluggable kinds (detachable 1 and 128) have such a pin; any other reads nothing and
// reports no change. `use_cache` 1 reads an expander's cached input.
tavik_status check_present_status_for_gpio_ind(subsystem* subsys, const char* name, uint8_t detachable,
                                               uint8_t present, int32_t use_cache, uint8_t* changed);
tavik_status st_check_present_for_dev(subsystem* subsys, i2c_dev* dev, uint8_t* changed, int32_t use_cache);
