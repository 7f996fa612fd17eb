#pragma once

// QUENTA management microcontroller (device type 18). The driver keeps no state; the
// device's driver information is the module's block-length table (31 int32_t entries).

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

constexpr int QUENTA_BLOCK_COUNT = 31;
constexpr int MAX_QUENTA_INT_NUM = 10;

// The decoded contents of one QUENTA; the caller zero-fills it.
struct quenta_info {
    uint32_t time;
    uint8_t IP[4];
    char hostname[33];
    char fwver[17];
    char URL[33];
    char rack_name[33];
    char encl_name[33];
    char encl_sn[17];
    char rack_id[17];
    uint8_t health;
    uint16_t power_consum;
    uint32_t failed_blocks;  // field ids of the blocks whose checksum failed
    uint8_t pins[8];
    uint8_t e_keying;
    uint8_t thermal;
    uint8_t status;
    uint8_t swm_to_em[41];
    uint8_t em_to_swm[41];
};

tavik_status _id_query_quenta(i2c_dev* dev, quenta_info* info);
// `out` is the caller's zero-filled 42-byte buffer.
tavik_status _id_get_quenta(i2c_dev* dev, uint32_t field_id, uint8_t* out);
tavik_status _id_set_quenta(i2c_dev* dev, uint32_t field_id, const char* value);
// `list` has room for MAX_QUENTA_INT_NUM field ids.
tavik_status _id_get_quenta_int(i2c_dev* dev, uint32_t* list, uint32_t* count);
tavik_status _id_dump_quenta_regs(const quenta_info* info);
tavik_status _id_quenta_read(i2c_dev* dev, uint32_t block, uint32_t length, int32_t* count, uint8_t* data);
tavik_status _id_quenta_write(i2c_dev* dev, uint32_t block, uint32_t length, uint8_t* data);
