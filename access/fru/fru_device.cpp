#include "access/fru/fru_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "access/bus/com.h"
#include "access/bus/id_maps.h"
#include "common/log.h"
#include "common/names.h"

namespace {

constexpr uint32_t PMBUS_BLOCK_BUF = 32;
constexpr uint32_t COMPARE_BUF = 64;

// The field lines carry the device's own name; the bad-FRU verdict its place in the tree.
const char* dev_name(const i2c_dev* dev) {
    return dev->dev_info.name != nullptr ? dev->dev_info.name : "";
}

const char* dev_hier_name(const i2c_dev* dev) {
    return dev->hier_name != nullptr ? dev->hier_name : dev_name(dev);
}

tavik_status read_dev(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length, uint8_t access) {
    return com_bus_read(dev, dev->mfile, offset, buf, length, dev->dev_info.slave_addr, access);
}

// How many bytes a field of this kind can hold.
uint32_t field_room(uint32_t kind) {
    switch (kind) {
    case FRU_VALUE_STRING:
        return FRU_MAX_STR_LEN;
    case FRU_VALUE_BE_SHORT:
        return 4;
    default:
        return 8;
    }
}

// Names the record and checks that a field of `length` bytes fits its target.
tavik_status begin_field(fru_field* f, const char* name, uint32_t kind, uint32_t length) {
    strncpy(f->name, name != nullptr ? name : "", FRU_NAME_COPY_LEN);
    f->name[FRU_NAME_COPY_LEN] = '\0';
    f->kind = static_cast<fru_value_type>(kind);
    const uint32_t room = field_room(kind);
    if (length > room) {
        if (kind == FRU_VALUE_STRING) {
            TAVIK_LOG_D("The text should be up to %d byte (not %d)\n", static_cast<int>(room),
                        static_cast<int>(length));
        } else {
            TAVIK_LOG_D("The value should be up to %d byte (not %d)\n", static_cast<int>(room),
                        static_cast<int>(length));
        }
        return TAVIK_INT_ERROR;
    }
    if (kind != FRU_VALUE_STRING) {
        f->value = 0;
    }
    return TAVIK_OK;
}

// Stores `n` bytes read from the device into the record. Integers keep their stored order
// (the first byte is the least significant), except that a short big-endian field fills a
// 32-bit number from its most significant end.
void finish_field(const i2c_dev* dev, fru_field* f, const uint8_t* raw, uint32_t n, bool decimal_text) {
    if (f->kind == FRU_VALUE_STRING) {
        memcpy(f->text, raw, n);
        com_trim_trailing_blanks(f->text, n + 1);
        TAVIK_LOG_D("%s: %s.\"%s\"\n", dev_name(dev), f->name, fru_field_shown_text(f));
        return;
    }
    uint64_t value = 0;
    if (f->kind == FRU_VALUE_BE_SHORT) {
        for (uint32_t i = 0; i < n; ++i) {
            value |= static_cast<uint64_t>(raw[i]) << (24 - 8 * i);
        }
        f->value = value;
        TAVIK_LOG_D("%s: %s.%ld\n", dev_name(dev), f->name, static_cast<long>(f->value));
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            value |= static_cast<uint64_t>(raw[i]) << (8 * i);
        }
        f->value = value;
        TAVIK_LOG_D("%s: %s.%lx\n", dev_name(dev), f->name, static_cast<unsigned long>(f->value));
    }
    if (decimal_text) {
        snprintf(f->text, sizeof(f->text), "%d", static_cast<int32_t>(static_cast<uint32_t>(f->value)));
    }
}

// The length byte of a block read at `index`, clamped to the bytes read behind `data_start`
// and to `room`; a negative count gives an empty field.
uint32_t block_count(const uint8_t* buf, uint32_t read_len, int32_t index, int32_t data_start,
                     uint32_t room) {
    if (index < 0 || static_cast<uint32_t>(index) >= read_len) {
        return 0;
    }
    const int n = static_cast<int8_t>(buf[index]);
    if (n <= 0 || static_cast<uint32_t>(data_start) >= read_len) {
        return 0;
    }
    return std::min({static_cast<uint32_t>(n), read_len - static_cast<uint32_t>(data_start), room});
}

using byte_set = std::bitset<FRU_MAP_SPAN>;

