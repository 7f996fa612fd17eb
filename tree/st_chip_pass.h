#pragma once

// The tree's chip-level pass-throughs for the management interface: each chip query binds one
// device-layer query to the device it names through st_get_i2c_dev_info; the QUENTA field
// operations forward as they are; the microcontroller transactions hold the management
// handle's mutex for exactly one device-layer call, so two threads sharing a handle never
// interleave a request and its answer; and the bay id of a blade.

#include <cstdint>
#include <mutex>

#include "common/status.h"
#include "drivers/adm1024.h"
#include "drivers/driver_records.h"

struct subsystem;
struct i2c_dev;
struct lm75_reading;
struct adt_reading;
struct ps_analog_info;
struct gpio_pin_state;
struct quenta_info;
struct prellix_block;

// The pin records a GPIO query fills: as many as the largest expander has pins.
constexpr uint32_t ST_GPIO_QUERY_PINS = 40;

// ---- Chip queries: TAVIK_BAD_PARAMS for a null subsystem, device or record ----
tavik_status st_query_adm(subsystem* subsys, i2c_dev* dev, adm_query_info* info);
tavik_status st_query_monitor_volt(subsystem* subsys, i2c_dev* dev, monitor_volt_list* list);
tavik_status st_query_monitor_temp(subsystem* subsys, i2c_dev* dev, monitor_temp_list* list);
tavik_status st_query_lm(subsystem* subsys, i2c_dev* dev, lm75_reading* reading);
tavik_status st_query_quenta(subsystem* subsys, i2c_dev* dev, quenta_info* info);
// `blocks` holds PRELLIX_BLOCK_COUNT records; no lock: the query reads block after block.
tavik_status st_prellix_query(subsystem* subsys, i2c_dev* dev, prellix_block* blocks);
tavik_status st_query_adt(subsystem* subsys, i2c_dev* dev, adt_reading* reading);
tavik_status st_query_pcf8591(subsystem* subsys, i2c_dev* dev, ps_analog_info* info);
tavik_status st_query_sysfs_dev(subsystem* subsys, i2c_dev* dev, sysfs_query_info* query);
// The port byte of a PCF8574 expander.
tavik_status st_query_pcf8574(subsystem* subsys, i2c_dev* dev, uint8_t* port);
tavik_status st_ltc4151_query(subsystem* subsys, i2c_dev* dev, power_reading* reading);
tavik_status st_adm1191_query(subsystem* subsys, i2c_dev* dev, power_reading* reading);
tavik_status st_pmbus_ps_query(subsystem* subsys, i2c_dev* dev, sysfs_query_info* query);
tavik_status st_pmbus_ps_bbu_query(subsystem* subsys, i2c_dev* dev, sysfs_query_info* query);
tavik_status st_sbs_bbu_query(subsystem* subsys, i2c_dev* dev, sysfs_query_info* query);
// `pins` holds ST_GPIO_QUERY_PINS records.
tavik_status st_query_gpio(subsystem* subsys, i2c_dev* dev, gpio_pin_state* pins);

// ---- QUENTA fields, without the lock ----
tavik_status st_set_quenta(subsystem* subsys, i2c_dev* dev, uint32_t field_id, const char* value);
// `out` is the caller's zero-filled 42-byte buffer.
tavik_status st_get_quenta(subsystem* subsys, i2c_dev* dev, uint32_t field_id, uint8_t* out);
tavik_status st_get_quenta_int(subsystem* subsys, i2c_dev* dev, uint32_t* list, uint32_t* count);
tavik_status st_dump_quenta_regs(subsystem* subsys, i2c_dev* dev, const quenta_info* info);

// ---- One transaction each, under the handle's mutex ----
tavik_status st_prellix_read(subsystem* subsys, i2c_dev* dev, uint8_t block_id, uint32_t length,
                             int32_t* count, uint8_t* data, std::mutex* mutex);
tavik_status st_prellix_fruread(subsystem* subsys, i2c_dev* dev, uint8_t request_length, uint32_t length,
                                int32_t* count, uint8_t* data, std::mutex* mutex);
tavik_status st_prellix_write(subsystem* subsys, i2c_dev* dev, uint8_t block_id, uint32_t length,
                              const uint8_t* data, std::mutex* mutex);
tavik_status st_prellix_dirty(subsystem* subsys, i2c_dev* dev, uint32_t* count, uint8_t* bitmap,
                              std::mutex* mutex);
tavik_status st_prellix_startinit(subsystem* subsys, i2c_dev* dev, std::mutex* mutex);
tavik_status st_prellix_stopinit(subsystem* subsys, i2c_dev* dev, uint8_t value, std::mutex* mutex);
tavik_status st_prellix_uninit(subsystem* subsys, i2c_dev* dev, std::mutex* mutex);
tavik_status st_dump_prellix(subsystem* subsys, i2c_dev* dev, const prellix_block* blocks, uint32_t to_stdout,
                             std::mutex* mutex);
tavik_status st_quenta_read(subsystem* subsys, i2c_dev* dev, uint8_t block, uint32_t length, int32_t* count,
                            uint8_t* data, std::mutex* mutex);
tavik_status st_quenta_write(subsystem* subsys, i2c_dev* dev, uint8_t block, uint32_t length, uint8_t* data,
                             std::mutex* mutex);

// The blade's bay: the low three bits of GEO_ADDR on the first chassis CPLD (type 42) of the
// subsystem. TAVIK_UNSUPPORTED_DEV when the subsystem has none; `bay_id` is written only on
// success.
tavik_status st_get_blade_bayid(subsystem* subsys, i2c_dev* dev, uint8_t* bay_id);

// 1, with *fixed 1, for the fixed systems (board types 40, 48, 79 and 96) whose modules do not
// come and go; else 0 with *fixed 0.
tavik_status st_is_fixed(subsystem* subsys, int32_t* fixed);
