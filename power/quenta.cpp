// QUENTA microcontroller driver: blocks with their checksum, the field table, the query of
// every block, one field's get and set, the changed-field list and the printer.

#include "power/quenta.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/hex_dump.h"
#include "common/log.h"

namespace {

using L = quenta_length;
using V = quenta_value;

// These block numbers must agree with the block column of quenta_fields: the query reads by these
// constants, while get and set go through the table, and both derive the field id from the number.
constexpr uint8_t kPinBlock = 1;
constexpr uint8_t kIntBlock = 2;
constexpr uint8_t kRackName = 3, kEnclName = 4, kEnclSn = 5, kRackId = 6, kHostname = 7, kIp = 8, kUrl = 9;
constexpr uint8_t kPower = 17, kTime = 20, kFwver = 27, kSwmToEm = 28, kEmToSwm = 29;
// Both lengths count the checksum byte at the end, so the pin map has 10 bytes of content and the
// interrupt block 4.
constexpr uint32_t kPinBlockLength = 11;
constexpr uint32_t kIntBlockLength = 5;
// Content bytes of a mailbox block. With the checksum behind them they make up the 41 bytes of
// QUENTA_MAX_BLOCK.
constexpr uint32_t kMailbox = 40;

// One bit of the interrupt block that flags a field as changed.
struct change_flag {
    uint8_t block;  // the field's
    uint8_t byte;
    uint8_t bit;
};
// Rows are tested from top to bottom, so their order is the order of the reported field ids. A new
// row needs a byte index inside the interrupt block, and the assertion below limits the rows to
// the room callers provide.
constexpr change_flag kChangeFlags[] = {
    {kRackName, 1, 0}, {kEnclName, 1, 1}, {kEnclSn, 1, 2}, {kRackId, 1, 3}, {kHostname, 1, 4},
    {kIp, 1, 5},       {kUrl, 1, 6},      {kPower, 2, 6},  {kTime, 3, 1},
};
static_assert(sizeof kChangeFlags / sizeof kChangeFlags[0] <= MAX_QUENTA_INT_NUM,
              "the changed-field list has room for every flag");

const int32_t* length_table(const i2c_dev* dev) {
    return dev->extra_info.catalogue_as<int32_t>();
}

// A missing table reads as length 0 for each block, which the callers treat as a block the module
// does not carry. The index is not checked here, so the block must be below the table's 31
// entries.
int32_t table_entry(const int32_t* table, uint8_t block) {
    return table ? table[block] : 0;
}

// A number as the commands give it, all of the text: in base 0, decimal, "0x" hexadecimal or
// leading-zero octal.
bool whole_number(const char* text, unsigned long long* value, int base = 0) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoull reports overflow through errno and does not clear it on success, so an old error
    // would otherwise reject a good number. The test of `*end` refuses trailing characters: "12x"
    // stops at the x and fails.
    errno = 0;
    *value = strtoull(text, &end, base);
    return errno == 0 && end && *end == '\0';
}

// One address field: the same, and an empty field is 0.
bool address_field(const std::string& field, int base, unsigned long long limit, unsigned long long* value) {
    if (field.empty()) {
        *value = 0;
        return true;
    }
    // The limit is exclusive: with 0x100, 255 passes and 256 fails. The value is stored before the
    // range is tested, so it means something only when the result is true.
    return whole_number(field.c_str(), value, base) && *value < limit;
}