// A row whose bytes lie in the span that is read in pieces.
bool in_span(const fru_map_row& row) {
    return row.length > 0 && static_cast<uint64_t>(row.offset) + row.length <= FRU_MAP_SPAN;
}

// Rows that the field comparison reads at their offset with the device's own offset width.
bool read_plainly(const fru_map_row& row) {
    return row.data_start < 0 || row.access < 0;
}

// The bytes the rows of a map cover (only those read plainly, when asked).
byte_set map_bytes(const fru_map_row* map, uint32_t count, bool plain_only) {
    byte_set bytes;
    for (uint32_t i = 0; i < count; ++i) {
        const fru_map_row& row = map[i];
        if (!in_span(row) || (plain_only && !read_plainly(row))) {
            continue;
        }
        for (uint32_t b = row.offset; b < row.offset + row.length; ++b) {
            bytes.set(b);
        }
    }
    return bytes;
}

void take_device(fru_map_bytes* held, const i2c_dev* dev) {
    if (held->dev != dev) {
        *held = fru_map_bytes{};
        held->dev = dev;
    }
}

// Makes `held` hold the device's bytes [from, to), which `needed` covers. The bytes `needed`
// still lacks are read in pieces, each starting at the first byte lacking and ending at the
// last byte lacking within FRU_MAP_PIECE of its start; only the pieces that meet [from, to)
// are read now. Taking a piece out of that cover leaves its other pieces as they were, so a
// probe that reads the piece of its row costs the map read that follows no transfer.
tavik_status hold_bytes(i2c_dev* dev, fru_map_bytes* held, const byte_set& needed, uint32_t from,
                        uint32_t to) {
    byte_set wanted;
    for (uint32_t b = from; b < to; ++b) {
        wanted.set(b);
    }
    if ((wanted & ~held->held).none()) {
        return TAVIK_OK;
    }
    const byte_set lacking = needed & ~held->held;
    uint32_t at = 0;
    while (true) {
        while (at < FRU_MAP_SPAN && !lacking.test(at)) {
            ++at;
        }
        if (at >= to) {
            return TAVIK_OK;
        }
        uint32_t end = at + 1;
        for (uint32_t b = end; b < std::min(at + FRU_MAP_PIECE, FRU_MAP_SPAN); ++b) {
            if (lacking.test(b)) {
                end = b + 1;
            }
        }
        if (end > from) {
            // A dry-run device answers without filling the buffer: it reads as zeros.
            memset(held->bytes.data() + at, 0, end - at);
            CHECK_RC(read_dev(dev, at, held->bytes.data() + at, end - at, dev->width));
            for (uint32_t b = at; b < end; ++b) {
                held->held.set(b);
            }
        }
        at = end;
    }
}

bool block_held_for(const fru_map_bytes* held, const fru_map_row& row, uint8_t access) {
    return held != nullptr && held->block_held && held->block_offset == row.offset &&
           held->block_length == row.length && held->block_access == access;
}

// One block read of a row with the given access, or the answer `held` kept of the same read.
tavik_status read_block(i2c_dev* dev, const fru_map_row& row, uint8_t access, uint8_t* buf,
                        fru_map_bytes* held) {
    if (block_held_for(held, row, access)) {
        memcpy(buf, held->block.data(), row.length);
        return TAVIK_OK;
    }
    CHECK_RC(read_dev(dev, row.offset, buf, row.length, access));
    if (held != nullptr && row.length <= FRU_MAP_BLOCK_ROOM) {
        memcpy(held->block.data(), buf, row.length);
        held->block_held = true;
        held->block_offset = row.offset;
        held->block_length = row.length;
        held->block_access = access;
    }
    return TAVIK_OK;
}

}  // namespace

tavik_status id_get_fru_info(i2c_dev* dev, fru_block_fields** out, int32_t* count, int32_t* fru_status) {
    CHECK_PARAM(dev);
    CHECK_PARAM(out);
    CHECK_PARAM(count);
    CHECK_PARAM(fru_status);
    *fru_status = TAVIK_OK;
    *out = nullptr;
    const tavik_status rc =
        com_get_fru_info_int(dev, dev->mfile, dev->dev_info.slave_addr, dev->width, out, count);
    switch (rc) {
    case TAVIK_OK:
        return TAVIK_OK;
    // The EEPROM could not be reached: no verdict on its content.
    case TAVIK_CR_ERROR:
    case TAVIK_BAD_PARAMS:
    case TAVIK_MEM_ERROR:
    case TAVIK_NOT_EXIST_SUBSYS:
    case TAVIK_I2C_BUS_IS_STUCK:
    case TAVIK_I2C_RECOVERED_AFTER_HANG:
        *out = nullptr;
        return rc;
    default:
        TAVIK_LOG_E("Bad FRU info on %s, reason: %s\n", dev_hier_name(dev), status_name(rc));
        *fru_status = rc;
        *out = nullptr;
        return TAVIK_OK;
    }
}

