// The QUENTA driver: its pure conversions by tables (checksums, pin mask, addresses, block
// lengths, changed fields), then on the chip model the block writes and reads with their
// checksums, the query with and without a block-length table, one field's get and set, the
// changed-field list and the printer.

#include "power/quenta.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/chips/quenta.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"

namespace {
namespace TAVIK_UNITY_ID {

using Bytes = std::vector<uint8_t>;
using tavik::sim::CapturedOutput;
using tavik::sim::QuentaChip;

// The fixture uses these for both the chip model and the device record; if they differed, the
// driver's transfers would miss the model.
constexpr int kBus = 9;
constexpr uint8_t kAddr = 0x7e;

TEST(QuentaChecksum, SumsAndSeals) {
    EXPECT_EQ(quenta_neg_checksum(0x00), 0x00);
    EXPECT_EQ(quenta_neg_checksum(0x01), 0xFF);
    // The checksum is what brings the low byte of the sum to zero: 0x2D + 0xD3 = 0x100.
    EXPECT_EQ(quenta_neg_checksum(0x2D), 0xD3);
    const Bytes sums_0x100 = {0x80, 0x7F, 0x01};
    const Bytes sums_0x101 = {0x80, 0x7F, 0x02};
    // Just the low byte of the sum counts. 0x80 + 0x7F + 0x01 is 0x100 and passes, while one more
    // gives 0x101 and fails.
    EXPECT_TRUE(quenta_sum_ok(sums_0x100.data(), 3));
    EXPECT_FALSE(quenta_sum_ok(sums_0x101.data(), 3));
    // The written checksum brings the block number in too.
    Bytes block = {'a', 'b', 'c', 0};
    // The length of 4 includes the checksum byte, which is the last one. 7 + 0x61 + 0x62 + 0x63 =
    // 0x12D, whose low byte 0x2D needs 0xD3.
    quenta_seal_block(7, block.data(), 4);
    EXPECT_EQ(block[3], 0xD3);
}

TEST(QuentaPins, WriteBackMask) {
    std::array<uint8_t, 8> pins;
    // With all bits set on the way in, the result shows which bits survive. Bytes 2 and 6 pass
    // whole, byte 5 is cleared, and byte 7 keeps its low two bits, where the health value goes.
    pins.fill(0xFF);
    quenta_mask_pin_bytes(pins.data());
    EXPECT_EQ(pins, (std::array<uint8_t, 8>{0xC0, 0xB3, 0xFF, 0xFE, 0x03, 0x00, 0xFF, 0x03}));
}

TEST(QuentaAddresses, Ipv4) {
    struct Case {
        const char* text;
        tavik_status rc;
        std::array<uint8_t, 4> bytes;
    };
    // The prefix of a group picks its base, so 0x0a is 10 and 010 is octal 8. An empty group
    // counts as 0, but there must be exactly four groups, each at most 255 and with nothing after
    // its digits.
    const Case cases[] = {
        {"10.0.0.1", TAVIK_OK, {10, 0, 0, 1}},
        {"0x0a.010.0.1", TAVIK_OK, {10, 8, 0, 1}},
        {"255..7.0", TAVIK_OK, {255, 0, 7, 0}},
        {"10.0.0", TAVIK_BAD_QUENTA_FIELD_FORMAT, {}},
        {"10.0.0.1.5", TAVIK_BAD_QUENTA_FIELD_FORMAT, {}},
        {"256.1.1.1", TAVIK_BAD_QUENTA_FIELD_FORMAT, {}},
        {"1.2.3.x", TAVIK_BAD_QUENTA_FIELD_FORMAT, {}},
        {"1.2.3.4 ", TAVIK_BAD_QUENTA_FIELD_FORMAT, {}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4> buf{};
        const std::string before = c.text;
        EXPECT_EQ(prepare_ip_v4_data(c.text, buf.data()), c.rc) << c.text;
        if (c.rc == TAVIK_OK) {
            EXPECT_EQ(buf, c.bytes) << c.text;
        }
        EXPECT_EQ(before, c.text) << "the text is read, never cut";
    }
}

TEST(QuentaAddresses, Ipv6GroupsMostSignificantByteFirst) {
    std::array<uint8_t, 16> buf{};
    // Groups are hexadecimal, as an IPv6 address is written; a "0x" before one changes nothing.
    ASSERT_EQ(prepare_ip_v6_data("fe80:0:0:0:0x1234:0:FFFF:1", buf.data()), TAVIK_OK);
    EXPECT_EQ(buf,
              (std::array<uint8_t, 16>{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0, 0, 0xFF, 0xFF, 0, 1}));
    // Seven colons make eight groups, and the six empty ones are zero. The usual double-colon
    // shorthand is not expanded, which is why 1::8, with three groups, is among the refused texts
    // below.
    ASSERT_EQ(prepare_ip_v6_data("1:::::::8", buf.data()), TAVIK_OK);
    EXPECT_EQ(buf[1], 1);
    EXPECT_EQ(buf[15], 8);
    ASSERT_EQ(prepare_ip_v6_data("2001:db8:0:0:0:0:0:10", buf.data()), TAVIK_OK);
    // Group 2001 is split into 0x20 and 0x01, and the last group, 10, is read as 0x10 and not as
    // decimal ten.
    EXPECT_EQ(buf[0], 0x20);
    EXPECT_EQ(buf[1], 0x01);
    EXPECT_EQ(buf[15], 0x10);
    for (const char* bad : {"1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "10000:0:0:0:0:0:0:0", "g::::::0", "1::8"})
        EXPECT_EQ(prepare_ip_v6_data(bad, buf.data()), TAVIK_BAD_QUENTA_FIELD_FORMAT) << bad;
}

TEST(QuentaFields, BlockLengthByFieldAndTable) {
    std::array<int32_t, QUENTA_BLOCK_COUNT> table{};
    // The table is indexed by block number: 20 is time and 17 is power_consum. The latter is one
    // above the longest block of 41 bytes, so it is refused.
    table[20] = 5;
    table[17] = 42;
    struct Case {
        const char* field;
        const int32_t* table;
        tavik_status rc;
        uint32_t length;
    };
    // The first three fields have a fixed length and need no table; their lengths include the
    // checksum byte, so hostname is 32 bytes of text plus one. time needs a table, and an entry of
    // 0, as for IPv6, is refused like one that is too long. The last two fields have no block to
    // read whether or not a table is given.
    const Case cases[] = {
        {"hostname", nullptr, TAVIK_OK, 33},
        {"quenta_ver", nullptr, TAVIK_OK, 3},
        {"fwver", nullptr, TAVIK_OK, 17},
        {"time", nullptr, TAVIK_BAD_PARAMS, 0},
        {"time", table.data(), TAVIK_OK, 5},
        {"power_consum", table.data(), TAVIK_BAD_PARAMS, 0},
        {"IPv6", table.data(), TAVIK_BAD_PARAMS, 0},
        {"bay_num", table.data(), TAVIK_BAD_REG_NAME, 0},
        {"swm_to_mmb", nullptr, TAVIK_BAD_REG_NAME, 0},
    };
    for (const Case& c : cases) {
        const quenta_field* f = quenta_field_by_name(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        // Set to 0 before the call, so the comparison with 0 in the refused cases shows that no
        // length was handed out.
        uint32_t length = 0;
        EXPECT_EQ(quenta_block_length(*f, c.table, &length), c.rc) << c.field;
        EXPECT_EQ(length, c.length) << c.field;
    }
    // One row per block, the field id its bit; names are exact.
    EXPECT_EQ(quenta_field_by_name("Hostname"), nullptr);
    // A field id is 1 shifted left by the block number, so 0x8000000 is block 27. Bit 24 has no
    // row in the table.
    EXPECT_EQ(quenta_field_by_id(0x8000000), quenta_field_by_name("fwver"));
    EXPECT_EQ(quenta_field_by_id(0x1000000), nullptr);
    // Comparing addresses also catches two rows with the same block, since the lookup would return
    // one row for both.
    for (const quenta_field& f : quenta_fields)
        EXPECT_EQ(quenta_field_by_id(quenta_field_id(f.block)), &f) << f.name;
}

TEST(QuentaFields, ChangedFieldFlags) {
    // 0x11 has two bits set and 0x02 has one, which gives three ids: rack_name (block 3), hostname
    // (block 7) and time (block 20).
    const uint8_t block2[5] = {0, 0x11, 0x00, 0x02, 0};
    uint32_t list[MAX_QUENTA_INT_NUM] = {};
    uint32_t count = 0;
    quenta_changed_fields(block2, list, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[0], 0x8u);
    EXPECT_EQ(list[1], 0x80u);
    EXPECT_EQ(list[2], 0x100000u);
    const uint8_t all[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    quenta_changed_fields(all, list, &count);
    // Not every flag bit has a field, so all ones yields nine ids. The count is replaced and not
    // added to the earlier three.
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(list[7], 0x20000u);
}

// ---- On the chip model ----

struct Quenta : ::testing::Test {
    // Gives the chip a set of readable blocks, so that a test changes just what it is about. No
    // block-length table is attached, so the blocks that need one stay out of reach until a test
    // supplies it.
    Quenta() {
        s.sim.add_chip(kBus, kAddr, chip);
        tree.place_i2c(dev, kBus, kAddr);
        dev.dev_info.type = QUENTA;
        dev.dev_info.name = "QUENTA";
        dev.width = 1;
        dev.mfile = &stream;
        chip->set_text(7, "sw1");
        chip->set_block(8, {10, 1, 2, 3});
        chip->set_block(1, {0xFF, 0xFF, 0x5A, 0xFF, 0xFF, 0xFF, 0x42, 0xFE, 0x11, 0x22});
        chip->set_text(3, "rack-a");
        chip->set_text(4, "encl-b");
        chip->set_text(27, "1.0");
    }
    // The bytes of the last write to the chip: the block number, then the block.
    Bytes last_write() const { return chip->writes().empty() ? Bytes{} : chip->writes().back(); }

    // Declared first and so destroyed last, after the device and the stream that dev points to.
    tavik::sim::SimScope s;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    std::shared_ptr<QuentaChip> chip = std::make_shared<QuentaChip>();
    i2c_dev dev;
};

TEST_F(Quenta, TextFieldsOnTheWire) {
    ASSERT_EQ(_id_set_quenta(&dev, 0x80, "abc"), TAVIK_OK);
    Bytes want = {7, 'a', 'b', 'c'};
    // The text is padded with zeros to its full 32 bytes, so a shorter name leaves nothing of a
    // longer one behind. The checksum comes after the padding, making 34 bytes with the block
    // number.
    want.resize(1 + 32, 0);
    want.push_back(0xD3);
    EXPECT_EQ(last_write(), want);
    EXPECT_EQ(chip->refused_writes(), 0);

    const std::string name33(33, 'h');
    ASSERT_EQ(_id_set_quenta(&dev, 0x80, name33.c_str()), TAVIK_OK);
    EXPECT_EQ(chip->block(7), Bytes(32, 'h'));
    // The count taken here shows that a refused text causes no write. By the end of the test it
    // has grown by one, for the valid address.
    const size_t writes = chip->writes().size();
    EXPECT_EQ(_id_set_quenta(&dev, 0x80, std::string(34, 'h').c_str()), TAVIK_BAD_QUENTA_FIELD_FORMAT);
    EXPECT_EQ(chip->writes().size(), writes);

    ASSERT_EQ(_id_set_quenta(&dev, 0x100, "10.0.0.1"), TAVIK_OK);
    const Bytes ip = last_write();
    // The block number, then nine bytes: the address in the first four and the checksum in the
    // last.
    ASSERT_EQ(ip.size(), 1u + 9);
    EXPECT_EQ(Bytes(ip.begin(), ip.begin() + 5), (Bytes{8, 10, 0, 0, 1}));
    EXPECT_EQ(_id_set_quenta(&dev, 0x100, "10.0.0"), TAVIK_BAD_QUENTA_FIELD_FORMAT);
    // No operation sets the rack name, and a block the system does not carry answers 5.
    EXPECT_EQ(_id_set_quenta(&dev, 0x8, "x"), TAVIK_BAD_REG_NAME);
    EXPECT_EQ(_id_set_quenta(&dev, 0x100000, "5"), TAVIK_BAD_PARAMS);
    EXPECT_EQ(chip->writes().size(), writes + 1);
}

TEST_F(Quenta, HealthRewritesThePinMap) {
    // Setting the health reads block 1, masks its pin bytes for write-back, replaces byte 7 and
    // writes the whole block. The two bytes after the pins, 0x11 and 0x22, go back as they were
    // read. The sum with the block number is 0x347, so the checksum is 0xB9.
    ASSERT_EQ(_id_set_quenta(&dev, 0x2, "3"), TAVIK_OK);
    EXPECT_EQ(
        last_write(),
        (Bytes{1, 0xC0, 0xB3, 0x5A, 0xFE, 0x03, 0x00, 0x42, 0x03, 0x11, 0x22,
               static_cast<uint8_t>(
                   0x100 - ((1 + 0xC0 + 0xB3 + 0x5A + 0xFE + 0x03 + 0x42 + 0x03 + 0x11 + 0x22) & 0xFF))}));
    ASSERT_EQ(_id_set_quenta(&dev, 0x2, "0x1"), TAVIK_OK);
    // The model's copy of a block has no block number in front, so the health byte is at index 7
    // here and at index 8 in the write.
    EXPECT_EQ(chip->block(1)[7], 0x01);
    const size_t writes = chip->writes().size();
    // 4 needs a third bit. 258 would turn into a valid 2 if it were cut to a byte first, so the
    // range has to be checked on the full number.
    for (const char* bad : {"4", "258", "", "1x"})
        EXPECT_EQ(_id_set_quenta(&dev, 0x2, bad), TAVIK_BAD_QUENTA_FIELD_FORMAT) << bad;
    EXPECT_EQ(chip->writes().size(), writes);
    // A failed read of the pin map writes nothing.
    s.sim.fail_forever(kBus, kAddr);
    // The new health is merged into the pins just read, so without that read there is nothing
    // correct to write.
    EXPECT_EQ(_id_set_quenta(&dev, 0x2, "1"), TAVIK_CR_ERROR);
    EXPECT_EQ(chip->writes().size(), writes);
}

TEST_F(Quenta, QueryWithoutATableAndABadChecksum) {
    chip->corrupt(3);
    quenta_info info = {};
    ASSERT_EQ(_id_query_quenta(&dev, &info), TAVIK_OK);
    // Bit 3 stands for block 3. The query itself still succeeds, so a caller has to look at this
    // mask to tell a failed field from an empty one.
    EXPECT_EQ(info.failed_blocks, 0x8u);
    EXPECT_STREQ(info.rack_name, "");
    EXPECT_STREQ(info.encl_name, "encl-b") << "the blocks after the failed one are read";
    EXPECT_STREQ(info.hostname, "sw1");
    EXPECT_STREQ(info.fwver, "1.0");
    EXPECT_EQ(info.IP[3], 3);
    // The low two bits of pin byte 7, which is 0xFE.
    EXPECT_EQ(info.health, 2);
    EXPECT_EQ(info.thermal, 3);
    EXPECT_EQ(info.status, 0xFE);
    EXPECT_EQ(info.e_keying, 0x42);
    // Without a table only the nine blocks of fixed length are read.
    EXPECT_EQ(chip->reads(), (Bytes{8, 1, 7, 27, 9, 3, 4, 5, 6}));

    CapturedOutput out;
    EXPECT_EQ(_id_dump_quenta_regs(&info), TAVIK_OK);
    const std::string text = out.out();
    // The time block was never read, and it prints as its zero from the cleared structure; FAILED
    // is kept for blocks that were tried.
    EXPECT_EQ(text.substr(0, 21), "time               0\n");
    EXPECT_NE(text.find("\nrack_name          FAILED\nencl_name          \"encl-b\"\n"), std::string::npos);
    EXPECT_NE(
        text.find("\npin_map             health: 0x2 e_keying: 0x42 thermal: 0x3 status: 0xfe all pins: "
                  "0xff 0xff 0x5a 0xff 0xff 0xff 0x42 0xfe\n"),
        std::string::npos);
}

TEST_F(Quenta, QueryWithATableReadsItsBlocks) {
    std::array<int32_t, QUENTA_BLOCK_COUNT> table{};
    // Table lengths include the checksum byte: 5 for the four bytes of time, 3 for the two of
    // power_consum.
    table[20] = 5;
    table[17] = 3;
    table[28] = 41;
    dev.extra_info.set_catalogue<int32_t>(table.data());
    chip->set_block(20, {0x78, 0x56, 0x34, 0x12});
    chip->set_block(17, {0x2C, 0x01});
    chip->set_text(28, "mailbox");
    quenta_info info = {};
    ASSERT_EQ(_id_query_quenta(&dev, &info), TAVIK_OK);
    // Numbers are stored low byte first, so 78 56 34 12 reads as 0x12345678, and 2C 01 below as
    // 300.
    EXPECT_EQ(info.time, 0x12345678u);
    EXPECT_EQ(info.power_consum, 300);
    EXPECT_EQ(info.swm_to_em[6], 'x');
    // The three blocks with a table entry join the nine fixed ones at their own places in the
    // sequence, which doesn't follow block numbers.
    EXPECT_EQ(chip->reads(), (Bytes{8, 1, 7, 20, 27, 17, 9, 3, 4, 5, 6, 28}));

    // A set of a table-gated field writes the table's length.
    ASSERT_EQ(_id_set_quenta(&dev, 0x100000, "0x01020304"), TAVIK_OK);
    EXPECT_EQ(last_write().size(), 1u + 5);
    EXPECT_EQ(chip->block(20), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(_id_set_quenta(&dev, 0x100000, "12s"), TAVIK_BAD_QUENTA_FIELD_FORMAT);
    // A table entry above the longest block is refused before any transfer.
    table[30] = 42;
    const size_t transfers = s.sim.transfer_count();
    uint8_t out[QUENTA_BUFFER] = {};
    // 0x40000000 is bit 30, the block whose entry was just set to 42.
    EXPECT_EQ(_id_get_quenta(&dev, 0x40000000, out), TAVIK_BAD_PARAMS);
    EXPECT_EQ(s.sim.transfer_count(), transfers);
}

TEST_F(Quenta, GetCopiesTheWholeBlock) {
    uint8_t out[QUENTA_BUFFER] = {};
    ASSERT_EQ(_id_get_quenta(&dev, 0x80, out), TAVIK_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "sw1");
    // A checksum read from the chip leaves out the block number, unlike one that is written. The
    // three characters sum to 0x11B, which gives 0xE5.
    const uint8_t checksum = static_cast<uint8_t>(0x100 - ('s' + 'w' + '1'));
    EXPECT_EQ(out[32], checksum) << "the checksum byte comes with the block";
    EXPECT_EQ(out[33], 0);

    const size_t transfers = s.sim.transfer_count();
    EXPECT_EQ(_id_get_quenta(&dev, 0x100000, out), TAVIK_BAD_PARAMS);  // no table: no time block
    EXPECT_EQ(_id_get_quenta(&dev, 0x1000, out), TAVIK_BAD_REG_NAME);
    // Two bits are set, and an id has to name a single field.
    EXPECT_EQ(_id_get_quenta(&dev, 0x3, out), TAVIK_BAD_REG_NAME);
    EXPECT_EQ(s.sim.transfer_count(), transfers);

    chip->corrupt(7);
    EXPECT_EQ(_id_get_quenta(&dev, 0x80, out), TAVIK_CHECK_SUM_FAILED);
    dev.dev_info.type = LM75;
    // Block 7 is still corrupt, so this result shows that the device type is checked before the
    // block's checksum.
    EXPECT_EQ(_id_get_quenta(&dev, 0x80, out), TAVIK_UNSUPPORTED_DEV);
}

TEST_F(Quenta, ChangedFieldsAndRawBlocks) {
    chip->set_block(2, {0x00, 0x11, 0x00, 0x02});
    uint32_t list[MAX_QUENTA_INT_NUM] = {};
    uint32_t count = 0;
    ASSERT_EQ(_id_get_quenta_int(&dev, list, &count), TAVIK_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(list[2], 0x100000u);

    uint8_t buf[QUENTA_BUFFER] = {'h', 'i'};
    // Raw access takes a block number and a length, so it reaches block 12, whose id the field
    // functions refuse. The length of 4 includes the checksum, which leaves the three data bytes
    // seen in the model.
    ASSERT_EQ(_id_quenta_write(&dev, 12, 4, buf), TAVIK_OK);
    EXPECT_EQ(chip->block(12), (Bytes{'h', 'i', 0}));
    int32_t read = -1;
    uint8_t back[QUENTA_BUFFER] = {};
    ASSERT_EQ(_id_quenta_read(&dev, 12, 4, &read, back), TAVIK_OK);
    // The count includes the checksum byte.
    EXPECT_EQ(read, 4);
    EXPECT_EQ(back[1], 'i');
    chip->corrupt(12);
    EXPECT_EQ(_id_quenta_read(&dev, 12, 4, &read, back), TAVIK_CHECK_SUM_FAILED);
    // After a bad checksum the count is set to 0, so a caller that goes by it takes none of the
    // bytes as valid.
    EXPECT_EQ(read, 0);
    // A length of 0 would leave no room even for the checksum byte.
    EXPECT_EQ(_id_quenta_write(&dev, 12, 0, buf), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