// Splits the text at `sep` into exactly `count` fields, each below `limit`. The text is read
// from a copy: the caller's stays whole.
tavik_status split_address(const char* text, char sep, int count, int base, unsigned long long limit,
                           unsigned long long* fields, const char* range_message,
                           const char* format_message) {
    CHECK_PARAM(text);
    // c_str() on each cut field gives strtoull a terminated string, so a number ends at its
    // separator without a zero being written into the caller's text.
    const std::string copy(text);
    size_t start = 0;
    int n = 0;
    for (;;) {
        const size_t at = copy.find(sep, start);
        const std::string field =
            copy.substr(start, at == std::string::npos ? std::string::npos : at - start);
        // This test comes before the store because `fields` has just `count` elements: a fifth
        // part in an IPv4 text must be refused before fields[4] is written.
        if (n == count) {
            TAVIK_LOG_D("%s\n", format_message);
            return TAVIK_BAD_QUENTA_FIELD_FORMAT;
        }
        if (!address_field(field, base, limit, &fields[n])) {
            TAVIK_LOG_D("%s\n", range_message);
            return TAVIK_BAD_QUENTA_FIELD_FORMAT;
        }
        ++n;
        // The last field has no separator behind it, so the loop ends after that field is stored
        // and counted. A text that ends in a separator therefore yields one more, empty field.
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    // Too few fields end up here. The "::" shorthand of IPv6 is not expanded: "::1" splits into
    // two empty fields and "1", three instead of eight, and is refused.
    if (n != count) {
        TAVIK_LOG_D("%s\n", format_message);
        return TAVIK_BAD_QUENTA_FIELD_FORMAT;
    }
    return TAVIK_OK;
}

// Copies up to `room` - 1 characters of a block's text, stopping at a zero byte.
void copy_text(char* dst, size_t room, const uint8_t* src, size_t max_chars) {
    size_t n = 0;
    // The `n + 1 < room` test keeps one byte for the terminator. With room 33 and 32 characters, n
    // stops at 32 and the memset writes the single zero at index 32; a shorter text gets its whole
    // tail cleared.
    while (n < max_chars && n + 1 < room && src[n])
        ++n;
    memcpy(dst, src, n);
    memset(dst + n, 0, room - n);
}

// "FAILED" for a block whose checksum failed; 0 then, 1 when the value is to be printed.
int quenta_block_failed(uint32_t mask, uint32_t field_id) {
    // The mask holds one bit per block, 1 << block, so one AND tells whether this field's block
    // was marked during the query.
    if (mask & field_id) {
        printf("FAILED\n");
        return 0;
    }
    return 1;
}

// After a read in the query: 1 to skip the block (its checksum failed and its field id went
// into the record's mask), 0 to store it; any other failure is handed back through `stop`.
int quenta_mark_failed_block(tavik_status rc, uint32_t field_id, quenta_info* info, tavik_status* stop) {
    *stop = TAVIK_OK;
    // A bad checksum spoils just the one block, so it is recorded and the query goes on. A
    // different failure goes out through `stop` and ends the query.
    if (rc == TAVIK_CHECK_SUM_FAILED) {
        info->failed_blocks |= field_id;
        return 1;
    }
    *stop = rc;
    return rc != TAVIK_OK;
}

// The terminator is not copied and nothing is padded here. The zeros behind the text come from the
// caller's cleared buffer, so a reused buffer would send its old tail to the chip.
tavik_status copy_str_field(uint8_t* buf, uint32_t length, const char* value, uint32_t field_id) {
    const size_t n = strlen(value);
    if (n > length) {
        TAVIK_LOG_D("Bad %d string's length\n", field_id);
        return TAVIK_BAD_QUENTA_FIELD_FORMAT;
    }
    memcpy(buf, value, n);
    return TAVIK_OK;
}

}  // namespace

// clang-format off
const quenta_field quenta_fields[QUENTA_FIELD_COUNT] = {
    {"quenta_ver",    0,  L::fixed, 3,  V::none,     nullptr},
    {"pin_map",       1,  L::fixed, 11, V::health,   nullptr},
    {"int_reason",    2,  L::table, 0,  V::none,     nullptr},
    {"rack_name",     3,  L::fixed, 33, V::none,     nullptr},
    {"encl_name",     4,  L::fixed, 33, V::none,     nullptr},
    {"encl_sn",       5,  L::fixed, 17, V::none,     nullptr},
    {"rack_id",       6,  L::fixed, 17, V::none,     nullptr},
    {"hostname",      7,  L::fixed, 33, V::text,     nullptr},
    {"IP",            8,  L::fixed, 9,  V::ipv4,     nullptr},
    {"URL",           9,  L::fixed, 33, V::text,     nullptr},
    {"sig_js1",       10, L::fixed, 35, V::none,     nullptr},
    {"sig_js2",       11, L::fixed, 35, V::none,     nullptr},
    {"bay_num",       12, L::none,  0,  V::none,     nullptr},
    {"port_id",       13, L::fixed, 3,  V::none,     nullptr},
    {"sig_js1_17_18", 14, L::table, 0,  V::none,     "sig_js1_17_18"},
    {"sig_js2_17_18", 15, L::table, 0,  V::none,     "sig_js2_17_18"},
    {"port_id_17_18", 16, L::table, 0,  V::none,     "port_id_17_18"},
    {"power_consum",  17, L::table, 0,  V::number16, "power_consum"},
    {"mgmt_intcon",   18, L::none,  0,  V::none,     nullptr},
    {"e_keying",      19, L::table, 0,  V::none,     "e_keying"},
    {"time",          20, L::table, 0,  V::number32, "time"},
    {"mmb_to_swm",    21, L::none,  0,  V::none,     nullptr},
    {"swm_to_mmb",    22, L::none,  0,  V::none,     nullptr},
    {"fwver",         27, L::fixed, 17, V::text,     nullptr},
    {"swm_to_em",     28, L::table, 0,  V::mailbox,  "swm_to_em"},
    {"em_to_swm",     29, L::table, 0,  V::none,     "em_to_swm"},
    {"IPv6",          30, L::table, 0,  V::ipv6,     "ipv6_addr"},
};
// clang-format on