tavik_status id_read_fru_fields(i2c_dev* dev, fru_field* out, uint32_t* out_count, const fru_map_row* map,
                                uint32_t count, fru_map_bytes* held) {
    CHECK_PARAM(dev);
    CHECK_PARAM(out);
    CHECK_PARAM(out_count);
    CHECK_PARAM(map != nullptr || count == 0);
    CHECK_PARAM(count <= static_cast<uint32_t>(FRU_MAX_FIELDS));
    fru_map_bytes own;
    if (held == nullptr) {
        held = &own;
    }
    take_device(held, dev);
    const byte_set needed = map_bytes(map, count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const fru_map_row& row = map[i];
        fru_field* f = &out[i];
        CHECK_RC(begin_field(f, row.name, row.kind, row.length));
        uint8_t raw[FRU_MAX_STR_LEN] = {};
        if (in_span(row)) {
            CHECK_RC(hold_bytes(dev, held, needed, row.offset, row.offset + row.length));
            memcpy(raw, held->bytes.data() + row.offset, row.length);
        } else {
            CHECK_RC(read_dev(dev, row.offset, raw, row.length, dev->width));
        }
        finish_field(dev, f, raw, row.length, false);
    }
    *out_count = count;
    return TAVIK_OK;
}

tavik_status id_read_fru_fields_pmbus(i2c_dev* dev, fru_field* out, uint32_t* out_count,
                                      const fru_map_row* map, uint32_t count, fru_map_bytes* held) {
    CHECK_PARAM(dev);
    CHECK_PARAM(out);
    CHECK_PARAM(out_count);
    CHECK_PARAM(map != nullptr || count == 0);
    CHECK_PARAM(count <= static_cast<uint32_t>(FRU_MAX_FIELDS));
    if (held != nullptr) {
        take_device(held, dev);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const fru_map_row& row = map[i];
        if (row.access < 0) {
            return TAVIK_INT_ERROR;
        }
        fru_field* f = &out[i];
        CHECK_RC(begin_field(f, row.name, row.kind, row.length));
        const uint32_t room = field_room(row.kind);
        uint8_t raw[FRU_MAX_STR_LEN] = {};
        uint32_t n = row.length;
        if (row.data_start < 0) {
            CHECK_RC(read_block(dev, row, static_cast<uint8_t>(row.access), raw, held));
        } else {
            // The device tells the field's length in its answer: trust it only as far as the
            // bytes it answered and the room of the field.
            if (row.length > PMBUS_BLOCK_BUF) {
                TAVIK_LOG_D("The block read should be up to %d byte (not %d)\n",
                            static_cast<int>(PMBUS_BLOCK_BUF), static_cast<int>(row.length));
                return TAVIK_INT_ERROR;
            }
            uint8_t buf[PMBUS_BLOCK_BUF] = {};
            CHECK_RC(read_block(dev, row, static_cast<uint8_t>(row.access), buf, held));
            n = block_count(buf, row.length, row.length_index, row.data_start, room);
            if (n > 0) {
                memcpy(raw, buf + row.data_start, n);
            }
            if (static_cast<int32_t>(n) == row.first_part_len && row.second_access >= 0 &&
                row.length > static_cast<uint32_t>(row.first_part_len)) {
                // The device hands out long fields in two block reads.
                const uint32_t len2 = row.length - static_cast<uint32_t>(row.first_part_len);
                memset(buf, 0, sizeof(buf));
                CHECK_RC(read_dev(dev, row.offset, buf, len2, static_cast<uint8_t>(row.second_access)));
                const uint32_t m = block_count(buf, len2, row.length_index, row.data_start, room - n);
                if (m > 0) {
                    memcpy(raw + n, buf + row.data_start, m);
                    n += m;
                }
            }
        }
        finish_field(dev, f, raw, n, false);
    }
    *out_count = count;
    return TAVIK_OK;
}

