#pragma once

// Whole-chip queries by device type, the pass-throughs to the two management
// microcontrollers (QUENTA, PRELLIX) and the ADM1024 start-up operations. Each forwarder
// answers TAVIK_UNSUPPORTED_DEV for a device of another type without touching any bus, and
// TAVIK_INT_ERROR when the device's companion it needs is missing; otherwise the driver's
// status comes back unchanged. The caller owns and zeroes the result records.

#include <cstdint>

#include "common/status.h"
#include "drivers/adm1024.h"
#include "drivers/driver_records.h"

struct adt_reading;
struct lm75_reading;
struct ps_analog_info;
struct gpio_pin_state;
struct quenta_info;
struct prellix_block;

tavik_status id_query_adm(i2c_dev* dev, adm_query_info* info);
tavik_status id_query_monitor_volt(i2c_dev* dev, monitor_volt_list* list);
tavik_status id_query_monitor_temp(i2c_dev* dev, monitor_temp_list* list);
tavik_status id_query_lm(i2c_dev* dev, lm75_reading* reading);
// Temperature, low and high limits.
tavik_status id_query_tmp102(i2c_dev* dev, float temps[3]);
tavik_status id_query_adt(i2c_dev* dev, adt_reading* reading);
tavik_status id_query_pcf8591(i2c_dev* dev, ps_analog_info* info);
tavik_status id_query_pcf8574(i2c_dev* dev, uint8_t* port);
tavik_status id_query_ltc4151(i2c_dev* dev, power_reading* reading);
tavik_status id_query_adm1191(i2c_dev* dev, power_reading* reading);
// `values` has room for MAX_ADC_VALUES entries.
tavik_status id_query_max_adc(i2c_dev* dev, double* values);
// The kernel-driven regulators (UCD9224), hot-swap controllers, bricks and LM90s.
tavik_status id_query_sysfs(i2c_dev* dev, sysfs_query_info* query);
tavik_status id_query_pmbus_ps(i2c_dev* dev, sysfs_query_info* query);
tavik_status id_query_pmbus_ps_bbu(i2c_dev* dev, sysfs_query_info* query);
tavik_status id_query_sbs_bbu(i2c_dev* dev, sysfs_query_info* query);
// GPIO expanders; `pins` has room for `capacity` records.
tavik_status id_query_gpio(i2c_dev* dev, gpio_pin_state* pins, uint32_t capacity);
tavik_status id_dump_gpio(i2c_dev* dev, const gpio_pin_state* pins);

// ---- QUENTA (device type 18) ----
tavik_status id_query_quenta(i2c_dev* dev, quenta_info* info);
tavik_status id_set_quenta(i2c_dev* dev, uint32_t field_id, const char* value);
tavik_status id_get_quenta(i2c_dev* dev, uint32_t field_id, uint8_t* out);
tavik_status id_get_quenta_int(i2c_dev* dev, uint32_t* list, uint32_t* count);
// Answers TAVIK_OK whatever the dump does.
tavik_status id_dump_quenta_regs(i2c_dev* dev, const quenta_info* info);
tavik_status id_quenta_read(i2c_dev* dev, uint8_t block, uint32_t length, int32_t* count, uint8_t* data);
tavik_status id_quenta_write(i2c_dev* dev, uint8_t block, uint32_t length, uint8_t* data);

// ---- PRELLIX (device type 77) ----
tavik_status id_prellix_query(i2c_dev* dev, prellix_block* blocks);
tavik_status id_prellix_read(i2c_dev* dev, uint8_t block_id, uint32_t length, int32_t* code, uint8_t* data);
tavik_status id_prellix_fruread(i2c_dev* dev, uint8_t offset, uint32_t length, int32_t* code, uint8_t* data);
tavik_status id_prellix_write(i2c_dev* dev, uint8_t block_id, uint32_t length, const uint8_t* data);
tavik_status id_prellix_dirty(i2c_dev* dev, uint32_t* code, uint8_t bitmap[32]);
tavik_status id_prellix_startinit(i2c_dev* dev);
tavik_status id_prellix_stopinit(i2c_dev* dev, uint8_t value);
tavik_status id_prellix_uninit(i2c_dev* dev);
// `blocks` holds at least PRELLIX_BLOCK_COUNT records; `to_stdout` is the dump's print flag.
// Answers TAVIK_OK whatever the dump does.
tavik_status id_dump_prellix(i2c_dev* dev, const prellix_block* blocks, uint32_t to_stdout);

// ---- ADM1024 start-up ----
tavik_status id_adm_startup(i2c_dev* dev);
// Takes the VCCP1 channel out of the device's voltage reading.
tavik_status id_update_extraordinary_adm_info(i2c_dev* dev);
