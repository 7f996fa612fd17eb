#pragma once

// The chip level of the management interface, by device handle: a chip's full query or dump,
// the QUENTA and PRELLIX microcontrollers block by block, the QUENTA keep-alive bits of the
// chassis CPLD, a blade's bay id and a power supply's power for the total report.
//
// Each call resolves the device handle from the tree root (its failure comes back as it is)
// and hands the work to the tree with the device's own subsystem. The microcontroller
// transactions, all but the queries and the QUENTA field operations, run under the handle's
// mutex. Result records are the caller's, zeroed.

#include <cstdint>

#include "common/status.h"
#include "drivers/adm1024.h"
#include "drivers/driver_records.h"

struct mi_handle;
struct lm75_reading;
struct adt_reading;
struct ps_analog_info;
struct gpio_pin_state;
struct quenta_info;
struct prellix_block;

// ---- Queries ----
tavik_status mi_query_adm(mi_handle* handle, uint32_t dhndl, adm_query_info* info);
tavik_status mi_query_monitor_volt(mi_handle* handle, uint32_t dhndl, monitor_volt_list* list);
tavik_status mi_query_monitor_temp(mi_handle* handle, uint32_t dhndl, monitor_temp_list* list);
tavik_status mi_query_adt(mi_handle* handle, uint32_t dhndl, adt_reading* reading);
tavik_status mi_query_lm(mi_handle* handle, uint32_t dhndl, lm75_reading* reading);
tavik_status mi_query_pcf8591(mi_handle* handle, uint32_t dhndl, ps_analog_info* info);
tavik_status mi_query_sysfs_dev(mi_handle* handle, uint32_t dhndl, sysfs_query_info* query);
tavik_status mi_ltc4151_query(mi_handle* handle, uint32_t dhndl, power_reading* reading);
tavik_status mi_adm1191_query(mi_handle* handle, uint32_t dhndl, power_reading* reading);
tavik_status mi_pmbus_ps_query(mi_handle* handle, uint32_t dhndl, sysfs_query_info* query);
tavik_status mi_pmbus_ps_bbu_query(mi_handle* handle, uint32_t dhndl, sysfs_query_info* query);
tavik_status mi_sbs_bbu_query(mi_handle* handle, uint32_t dhndl, sysfs_query_info* query);
// `pins` holds ST_GPIO_QUERY_PINS (40) records.
tavik_status mi_query_gpio(mi_handle* handle, uint32_t dhndl, gpio_pin_state* pins);
// The expander's pin table with the records of a query, through the device layer alone.
tavik_status mi_dump_gpio(mi_handle* handle, uint32_t dhndl, const gpio_pin_state* pins);

// ---- QUENTA ----
tavik_status mi_query_quenta(mi_handle* handle, uint32_t dhndl, quenta_info* info);
tavik_status mi_set_quenta(mi_handle* handle, uint32_t dhndl, uint32_t field_id, const char* value);
// `out` is the caller's zero-filled 42-byte buffer.
tavik_status mi_get_quenta(mi_handle* handle, uint32_t dhndl, uint32_t field_id, uint8_t* out);
// `list` has room for MAX_QUENTA_INT_NUM field ids.
tavik_status mi_get_quenta_int(mi_handle* handle, uint32_t dhndl, uint32_t* list, uint32_t* count);
// Prints the record as the caller filled it; TAVIK_OK once the device resolved.
tavik_status mi_dump_quenta_regs(mi_handle* handle, uint32_t dhndl, const quenta_info* info);
tavik_status mi_quenta_read(mi_handle* handle, uint32_t dhndl, uint8_t block, uint32_t length, int32_t* count,
                            uint8_t* data);
tavik_status mi_quenta_write(mi_handle* handle, uint32_t dhndl, uint8_t block, uint32_t length,
                             uint8_t* data);

// ---- PRELLIX ----
// `blocks` holds at least PRELLIX_BLOCK_COUNT records.
tavik_status mi_prellix_query(mi_handle* handle, uint32_t dhndl, prellix_block* blocks);
// `count` receives the data bytes read.
tavik_status mi_prellix_read(mi_handle* handle, uint32_t dhndl, uint8_t block_id, uint32_t length,
                             int32_t* count, uint8_t* data);
tavik_status mi_prellix_fruread(mi_handle* handle, uint32_t dhndl, uint8_t request_length, uint32_t length,
                                int32_t* count, uint8_t* data);
tavik_status mi_prellix_write(mi_handle* handle, uint32_t dhndl, uint8_t block_id, uint32_t length,
                              const uint8_t* data);
// `bitmap` has 32 bytes.
tavik_status mi_prellix_dirty(mi_handle* handle, uint32_t dhndl, uint32_t* count, uint8_t* bitmap);
tavik_status mi_prellix_startinit(mi_handle* handle, uint32_t dhndl);
tavik_status mi_prellix_stopinit(mi_handle* handle, uint32_t dhndl, uint8_t value);
tavik_status mi_prellix_uninit(mi_handle* handle, uint32_t dhndl);
// Queries every block into `blocks` (at least PRELLIX_BLOCK_COUNT records) and, once the
// query succeeded, dumps them; `to_stdout` is the dump's print flag.
tavik_status mi_dump_prellix(mi_handle* handle, uint32_t dhndl, prellix_block* blocks, uint32_t to_stdout);

// ---- Bay id, power and keep-alive ----
// The bay of the blade that holds the device; `bay_id` is left as it was when the blade has
// no chassis CPLD, and the tree's status comes back.
tavik_status mi_get_blade_bayid(mi_handle* handle, uint32_t dhndl, uint8_t* bay_id);
tavik_status mi_get_prellix_bayid(mi_handle* handle, uint32_t dhndl, uint8_t* bay_id);
// A present supply's power reading; an absent one gets query status 2 and no transfer.
// TAVIK_OK once the device resolved.
tavik_status mi_get_total_power_supply(mi_handle* handle, uint32_t dhndl, power_info* power);
// 0 when the root's subsystem type is one whose supplies add up to the total, else
// TAVIK_UNSUPPORTED_SUBSYS.
tavik_status mi_support_total_power_supply(mi_handle* handle);
// Bit 4 of the chassis CPLD's KEEPALIVE register set or cleared, and bit 5 inverted.
tavik_status mi_quenta_keepalive_start(mi_handle* handle);
tavik_status mi_quenta_keepalive_stop(mi_handle* handle);
tavik_status mi_quenta_keepalive_notify(mi_handle* handle);