const quenta_field* quenta_field_by_name(const char* name) {
    // A null name fails the test on each row and falls through to the null result, so strcmp is
    // not called with it.
    for (const quenta_field& f : quenta_fields)
        if (name && strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

// The whole id is compared, not tested bit by bit: 0x100 finds "IP" in block 8, while a mask with
// two bits set, such as 0x300, matches no row and gives null.
const quenta_field* quenta_field_by_id(uint32_t field_id) {
    for (const quenta_field& f : quenta_fields)
        if (quenta_field_id(f.block) == field_id)
            return &f;
    return nullptr;
}

// Get and set both take their length from here before touching the bus. A successful result is at
// most 41, which is what lets them work in a 42-byte buffer without further checks; a longer fixed
// row in quenta_fields would break that.
tavik_status quenta_block_length(const quenta_field& field, const int32_t* table, uint32_t* length) {
    CHECK_PARAM(length);
    switch (field.length_from) {
    case L::fixed:
        *length = field.length;
        return TAVIK_OK;
    case L::table: {
        const int32_t entry = table_entry(table, field.block);
        // The comparison is signed, so a negative entry is refused here instead of becoming a huge
        // unsigned length in the cast below.
        if (entry < 1 || entry > static_cast<int32_t>(QUENTA_MAX_BLOCK)) {
            if (field.absent_name)
                TAVIK_LOG_D("Block %s is not supported on this system\n", field.absent_name);
            return TAVIK_BAD_PARAMS;
        }
        *length = static_cast<uint32_t>(entry);
        return TAVIK_OK;
    }
    // Rows marked `none`, such as "bay_num", end here, so a field can be listed by name and still
    // be refused by get and set.
    default:
        return TAVIK_BAD_REG_NAME;
    }
}

// ---- Pure conversions ----

uint8_t quenta_neg_checksum(uint8_t byte) {
    // The cast matters for 0: 0x100 - 0 is 256, which wraps to 0. For 0x7B the result is 0x85, and
    // the two add up to 0x100.
    return static_cast<uint8_t>(0x100 - byte);
}

// The sum is kept in 32 bits and reduced once at the end, which gives the same low byte as
// reducing after each addition. A length of 0 counts as a good sum.
int quenta_sum_ok(const uint8_t* bytes, uint32_t length) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i)
        sum += bytes[i];
    return (sum & 0xFF) == 0;
}

void quenta_seal_block(uint8_t block, uint8_t* bytes, uint32_t length) {
    if (length == 0)
        return;
    // The sum starts from the block number, so the same content gets a different checksum in
    // another block. For block 8 holding C0 A8 01 0A and zeros, the sum is 0x17B, its low byte
    // 0x7B, and the last byte becomes 0x85.
    uint32_t sum = block;
    // The bound leaves out the last byte, so whatever stood in the checksum's place does not
    // affect the result.
    for (uint32_t i = 0; i + 1 < length; ++i)
        sum += bytes[i];
    bytes[length - 1] = quenta_neg_checksum(static_cast<uint8_t>(sum & 0xFF));
}

// Used between reading the pin map and writing it back. Bytes 2 and 6 pass through unchanged, byte
// 5 is cleared, and the others keep only the bits in their mask: 0xB3, for example, drops bits 2,
// 3 and 6 of byte 1.
void quenta_mask_pin_bytes(uint8_t* pins) {
    pins[0] &= 0xC0;
    pins[1] &= 0xB3;
    pins[3] &= 0xFE;
    pins[4] &= 0x03;
    pins[5] = 0;
    pins[7] &= 0x03;
}

