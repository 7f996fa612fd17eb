#pragma once

// Named signals of a record ("MASTER_PRESENT", "PS3:HEALTH", "PWR_ON_TO_OTHER_CPU"): the
// first pin-carrying device of the record with a pin of that component name carries it.
// The record's own devices only, never its children's.

#include <cstdint>

#include "common/status.h"
#include "tree/st_device_services.h"

struct subsystem;
struct i2c_dev;

// ---- Route lookup: TAVIK_UNSUPPORTED_SUBSYS when no device carries the component ----
// `device` may be null when only the answer matters.
tavik_status st_common_is_supporting_feature(subsystem* subsys, const char* comp, i2c_dev** device);
tavik_status st_com_get_gpio_by_comp_and_route(subsystem* subsys, const char* comp, i2c_dev** device);
// 0: the record can power, or reset, the other management CPU.
tavik_status st_is_supporting_power_other_cpu(subsystem* subsys, i2c_dev** device);
tavik_status st_is_supporting_reset_other_cpu(subsystem* subsys, i2c_dev** device);

// ---- Common pin operations ----
tavik_status st_common_set_pin(subsystem* subsys, const char* comp, uint8_t value);
tavik_status st_config_input_pin_by_comp(subsystem* subsys, const char* comp);
// An input pin as the chip reads it now; an output pin is refused with TAVIK_BAD_FLOW. A dry
// run answers 0 without reading.
tavik_status st_common_get_pin(subsystem* subsys, const char* comp, uint8_t* value);
// An output pin from its output register, an input pin as st_common_get_pin reads it.
tavik_status st_common_get_pin_real_val(subsystem* subsys, const char* comp, uint8_t* value);

// ---- Power-supply signals ----
// st_get_ps_ac_ok, st_get_ps_health and st_get_parent_ps_health, which the device layer
// asks too, are declared with the other device services.

// ---- GPIO devices for the command line ----
tavik_status st_gpio_init(subsystem* subsys, i2c_dev* dev);
// Any role matches on a CPLD; an expander takes the pin name.
tavik_status st_set_gpio_pin(subsystem* subsys, i2c_dev* dev, const char* pin, uint8_t value);

// The fan controller's own power setting, as the device layer takes it.
tavik_status st_set_fan_power(subsystem* subsys, i2c_dev* ctrl, uint8_t fan, uint32_t percent,
                              uint8_t set_max);

tavik_status st_set_ignore_sem(subsystem* subsys, uint8_t flag);
tavik_status st_get_ignore_sem(subsystem* subsys, uint8_t* flag);
