#pragma once

// Single combined transfers on a Linux I2C bus through its i2c-dev node, and the attribute
// files of kernel-driven I2C devices. No retries, traces or status codes: 0, a count, or a
// negative errno-style number.

#include <cstdint>

#include "access/record/i2c_dev.h"

constexpr int ORVN_I2C_MAX_DATA = 132;

int orvn_i2c_open(int bus);
void orvn_i2c_encode_offset(uint32_t offset, int width, uint8_t* out);
int orvn_i2c_read(int bus, uint16_t slave, uint32_t offset, int width, uint8_t* buf, int length);
int orvn_i2c_write(int bus, uint16_t slave, uint32_t offset, int width, const uint8_t* data, int length);
int orvn_i2c_read_stream(bus_stream* stream, uint16_t slave, uint32_t offset, int width, uint8_t* buf,
                         int length);
int orvn_i2c_write_stream(bus_stream* stream, uint16_t slave, uint32_t offset, int width, const uint8_t* data,
                          int length);
int orvn_i2c_read_attr(const char* name, int bus, int slave, int offset, int length, uint8_t* buf);
int orvn_i2c_read_attr_cached(const char* name, int bus, int slave, int offset, int length, uint8_t* buf);
int orvn_i2c_write_attr(const char* name, int bus, int slave, int offset, int length, const uint8_t* buf);

// Opens "/dev/i2c-<bus>" (or the given path) as a bus stream the caller keeps; null on failure.
bus_stream* bus_stream_open(const char* path);
void bus_stream_close(bus_stream* stream);
