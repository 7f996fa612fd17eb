#pragma once

// What every driver of a kernel-driven chip shares: attributes found by id, sensor lists and
// the attribute listing walked in catalogue order, one attribute read raw (the chip's own
// registers) or as the text of its hwmon file, and query entries appended. The chip drivers
// (drivers/kernel_monitors, lm5066, regulators, dc_dc_brick) add only what differs.

#include <cstdint>
#include <initializer_list>

#include "access/bus/sysfs_dev.h"
#include "common/status.h"
#include "drivers/driver_records.h"

// The first attribute of the device with `id`, or null.
const sysfs_attr* kchip_find(const i2c_dev* dev, uint32_t id);

// Whether `id` is one of `ids`.
bool kchip_id_in(uint32_t id, std::initializer_list<uint32_t> ids);

// One {alias, show flags} entry per attribute whose id is in `ids`, in list order.
tavik_status kchip_sensors(i2c_dev* dev, std::initializer_list<uint32_t> ids, uint32_t* count,
                           sensor_info* sensors);

// Per attribute: its file name and its expected value, limits, scale and driver parameter.
tavik_status kchip_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values, const char** names,
                                 const char* func);

// `len` bytes of the attribute through the bus layer into a cleared `buf`; a raw attribute
// gives its own register. A dry-run tree reads nothing and answers 0.
tavik_status kchip_read_raw(i2c_dev* dev, const sysfs_attr* a, uint8_t* buf, uint32_t len, const char* func);
// A raw data word, least significant byte first.
tavik_status kchip_read_word(i2c_dev* dev, const sysfs_attr* a, uint16_t* word, const char* func);

// The attribute's file text as a value: the whole decimal integer with its sign, times the
// catalogue scale, or times `unit` when that scale is 1.0. A file without a number fails with
// TAVIK_CR_ERROR. A dry-run tree reads nothing and the value is 0.
tavik_status kchip_read_text(i2c_dev* dev, const sysfs_attr* a, double unit, double* value, const char* func);
// The same with the unit of the attribute's hwmon class (hwmon_unit_of its file name).
tavik_status kchip_read_text(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func);

// Appends a double entry for the attribute (show flags, unit word, alias); false when the
// record is full.
bool kchip_query_add(sysfs_query_info* query, const sysfs_attr* a, double value);
// Appends the raw word of an attribute whose bytes no conversion of the driver decodes.
bool kchip_query_add_word(sysfs_query_info* query, const sysfs_attr* a, uint16_t word);
// Reads an attribute that no conversion of the driver decodes and appends it as it came: a raw
// row as its word, a file as its text's value. *full is set when the record had no room.
tavik_status kchip_query_add_as_read(i2c_dev* dev, const sysfs_attr* a, sysfs_query_info* query, bool* full,
                                     const char* func);

// The debug header and trailer lines of a query.
void kchip_query_begin(const i2c_dev* dev, const char* func);
void kchip_query_end(const sysfs_query_info* query, const char* func);

inline bool kchip_is_raw(const sysfs_attr* a) {
    return (a->attr_acc & SYSFS_ACC_RAW) != 0;
}
