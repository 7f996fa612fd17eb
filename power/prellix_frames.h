#pragma once

// The PRELLIX frame protocol: the CRC-16 every frame carries, the four request frames, the
// three answer frames with their status mappings, and the bus functions that write a request
// or read an answer. Builders and decoders work on bytes alone; the bus functions only read
// or write and hand the bytes to them.

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

// CRC-16/KERMIT: the reflected CCITT polynomial 0x8408, initial value given, no final XOR.
uint16_t prellix_crc16_byte(uint16_t crc, uint8_t byte);
uint16_t prellix_crc16(uint16_t crc, const uint8_t* bytes, size_t length);

// The largest frame a request is built in, the register byte included.
constexpr uint32_t PRELLIX_FRAME_ROOM = 67;
// The message payload fits the frame with and without the block byte.
constexpr uint32_t PRELLIX_MAX_PAYLOAD_WITH_BLOCK = 62;
constexpr uint32_t PRELLIX_MAX_PAYLOAD = 63;
// The exchange request's length counts the command; its buffer holds 6 bytes.
constexpr uint32_t PRELLIX_MAX_EXCHANGE = 4;
// A length travels in one byte.
constexpr uint32_t PRELLIX_MAX_LENGTH = 255;
// A read answer hands out at most one block's data.
constexpr uint32_t PRELLIX_MAX_DATA = 64;
constexpr uint32_t PRELLIX_BITMAP_BYTES = 32;
constexpr uint32_t PRELLIX_DIRTY_ANSWER = PRELLIX_BITMAP_BYTES + 3;

constexpr uint8_t PRELLIX_OPER_READ = 1;
constexpr uint8_t PRELLIX_CMD_WRITE = 2;
constexpr uint8_t PRELLIX_CMD_DIRTY = 3;
constexpr uint8_t PRELLIX_CMD_START_INIT = 4;
constexpr uint8_t PRELLIX_CMD_STOP_INIT = 5;
constexpr uint8_t PRELLIX_OPER_FRU_READ = 6;
constexpr uint8_t PRELLIX_CMD_UNINIT = 7;

// A request as it goes on the wire: bytes[0] is the register byte, the rest follows it.
struct prellix_frame {
    uint8_t bytes[PRELLIX_FRAME_ROOM];
    uint32_t length;  // bytes used, the register byte included
};

// ---- Builders: TAVIK_BAD_PARAMS for what the frame cannot carry ----

// Register = operation code; block id, length, CRC over the three.
tavik_status prellix_build_read_request(uint8_t block_id, uint8_t oper, uint32_t length,
                                        prellix_frame* frame);
// Register 0x00; operation code, 24-bit offset, length, CRC over the code and the two low
// offset bytes.
tavik_status prellix_build_fru_request(uint32_t offset, uint8_t oper, uint32_t length, prellix_frame* frame);
// Register = command; the block byte unless the block is 0, the payload length, the
// payload (none when `payload` is null), CRC over everything before it.
tavik_status prellix_build_message(uint8_t block_id, uint8_t command, uint32_t n, const uint8_t* payload,
                                   prellix_frame* frame);
// Register = command; n - 1 payload bytes, CRC over the n bytes.
tavik_status prellix_build_exchange(uint8_t command, uint32_t n, const uint8_t* payload,
                                    prellix_frame* frame);

// ---- Decoders ----

// The CRC an answer carried and the one its bytes give.
struct prellix_crc_check {
    uint16_t computed;
    uint16_t received;
    bool matches() const { return computed == received; }
};

// Status byte to status code, by the answer kind's own rule.
tavik_status prellix_read_status(uint8_t wire);
tavik_status prellix_message_status(uint8_t wire);
tavik_status prellix_dirty_status(uint8_t wire);

// A read answer: `got` bytes read for `asked` data bytes (asked + 4 on the wire). The data
// copied, whatever the status, are at most the count the chip claims, the bytes asked, a
// block's data and the caller's `room`, and never past what was read; the CRC is taken right
// behind them. On status 0 `*count` (when given) receives the bytes copied.
tavik_status prellix_decode_read_answer(const uint8_t* bytes, size_t got, uint32_t asked, uint8_t* data,
                                        uint32_t room, int32_t* count, prellix_crc_check* crc);
// A status answer of `m` bytes and its CRC; `out` (when given) receives up to `room` of
// the m bytes, the status first.
tavik_status prellix_decode_status_answer(const uint8_t* bytes, size_t got, uint32_t m, uint8_t* out,
                                          uint32_t room, prellix_crc_check* crc);
// A dirty answer: on status 0 the set bits of the bitmap go to `*count` and the bitmap to
// `bitmap`; otherwise neither is touched.
tavik_status prellix_decode_dirty_answer(const uint8_t* bytes, size_t got, uint32_t* count,
                                         uint8_t bitmap[PRELLIX_BITMAP_BYTES], prellix_crc_check* crc);

// ---- On the bus (the device's bus, address and stream) ----

tavik_status id_prellix_send_read_message(i2c_dev* dev, uint8_t block_id, uint8_t oper, uint32_t length);
tavik_status id_prellix_send_read_fru_message(i2c_dev* dev, uint32_t offset, uint8_t oper, uint32_t length);
// `data` holds `length` bytes.
tavik_status id_prellix_recieve_read_message(i2c_dev* dev, uint32_t length, int32_t* count, uint8_t* data);
tavik_status id_prellix_send_message(i2c_dev* dev, uint8_t block_id, uint8_t command, uint32_t n,
                                     const uint8_t* payload);
// `out`, when given, holds `m` bytes.
tavik_status id_prellix_recieve_message(i2c_dev* dev, uint32_t m, uint8_t* out);
tavik_status id_prellix_send_recieve_message(i2c_dev* dev, uint8_t command, uint32_t n, uint32_t m,
                                             const uint8_t* payload);
tavik_status id_prellix_recieve_dirty_message(i2c_dev* dev, uint32_t* count,
                                              uint8_t bitmap[PRELLIX_BITMAP_BYTES]);
