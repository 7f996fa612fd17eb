#pragma once

// PRELLIX management microcontroller (device type 77): its blocks and the operations on them.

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

// The blocks the query reads, in the order of the records it fills.
struct prellix_block_entry {
    uint8_t id;
    const char* name;
};
extern const prellix_block_entry prellix_block_table[PRELLIX_BLOCK_COUNT];

// Reads every block into `blocks` (PRELLIX_BLOCK_COUNT entries); each block's outcome is in
// its code. Always TAVIK_OK once the arguments are there.
tavik_status prellix_query(i2c_dev* dev, prellix_block* blocks);
// Asks for `length` bytes (at most 255); a block's 64 data bytes at most come back, and
// `count` (may be null) receives their number on success.
tavik_status prellix_read(i2c_dev* dev, uint8_t block_id, uint32_t length, int32_t* count, uint8_t* data);
// The FRU area from offset 0: `request_length` goes into the request, `length` bytes come back.
tavik_status prellix_fruread(i2c_dev* dev, uint8_t request_length, uint32_t length, int32_t* count,
                             uint8_t* data);
tavik_status prellix_write(i2c_dev* dev, uint8_t block_id, uint32_t length, const uint8_t* data);
tavik_status prellix_dirty(i2c_dev* dev, uint32_t* count, uint8_t bitmap[32]);
tavik_status prellix_startinit(i2c_dev* dev);
// `value` is the status of the step before (0 or a PRELLIX code), sent modulo 101.
tavik_status prellix_stopinit(i2c_dev* dev, uint8_t value);
tavik_status prellix_uninit(i2c_dev* dev);
// Prints the PRELLIX_BLOCK_COUNT records to standard output, or as notices when `to_stdout`
// is 0. The client credentials block shows its header line only.
void prellix_dump(const prellix_block* blocks, uint8_t to_stdout);
