#pragma once

// PRELLIX management microcontroller (device type 77).

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

constexpr int PRELLIX_BLOCK_COUNT = 54;
constexpr int PRELLIX_BLOCK_DATA = 64;

// One block read: code = wire status - 101 (0 = OK), the size read and the data.
struct prellix_block {
    int32_t code;
    int32_t size;
    uint8_t data[PRELLIX_BLOCK_DATA];
};

// Reads every block into `blocks` (PRELLIX_BLOCK_COUNT entries); each block's outcome is in
// its code.
tavik_status prellix_query(i2c_dev* dev, prellix_block* blocks);
tavik_status prellix_read(i2c_dev* dev, uint8_t block_id, uint32_t length, int32_t* count, uint8_t* data);
tavik_status prellix_fruread(i2c_dev* dev, uint8_t request_length, uint32_t length, int32_t* count,
                             uint8_t* data);
tavik_status prellix_write(i2c_dev* dev, uint8_t block_id, uint32_t length, const uint8_t* data);
tavik_status prellix_dirty(i2c_dev* dev, uint32_t* count, uint8_t bitmap[32]);
tavik_status prellix_startinit(i2c_dev* dev);
tavik_status prellix_stopinit(i2c_dev* dev, uint8_t value);
tavik_status prellix_uninit(i2c_dev* dev);
void prellix_dump(const prellix_block* blocks, uint8_t to_stdout);
