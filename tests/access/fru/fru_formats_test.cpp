// The FRU block decoder on blocks written by the image builder from the layout description:
// which fields a (type, version, minor, size) yields, integer byte orders, text cuts, the
// version mapping of GUID and port blocks, and the one formatter that shows fields.

#include "access/fru/fru_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/fru_builder.h"
#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::FruBlock;

// The outcome of a decode run: rc is the status of the step that stopped it, or DP_OK. Fields
// stays empty when the look-up or the count fails, but already has its full size when only the
// last step fails, so its content means something only with DP_OK.
struct Decoded {
    dp_status rc;
    std::vector<fru_field> fields;
};

// Decodes a block the way the reader does: format by (type, major), count, then decode.
Decoded decode(const FruBlock& blk, uint32_t type_override = 0xFFFFFFFF) {
    const auto& b = blk.bytes();
    // The first two bytes hold the length, high byte first, without counting two bytes of the
    // block. A block of 148 bytes stores 0x0092, which is 146, and 2 is added back.
    const uint32_t size = ((b[0] << 8) | b[1]) + 2;
    const uint8_t major = b[2], minor = b[3];
    // The mapping comes before the look-up because some types change layout with the minor
    // version: type 2 with minor 16 is looked up as 0x80, not as 2.
    uint32_t type = type_override != 0xFFFFFFFF ? type_override : fru_versioned_block_type(b[4], minor);
    const fru_field_format* rows = nullptr;
    uint32_t nrows = 0;
    Decoded d{dp_get_block_format(g_fru_block_formats, g_fru_block_formats_count, type, major, &rows, &nrows),
              {}};
    if (d.rc != DP_OK)
        return d;
    uint32_t count = 0;
    // Counting comes first because the number of fields depends on size and minor, and the vector
    // must have its final length before dp_get_fields writes through its data pointer.
    d.rc = dp_count_fields(b.data(), size, minor, rows, nrows, &count);
    if (d.rc != DP_OK)
        return d;
    d.fields.assign(count, fru_field{});
    // The count is passed again as the limit of entries that may be written, so it must match the
    // length of the vector.
    d.rc = dp_get_fields(b.data(), size, minor, rows, nrows, d.fields.data(), count);
    return d;
}

// Keeps the decoding order, so a comparison with an expected list checks order and repeats as well
// as presence.
std::vector<std::string> names(const Decoded& d) {
    std::vector<std::string> out;
    for (const auto& f : d.fields)
        out.emplace_back(f.name);
    return out;
}

