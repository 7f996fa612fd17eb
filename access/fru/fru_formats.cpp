/*
 * Turns the raw bytes of one FRU block into field records and prints such records as text lines. A
 * constant table gives the field layouts by block type and major version; a caller maps the type
 * by its minor version where the layout depends on it, looks the rows up, counts the fields to
 * size its array, then decodes into it. Counting and decoding run the same walk over the rows, so
 * both must get the same block size, minor version and rows. No state is kept between calls.
 */
#include "access/fru/fru_formats.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/names.h"

namespace {

// Short names for the kinds keep a table row on one line. The numbers in a row are, in order, the
// minimum minor version, offset, size and repeat flag.
constexpr fru_value_type T = FRU_VALUE_STRING;
constexpr fru_value_type BE = FRU_VALUE_BE;
constexpr fru_value_type LE = FRU_VALUE_LE;
constexpr fru_value_type R = FRU_VALUE_RESERVED;

}  // namespace

// Searched in this order; a block uses the first row of its (type, major version).
const fru_block_format g_fru_block_formats[] = {
    {FRU_BLOCK_BASE,
     1,
     3,
     {{"SANITIFIER", 1, 8, 4, 0, T}, {"B1START", 1, 12, 1, 0, BE}, {"B1TYPE", 1, 13, 1, 0, BE}}},
    {FRU_BLOCK_BOARD,
     0,
     10,
     {{"SN", 1, 8, 24, 0, T},
      {"PN", 1, 32, 20, 0, T},
      {"REV", 1, 52, 4, 0, T},
      {"RESERVED", 1, 56, 1, 0, R},
      {"MFG_DATE", 1, 57, 3, 0, BE},
      {"PROD_NAME", 1, 60, 64, 0, T},
      {"HW_MGT_ID", 2, 124, 3, 0, BE},
      {"HW_MGT_REV", 2, 127, 1, 0, BE},
      {"SW_MGT_ID", 3, 128, 4, 0, BE},
      {"SYS_DISPLAY", 3, 132, 16, 0, T}}},
    {FRU_BLOCK_LEGACY_BOARD,
     0,
     10,
     {{"SN", 1, 20, 22, 0, T},
      {"PN", 1, 42, 20, 0, T},
      {"REV", 1, 62, 4, 0, T},
      {"BID", 1, 66, 2, 0, BE},
      {"CPUT", 1, 68, 32, 0, T},
      {"RESERVED", 1, 100, 1, 0, R},
      {"OUI", 1, 101, 3, 0, BE},
      {"MAC0", 1, 104, 6, 0, BE},
      {"MAC1", 1, 110, 6, 0, BE},
      {"HWNAME", 1, 116, 16, 0, T}}},
    {FRU_BLOCK_GUID,
     0,
     3,
     {{"GUID_TYPE", 1, 8, 1, 0, BE}, {"RESERVED", 2, 9, 7, 0, R}, {"UID", 1, 16, 8, 1, BE}}},
    {FRU_BLOCK_MAC_V16,
     0,
     6,
     {{"GUID_TYPE", 1, 8, 1, 0, BE},
      {"RESERVED", 2, 9, 7, 0, R},
      {"BASE_MAC_1", 16, 16, 6, 0, BE},
      {"MAC_RANGE_1", 16, 22, 2, 0, LE},
      {"BASE_MAC_2", 16, 24, 6, 0, BE},
      {"MAC_RANGE_2", 16, 30, 2, 0, LE}}},
    {FRU_BLOCK_MAC_V17,
     0,
     8,
     {{"GUID_TYPE", 1, 8, 1, 0, BE},
      {"RESERVED", 2, 9, 7, 0, R},
      {"BASE_MAC_1", 16, 16, 6, 0, BE},
      {"MAC_RANGE_1", 16, 22, 2, 0, LE},
      {"BASE_GUID_1", 17, 24, 8, 0, BE},
      {"BASE_MAC_2", 16, 32, 6, 0, BE},
      {"MAC_RANGE_2", 16, 38, 2, 0, LE},
      {"BASE_GUID_2", 17, 40, 8, 0, BE}}},
    {FRU_BLOCK_BOOT,
     0,
     10,
     {{"MFG", 1, 8, 1, 0, BE},
      {"DHCP", 1, 9, 1, 0, BE},
      {"S1STATE", 1, 10, 1, 0, BE},
      {"S2STATE", 1, 11, 1, 0, BE},
      {"S1OSNAME", 1, 12, 128, 0, T},
      {"S2OSNAME", 1, 140, 128, 0, T},
      {"S1OSARGS", 1, 268, 128, 0, T},
      {"S2OSARGS", 1, 396, 128, 0, T},
      {"UBPASSWD", 1, 524, 128, 0, T},
      {"RESERVED", 1, 652, 256, 0, R}}},
    {FRU_BLOCK_LEGACY_BOOT,
     0,
     10,
     {{"MFG", 1, 4, 1, 0, BE},
      {"DHCP", 1, 5, 1, 0, BE},
      {"S1STATE", 1, 6, 1, 0, BE},
      {"S2STATE", 1, 7, 1, 0, BE},
      {"S1OSNAME", 1, 8, 128, 0, T},
      {"S2OSNAME", 1, 136, 128, 0, T},
      {"S1OSARGS", 1, 264, 128, 0, T},
      {"S2OSARGS", 1, 392, 128, 0, T},
      {"UBPASSWD", 1, 520, 128, 0, T},
      {"RESERVED", 1, 648, 256, 0, R}}},
    {5,
     0,
     9,
     {{"MAX_POWER", 1, 8, 2, 0, BE},
      {"CRIT_AMB_TEMP", 1, 10, 1, 0, BE},
      {"CRIT_IC_TEMP", 1, 11, 1, 0, BE},
      {"ALERT_AMB_TEMP", 1, 12, 1, 0, BE},
      {"ALERT_IC_TEMP", 1, 13, 1, 0, BE},
      {"FAN_DIR", 2, 14, 1, 0, BE},
      {"LENGTH", 3, 15, 1, 0, BE},
      {"WIDTH", 3, 16, 1, 0, BE},
      {"LED", 3, 17, 1, 0, BE}}},
    {8,
     0,
     4,
     {{"MAJOR", 1, 8, 2, 0, BE},
      {"MINOR", 1, 10, 2, 0, BE},
      {"SUB_MINOR", 1, 12, 2, 0, BE},
      {"SUB_SUB_MINOR", 1, 14, 2, 0, BE}}},
    {FRU_BLOCK_PORT_CFG, 0, 1, {{"PORT_CFG_", 1, 8, 1, 1, BE}}},
    {FRU_BLOCK_PORT_CFG_V2, 0, 1, {{"PORT_CFG_", 2, 8, 2, 1, BE}}},
    {10, 0, 1, {{"VENDOR", 1, 8, 8, 0, BE}}},
    {11, 0, 1, {{"MFG_INTERNAL", 2, 8, 1, 1, BE}}},
};