tavik_status prepare_ip_v4_data(const char* text, uint8_t* buf) {
    CHECK_PARAM(text && buf);
    TAVIK_LOG_D("prepare_ip_v4_data: IP: %s\n", text);
    unsigned long long fields[4] = {};
    CHECK_RC(split_address(text, '.', 4, 0, 0x100, fields,
                           "prepare_ip_v4_data: Bad IP string, IP field should be less than 256 (0x100)",
                           "prepare_ip_v6_data: Bad IPv4 format"));
    for (int i = 0; i < 4; ++i)
        buf[i] = static_cast<uint8_t>(fields[i]);
    return TAVIK_OK;
}

tavik_status prepare_ip_v6_data(const char* text, uint8_t* buf) {
    CHECK_PARAM(text && buf);
    TAVIK_LOG_D("prepare_ip_v6_data: IP: %s\n", text);
    unsigned long long groups[8] = {};
    // The groups of an IPv6 address are written in hexadecimal: read in base 0, "2001" would
    // silently become 0x07D1.
    CHECK_RC(split_address(text, ':', 8, 16, 0x10000, groups,
                           "prepare_ip_v6_data: Bad IP string, IP field should be less than 65536 (0x10000)",
                           "prepare_ip_v4_v6_data: Bad IPv6 format"));
    for (int i = 0; i < 8; ++i) {
        // High byte first: the group "2001" is 0x2001 and becomes 0x20 followed by 0x01.
        buf[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
        buf[2 * i + 1] = static_cast<uint8_t>(groups[i]);
    }
    return TAVIK_OK;
}

// Ids are appended in table order, and an unset flag leaves no gap. If byte 1 is 0x21 and the
// other flags are clear, bits 0 and 5 give the ids 0x8 (rack_name) and 0x100 (IP), and the count
// is 2.
void quenta_changed_fields(const uint8_t* block2, uint32_t* list, uint32_t* count) {
    *count = 0;
    for (const change_flag& f : kChangeFlags)
        if (block2[f.byte] & (1u << f.bit))
            list[(*count)++] = quenta_field_id(f.block);
}

// ---- On the chip ----

tavik_status id_quenta_read_block(i2c_dev* dev, uint8_t block, uint32_t length, uint8_t* buf) {
    // The buffer must hold `length` bytes, checksum included. On a checksum failure it already
    // holds the bytes that were read, so callers have to go by the status, not by the content.
    CHECK_PARAM(dev && buf);
    CHECK_RC(com_bus_read(dev, dev->mfile, block, buf, length, dev->dev_info.slave_addr, dev->width));
    // The sum covers the bytes as read, including the checksum at the end, and the block passes
    // when the low 8 bits come to 0. The same loop prints the bytes at debug level 2, so they
    // appear before the verdict.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (tavik_dbg_on(2))
            printf("%x ", buf[i]);
        sum += buf[i];
    }
    if (sum & 0xFF) {
        TAVIK_LOG_D("\nblock_addr=%d len=%d check_sum=%x res=%x\n", block, length, sum, sum & 0xFF);
        return TAVIK_CHECK_SUM_FAILED;
    }
    return TAVIK_OK;
}

// The buffer is not const because sealing overwrites its last byte in place, so a caller sees the
// checksum there afterwards. At least one byte is required to hold it.
tavik_status id_quenta_write_block(i2c_dev* dev, uint8_t block, uint32_t length, uint8_t* buf) {
    CHECK_PARAM(dev && buf && length >= 1);
    quenta_seal_block(block, buf, length);
    CHECK_RC(com_bus_write(dev, dev->mfile, block, buf, length, dev->dev_info.slave_addr, dev->width));
    return TAVIK_OK;
}

