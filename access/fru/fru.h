#pragma once

// The FRU EEPROM reader: opens the FRU of a device (over the bus) or an image file, finds
// its blocks in one of three layouts (the own block layout with the "ORVN" base block, the
// same layout inside the vendor-extension entry of an ONIE TlvInfo EEPROM, and the legacy
// two-block layout), decodes each block into fields and offers look-ups, the printer and
// the chassis FRU listing. It never writes an EEPROM.

#include <bitset>
#include <cstdint>
#include <memory>

#include "access/fru/fru_formats.h"
#include "access/record/i2c_dev.h"
#include "common/status.h"

constexpr int FRU_MAX_BLOCKS = 10;
constexpr int FRU_MAX_FIELDS = 64;
constexpr uint32_t FRU_MAX_BLOCK_SIZE = 1024;
constexpr uint32_t FRU_BLOCK_HEADER_SIZE = 8;
constexpr uint32_t FRU_MIN_BASE_BLOCK_SIZE = 12;  // header and sanity text
constexpr uint32_t FRU_DEVICE_CHUNK = 32;
constexpr uint32_t ONIE_EEPROM_SIZE = 1024;
constexpr uint32_t ONIE_MAX_TOTAL_LEN = 1013;
constexpr uint8_t ONIE_TLV_VENDOR_EXT = 0xFD;

constexpr const char* FRU_CHASSIS_LISTING_PATH = "/config/chassis_fru";
constexpr const char* FRU_ENV_SOURCE_PATH = "/tmp/env_source";

// The decoded header of one block.
struct header_info {
    uint8_t major;
    uint8_t minor;
    uint32_t size;  // L + 2, header included
    uint8_t block_type;
    uint8_t byte5;  // carried as read
};

// One decoded block.
struct fru_block_fields {
    ::header_info header_info;
    uint32_t num_of_fields;
    fru_field fields[FRU_MAX_FIELDS];
};

struct fru_block_entry {
    uint32_t offset;
    uint8_t block_type;
    uint8_t done;  // parsed or skipped
};

// The farthest a layout reaches into a device: an entry starts at most 255 x 16 bytes in,
// moved in ONIE mode behind a base inside the first 1024 bytes and one TLV prefix per entry,
// and a block is at most 1024 bytes long. Rounded up to whole pieces.
constexpr uint32_t FRU_DEVICE_SPAN =
    (255 * 16 + ONIE_EEPROM_SIZE + 6 * (FRU_MAX_BLOCKS + 1) + FRU_MAX_BLOCK_SIZE + FRU_DEVICE_CHUNK - 1) /
    FRU_DEVICE_CHUNK * FRU_DEVICE_CHUNK;

// The reader context of one open EEPROM or image. A new context starts with its counters,
// entries and headers zeroed; a block cache is filled when its block is parsed, and only
// its decoded fields are ever read.
struct fru_ctx {
    bus_stream* mfile = nullptr;  // null for an image
    uint8_t slave = 0;
    uint8_t width = 0;
    std::unique_ptr<uint8_t[]> image;  // null for a device
    int32_t image_size = 0;
    int32_t chunk = 0;       // the largest single read
    i2c_dev* dev = nullptr;  // null for an image or a raw bus-stream reader
    int32_t num_of_blocks = 0;
    fru_block_entry blocks[FRU_MAX_BLOCKS] = {};
    fru_block_fields cache[FRU_MAX_BLOCKS];
    uint32_t onie_base = 0;  // ONIE mode only
    // The bytes of a device read so far, in pieces of FRU_DEVICE_CHUNK bytes at multiples of
    // it, so that no byte is read from the device twice; `pieces_read` marks the pieces held.
    std::bitset<FRU_DEVICE_SPAN / FRU_DEVICE_CHUNK> pieces_read;
    uint8_t device_bytes[FRU_DEVICE_SPAN];
};

tavik_status fru_init(fru_ctx** out, i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t width);
// mode 0: the file holds the image bytes; 1: hexadecimal text, two characters per byte.
tavik_status fru_file_init(fru_ctx** out, const char* path, int mode);
// Takes ownership of `image` on success and on failure.
tavik_status fru_com_init(fru_ctx** out, i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t width,
                          uint8_t* image, int32_t image_size, int32_t chunk);
tavik_status fru_close(fru_ctx* ctx);

// `out` has room for num_of_blocks entries (FRU_MAX_BLOCKS always suffices).
tavik_status fru_get_all_fields(fru_ctx* ctx, int32_t* count, fru_block_fields* out);
// Opens, decodes and closes; the array is freed by the caller with fru_free_fields. Only the
// first num_of_fields fields of a block are set.
tavik_status com_get_fru_info_int(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t width,
                                  fru_block_fields** out, int32_t* count);
// The caller fills field->name; the first field of that name is copied into *field.
tavik_status com_get_fru_field(fru_field* field, const fru_block_fields* blocks, uint32_t count);
tavik_status fru_get_header_of_block(const fru_block_fields* blocks, uint32_t count, uint8_t block_type,
                                     header_info* out);
tavik_status fru_copy_blocks(fru_block_fields* dst, const fru_block_fields* src, int32_t count);
tavik_status fru_copy_field(fru_field* dst, const fru_field* src);
tavik_status fru_print_fields(const fru_block_fields* blocks, int32_t count);
tavik_status fru_store_chassis_fru(const fru_block_fields* blocks, int32_t count);

// Arrays freed by fru_free_fields come from here: `count` zero-filled blocks (at least
// one), or null when memory runs out.
fru_block_fields* fru_alloc_fields(int32_t count);
tavik_status fru_free_fields(fru_block_fields** p);

// ---- Internal steps, exposed for tests ----
// One read of the image or the device, as asked.
tavik_status fru_read_data(fru_ctx* ctx, uint32_t offset, uint32_t length, uint8_t* buf);
// The header and the block behind it come from the device bytes the context holds; only
// the pieces not held yet are read.
tavik_status fru_get_header(fru_ctx* ctx, uint32_t offset, header_info* out);
tavik_status fru_read_block_data(fru_ctx* ctx, uint32_t block_offset, uint32_t block_size, uint8_t* buf);
tavik_status get_block_fields(fru_ctx* ctx, fru_block_fields* cache, fru_block_entry* entry);
bool onie_tlv_is_valid(uint8_t type);
tavik_status onie_check_header(const uint8_t* buf);
// Walks the TLVs of a 1024-byte ONIE buffer; the offset of the first TLV of `type`.
tavik_status onie_find_tlv(const uint8_t* buf, uint8_t type, uint32_t* offset);
