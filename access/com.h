#pragma once

// Bus access by access kind: every register access of every device goes through
// com_bus_read and com_bus_write, which dispatch on the device's bus_type.

#include <cstdint>

#include "access/i2c_dev.h"
#include "common/status.h"

// `width_or_attr`: the register-offset width (0, 1, 2 or 4) for I2C, the attribute id for a
// kernel-driven device; LPC ignores it. Without a device record the transfer is done on the
// given bus stream, without retries.
tavik_status com_bus_read(i2c_dev* dev, bus_stream* mfile, uint32_t offset, uint8_t* buf, uint32_t length,
                          uint8_t slave, uint8_t width_or_attr);
tavik_status com_bus_write(i2c_dev* dev, bus_stream* mfile, uint32_t offset, const uint8_t* buf,
                           uint32_t length, uint8_t slave, uint8_t width_or_attr);