tavik_status _id_query_quenta(i2c_dev* dev, quenta_info* info) {
    CHECK_PARAM(dev && info);
    if (dev->dev_info.type != QUENTA)
        return TAVIK_UNSUPPORTED_DEV;
    const int32_t* table = length_table(dev);
    // Only the mask is reset. The other members of a block that is skipped or fails its checksum
    // keep what the caller had there, which is why the record must arrive zero-filled.
    info->failed_blocks = 0;

    // Each step reads one block and stores its field; a block the table gives no length is
    // not carried by this module and is skipped.
    struct step {
        uint8_t block;
        uint32_t length;  // 0: the table's entry
        bool gated;       // read only when the table's entry is above 0
    };
    // Row order is the order of the reads. Rows with a length of 0 must be gated, since their
    // length comes from the table. The two mailboxes use the table only to learn whether they are
    // present and then read the full 41 bytes.
    static constexpr step kSteps[] = {
        {kIp, 9, false},
        {kPinBlock, kPinBlockLength, false},
        {kHostname, 33, false},
        {kTime, 0, true},
        {kFwver, 17, false},
        {kPower, 0, true},
        {kUrl, 33, false},
        {kRackName, 33, false},
        {kEnclName, 33, false},
        {kEnclSn, 17, false},
        {kRackId, 17, false},
        {kSwmToEm, QUENTA_MAX_BLOCK, true},
        {kEmToSwm, QUENTA_MAX_BLOCK, true},
    };
    for (const step& s : kSteps) {
        const int32_t entry = table_entry(table, s.block);
        if (s.gated && entry < 1)
            continue;
        // A row without its own length is gated, so its entry is at least 1 by now and the cast
        // cannot turn a negative number into a large one.
        uint32_t length = s.length ? s.length : static_cast<uint32_t>(entry);
        // Keeps the read inside `buf`. Unlike an absent block, an entry above 41 ends the whole
        // query, and the fields stored by earlier steps remain in the record.
        if (length > QUENTA_MAX_BLOCK)
            return TAVIK_BAD_PARAMS;
        // Cleared anew for each step, so a block shorter than its field, such as a 3-byte time
        // block, leaves zeros in the bytes it did not deliver rather than data from the step
        // before.
        uint8_t buf[QUENTA_BUFFER] = {};
        tavik_status stop = TAVIK_OK;
        if (quenta_mark_failed_block(id_quenta_read_block(dev, s.block, length, buf),
                                     quenta_field_id(s.block), info, &stop)) {
            // Reaching this branch with TAVIK_OK in `stop` means a checksum failure that is
            // already in the mask, so the loop simply moves on to the next block.
            if (stop != TAVIK_OK) {
                LOG_CHECK_RC(stop);
                return stop;
            }
            continue;
        }
        switch (s.block) {
        case kIp:
            memcpy(info->IP, buf, 4);
            break;
        case kPinBlock:
            // The decoded members are masked views of single pin bytes, while `pins` keeps all
            // eight as they were read, including bit 0 of byte 3, which `status` leaves out.
            info->health = buf[7] & 3;
            info->e_keying = buf[6];
            info->thermal = buf[4] & 3;
            info->status = buf[3] & 0xFE;
            memcpy(info->pins, buf, 8);
            break;
        case kHostname:
            // The limit of 32 keeps the checksum in the 33rd byte out of the text. The other text
            // fields do the same, with 16 for the 17-byte blocks.
            copy_text(info->hostname, sizeof info->hostname, buf, 32);
            break;
        case kTime:
            // Least significant byte first: 78 56 34 12 gives 0x12345678. The top byte is widened
            // to unsigned before the shift, because 0x80 or more shifted by 24 would not fit a
            // signed int.
            info->time = buf[0] | (buf[1] << 8) | (buf[2] << 16) | (static_cast<uint32_t>(buf[3]) << 24);
            break;
        case kFwver:
            copy_text(info->fwver, sizeof info->fwver, buf, 16);
            break;
        case kPower:
            info->power_consum = static_cast<uint16_t>(buf[0] | (buf[1] << 8));
            break;
        case kUrl:
            copy_text(info->URL, sizeof info->URL, buf, 32);
            break;
        case kRackName:
            copy_text(info->rack_name, sizeof info->rack_name, buf, 32);
            break;
        case kEnclName:
            copy_text(info->encl_name, sizeof info->encl_name, buf, 32);
            break;
        case kEnclSn:
            copy_text(info->encl_sn, sizeof info->encl_sn, buf, 16);
            break;
        case kRackId:
            copy_text(info->rack_id, sizeof info->rack_id, buf, 16);
            break;
        case kSwmToEm:
            // Copies the 40 content bytes and leaves out the checksum. Byte 40 of the record's
            // 41-byte array is not written here.
            memcpy(info->swm_to_em, buf, kMailbox);
            break;
        case kEmToSwm:
            memcpy(info->em_to_swm, buf, kMailbox);
            break;
        default:
            break;
        }
    }
    return TAVIK_OK;
}

