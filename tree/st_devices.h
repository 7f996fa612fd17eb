#pragma once

// The devices of one record, created from its board's catalogue rows.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct subsystem_devs_info;
struct i2c_dev;
struct i2c_dev_desc;
struct slave_addr_array;
struct mgmt_slot_row;

// The bus a device row of a board in a slot with bus id `slot_bus` is reached on, while the
// record's bus number is `bus_num`. I2C and kernel-driver rows: (slot bus << 8) | parent bus
// when the record's bus number is 0 or the row has a parent bus, else the slot bus. Any
// other row keeps its catalogue value (an LPC row's is its window base).
uint16_t st_dev_bus(uint16_t slot_bus, uint16_t bus_num, const i2c_dev_desc& row);

// Creates a device per row that the record's hardware revision allows, in catalogue order.
tavik_status st_create_i2c_devs(subsystem* subsys, const subsystem_devs_info* desc, uint8_t enable,
                                uint8_t force);
tavik_status st_destroy_i2c_devs(subsystem* subsys, uint8_t mode);
// Closes each device (a null list is accepted); a failure is logged and the walk goes on.
tavik_status free_acccess_i2c_devs(i2c_dev** devs, int32_t count, uint8_t mode);

// The slave address of device `name`: entry `index` of its slave-address array, or
// `base` + `index` when it has none.
tavik_status get_new_slv(const char* name, const slave_addr_array* arrays, uint32_t count, uint8_t base,
                         uint8_t* out, uint8_t index);
// Which of two management boards this is, decided on its "MAIN_SW" or "CPLD1_MGMT" row.
tavik_status update_extraordinary_info(subsystem* subsys, i2c_dev_desc* row, const mgmt_slot_row* mgmt,
                                       uint32_t mgmt_count);

// 42 when the geographical-address pins differ from the expected address; 0 in a dry run.
tavik_status check_geo_addr(subsystem* subsys);
tavik_status get_geo_addr(subsystem* subsys, uint8_t* out);
