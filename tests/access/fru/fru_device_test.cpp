// The FRU data of one device: the block-layout FRU of a device with its bad-FRU verdict, and
// the field maps of plain EEPROMs, PMBus block reads and kernel-driver getters, including
// device answers whose length bytes do not fit what was read.

#include "access/fru/fru_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/log.h"
#include "power/pmbus_ps.h"
#include "power/sbs_bbu.h"
#include "sim/chips/scripted_chip.h"
#include "sim/fru_builder.h"
#include "sim/sim_host.h"
#include "tests/access/fru/fru_test_images.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::FruBytes;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

constexpr int kBus = 7;
constexpr uint8_t kAddr = 0x50;
using tavik::test::DebugLevel;

// A FRU device of a present module, as the tree builds it.
struct Device : tavik::test::SmallTree {
    Device() {
        place_i2c(dev, kBus, kAddr);
        dev.width = 1;
        dev.dev_info.name = "FRU_EEPROM";
        dev.mfile = &stream;
    }
    SimScope s;
    bus_stream stream{-1};
    i2c_dev dev;
};

// A PMBus device answering each read with the next scripted answer.
using tavik::sim::ScriptedChip;

Bytes text_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// ---- Block-layout FRU of a device ----

TEST(FruDevice, GetFruInfoReadsTheOwnLayout) {
    Device d;
    auto eeprom = d.s.sim.add_register_file(kBus, kAddr, 2, 4096);
    eeprom->set(0, fru_images::own_image());
    d.dev.width = 2;
    fru_block_fields* blocks = nullptr;
    int32_t count = 0, fru_status = -1;
    ASSERT_EQ(id_get_fru_info(&d.dev, &blocks, &count, &fru_status), TAVIK_OK);
    EXPECT_EQ(fru_status, 0);
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(count, 6);
    fru_field f = {};
    snprintf(f.name, sizeof(f.name), "SN");
    EXPECT_EQ(com_get_fru_field(&f, blocks, count), TAVIK_OK);
    EXPECT_STREQ(f.text, "MT1911X01234");
    fru_free_fields(&blocks);
}

TEST(FruDevice, BadFruIsAVerdictButUnreachableEepromIsAFailure) {
    // A bad sanity text: result 0, the reason in the FRU status, no blocks.
    {
        Device d;
        d.dev.width = 2;
        d.dev.hier_name = const_cast<char*>("/MGMT1/FRU_EEPROM");
        auto eeprom = d.s.sim.add_register_file(kBus, kAddr, 2, 4096);
        eeprom->set(0, fru_images::own_image());
        eeprom->set(8, text_bytes("ORVX"));
        DebugLevel errors(1);
        CapturedOutput out;
        fru_block_fields* blocks = reinterpret_cast<fru_block_fields*>(0x1);
        int32_t count = 0, fru_status = 0;
        EXPECT_EQ(id_get_fru_info(&d.dev, &blocks, &count, &fru_status), TAVIK_OK);
        EXPECT_EQ(fru_status, TAVIK_UNSUPPORTED_FRU_FORMAT);
        EXPECT_EQ(blocks, nullptr);
        EXPECT_NE(out.out().find("-E- tavik: Bad FRU info on /MGMT1/FRU_EEPROM, reason: "
                                 "TAVIK_UNSUPPORTED_FRU_FORMAT\n"),
                  std::string::npos);
        d.dev.hier_name = nullptr;
    }
    // A bus failure and a removed module end the call with their status: nothing is known
    // about the EEPROM's content.
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "bus failure" : "module removed");
        Device d;
        d.module.status.is_present = present;
        d.s.sim.add_register_file(kBus, kAddr, 2, 4096);
        d.s.sim.fail_forever(kBus, kAddr);
        fru_block_fields* blocks = reinterpret_cast<fru_block_fields*>(0x1);
        int32_t count = 0, fru_status = -1;
        EXPECT_EQ(id_get_fru_info(&d.dev, &blocks, &count, &fru_status),
                  present ? TAVIK_CR_ERROR : TAVIK_NOT_EXIST_SUBSYS);
        EXPECT_EQ(fru_status, 0);
        EXPECT_EQ(blocks, nullptr);
    }
    Device d;
    fru_block_fields* blocks = nullptr;
    int32_t count = 0, fru_status = 0;
    EXPECT_EQ(id_get_fru_info(nullptr, &blocks, &count, &fru_status), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_get_fru_info(&d.dev, &blocks, &count, nullptr), TAVIK_BAD_PARAMS);
}