tavik_status _id_get_quenta(i2c_dev* dev, uint32_t field_id, uint8_t* out) {
    CHECK_PARAM(dev && out);
    if (dev->dev_info.type != QUENTA)
        return TAVIK_UNSUPPORTED_DEV;
    // The id must name exactly one listed field; it is looked up before any transfer, so an
    // unknown id costs no bus access.
    const quenta_field* field = quenta_field_by_id(field_id);
    if (!field)
        return TAVIK_BAD_REG_NAME;
    uint32_t length = 0;
    CHECK_RC(quenta_block_length(*field, length_table(dev), &length));
    uint8_t buf[QUENTA_BUFFER] = {};
    CHECK_RC(id_quenta_read_block(dev, field->block, length, buf));
    // `out` is written only after the checksum has passed, so a failed get leaves it alone. It
    // receives the whole block, checksum byte included, at most 41 bytes.
    memcpy(out, buf, length);
    return TAVIK_OK;
}

// Turns the text into a complete block in a zeroed buffer and writes it in one transfer. Refused
// text returns before the write, and apart from health no field reads the chip first, so bytes the
// conversion does not fill go out as 0.
tavik_status _id_set_quenta(i2c_dev* dev, uint32_t field_id, const char* value) {
    CHECK_PARAM(dev && value);
    if (dev->dev_info.type != QUENTA)
        return TAVIK_UNSUPPORTED_DEV;
    const quenta_field* field = quenta_field_by_id(field_id);
    if (!field || field->value == V::none)
        return TAVIK_BAD_REG_NAME;
    uint32_t length = 0;
    CHECK_RC(quenta_block_length(*field, length_table(dev), &length));
    uint8_t buf[QUENTA_BUFFER] = {};
    unsigned long long number = 0;
    switch (field->value) {
    case V::health: {
        if (!whole_number(value, &number) || number > 3) {
            TAVIK_LOG_D("Bad given health, it should be 0 or 1\n");
            return TAVIK_BAD_QUENTA_FIELD_FORMAT;
        }
        // The pin map shares its block with other settings, so it is read, masked and then
        // changed. A failed read ends the set, which keeps a damaged pin map from being written
        // back.
        CHECK_RC(id_quenta_read_block(dev, field->block, length, buf));
        quenta_mask_pin_bytes(buf);
        // Masking has already reduced byte 7 to its low two bits, and these are replaced here, so
        // the byte ends up equal to the number given.
        buf[7] = static_cast<uint8_t>((buf[7] & 0xFC) | number);
        break;
    }
    case V::text:
        CHECK_RC(copy_str_field(buf, length, value, field_id));
        break;
    case V::ipv4:
        CHECK_RC(prepare_ip_v4_data(value, buf));
        break;
    case V::number16:
        if (!whole_number(value, &number)) {
            TAVIK_LOG_D("Bad given power consumption for setting into the quenta\n");
            return TAVIK_BAD_QUENTA_FIELD_FORMAT;
        }
        // Low byte first, matching how the query rebuilds the value: 300 is 0x012C and goes out as
        // 2C 01. Higher bits are dropped, so 65536 is written as 0.
        buf[0] = static_cast<uint8_t>(number);
        buf[1] = static_cast<uint8_t>(number >> 8);
        break;
    case V::number32:
        if (!whole_number(value, &number)) {
            TAVIK_LOG_D("Bad given time for setting into the quenta\n");
            return TAVIK_BAD_QUENTA_FIELD_FORMAT;
        }
        // Same byte order over four bytes, the reverse of how the query assembles `time`.
        for (int i = 0; i < 4; ++i)
            buf[i] = static_cast<uint8_t>(number >> (8 * i));
        break;
    case V::mailbox:
        memcpy(buf, value, strnlen(value, length));
        break;
    case V::ipv6:
        CHECK_RC(prepare_ip_v6_data(value, buf));
        break;
    default:
        return TAVIK_BAD_REG_NAME;
    }
    // The checksum is added in this call, so the cases above need only fill in the content.
    return id_quenta_write_block(dev, field->block, length, buf);
}

