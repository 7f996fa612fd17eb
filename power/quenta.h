#pragma once

// QUENTA management microcontroller (device type 18): numbered blocks with an additive
// checksum, the fields they hold, and the operations on them. The driver keeps no state; the
// device's driver information is the module's block-length table (31 int32_t entries), and a
// module without one carries none of the blocks whose length it gives.

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

constexpr int QUENTA_BLOCK_COUNT = 31;
constexpr int MAX_QUENTA_INT_NUM = 10;
// The longest block, and the buffer every field operation works in.
constexpr uint32_t QUENTA_MAX_BLOCK = 41;
constexpr uint32_t QUENTA_BUFFER = 42;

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

// ---- The fields ----

// Where a get or set finds a block's length.
enum class quenta_length : uint8_t {
    none,   // no operation takes the block
    fixed,  // the row's own length
    table,  // the module's block-length table
};

// What a set converts the value text into.
enum class quenta_value : uint8_t {
    none,      // the field cannot be set
    health,    // a number 0 to 3 into the pin map's byte 7
    text,      // characters, zero-padded; longer than the block is refused
    ipv4,      // dotted quad into bytes 0-3
    number16,  // low 16 bits into bytes 0-1
    number32,  // low 32 bits into bytes 0-3
    mailbox,   // characters cut to the block
    ipv6,      // eight groups into bytes 0-15, most significant byte first
};

// One field: its block (the field id is 1 << block), the name the commands take, how long
// its block is and how a set fills it.
struct quenta_field {
    const char* name;
    uint8_t block;
    quenta_length length_from;
    uint8_t length;  // for a fixed length
    quenta_value value;
    // The block's name in the line that says the system does not carry it (null: no line).
    const char* absent_name;
};
constexpr size_t QUENTA_FIELD_COUNT = 27;
extern const quenta_field quenta_fields[QUENTA_FIELD_COUNT];

constexpr uint32_t quenta_field_id(uint8_t block) {
    return 1u << block;
}
// The field of that exact name, or of that id; null when there is none.
const quenta_field* quenta_field_by_name(const char* name);
const quenta_field* quenta_field_by_id(uint32_t field_id);

// The length of the field's block on a module with this block-length table (null: none):
// TAVIK_BAD_REG_NAME for a field no operation takes, TAVIK_BAD_PARAMS for a block the table
// gives no length, or one longer than a block can be.
tavik_status quenta_block_length(const quenta_field& field, const int32_t* table, uint32_t* length);

// ---- Pure conversions ----

// The two's complement of a byte: the checksum that brings a sum to 0.
uint8_t quenta_neg_checksum(uint8_t byte);
// 1 when the bytes sum to 0 modulo 256.
int quenta_sum_ok(const uint8_t* bytes, uint32_t length);
// Puts into the last of `length` bytes the checksum over the block number and the others.
void quenta_seal_block(uint8_t block, uint8_t* bytes, uint32_t length);
// Clears the pin-map bits a write must not set back (bytes 0 to 7).
void quenta_mask_pin_bytes(uint8_t* pins);
// The texts are read, never written; TAVIK_BAD_QUENTA_FIELD_FORMAT for a text that is not an
// address. IPv4 fills bytes 0-3, IPv6 bytes 0-15.
tavik_status prepare_ip_v4_data(const char* text, uint8_t* buf);
tavik_status prepare_ip_v6_data(const char* text, uint8_t* buf);
// Byte 1 to 3 flags of the interrupt block into field ids; `list` has MAX_QUENTA_INT_NUM room.
void quenta_changed_fields(const uint8_t* block2, uint32_t* list, uint32_t* count);

// ---- On the chip ----

tavik_status id_quenta_read_block(i2c_dev* dev, uint8_t block, uint32_t length, uint8_t* buf);
tavik_status id_quenta_write_block(i2c_dev* dev, uint8_t block, uint32_t length, uint8_t* buf);

tavik_status _id_query_quenta(i2c_dev* dev, quenta_info* info);
// `out` is the caller's zero-filled 42-byte buffer.
tavik_status _id_get_quenta(i2c_dev* dev, uint32_t field_id, uint8_t* out);
tavik_status _id_set_quenta(i2c_dev* dev, uint32_t field_id, const char* value);
// `list` has room for MAX_QUENTA_INT_NUM field ids.
tavik_status _id_get_quenta_int(i2c_dev* dev, uint32_t* list, uint32_t* count);
tavik_status _id_dump_quenta_regs(const quenta_info* info);
tavik_status _id_quenta_read(i2c_dev* dev, uint32_t block, uint32_t length, int32_t* count, uint8_t* data);
// The last of the `length` bytes becomes the checksum.
tavik_status _id_quenta_write(i2c_dev* dev, uint32_t block, uint32_t length, uint8_t* data);