// Formats added to the table are counted here by themselves, but each format's own field count is
// written by hand: too low a number drops its last rows from the walk.
const uint32_t g_fru_block_formats_count = sizeof(g_fru_block_formats) / sizeof(g_fru_block_formats[0]);

namespace {

// Indexed by the dp_status value, so the order must follow the enum from DP_OK = 0 on.
const char* const g_dp_status_names[] = {
    "DP_OK",
    "DP_BAD_PARAMS",
    "DP_UNKNOWN_EXTRA_ID",
    "DP_UNKNOWN_BLOCK_TYPE",
    "DP_BAD_RANGE_INFO",
    "DP_BAD_NUMBER_LEN",
};

}  // namespace

const char* dp_status_name(int status) {
    return enum_value_name(status, g_dp_status_names,
                           static_cast<int>(sizeof(g_dp_status_names) / sizeof(g_dp_status_names[0])));
}

bool fru_has_versioned_format(uint32_t block_type) {
    return block_type == FRU_BLOCK_GUID || block_type == FRU_BLOCK_PORT_CFG;
}

// Must run before the format lookup, which compares only type and major version. Type 2 with minor
// 15 stays 2, minor 16 gives 0x80 and minor 17 or newer 0x81; type 9 becomes 0x82 from minor 2 on.
// Other types come back unchanged.
uint32_t fru_versioned_block_type(uint32_t block_type, uint8_t minor) {
    if (block_type == FRU_BLOCK_GUID) {
        if (minor == 16) {
            return FRU_BLOCK_MAC_V16;
        }
        if (minor > 16) {
            return FRU_BLOCK_MAC_V17;
        }
    } else if (block_type == FRU_BLOCK_PORT_CFG && minor > 1) {
        return FRU_BLOCK_PORT_CFG_V2;
    }
    return block_type;
}

// The outputs are written only on DP_OK. *out_rows then points into the table itself, so it is
// valid as long as the table is.
dp_status dp_get_block_format(const fru_block_format* table, uint32_t rows, uint32_t block_type,
                              uint8_t version, const fru_field_format** out_rows, uint32_t* out_count) {
    if (table == nullptr || out_rows == nullptr || out_count == nullptr) {
        return DP_BAD_PARAMS;
    }
    // Tells a known type with an unmatched major version from a type the table lacks altogether.
    bool type_known = false;
    for (uint32_t i = 0; i < rows; ++i) {
        if (table[i].block_type != block_type) {
            continue;
        }
        type_known = true;
        if (table[i].version == version) {
            *out_rows = table[i].fields;
            *out_count = table[i].field_count;
            return DP_OK;
        }
    }
    return type_known ? DP_UNKNOWN_EXTRA_ID : DP_UNKNOWN_BLOCK_TYPE;
}

