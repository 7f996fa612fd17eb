#pragma once

// The tree's chip queries: each binds one device-layer query to the device it names through
// st_get_i2c_dev_info, for the management interface.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct i2c_dev;

// The port byte of a PCF8574 expander.
tavik_status st_query_pcf8574(subsystem* subsys, i2c_dev* dev, uint8_t* port);

// 1, with *fixed 1, for the fixed systems (board types 40, 48, 79 and 96) whose modules do not
// come and go; else 0 with *fixed 0.
tavik_status st_is_fixed(subsystem* subsys, int32_t* fixed);