// The count is cleared before the read, so a caller sees 0 changed fields when the read fails. The
// interrupt block's length is the fixed 5 here; the module's length table is not consulted.
tavik_status _id_get_quenta_int(i2c_dev* dev, uint32_t* list, uint32_t* count) {
    CHECK_PARAM(dev && list && count);
    *count = 0;
    uint8_t buf[QUENTA_BUFFER] = {};
    CHECK_RC(id_quenta_read_block(dev, kIntBlock, kIntBlockLength, buf));
    quenta_changed_fields(buf, list, count);
    return TAVIK_OK;
}

tavik_status _id_dump_quenta_regs(const quenta_info* info) {
    CHECK_PARAM(info);
    const uint32_t failed = info->failed_blocks;
    // Prints the name and then, for a failed block, "FAILED" with the line end. The value is
    // printed only on a result of 1, so each field gets exactly one outcome. Blocks the query
    // skipped as absent are not in the mask and print as the record holds them, zeros if it was
    // zero-filled.
    auto label = [&](const char* name, uint8_t block) {
        printf("%-18s ", name);
        return quenta_block_failed(failed, quenta_field_id(block));
    };
    if (label("time", kTime))
        printf("%u\n", info->time);
    if (label("IP", kIp))
        printf("%d.%d.%d.%d\n", info->IP[0], info->IP[1], info->IP[2], info->IP[3]);
    if (label("hostname", kHostname))
        printf("\"%s\"\n", info->hostname);
    if (label("pin_map", kPinBlock)) {
        printf(" health: %#x", info->health);
        printf(" e_keying: %#x", info->e_keying);
        printf(" thermal: %#x", info->thermal);
        printf(" status: %#x", info->status);
        const uint8_t* p = info->pins;
        printf(" all pins: %#x %#x %#x %#x %#x %#x %#x %#x\n", p[0], p[1], p[2], p[3], p[4], p[5], p[6],
               p[7]);
    }
    if (label("fwver", kFwver))
        printf("\"%s\"\n", info->fwver);
    if (label("power_consum", kPower))
        printf("%d\n", info->power_consum);
    if (label("URL", kUrl))
        printf("\"%s\"\n", info->URL);
    if (label("rack_name", kRackName))
        printf("\"%s\"\n", info->rack_name);
    if (label("encl_name", kEnclName))
        printf("\"%s\"\n", info->encl_name);
    if (label("encl_sn", kEnclSn))
        printf("\"%s\"\n", info->encl_sn);
    if (label("rack_id", kRackId))
        printf("\"%s\"\n", info->rack_id);
    // Building the tuples turns each mailbox array into a pointer, so both have the same type and
    // can share one list. `box` therefore points into the caller's record and carries no size, and
    // kMailbox has to supply it.
    for (const auto& [name, block, box] : {std::tuple{"swm_to_em", kSwmToEm, info->swm_to_em},
                                           std::tuple{"em_to_swm", kEmToSwm, info->em_to_swm}}) {
        if (label(name, block)) {
            printf("\"%c%c%c\"\n", box[0], box[1], box[2]);
            hex_dump(box, kMailbox, 1);
        }
    }
    return TAVIK_OK;
}

// Raw access by block number: the field table and its length rules are bypassed, so `data` must
// have room for the `length` the caller chose.
tavik_status _id_quenta_read(i2c_dev* dev, uint32_t block, uint32_t length, int32_t* count, uint8_t* data) {
    CHECK_PARAM(dev && data);
    const tavik_status rc = id_quenta_read_block(dev, static_cast<uint8_t>(block), length, data);
    // The count is set before the status is checked, so it reads 0 on failure, even when a
    // checksum failure has left bytes in `data`.
    if (count)
        *count = rc == TAVIK_OK ? static_cast<int32_t>(length) : 0;
    CHECK_RC(rc);
    return TAVIK_OK;
}

// Raw counterpart of the read, with no field lookup and no pin masking: what the caller puts in a
// pin-map block is sent as it stands, apart from the checksum byte.
tavik_status _id_quenta_write(i2c_dev* dev, uint32_t block, uint32_t length, uint8_t* data) {
    CHECK_PARAM(dev && data);
    return id_quenta_write_block(dev, static_cast<uint8_t>(block), length, data);
}
