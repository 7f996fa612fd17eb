#pragma once

// The tree's chip queries: each binds one device-layer query to the device it names through
// st_get_i2c_dev_info, for the management interface.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct i2c_dev;

// The port byte of a PCF8574 expander.
tavik_status st_query_pcf8574(subsystem* subsys, i2c_dev* dev, uint8_t* port);