TEST(FruDevice, CheckFruFormat) {
    Device d;
    auto eeprom = d.s.sim.add_register_file(kBus, kAddr, 1, 256);
    eeprom->set(0, fru_images::small_image());
    uint8_t result = 9;
    ASSERT_EQ(id_check_fru_format(&d.dev, &result), TAVIK_OK);
    EXPECT_EQ(result, 1);
    eeprom->set(2, {0});
    ASSERT_EQ(id_check_fru_format(&d.dev, &result), TAVIK_OK);
    EXPECT_EQ(result, 0);
}

// ---- Plain maps ----

TEST(FruDevice, PlainMapFields) {
    Device d;
    auto eeprom = d.s.sim.add_register_file(kBus, kAddr, 1, 256, 0x00);
    eeprom->set(12, text_bytes("DELTA"));
    eeprom->set(20, text_bytes("ABC  "));
    eeprom->set(30, {0x00, 0x00, 0x01, 0x2C});
    eeprom->set(40, {0x01, 0x02});
    eeprom->set(50, {0x01, 0x2C});
    const fru_map_row map[] = {
        {"MANUFACTER", 12, 5, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
        {"PN", 20, 5, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
        {"CAPICITY", 30, 4, FRU_VALUE_BE_SHORT, -1, -1, -1, -1, -1},
        {"CS", 40, 2, FRU_VALUE_BE, -1, -1, -1, -1, -1},
        {"SHORT", 50, 2, FRU_VALUE_BE_SHORT, -1, -1, -1, -1, -1},
    };
    fru_block_fields block = {};
    ASSERT_EQ(id_read_fru_fields(&d.dev, block.fields, &block.num_of_fields, map, 5), TAVIK_OK);
    EXPECT_EQ(block.num_of_fields, 5u);
    EXPECT_STREQ(block.fields[0].name, "MANUFACTER");
    EXPECT_STREQ(block.fields[0].text, "DELTA");
    EXPECT_STREQ(block.fields[1].text, "ABC");  // trailing blanks dropped
    EXPECT_EQ(block.fields[2].value, 300u);
    EXPECT_EQ(block.fields[3].value, 0x0201u);      // stored order: first byte least significant
    EXPECT_EQ(block.fields[4].value, 0x012C0000u);  // fills a 32-bit number from the top
    EXPECT_EQ(block.fields[2].kind, FRU_VALUE_BE_SHORT);
    // The rows' bytes in pieces of at most 32: 12 to 41 (the gaps between the first four rows
    // read with them), then the last row's 50 and 51.
    ASSERT_EQ(d.s.sim.transfer_count(), 2u);
    EXPECT_EQ(d.s.sim.transfers()[0].msgs[0].bytes, Bytes{12});
    EXPECT_EQ(d.s.sim.transfers()[0].msgs[1].bytes.size(), 30u);
    EXPECT_EQ(d.s.sim.transfers()[1].msgs[0].bytes, Bytes{50});
    EXPECT_EQ(d.s.sim.transfers()[1].msgs[1].bytes.size(), 2u);

    EXPECT_EQ(id_validate_sysfs_fru_manufacturer(&block, "DELTA"), TAVIK_OK);
    EXPECT_EQ(id_validate_sysfs_fru_manufacturer(&block, "ELT"), TAVIK_OK);
    EXPECT_EQ(id_validate_sysfs_fru_manufacturer(&block, "ACBEL"), TAVIK_UNSUPPORTED_SUBSYS);
    fru_block_fields empty = {};
    EXPECT_EQ(id_validate_sysfs_fru_manufacturer(&empty, "DELTA"), TAVIK_NOT_EXIST_FRU_INFO_FIELD);
}

TEST(FruDevice, MapRowsLongerThanTheirTargetAreRejected) {
    Device d;
    d.s.sim.add_register_file(kBus, kAddr, 1, 256, 0x00);
    struct Case {
        fru_map_row row;
        tavik_status rc;
    };
    const Case cases[] = {
        {{"CAPICITY", 0, 5, FRU_VALUE_BE_SHORT, -1, -1, -1, -1, -1}, TAVIK_INT_ERROR},
        {{"CS", 0, 9, FRU_VALUE_BE, -1, -1, -1, -1, -1}, TAVIK_INT_ERROR},
        {{"CS", 0, 8, FRU_VALUE_LE, -1, -1, -1, -1, -1}, TAVIK_OK},
        {{"SN", 0, 129, FRU_VALUE_STRING, -1, -1, -1, -1, -1}, TAVIK_INT_ERROR},
        {{"SN", 0, 128, FRU_VALUE_STRING, -1, -1, -1, -1, -1}, TAVIK_OK},
    };
    for (const auto& c : cases) {
        fru_field f = {};
        uint32_t n = 0;
        EXPECT_EQ(id_read_fru_fields(&d.dev, &f, &n, &c.row, 1), c.rc) << c.row.length;
    }
    // More rows than a block holds never reach past its fields.
    std::vector<fru_map_row> many(FRU_MAX_FIELDS + 1, {"SN", 0, 4, FRU_VALUE_STRING, -1, -1, -1, -1, -1});
    fru_block_fields block = {};
    EXPECT_EQ(id_read_fru_fields(&d.dev, block.fields, &block.num_of_fields, many.data(), many.size()),
              TAVIK_BAD_PARAMS);
}

TEST(FruDevice, FieldComparison) {
    Device d;
    auto eeprom = d.s.sim.add_register_file(kBus, kAddr, 1, 256, 0x00);
    eeprom->set(137, text_bytes("ORVN"));
    const fru_map_row own6[] = {
        {"MANUFACTER", 12, 5, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
        {"ORVN", 137, 4, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
    };
    EXPECT_EQ(id_read_fru_field(&d.dev, own6, 2, "ORVN", "ORVN"), TAVIK_OK);
    EXPECT_EQ(d.s.sim.transfer_count(), 1u);
    eeprom->set(137, text_bytes("OEM!"));
    EXPECT_EQ(id_read_fru_field(&d.dev, own6, 2, "ORVN", "ORVN"), TAVIK_NOT_EXIST_FRU_INFO_FIELD);
    EXPECT_EQ(id_read_fru_field(&d.dev, own6, 2, "SN", "ORVN"), TAVIK_NOT_EXIST_FRU_INFO_FIELD);
    // Only the rows within the count are looked at.
    eeprom->set(137, text_bytes("ORVN"));
    EXPECT_EQ(id_read_fru_field(&d.dev, own6, 1, "ORVN", "ORVN"), TAVIK_NOT_EXIST_FRU_INFO_FIELD);
}

// The bytes a probe keeps serve the map read of the same device only.
TEST(FruDevice, KeptBytesBelongToTheirDevice) {
    Device d;
    auto first = d.s.sim.add_register_file(kBus, kAddr, 1, 256, 0x00);
    first->set(0, text_bytes("ORVNAAAA"));
    auto second = d.s.sim.add_register_file(kBus, kAddr + 1, 1, 256, 0x00);
    second->set(0, text_bytes("ORVNBBBB"));
    i2c_dev other;
    d.place_i2c(other, kBus, kAddr + 1);
    other.width = 1;
    other.mfile = &d.stream;
    const fru_map_row map[] = {
        {"ORVN", 0, 4, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
        {"SN", 4, 4, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
    };
    fru_map_bytes held;
    ASSERT_EQ(id_read_fru_field(&d.dev, map, 2, "ORVN", "ORVN", &held), TAVIK_OK);
    fru_block_fields block = {};
    ASSERT_EQ(id_read_fru_fields(&d.dev, block.fields, &block.num_of_fields, map, 2, &held), TAVIK_OK);
    EXPECT_STREQ(block.fields[1].text, "AAAA");
    EXPECT_EQ(d.s.sim.transfer_count(), 1u);  // the probe's piece holds both rows
    ASSERT_EQ(id_read_fru_fields(&other, block.fields, &block.num_of_fields, map, 2, &held), TAVIK_OK);
    EXPECT_STREQ(block.fields[1].text, "BBBB");
    EXPECT_EQ(d.s.sim.transfer_count(), 2u);
}

TEST(FruDevice, FieldComparisonMovesOnAfterAFailedRead) {
    Device d;
    auto chip = std::make_shared<ScriptedChip>();
    d.s.sim.add_chip(kBus, kAddr, chip);
    chip->answers = {Bytes{0, 4, 'O', 'R', 'V', 'N'}};
    // The first row reads with a width the transfer layer refuses; the second answers.
    const fru_map_row rows[] = {
        {"ORVN", 0xA0, 6, FRU_VALUE_STRING, 2, 1, 9, -1, -1},
        {"ORVN", 0xA0, 6, FRU_VALUE_STRING, 2, 1, 1, -1, -1},
    };
    DebugLevel quiet(0);
    EXPECT_EQ(id_read_fru_field(&d.dev, rows, 2, "ORVN", "ORVN"), TAVIK_OK);
    // A compared text that would need bytes the device did not answer never matches.
    chip->answers = {Bytes{0, 4, 'O', 'R', 'V', 'N'}};
    const fru_map_row short_row[] = {{"ORVN", 0xA0, 4, FRU_VALUE_STRING, 2, 1, 1, -1, -1}};
    EXPECT_EQ(id_read_fru_field(&d.dev, short_row, 1, "ORVN", "ORVN"), TAVIK_NOT_EXIST_FRU_INFO_FIELD);

    // A failed read and a read that differs: a mismatch. Every read failed: nothing is known
    // of the device, and the read's failure is the answer.
    chip->answers = {Bytes{0, 4, 'O', 'E', 'M', '!'}};
    EXPECT_EQ(id_read_fru_field(&d.dev, rows, 2, "ORVN", "ORVN"), TAVIK_NOT_EXIST_FRU_INFO_FIELD);
    d.s.sim.fail_forever(kBus, kAddr);
    EXPECT_EQ(id_read_fru_field(&d.dev, rows, 2, "ORVN", "ORVN"), TAVIK_CR_ERROR);
    EXPECT_EQ(id_read_fru_field(&d.dev, short_row, 1, "ORVN", "ORVN"), TAVIK_CR_ERROR);
}

// ---- PMBus maps ----

TEST(FruDevice, PmbusBlockReads) {
    Device d;
    auto chip = std::make_shared<ScriptedChip>();
    d.s.sim.add_chip(kBus, kAddr, chip);
    chip->answers = {Bytes{4, 'O', 'R', 'V', 'N'}, Bytes{2, 0x34, 0x12}, Bytes{'P', 'N', '1', ' '}};
    const fru_map_row map[] = {
        {"ORVN", 0xB0, 5, FRU_VALUE_STRING, 1, 0, 1, -1, -1},
        {"CS", 0xB5, 3, FRU_VALUE_BE, 1, 0, 1, -1, -1},
        {"PN", 0xB2, 4, FRU_VALUE_STRING, -1, 0, 1, -1, -1},  // the bytes read are the field
    };
    fru_block_fields block = {};
    ASSERT_EQ(id_read_fru_fields_pmbus(&d.dev, block.fields, &block.num_of_fields, map, 3), TAVIK_OK);
    EXPECT_EQ(block.num_of_fields, 3u);
    EXPECT_STREQ(block.fields[0].text, "ORVN");
    EXPECT_EQ(block.fields[1].value, 0x1234u);
    EXPECT_STREQ(block.fields[2].text, "PN1");
    EXPECT_EQ(chip->commands[0], Bytes{0xB0});
    EXPECT_EQ(chip->read_lengths, (std::vector<size_t>{5, 3, 4}));

    const fru_map_row no_access[] = {{"ORVN", 0xB0, 5, FRU_VALUE_STRING, 1, 0, -1, -1, -1}};
    EXPECT_EQ(id_read_fru_fields_pmbus(&d.dev, block.fields, &block.num_of_fields, no_access, 1),
              TAVIK_INT_ERROR);
}

TEST(FruDevice, PmbusTwoPartFields) {
    const fru_map_row sn = {"SN", 0xA1, 24, FRU_VALUE_STRING, 2, 1, 1, 12, 2};
    struct Case {
        std::vector<Bytes> answers;
        std::string text;
        std::vector<size_t> reads;
    };
    const Case cases[] = {
        // 12 characters in the first read: the rest comes with the second access.
        {{Bytes{0, 12, 'M', 'T', '1', '9', '1', '1', 'X', '0', '1', '2', '3', '4'},
          Bytes{0, 5, 'A', 'B', 'C', 'D', 'E'}},
         "MT1911X01234ABCDE",
         {24, 12}},
        // 11 characters: the field is complete.
        {{Bytes{0, 11, 'M', 'T', '1', '9', '1', '1', 'X', '0', '1', '2', '3'}}, "MT1911X0123", {24}},
        // The second part claims more than its read answered: cut to the 10 bytes behind the
        // data start.
        {{Bytes{0, 12, 'M', 'T', '1', '9', '1', '1', 'X', '0', '1', '2', '3', '4'},
          Bytes{0, 100, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
         "MT1911X012340123456789",
         {24, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Device d;
        auto chip = std::make_shared<ScriptedChip>();
        d.s.sim.add_chip(kBus, kAddr, chip);
        chip->answers.assign(c.answers.begin(), c.answers.end());
        fru_field f = {};
        uint32_t n = 0;
        ASSERT_EQ(id_read_fru_fields_pmbus(&d.dev, &f, &n, &sn, 1), TAVIK_OK);
        EXPECT_EQ(std::string(f.text), c.text);
        EXPECT_EQ(chip->read_lengths, c.reads);
        // The second read goes with the second access: two offset bytes instead of one.
        if (c.reads.size() == 2) {
            EXPECT_EQ(chip->commands[1], (Bytes{0x00, 0xA1}));
        }
    }
}

// Length bytes of a device never drive a copy past what was read or past the field.
TEST(FruDevice, PmbusLengthBytesAreClamped) {
    struct Case {
        const char* what;
        fru_map_row row;
        Bytes answer;
        std::string text;
        uint64_t value;
    };
    const Case cases[] = {
        {"count above the bytes read",
         {"PN", 0x9A, 6, FRU_VALUE_STRING, 1, 0, 1, -1, -1},
         Bytes{100, 'A', 'B', 'C', 'D', 'E', 'F', 'G'},
         "ABCDE",
         0},
        {"negative count", {"PN", 0x9A, 6, FRU_VALUE_STRING, 1, 0, 1, -1, -1}, Bytes{0xF0, 'A', 'B'}, "", 0},
        {"count above the bytes of an integer",
         {"CS", 0xB5, 8, FRU_VALUE_BE, 1, 0, 1, -1, -1},
         Bytes{19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         "",
         0x07060504030201},
        {"data start past the read",
         {"PN", 0x9A, 4, FRU_VALUE_STRING, 6, 0, 1, -1, -1},
         Bytes{4, 'A', 'B', 'C'},
         "",
         0},
        {"length index past the read",
         {"PN", 0x9A, 4, FRU_VALUE_STRING, 1, 9, 1, -1, -1},
         Bytes{4, 'A', 'B', 'C'},
         "",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device d;
        auto chip = std::make_shared<ScriptedChip>();
        d.s.sim.add_chip(kBus, kAddr, chip);
        chip->answers = {c.answer};
        fru_field f = {};
        memset(f.text, 'Z', sizeof(f.text) - 1);
        uint32_t n = 0;
        ASSERT_EQ(id_read_fru_fields_pmbus(&d.dev, &f, &n, &c.row, 1), TAVIK_OK);
        if (c.row.kind == FRU_VALUE_STRING) {
            EXPECT_EQ(std::string(f.text), c.text);
        } else {
            EXPECT_EQ(f.value, c.value);
        }
    }
    // A block read longer than the reader's 32-byte buffer is refused before any read.
    Device d;
    auto chip = std::make_shared<ScriptedChip>();
    d.s.sim.add_chip(kBus, kAddr, chip);
    const fru_map_row big = {"PN", 0x9A, 40, FRU_VALUE_STRING, 1, 0, 1, -1, -1};
    fru_field f = {};
    uint32_t n = 0;
    EXPECT_EQ(id_read_fru_fields_pmbus(&d.dev, &f, &n, &big, 1), TAVIK_INT_ERROR);
    EXPECT_TRUE(chip->read_lengths.empty());
}

// ---- Kernel-driver maps ----

// The tree hands the drivers' field getters to the kernel-driver reader.
static_assert(std::is_same_v<decltype(&pmbus_ps_get_fru_field), fru_attr_getter>);
static_assert(std::is_same_v<decltype(&sbs_bbu_get_fru_field), fru_attr_getter>);

tavik_status fake_getter(i2c_dev*, fru_attr_row* row) {
    switch (row->attr_id) {
    case 82:
        memcpy(row->data, "LAMBDA POWER  ", 15);
        return TAVIK_OK;
    case 85:
        row->data[0] = 0x07;
        return TAVIK_OK;
    case 86:
        row->data[0] = 0xFF;
        row->data[1] = 0xFF;
        row->data[2] = 0xFF;
        row->data[3] = 0xFF;
        return TAVIK_OK;
    default:
        return TAVIK_CR_ERROR;
    }
}

TEST(FruDevice, KernelDriverMap) {
    Device d;
    fru_attr_row map[] = {
        {"MANUFACTER", 0x1041, 82, 0x99, 16, FRU_VALUE_STRING, {}},
        {"REV", 0x1041, 85, 0x9B, 1, FRU_VALUE_BE, {}},
        {"CS", 0x1041, 86, 0x9C, 4, FRU_VALUE_LE, {}},
    };
    fru_block_fields block = {};
    int32_t n = 0;
    ASSERT_EQ(id_read_sysfs_fru_fields(&d.dev, map, fake_getter, 3, block.fields, &n), TAVIK_OK);
    EXPECT_EQ(n, 3);
    block.num_of_fields = n;
    EXPECT_STREQ(block.fields[0].text, "LAMBDA POWER");
    EXPECT_EQ(block.fields[1].value, 7u);
    EXPECT_STREQ(block.fields[1].text, "7");
    EXPECT_EQ(block.fields[2].value, 0xFFFFFFFFu);
    EXPECT_STREQ(block.fields[2].text, "-1");
    EXPECT_EQ(id_validate_sysfs_fru_manufacturer(&block, "LAMBDA"), TAVIK_OK);
    EXPECT_EQ(id_validate_sysfs_fru_manufacturer(&block, "ACBEL"), TAVIK_UNSUPPORTED_SUBSYS);

    fru_attr_row failing[] = {{"SN", 0x1041, 84, 0x9E, 20, FRU_VALUE_STRING, {}}};
    EXPECT_EQ(id_read_sysfs_fru_fields(&d.dev, failing, fake_getter, 1, block.fields, &n), TAVIK_CR_ERROR);
    fru_attr_row too_long[] = {{"CS", 0x1041, 85, 0x9C, 5, FRU_VALUE_BE_SHORT, {}}};
    EXPECT_EQ(id_read_sysfs_fru_fields(&d.dev, too_long, fake_getter, 1, block.fields, &n), TAVIK_INT_ERROR);
    fru_attr_row past_data[] = {{"SN", 0x1041, 82, 0x9E, 60, FRU_VALUE_STRING, {}}};
    EXPECT_EQ(id_read_sysfs_fru_fields(&d.dev, past_data, fake_getter, 1, block.fields, &n), TAVIK_INT_ERROR);
    EXPECT_EQ(id_read_sysfs_fru_fields(&d.dev, map, nullptr, 3, block.fields, &n), TAVIK_BAD_PARAMS);
}

// The debug lines of the readers show fields through the same formatter as the printer.
TEST(FruDevice, DebugLinesMaskThePassword) {
    Device d;
    auto eeprom = d.s.sim.add_register_file(kBus, kAddr, 1, 256, 0x00);
    eeprom->set(0, text_bytes("letmein"));
    eeprom->set(8, {0x00, 0x00, 0x01, 0x2C, 0x01, 0x02});
    const fru_map_row map[] = {{"UBPASSWD", 0, 7, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
                               {"CAPICITY", 8, 4, FRU_VALUE_BE_SHORT, -1, -1, -1, -1, -1},
                               {"CS", 12, 2, FRU_VALUE_BE, -1, -1, -1, -1, -1}};
    // The lines carry the device's own name, not its place in the tree.
    d.dev.hier_name = const_cast<char*>("/PS1/FRU_EEPROM");
    DebugLevel all(3);
    CapturedOutput out;
    fru_field f[3] = {};
    uint32_t n = 0;
    ASSERT_EQ(id_read_fru_fields(&d.dev, f, &n, map, 3), TAVIK_OK);
    d.dev.hier_name = nullptr;
    const std::string printed = out.out();
    EXPECT_EQ(printed.find("letmein"), std::string::npos);
    EXPECT_NE(printed.find("-D- tavik: FRU_EEPROM: UBPASSWD.\"********\"\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("-D- tavik: FRU_EEPROM: CAPICITY.300\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("-D- tavik: FRU_EEPROM: CS.201\n"), std::string::npos) << printed;
    EXPECT_STREQ(f[0].text, "letmein");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