tavik_status id_read_sysfs_fru_fields(i2c_dev* dev, fru_attr_row* map, fru_attr_getter getter, int32_t count,
                                      fru_field* out, int32_t* out_count) {
    CHECK_PARAM(dev);
    CHECK_PARAM(map);
    CHECK_PARAM(getter);
    CHECK_PARAM(out);
    CHECK_PARAM(out_count);
    CHECK_PARAM(count >= 0 && count <= FRU_MAX_FIELDS);
    for (int32_t i = 0; i < count; ++i) {
        fru_attr_row* row = &map[i];
        fru_field* f = &out[i];
        CHECK_RC(begin_field(f, row->name, row->kind, row->size));
        if (row->size > sizeof(row->data)) {
            TAVIK_LOG_D("The text should be up to %d byte (not %d)\n", static_cast<int>(sizeof(row->data)),
                        row->size);
            return TAVIK_INT_ERROR;
        }
        CHECK_RC(getter(dev, row));
        finish_field(dev, f, row->data, row->size, f->kind != FRU_VALUE_STRING);
    }
    *out_count = count;
    return TAVIK_OK;
}

tavik_status id_validate_sysfs_fru_manufacturer(const fru_block_fields* block, const char* expected) {
    CHECK_PARAM(block);
    CHECK_PARAM(expected);
    fru_field field = {};
    snprintf(field.name, sizeof(field.name), "%s", "MANUFACTER");
    CHECK_RC(com_get_fru_field(&field, block, 1));
    return strstr(field.text, expected) != nullptr ? TAVIK_OK : TAVIK_UNSUPPORTED_SUBSYS;
}

tavik_status id_read_fru_field(i2c_dev* dev, const fru_map_row* map, int32_t count, const char* name,
                               const char* expected, fru_map_bytes* held) {
    CHECK_PARAM(dev);
    CHECK_PARAM(map != nullptr || count <= 0);
    CHECK_PARAM(name);
    CHECK_PARAM(expected);
    if (held != nullptr) {
        take_device(held, dev);
    }
    const uint32_t want = static_cast<uint32_t>(strlen(expected));
    // When no read of the named rows succeeds, the device's contents are unknown: that is
    // the read's failure, not a mismatch.
    tavik_status failed = TAVIK_OK;
    for (int32_t i = 0; i < count; ++i) {
        const fru_map_row& row = map[i];
        if (row.name == nullptr || strcmp(row.name, name) != 0 || row.length > COMPARE_BUF) {
            continue;
        }
        uint8_t buf[COMPARE_BUF] = {};
        uint32_t from = 0;
        tavik_status rc;
        if (read_plainly(row) && held != nullptr && in_span(row)) {
            const byte_set needed = map_bytes(map, static_cast<uint32_t>(count), true);
            rc = hold_bytes(dev, held, needed, row.offset, row.offset + row.length);
            if (rc == TAVIK_OK) {
                memcpy(buf, held->bytes.data() + row.offset, row.length);
            }
        } else if (read_plainly(row)) {
            rc = read_dev(dev, row.offset, buf, row.length, dev->width);
        } else {
            rc = read_block(dev, row, static_cast<uint8_t>(row.access), buf, held);
            from = static_cast<uint32_t>(row.data_start);
        }
        if (rc != TAVIK_OK) {
            failed = rc;
            continue;  // another row of the same name may still read
        }
        // Only bytes the device answered can match.
        if (from + want > row.length || memcmp(buf + from, expected, want) != 0) {
            return TAVIK_NOT_EXIST_FRU_INFO_FIELD;
        }
        return TAVIK_OK;
    }
    return failed != TAVIK_OK ? failed : TAVIK_NOT_EXIST_FRU_INFO_FIELD;
}

tavik_status id_check_fru_format(i2c_dev* dev, uint8_t* result) {
    CHECK_PARAM(dev);
    CHECK_PARAM(result);
    uint8_t head[FRU_MIN_BASE_BLOCK_SIZE] = {};
    CHECK_RC(read_dev(dev, 0, head, sizeof(head), dev->width));
    *result = (head[2] == 1 && memcmp(head + 8, "ORVN", 4) == 0) ? 1 : 0;
    return TAVIK_OK;
}