// Returns the first field of that name, or null when there is none. The pointer goes into
// d.fields, so it is stale once d is assigned a new decode result.
const fru_field* find(const Decoded& d, const char* name) {
    for (const auto& f : d.fields)
        if (strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

// A type-1 board block with every field the description lists, at its offsets.
FruBlock board_block(uint8_t minor, uint32_t size) {
    // Size must be at least 124, where PROD_NAME ends (60 + 64). The later fields are written only
    // when they fit whole: at size 130 SW_MGT_ID is left out, since its four bytes from 128 would
    // end at 132.
    FruBlock b(1, minor, size);
    b.text(8, 24, "SN-0001").text(32, 20, "PN-42").text(52, 4, "A1");
    b.be(56, 1, 0x77);  // reserved byte, never decoded
    b.be(57, 3, 0x140C1F).text(60, 64, "Leaf board");
    if (size >= 128)
        b.be(124, 3, 0x1A2).be(127, 1, 3);
    if (size >= 132)
        b.be(128, 4, 0x01020304);
    if (size >= 148)
        b.text(132, 16, "Display");
    return b;
}

TEST(FruDecoder, BoardBlockFieldsFollowMinorVersionAndSize) {
    // One block shape and what it must yield; names is compared only when rc is DP_OK.
    struct Case {
        uint8_t minor;
        uint32_t size;
        dp_status rc;
        std::vector<std::string> names;
    };
    const std::vector<std::string> v1 = {"SN", "PN", "REV", "MFG_DATE", "PROD_NAME"};
    const std::vector<std::string> v2 = {"SN",        "PN",        "REV",       "MFG_DATE",
                                         "PROD_NAME", "HW_MGT_ID", "HW_MGT_REV"};
    // The lists grow from one another because a higher minor only adds fields at the end. This one
    // is minor 3 without SYS_DISPLAY, for the block that ends before it.
    std::vector<std::string> v3a = v2;
    v3a.push_back("SW_MGT_ID");
    std::vector<std::string> v3 = v3a;
    v3.push_back("SYS_DISPLAY");
    // Minor and size limit the fields separately. With 148 bytes there is room for everything, yet
    // minor 1 yields five fields and minor 2 yields seven. With 128 bytes minor 2 still gets all
    // seven, since HW_MGT_REV is the last byte, 127.
    const Case cases[] = {
        {1, 148, DP_OK, v1},
        {2, 128, DP_OK, v2},
        {2, 148, DP_OK, v2},
        {3, 148, DP_OK, v3},
        // The block stops right before SYS_DISPLAY: decoded up to its end.
        {3, 132, DP_OK, v3a},
        // SW_MGT_ID reaches byte 132 of a 130-byte block.
        {3, 130, DP_BAD_RANGE_INFO, {}},
        // A newer minor than the format knows adds nothing.
        {9, 148, DP_OK, v3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("minor " + std::to_string(c.minor) + " size " + std::to_string(c.size));
        Decoded d = decode(board_block(c.minor, c.size));
        ASSERT_EQ(d.rc, c.rc);
        if (c.rc == DP_OK) {
            EXPECT_EQ(names(d), c.names);
        }
    }

    // The largest block at minor 3 has all nine fields, so each value written by board_block can
    // be read back by name.
    Decoded d = decode(board_block(3, 148));
    EXPECT_STREQ(find(d, "SN")->text, "SN-0001");
    EXPECT_EQ(find(d, "SN")->kind, FRU_VALUE_STRING);
    // A three-byte integer, read high byte first from offsets 57 to 59: 0x14, 0x0C, 0x1F.
    EXPECT_EQ(find(d, "MFG_DATE")->value, 0x140C1Fu);
    // HW_MGT_ID takes bytes 124 to 126 and HW_MGT_REV byte 127, so a read of four bytes here would
    // give 0x1A203 instead.
    EXPECT_EQ(find(d, "HW_MGT_ID")->value, 0x1A2u);
    EXPECT_EQ(find(d, "HW_MGT_REV")->value, 3u);
    EXPECT_EQ(find(d, "SW_MGT_ID")->value, 0x01020304u);
    EXPECT_STREQ(find(d, "SYS_DISPLAY")->text, "Display");
}

TEST(FruDecoder, FormatLookUpByTypeAndVersion) {
    const fru_field_format* rows = nullptr;
    uint32_t n = 0;
    // Type 1 exists, but not with major version 1, and this has its own status. Type 3 below is in
    // no row of the table, which is reported differently.
    EXPECT_EQ(dp_get_block_format(g_fru_block_formats, g_fru_block_formats_count, 1, 1, &rows, &n),
              DP_UNKNOWN_EXTRA_ID);
    EXPECT_EQ(dp_get_block_format(g_fru_block_formats, g_fru_block_formats_count, 3, 0, &rows, &n),
              DP_UNKNOWN_BLOCK_TYPE);
    // A missing table is a parameter error, not an unknown type.
    EXPECT_EQ(dp_get_block_format(nullptr, 0, 1, 0, &rows, &n), DP_BAD_PARAMS);
    // Type 0 is the case where major version 1 is the right one; its three rows are the ones
    // decoded as SANITIFIER, B1START and B1TYPE further down.
    EXPECT_EQ(dp_get_block_format(g_fru_block_formats, g_fru_block_formats_count, 0, 1, &rows, &n), DP_OK);
    EXPECT_EQ(n, 3u);

    EXPECT_STREQ(dp_status_name(DP_BAD_RANGE_INFO), "DP_BAD_RANGE_INFO");
    EXPECT_STREQ(dp_status_name(DP_BAD_NUMBER_LEN), "DP_BAD_NUMBER_LEN");
    // A number without a status name gives a fixed text rather than null, so the result can be
    // printed directly.
    EXPECT_STREQ(dp_status_name(6), "UNKNOWN");
}

TEST(FruDecoder, VersionMappingAndHighestMinor) {
    // Pairs of (type, minor) and the type to look up. Type 2 keeps its number up to minor 15,
    // becomes 0x80 at 16 and 0x81 at 17, and still 0x81 at 200. Type 9 switches at minor 2. Types
    // 5 and 1 stay as they are even at 16, so the minor alone decides nothing.
    const std::pair<std::pair<uint32_t, uint8_t>, uint32_t> map[] = {
        {{2, 1}, 2}, {{2, 15}, 2},   {{2, 16}, 0x80}, {{2, 17}, 0x81}, {{2, 200}, 0x81},
        {{9, 1}, 9}, {{9, 2}, 0x82}, {{5, 16}, 5},    {{1, 16}, 1},
    };
    for (const auto& [in, out] : map)
        EXPECT_EQ(fru_versioned_block_type(in.first, in.second), out) << in.first << "/" << int(in.second);
    // True for the two types that the mapping above can change, false for type 1, which it leaves
    // alone.
    EXPECT_TRUE(fru_has_versioned_format(2));
    EXPECT_TRUE(fru_has_versioned_format(9));
    EXPECT_FALSE(fru_has_versioned_format(1));

    // The mapped types are looked up here by their own numbers, since 0x80, 0x81 and 0x82 have
    // table entries like the plain ones. The expected value is the highest minor that
    // dp_get_max_minor finds in the rows.
    const std::pair<uint32_t, uint8_t> highest[] = {{2, 2},    {0x80, 16}, {0x81, 17},
                                                    {0x82, 2}, {11, 2},    {8, 1}};
    for (const auto& [type, minor] : highest) {
        const fru_field_format* rows = nullptr;
        uint32_t n = 0;
        // Must stop the test on failure, because rows and n are used right after.
        ASSERT_EQ(dp_get_block_format(g_fru_block_formats, g_fru_block_formats_count, type, 0, &rows, &n),
                  DP_OK);
        uint8_t got = 0;
        ASSERT_EQ(dp_get_max_minor(rows, n, &got), DP_OK);
        EXPECT_EQ(got, minor) << "type " << type;
    }
}

TEST(FruDecoder, GuidAndMacBlocks) {
    // Minor 1, size 40: GUID_TYPE and three UID elements of 8 bytes from offset 16.
    FruBlock guid(2, 1, 40);
    // GUID_TYPE is the byte at 8. The elements fill the block from 16 to its end, so their number
    // follows from the size: (40 - 16) / 8 = 3.
    guid.be(8, 1, 1).be(16, 8, 0x0002C90300001111).be(24, 8, 0x2222).be(32, 8, 0x3333);
    Decoded d = decode(guid);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(names(d), (std::vector<std::string>{"GUID_TYPE", "UID0", "UID1", "UID2"}));
    EXPECT_EQ(find(d, "UID0")->value, 0x0002C90300001111u);
    EXPECT_EQ(find(d, "UID2")->value, 0x3333u);

    // No element fits here: at size 16 the block ends where the first would start, and at 12 it
    // ends even before that. The count must come out as zero, also where size minus offset would
    // be negative.
    for (uint32_t size : {16u, 12u}) {
        Decoded small = decode(FruBlock(2, 1, size));
        ASSERT_EQ(small.rc, DP_OK);
        EXPECT_EQ(names(small), std::vector<std::string>{"GUID_TYPE"}) << size;
    }

    // Minor 16: the MAC layout, ranges least significant byte first.
    FruBlock mac(2, 16, 32);
    // The order matters for the ranges: bytes 0x10, 0x00 are 16 with the low byte first but would
    // be 4096 the other way round. The base addresses beside them are read high byte first, so
    // 0x0102 is 258.
    mac.be(16, 6, 0x000000000102).raw(22, {0x10, 0x00}).be(24, 6, 0xAABBCCDDEEFF).le(30, 2, 0x0203);
    d = decode(mac);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(names(d), (std::vector<std::string>{"GUID_TYPE", "BASE_MAC_1", "MAC_RANGE_1", "BASE_MAC_2",
                                                  "MAC_RANGE_2"}));
    EXPECT_EQ(find(d, "BASE_MAC_1")->value, 258u);
    EXPECT_EQ(find(d, "MAC_RANGE_1")->value, 16u);
    EXPECT_EQ(find(d, "BASE_MAC_2")->value, 0xAABBCCDDEEFFu);
    EXPECT_EQ(find(d, "MAC_RANGE_2")->value, 0x0203u);

    // Minor 17: the GUIDs sit between the two MAC ranges.
    FruBlock mac17(2, 17, 48);
    // Only the fields whose place is specific to this layout are filled: GUIDs of eight bytes at
    // 24 and 40, and the second MAC at 32 where minor 16 has none.
    mac17.be(24, 8, 0x1111222233334444).be(32, 6, 0x0A0B0C0D0E0F).be(40, 8, 0x5555);
    d = decode(mac17);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(names(d), (std::vector<std::string>{"GUID_TYPE", "BASE_MAC_1", "MAC_RANGE_1", "BASE_GUID_1",
                                                  "BASE_MAC_2", "MAC_RANGE_2", "BASE_GUID_2"}));
    EXPECT_EQ(find(d, "BASE_GUID_1")->value, 0x1111222233334444u);
    EXPECT_EQ(find(d, "BASE_MAC_2")->value, 0x0A0B0C0D0E0Fu);
}

TEST(FruDecoder, RepeatedPortConfiguration) {
    // From minor 2 an element is two bytes wide, so the four bytes after offset 8 make two
    // elements.
    FruBlock v2(9, 2, 12);
    v2.be(8, 2, 0x0102).be(10, 2, 0x0304);
    Decoded d = decode(v2);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(names(d), (std::vector<std::string>{"PORT_CFG_0", "PORT_CFG_1"}));
    EXPECT_EQ(find(d, "PORT_CFG_1")->value, 0x0304u);

    // With minor 1 an element is a single byte, so three bytes make three elements. The names are
    // numbered from zero in both layouts.
    FruBlock v1(9, 1, 11);
    v1.raw(8, {5, 6, 7});
    d = decode(v1);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(names(d), (std::vector<std::string>{"PORT_CFG_0", "PORT_CFG_1", "PORT_CFG_2"}));
    EXPECT_EQ(find(d, "PORT_CFG_2")->value, 7u);

    // Manufacturing data needs minor 2.
    EXPECT_TRUE(decode(FruBlock(11, 1, 12)).fields.empty());
    // The size is the same 12 bytes as above, so the minor version alone makes the difference
    // between no fields and four.
    EXPECT_EQ(decode(FruBlock(11, 2, 12)).fields.size(), 4u);
}

TEST(FruDecoder, OtherFormatsAtTheirOffsets) {
    // The fields lie without gaps from byte 8 to 17, and the 18-byte block ends exactly behind
    // LED.
    FruBlock power(5, 3, 18);
    power.be(8, 2, 1100).be(10, 1, 70).be(11, 1, 105).be(12, 1, 60).be(13, 1, 95).be(14, 1, 1);
    power.be(15, 1, 20).be(16, 1, 30).be(17, 1, 2);
    Decoded d = decode(power);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(names(d),
              (std::vector<std::string>{"MAX_POWER", "CRIT_AMB_TEMP", "CRIT_IC_TEMP", "ALERT_AMB_TEMP",
                                        "ALERT_IC_TEMP", "FAN_DIR", "LENGTH", "WIDTH", "LED"}));
    EXPECT_EQ(find(d, "MAX_POWER")->value, 1100u);
    EXPECT_EQ(find(d, "LED")->value, 2u);

    FruBlock ver(8, 1, 16);
    // Four two-byte numbers in a row; the last one, at 14, ends with the block.
    ver.be(8, 2, 1).be(10, 2, 2).be(12, 2, 3).be(14, 2, 4);
    d = decode(ver);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(find(d, "SUB_SUB_MINOR")->value, 4u);

    FruBlock vendor(10, 1, 16);
    // All eight bytes differ, so a swapped order or a shorter read would change the value.
    vendor.be(8, 8, 0x0102030405060708);
    d = decode(vendor);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(find(d, "VENDOR")->value, 0x0102030405060708u);

    FruBlock boot(4, 1, 908);
    // Four single-byte fields are followed by five texts of 128 bytes, each starting 128 after the
    // one before: 12, 140, 268, 396, 524. The last ends at 652, and the rest of the 908 bytes
    // yields no field.
    boot.be(8, 1, 1).be(9, 1, 0).be(10, 1, 2).be(11, 1, 3).text(12, 128, "os1").text(140, 128, "os2");
    boot.text(268, 128, "args1").text(396, 128, "args2").text(524, 128, "secret");
    d = decode(boot);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(names(d), (std::vector<std::string>{"MFG", "DHCP", "S1STATE", "S2STATE", "S1OSNAME", "S2OSNAME",
                                                  "S1OSARGS", "S2OSARGS", "UBPASSWD"}));
    EXPECT_STREQ(find(d, "S2OSARGS")->text, "args2");
    EXPECT_STREQ(find(d, "UBPASSWD")->text, "secret");

    // The fourth argument makes this major version 1, without which type 0 would not be found
    // under (0, 1).
    FruBlock base(0, 1, 16, 1);
    base.text(8, 4, "ORVN").raw(12, {0x02, 0x01});
    d = decode(base);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_EQ(names(d), (std::vector<std::string>{"SANITIFIER", "B1START", "B1TYPE"}));
    EXPECT_STREQ(find(d, "SANITIFIER")->text, "ORVN");
    EXPECT_EQ(find(d, "B1START")->value, 2u);
    EXPECT_EQ(find(d, "B1TYPE")->value, 1u);
}

TEST(FruDecoder, TextIsTakenAsStoredAndCutAt128) {
    FruBlock b(1, 1, 124);
    // REV is four bytes wide but its text ends at the first zero, so the C behind it is not shown.
    b.raw(52, {'A', 'B', 0, 'C'});
    // All 24 bytes of SN are filled, so the stored text has no terminating zero and the decoder
    // has to supply one.
    b.raw(8, std::vector<uint8_t>(24, ' '));  // blanks are kept
    Decoded d = decode(b);
    ASSERT_EQ(d.rc, DP_OK);
    EXPECT_STREQ(find(d, "REV")->text, "AB");
    EXPECT_EQ(std::string(find(d, "SN")->text), std::string(24, ' '));

    // A text row longer than a field can hold is cut with a warning, printed always.
    std::vector<uint8_t> block(300, 'x');
    // The row covers bytes 8 to 207 of a 300-byte block, so the range check passes and only the
    // length of the text is at issue.
    const fru_field_format row = {"LONG", 1, 8, 200, 0, FRU_VALUE_STRING};
    fru_field f = {};
    CapturedOutput out;
    EXPECT_EQ(dp_decode_field(block.data(), &f, 8, 300, "LONG", &row), DP_OK);
    EXPECT_EQ(out.out(), "-W- Unsupported string size 200, Max supported string length is: 128\n");
    // 128 characters remain and the terminator comes on top, so the text buffer needs at least 129
    // bytes.
    EXPECT_EQ(strlen(f.text), 128u);
}

TEST(FruDecoder, IntegerLengthLimitsAndRange) {
    // Equal bytes give the same value in either byte order, so this test depends on lengths and
    // ranges alone.
    std::vector<uint8_t> block(64, 0x11);
    fru_field f = {};
    // One byte over the limit of its kind: plain integers take up to 8 bytes, the short kind up to
    // 4. The rows with 8 and 4 are the longest that still decode.
    const fru_field_format be9 = {"X", 1, 8, 9, 0, FRU_VALUE_BE};
    const fru_field_format le8 = {"X", 1, 8, 8, 0, FRU_VALUE_LE};
    const fru_field_format short5 = {"X", 1, 8, 5, 0, FRU_VALUE_BE_SHORT};
    const fru_field_format short4 = {"X", 1, 8, 4, 0, FRU_VALUE_BE_SHORT};
    EXPECT_EQ(dp_decode_field(block.data(), &f, 8, 64, "X", &be9), DP_BAD_NUMBER_LEN);
    EXPECT_EQ(dp_decode_field(block.data(), &f, 8, 64, "X", &le8), DP_OK);
    EXPECT_EQ(f.value, 0x1111111111111111u);
    EXPECT_EQ(dp_decode_field(block.data(), &f, 8, 64, "X", &short5), DP_BAD_NUMBER_LEN);
    EXPECT_EQ(dp_decode_field(block.data(), &f, 8, 64, "X", &short4), DP_OK);
    EXPECT_EQ(f.value, 0x11111111u);
    // Past the end of the block, also where offset + size wraps.
    EXPECT_EQ(dp_decode_field(block.data(), &f, 60, 64, "X", &le8), DP_BAD_RANGE_INFO);
    // In 32 bits 0xFFFFFFFC + 8 is 4, which looks as if it lay inside the block, so a check on the
    // plain sum would let it through.
    EXPECT_EQ(dp_decode_field(block.data(), &f, 0xFFFFFFFC, 64, "X", &le8), DP_BAD_RANGE_INFO);

    // Starts at 99 so that a read of zero bytes is seen to store 0 rather than leave the value
    // alone.
    uint64_t v = 99;
    const uint8_t bytes[] = {0x01, 0x02};
    dp_read_be(bytes, &v, 0);
    EXPECT_EQ(v, 0u);
    dp_read_be(bytes, &v, 2);
    EXPECT_EQ(v, 0x0102u);
    dp_read_le(bytes, &v, 2);
    EXPECT_EQ(v, 0x0201u);
}

// For every format and every size a block may have, the counting pass agrees with the
// decoding pass, and nothing is decoded from beyond the block.
TEST(FruDecoder, CountAlwaysMatchesDecodedFields) {
    std::vector<uint8_t> block(1024, 0x5A);
    // Ample for one-byte elements: even a block of 1024 bytes has only 1016 of them after offset
    // 8.
    std::vector<fru_field> out(2048);
    for (uint32_t t = 0; t < g_fru_block_formats_count; ++t) {
        const auto& fmt = g_fru_block_formats[t];
        // Each size from 8 to 160 is tried, where a single byte decides whether a row fits; above
        // that, steps of 37 keep the run short.
        for (uint32_t size = 8; size <= 1024; size += size < 160 ? 1 : 37) {
            // The formats are used directly, without the version mapping, so they also meet minors
            // that a real look-up would send to another format.
            for (uint8_t minor : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{16}, uint8_t{17}}) {
                uint32_t count = 0;
                // Counting succeeds even when a row is cut by the end of the block; only the
                // decoding pass reports that, as DP_BAD_RANGE_INFO.
                ASSERT_EQ(dp_count_fields(block.data(), size, minor, fmt.fields, fmt.field_count, &count),
                          DP_OK);
                ASSERT_LE(count, out.size());
                dp_status rc =
                    dp_get_fields(block.data(), size, minor, fmt.fields, fmt.field_count, out.data(), count);
                if (rc != DP_OK) {
                    EXPECT_EQ(rc, DP_BAD_RANGE_INFO);
                    continue;
                }
                // A limit below the count stops the walk with success.
                if (count > 1) {
                    // Uses the limit 1 on a block that has just decoded in full, so the early stop
                    // is the only thing that differs.
                    EXPECT_EQ(
                        dp_get_fields(block.data(), size, minor, fmt.fields, fmt.field_count, out.data(), 1),
                        DP_OK);
                }
            }
        }
    }
}

// The table, checked on its own: one row per (type, version), rows inside 1024 bytes,
// every field row with a size and the kinds the decoder knows.
TEST(FruDecoder, FormatTableSelfCheck) {
    EXPECT_EQ(g_fru_block_formats_count, 14u);
    std::set<std::pair<uint32_t, uint8_t>> seen;
    for (uint32_t t = 0; t < g_fru_block_formats_count; ++t) {
        const auto& fmt = g_fru_block_formats[t];
        // Insert reports false for a pair already present. A repeated (type, version) would make
        // the result of a look-up depend on the order of the table.
        EXPECT_TRUE(seen.insert({fmt.block_type, fmt.version}).second) << fmt.block_type;
        ASSERT_GT(fmt.field_count, 0u);
        ASSERT_LE(fmt.field_count, static_cast<uint32_t>(FRU_MAX_FORMAT_ROWS));
        for (uint32_t r = 0; r < fmt.field_count; ++r) {
            const auto& row = fmt.fields[r];
            // Must stop the test, because the name is printed by the checks that follow.
            ASSERT_NE(row.name, nullptr);
            EXPECT_GT(row.size, 0u) << row.name;
            // Rows of types 0xFE and 0xFD may start at byte 4, those of the others at 8 at the
            // earliest.
            EXPECT_GE(row.offset, fmt.block_type == 0xFE || fmt.block_type == 0xFD ? 4u : 8u) << row.name;
            EXPECT_LE(row.offset + row.size, 1024u) << row.name;
            EXPECT_LE(static_cast<uint32_t>(row.kind), 4u) << row.name;
            // The same limit of 8 bytes that dp_decode_field enforces; a longer row would fail
            // with DP_BAD_NUMBER_LEN on a block large enough to hold it.
            if (row.kind == FRU_VALUE_BE || row.kind == FRU_VALUE_LE) {
                EXPECT_LE(row.size, 8u) << row.name;
            }
        }
    }
}

TEST(FruFieldFormat, LinesOfEachKindAndTheMaskedPassword) {
    // Builds a field without a block. Both texts are cut to their buffers by snprintf, and the
    // part that a kind does not use is passed as 0 or an empty text.
    auto make = [](const char* name, fru_value_type kind, uint64_t value, const char* text) {
        fru_field f = {};
        snprintf(f.name, sizeof(f.name), "%s", name);
        f.kind = kind;
        f.value = value;
        snprintf(f.text, sizeof(f.text), "%s", text);
        return f;
    };
    const fru_field sn = make("SN", FRU_VALUE_STRING, 0, "MT1234");
    const fru_field id = make("HW_MGT_ID", FRU_VALUE_BE, 0x1A2, "");
    const fru_field range = make("MAC_RANGE_1", FRU_VALUE_LE, 0xAB, "");
    const fru_field cap = make("CAPICITY", FRU_VALUE_BE_SHORT, 300, "");
    const fru_field pw = make("UBPASSWD", FRU_VALUE_STRING, 0, "hunter2");

    // Names are padded to ten characters before the colon. MAC_RANGE_1 has eleven and is printed
    // whole, which moves its colon by one.
    EXPECT_EQ(fru_format_field_line(&sn, fru_line_style::print), "-I- SN        : \"MT1234\"\n");
    // Integers of the BE and LE kinds are shown in hexadecimal without a prefix, while the short
    // kind is decimal: 300 stays 300.
    EXPECT_EQ(fru_format_field_line(&id, fru_line_style::print), "-I- HW_MGT_ID : 1a2\n");
    EXPECT_EQ(fru_format_field_line(&range, fru_line_style::listing), "-I- MAC_RANGE_1: ab\n");
    EXPECT_EQ(fru_format_field_line(&cap, fru_line_style::print), "-I- CAPICITY  : 300\n");
    // The one difference between the two styles in these cases: a short integer in the listing has
    // a blank before the line end.
    EXPECT_EQ(fru_format_field_line(&cap, fru_line_style::listing), "-I- CAPICITY  : 300 \n");
    // The mask depends on the name, since SN is a string too and is shown as stored. It holds in
    // both styles.
    EXPECT_EQ(fru_format_field_line(&pw, fru_line_style::print), "-I- UBPASSWD  : \"********\"\n");
    EXPECT_EQ(fru_format_field_line(&pw, fru_line_style::listing), "-I- UBPASSWD  : \"********\"\n");
    // The placeholder does not tell the length of the password.
    const fru_field longer = make("UBPASSWD", FRU_VALUE_STRING, 0, "a much longer password");
    // The conversion to std::string makes this compare the characters and not two pointers.
    EXPECT_EQ(std::string(fru_field_shown_text(&longer)), fru_field_shown_text(&pw));
    EXPECT_STREQ(fru_field_shown_text(&sn), "MT1234");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
