// A register byte that goes back to its chip with some bits changed: which reads settle it, how
// many reads it takes, and the reads as the failure lines give them.

#include "access/bus/write_back.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
namespace TAVIK_UNITY_ID {

// The chip's answers in turn; a missing answer is a failed read.
struct Answers {
    std::vector<uint8_t> bytes;
    size_t asked = 0;
    tavik_status operator()(uint8_t* byte) {
        if (asked >= bytes.size()) {
            ++asked;
            return TAVIK_CR_ERROR;
        }
        *byte = bytes[asked++];
        return TAVIK_OK;
    }
};

TEST(WriteBackByte, AByteReadAs0xFFStandsOnlyWhenTheChipSaysSoAgain) {
    const struct {
        const char* what;
        std::vector<uint8_t> answers;
        tavik_status rc;
        uint8_t byte;  // when taken
        size_t reads;
        const char* text;
    } cases[] = {
        {"any other byte: one read", {0x5A, 0x11}, TAVIK_OK, 0x5A, 1, "read 0x5a"},
        {"0x00: one read", {0x00}, TAVIK_OK, 0x00, 1, "read 0x00"},
        {"0xFF twice", {0xFF, 0xFF}, TAVIK_OK, 0xFF, 2, "read 0xff, then 0xff"},
        {"a short read, then the byte twice",
         {0xFF, 0xD9, 0xD9},
         TAVIK_OK,
         0xD9,
         3,
         "read 0xff, then 0xd9, then 0xd9"},
        {"three different reads",
         {0xFF, 0xD9, 0x12},
         TAVIK_CR_ERROR,
         0,
         3,
         "read 0xff, then 0xd9, then 0x12"},
        // 0xFF, x, 0xFF: the third does not agree with the second.
        {"0xFF, then a byte, then 0xFF",
         {0xFF, 0x40, 0xFF},
         TAVIK_CR_ERROR,
         0,
         3,
         "read 0xff, then 0x40, then 0xff"},
        {"the second read fails", {0xFF}, TAVIK_CR_ERROR, 0, 2, "read 0xff"},
        {"the first read fails", {}, TAVIK_CR_ERROR, 0, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Answers chip{c.answers};
        write_back_reads reads;
        uint8_t byte = 0x77;
        const tavik_status rc = read_write_back_byte(std::ref(chip), &byte, &reads);
        EXPECT_EQ(rc, c.rc);
        if (c.rc == TAVIK_OK) {
            EXPECT_EQ(byte, c.byte);
        }
        EXPECT_EQ(chip.asked, c.reads);
        char text[64];
        EXPECT_EQ(std::string(write_back_reads_text(reads, text, sizeof text)), c.text);
    }
}

// A caller that made the first read itself hands over the byte; the text fits the room it has.
TEST(WriteBackByte, SettlesAByteAlreadyReadAndCutsItsTextToTheRoom) {
    Answers chip{{0x3C, 0x3C}};
    uint8_t byte = 0xFF;
    write_back_reads reads;
    EXPECT_EQ(settle_write_back_byte(&byte, std::ref(chip), &reads), TAVIK_OK);
    EXPECT_EQ(byte, 0x3C);
    EXPECT_EQ(chip.asked, 2u);
    EXPECT_EQ(reads.count, 3);
    char small[12];
    EXPECT_EQ(std::string(write_back_reads_text(reads, small, sizeof small)), "read 0xff, ");

    Answers none{{}};
    byte = 0x12;
    EXPECT_EQ(settle_write_back_byte(&byte, std::ref(none)), TAVIK_OK);
    EXPECT_EQ(none.asked, 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