// Reserved rows count too: the type 2 format gives 2 because of its reserved row alone. Without
// rows the answer is 1, the starting value.
dp_status dp_get_max_minor(const fru_field_format* rows, uint32_t count, uint8_t* max_minor) {
    if (rows == nullptr || max_minor == nullptr) {
        return DP_BAD_PARAMS;
    }
    uint8_t highest = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (rows[i].min_minor > highest) {
            highest = rows[i].min_minor;
        }
    }
    *max_minor = highest;
    return DP_OK;
}

// Bytes 01 2C give 0x012C, which is 300. Zero bytes give 0; past 8 the first bytes would be
// shifted out, so dp_decode_field checks the size beforehand.
void dp_read_be(const uint8_t* bytes, uint64_t* out, uint32_t n) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        value = (value << 8) | bytes[i];
    }
    *out = value;
}

void dp_read_le(const uint8_t* bytes, uint64_t* out, uint32_t n) {
    uint64_t value = 0;
    // Walks from the last byte down, so 2C 01 also gives 300. Counting i from n to 1 and reading
    // at i - 1 keeps the unsigned counter from wrapping below 0.
    for (uint32_t i = n; i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    *out = value;
}

// The source needs no terminator, but the destination needs size + 1 bytes: 129 at the cap, just
// what the text of a fru_field holds.
void dp_read_str(const uint8_t* source, char* destination, uint32_t size) {
    if (size > FRU_MAX_STR_LEN) {
        printf("-W- Unsupported string size %d, Max supported string length is: %d\n", static_cast<int>(size),
               FRU_MAX_STR_LEN);
        size = FRU_MAX_STR_LEN;
    }
    memcpy(destination, source, size);
    destination[size] = '\0';
}

// Name and offset come apart from the row because a repeated row yields many fields. Kind and name
// are set before the range check, so they are filled even when that fails; after it, only the
// member the kind uses, text or value, is written.
dp_status dp_decode_field(const uint8_t* block, fru_field* out, uint32_t offset, uint32_t block_size,
                          const char* name, const fru_field_format* row) {
    if (block == nullptr || out == nullptr || name == nullptr || row == nullptr) {
        return DP_BAD_PARAMS;
    }
    out->kind = row->kind;
    strncpy(out->name, name, FRU_NAME_COPY_LEN);
    // strncpy adds no terminator when the name has 49 characters or more.
    out->name[FRU_NAME_COPY_LEN] = '\0';

    // The sum is taken in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus 32 would wrap to 16 and
    // pass. A field ending exactly at the block's end is accepted.
    if (static_cast<uint64_t>(offset) + row->size > block_size) {
        return DP_BAD_RANGE_INFO;
    }
    const uint8_t* bytes = block + offset;
    switch (row->kind) {
    case FRU_VALUE_STRING:
        dp_read_str(bytes, out->text, row->size);
        break;
    case FRU_VALUE_BE:
    case FRU_VALUE_LE:
        if (row->size > 8) {
            return DP_BAD_NUMBER_LEN;
        }
        if (row->kind == FRU_VALUE_BE) {
            dp_read_be(bytes, &out->value, row->size);
        } else {
            dp_read_le(bytes, &out->value, row->size);
        }
        break;
    case FRU_VALUE_BE_SHORT:
        if (row->size > 4) {
            return DP_BAD_NUMBER_LEN;
        }
        dp_read_be(bytes, &out->value, row->size);
        break;
    default:
        break;
    }
    return DP_OK;
}

namespace {

// The walk shared by counting and decoding, so that the count always equals the number of
// fields the decoding pass produces. `out` null: count only.
dp_status walk_fields(const uint8_t* block, uint32_t block_size, uint8_t minor, const fru_field_format* rows,
                      uint32_t count, fru_field* out, uint32_t limit, uint32_t* produced) {
    // Both the count so far and the index of the next free record.
    uint32_t n_fields = 0;
    auto emit = [&](uint32_t offset, const char* name, const fru_field_format& row) -> dp_status {
        // Counting neither reads the block nor checks ranges, so a field that overruns the block
        // is counted and only decoding reports it.
        if (out != nullptr) {
            dp_status rc = dp_decode_field(block, &out[n_fields], offset, block_size, name, &row);
            if (rc != DP_OK) {
                return rc;
            }
        }
        ++n_fields;
        return DP_OK;
    };

    dp_status rc = DP_OK;
    // A full output found in the inner loop must end the row loop too, which a break there cannot
    // do.
    bool done = false;
    for (uint32_t r = 0; r < count && !done && rc == DP_OK; ++r) {
        const fru_field_format& row = rows[r];
        // Skipping a row does not end the walk. A type 1 block of minor 2 yields seven fields: the
        // reserved row and the two rows of minor 3 are passed over.
        if (row.kind == FRU_VALUE_RESERVED || row.min_minor > minor) {
            continue;
        }
        if (row.repeated) {
            uint32_t elements = 0;
            // Guards the division by zero and the unsigned subtraction, which would wrap for a
            // block that ends before the row's offset.
            if (row.size > 0 && row.offset < block_size) {
                // A 48-byte type 2 block holds (48 - 16) / 8 = 4 elements, UID0 to UID3, with UID2
                // at 16 + 2 * 8 = 32. Leftover bytes shorter than an element are ignored.
                elements = (block_size - row.offset) / row.size;
            }
            for (uint32_t k = 0; k < elements; ++k) {
                if (out != nullptr && n_fields >= limit) {
                    done = true;
                    break;
                }
                char name[FRU_FIELD_NAME_SIZE];
                snprintf(name, sizeof(name), "%s%u", row.name, k);
                rc = emit(row.offset + k * row.size, name, row);
                if (rc != DP_OK) {
                    break;
                }
            }
            continue;
        }
        // A block written for an older minor version than its header claims stops right
        // before a field: decode it up to its end.
        if (row.offset == block_size) {
            // A type 1 block of 124 bytes claiming minor 3 ends here at HW_MGT_ID, after PROD_NAME
            // (60 + 64 = 124), with DP_OK. This relies on the rows being in ascending offset
            // order.
            break;
        }
        // A full output is no error: the walk ends with the fields that fit.
        if (out != nullptr && n_fields >= limit) {
            break;
        }
        rc = emit(row.offset, row.name, row);
    }
    *produced = n_fields;
    return rc;
}

}  // namespace

// The block may be null, since counting uses only its size.
dp_status dp_count_fields(const uint8_t* block, uint32_t block_size, uint8_t minor,
                          const fru_field_format* rows, uint32_t count, uint32_t* out_count) {
    if (rows == nullptr || out_count == nullptr) {
        return DP_BAD_PARAMS;
    }
    return walk_fields(block, block_size, minor, rows, count, nullptr, 0, out_count);
}

// The number of records filled is not handed out, so take it from dp_count_fields with the same
// arguments. On a failure the records before the bad field stay filled.
dp_status dp_get_fields(const uint8_t* block, uint32_t block_size, uint8_t minor,
                        const fru_field_format* rows, uint32_t count, fru_field* out, uint32_t limit) {
    if (block == nullptr || rows == nullptr || out == nullptr) {
        return DP_BAD_PARAMS;
    }
    uint32_t produced = 0;
    return walk_fields(block, block_size, minor, rows, count, out, limit, &produced);
}

// The match is exact and case-sensitive; a null name is not secret. Another field to be masked has
// to be added here.
bool fru_field_is_secret(const char* name) {
    return name != nullptr && strcmp(name, "UBPASSWD") == 0;
}

// The result may point into the record itself, so it must not outlive it.
const char* fru_field_shown_text(const fru_field* field) {
    return fru_field_is_secret(field->name) ? FRU_MASKED_TEXT : field->text;
}

std::string fru_format_field_line(const fru_field* field, fru_line_style style) {
    char line[FRU_FIELD_NAME_SIZE + FRU_FIELD_TEXT_SIZE + 40];
    int n = snprintf(line, sizeof(line), "-I- %-10s: ", field->name);
    // n is the full length snprintf wanted, so it may serve as the string's length only because
    // the prefix fits: 4 + 49 + 2 = 55 characters at most. The buffer is then reused for the
    // value.
    std::string result(line, static_cast<size_t>(n));
    switch (field->kind) {
    case FRU_VALUE_STRING:
        snprintf(line, sizeof(line), "\"%s\"\n", fru_field_shown_text(field));
        break;
    case FRU_VALUE_BE_SHORT:
        snprintf(line, sizeof(line), style == fru_line_style::listing ? "%ld \n" : "%ld\n",
                 static_cast<long>(field->value));
        break;
    default:
        // Other integer kinds are shown in hexadecimal without a prefix: 300 prints as 12c.
        snprintf(line, sizeof(line), "%lx\n", static_cast<unsigned long>(field->value));
        break;
    }
    result += line;
    return result;
}
