#pragma once

// Port access to the CPLDs on the LPC bus: a window of 256 register bytes in the x86 I/O
// port space at LPC_CPLD_BASE, reached with the port instructions after raising the
// process's I/O privilege level.

#include <cstdint>

#include "access/record/i2c_dev.h"
#include "common/status.h"

// Block access at the device's LPC base (its `bus` field), with one retry.
tavik_status lpc_read(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length);
tavik_status lpc_write(i2c_dev* dev, uint32_t offset, const uint8_t* data, uint32_t length);

// One checked block access: `read` nonzero reads into buf, zero writes from it. The block
// must lie inside the window (1 to 256 bytes, offset + length at most 256).
tavik_status lpc_access(uint16_t base, uint32_t offset, int read, uint8_t* buf, uint32_t length);

// Raises the I/O privilege level to 3: 0, or -1 with errno.
int lpc_set_io_level();

// The port instruction sequence of a block: 16- and 32-bit accesses where the length allows,
// bytes in the order of the ports, little-endian within a wider access.
void lpc_read_block(uint16_t port, uint32_t length, uint8_t* buf);
void lpc_write_block(uint16_t port, uint32_t length, const uint8_t* buf);
