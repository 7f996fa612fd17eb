#pragma once

// FRU field records, the compiled-in table of FRU block formats and the decoder that turns
// the bytes of one block into fields. The decoder works on a buffer holding the whole
// block, header included; it knows nothing of EEPROMs or buses.

#include <cstdint>
#include <string>

// How a field's bytes are decoded.
enum fru_value_type : uint32_t {
    FRU_VALUE_RESERVED = 0,  // not decoded, yields no field
    FRU_VALUE_STRING = 1,    // at most 128 characters
    FRU_VALUE_BE = 2,        // at most 8 bytes, most significant first
    FRU_VALUE_LE = 3,        // at most 8 bytes, least significant first
    FRU_VALUE_BE_SHORT = 4,  // at most 4 bytes, most significant first
};

constexpr int FRU_FIELD_NAME_SIZE = 50;   // 49 characters and a terminator
constexpr int FRU_FIELD_TEXT_SIZE = 129;  // 128 characters and a terminator
constexpr int FRU_MAX_STR_LEN = 128;
constexpr int FRU_NAME_COPY_LEN = 49;

// One decoded field, as every FRU reader of the system hands it out.
struct fru_field {
    char name[FRU_FIELD_NAME_SIZE];
    uint64_t value;                  // integer kinds
    char text[FRU_FIELD_TEXT_SIZE];  // text kind
    fru_value_type kind;
};

// One field row of a block format. Offsets count from the block's first header byte.
struct fru_field_format {
    const char* name;
    uint8_t min_minor;  // the field exists in blocks of this minor version and newer
    uint32_t offset;
    uint32_t size;
    uint32_t repeated;  // 1: one field per `size` bytes up to the end of the block
    fru_value_type kind;
};

constexpr int FRU_MAX_FORMAT_ROWS = 65;

struct fru_block_format {
    uint32_t block_type;
    uint8_t version;  // the major version a block must carry
    uint32_t field_count;
    fru_field_format fields[FRU_MAX_FORMAT_ROWS];
};

extern const fru_block_format g_fru_block_formats[];
extern const uint32_t g_fru_block_formats_count;

// Block types the table singles out.
enum fru_block_type_code : uint32_t {
    FRU_BLOCK_BASE = 0,
    FRU_BLOCK_BOARD = 1,
    FRU_BLOCK_GUID = 2,
    FRU_BLOCK_BOOT = 4,
    FRU_BLOCK_PORT_CFG = 9,
    FRU_BLOCK_MAC_V16 = 0x80,
    FRU_BLOCK_MAC_V17 = 0x81,
    FRU_BLOCK_PORT_CFG_V2 = 0x82,
    FRU_BLOCK_LEGACY_BOARD = 0xFD,
    FRU_BLOCK_LEGACY_BOOT = 0xFE,
};

enum dp_status : int32_t {
    DP_OK = 0,
    DP_BAD_PARAMS = 1,
    DP_UNKNOWN_EXTRA_ID = 2,    // the block type has formats, none for this version
    DP_UNKNOWN_BLOCK_TYPE = 3,  // no format for the block type
    DP_BAD_RANGE_INFO = 4,      // a field reaches past the end of the block
    DP_BAD_NUMBER_LEN = 5,      // an integer field longer than its kind allows
};

const char* dp_status_name(int status);

// Blocks of types 2 and 9 changed their layout with their minor version; these map
// (type, minor) to the type of the format that fits.
bool fru_has_versioned_format(uint32_t block_type);
uint32_t fru_versioned_block_type(uint32_t block_type, uint8_t minor);

dp_status dp_get_block_format(const fru_block_format* table, uint32_t rows, uint32_t block_type,
                              uint8_t version, const fru_field_format** out_rows, uint32_t* out_count);
dp_status dp_get_max_minor(const fru_field_format* rows, uint32_t count, uint8_t* max_minor);
dp_status dp_count_fields(const uint8_t* block, uint32_t block_size, uint8_t minor,
                          const fru_field_format* rows, uint32_t count, uint32_t* out_count);
dp_status dp_get_fields(const uint8_t* block, uint32_t block_size, uint8_t minor,
                        const fru_field_format* rows, uint32_t count, fru_field* out, uint32_t limit);
dp_status dp_decode_field(const uint8_t* block, fru_field* out, uint32_t offset, uint32_t block_size,
                          const char* name, const fru_field_format* row);
void dp_read_be(const uint8_t* bytes, uint64_t* out, uint32_t n);
void dp_read_le(const uint8_t* bytes, uint64_t* out, uint32_t n);
void dp_read_str(const uint8_t* source, char* destination, uint32_t size);

// ---- Showing fields ----
// Every printer, listing and debug line shows a field through these, so that the boot
// password never leaves the process in the clear.

constexpr const char* FRU_MASKED_TEXT = "********";

bool fru_field_is_secret(const char* name);
// The text of a text field as it may be shown.
const char* fru_field_shown_text(const fru_field* field);

enum class fru_line_style {
    print,    // the printer: short big-endian integers as "%ld\n"
    listing,  // the chassis listing: "%ld \n"
};
// "-I- %-10s: " and the value of the field with its line end.
std::string fru_format_field_line(const fru_field* field, fru_line_style style);
