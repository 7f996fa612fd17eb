// The PRELLIX frames as bytes: the CRC and its check value, each request frame, the lengths a
// frame cannot carry, the three status mappings and the answer decoders, with counts that
// claim more than was read.

#include "power/prellix_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
namespace TAVIK_UNITY_ID {

using Bytes = std::vector<uint8_t>;

Bytes frame_bytes(const prellix_frame& f) {
    return Bytes(f.bytes, f.bytes + f.length);
}

// An answer with its CRC over the bytes given, low byte first.
Bytes with_crc(Bytes b) {
    const uint16_t crc = prellix_crc16(0, b.data(), b.size());
    b.push_back(static_cast<uint8_t>(crc & 0xFF));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    return b;
}

TEST(PrellixCrc, CheckValueAndStepAgree) {
    const char* check = "123456789";
    EXPECT_EQ(prellix_crc16(0, reinterpret_cast<const uint8_t*>(check), 9), 0x2189);
    const uint8_t request[] = {0x01, 0x05, 0x40};
    EXPECT_EQ(prellix_crc16(0, request, 3), 0x6660);
    uint16_t crc = 0;
    for (uint8_t b : request)
        crc = prellix_crc16_byte(crc, b);
    EXPECT_EQ(crc, 0x6660);
    EXPECT_EQ(prellix_crc16(0, request, 0), 0);
}

TEST(PrellixFrames, RequestsAsTheyGoOnTheWire) {
    prellix_frame f;
    ASSERT_EQ(prellix_build_read_request(5, 1, 64, &f), TAVIK_OK);
    EXPECT_EQ(frame_bytes(f), (Bytes{0x01, 0x05, 0x40, 0x60, 0x66}));

    // Block 0 carries no block byte.
    ASSERT_EQ(prellix_build_message(0, 3, 0, nullptr, &f), TAVIK_OK);
    EXPECT_EQ(frame_bytes(f), (Bytes{0x03, 0x00, 0x68, 0x2A}));

    const uint8_t payload[] = {0xAA, 0xBB};
    ASSERT_EQ(prellix_build_message(7, 2, 2, payload, &f), TAVIK_OK);
    EXPECT_EQ(frame_bytes(f), with_crc({0x02, 0x07, 0x02, 0xAA, 0xBB}));
    ASSERT_EQ(prellix_build_message(0, 2, 2, payload, &f), TAVIK_OK);
    EXPECT_EQ(frame_bytes(f), with_crc({0x02, 0x02, 0xAA, 0xBB}));

    // The exchange's length counts the command.
    const uint8_t value = 3;
    ASSERT_EQ(prellix_build_exchange(5, 2, &value, &f), TAVIK_OK);
    EXPECT_EQ(frame_bytes(f), with_crc({0x05, 0x03}));
    ASSERT_EQ(prellix_build_exchange(4, 1, nullptr, &f), TAVIK_OK);
    EXPECT_EQ(frame_bytes(f), with_crc({0x04}));

    // The FRU request's CRC covers the code and the two low offset bytes only.
    ASSERT_EQ(prellix_build_fru_request(0x030201, 6, 0x20, &f), TAVIK_OK);
    Bytes fru{0x00, 0x06, 0x01, 0x02, 0x03, 0x20};
    const uint16_t crc = prellix_crc16(0, fru.data() + 1, 3);
    fru.push_back(static_cast<uint8_t>(crc & 0xFF));
    fru.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_EQ(frame_bytes(f), fru);
}

TEST(PrellixFrames, LengthsTheFramesCannotCarry) {
    const Bytes payload(64, 0x55);
    prellix_frame f;
    struct Case {
        const char* what;
        tavik_status rc;
        tavik_status want;
    };
    const Case cases[] = {
        {"62 bytes with a block byte", prellix_build_message(9, 2, 62, payload.data(), &f), TAVIK_OK},
        {"63 bytes with a block byte", prellix_build_message(9, 2, 63, payload.data(), &f), TAVIK_BAD_PARAMS},
        {"63 bytes without", prellix_build_message(0, 2, 63, payload.data(), &f), TAVIK_OK},
        {"64 bytes without", prellix_build_message(0, 2, 64, payload.data(), &f), TAVIK_BAD_PARAMS},
        {"exchange of 4", prellix_build_exchange(5, 4, payload.data(), &f), TAVIK_OK},
        {"exchange of 5", prellix_build_exchange(5, 5, payload.data(), &f), TAVIK_BAD_PARAMS},
        {"read of 255", prellix_build_read_request(1, 1, 255, &f), TAVIK_OK},
        {"read of 256", prellix_build_read_request(1, 1, 256, &f), TAVIK_BAD_PARAMS},
        {"FRU read of 256", prellix_build_fru_request(0, 6, 256, &f), TAVIK_BAD_PARAMS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rc, c.want) << c.what;
    ASSERT_EQ(prellix_build_message(9, 2, 62, payload.data(), &f), TAVIK_OK);
    EXPECT_EQ(f.length, PRELLIX_FRAME_ROOM);
}

TEST(PrellixFrames, StatusMappingsByAnswerKind) {
    struct Row {
        uint8_t wire;
        tavik_status read, message, dirty;
    };
    const auto P = [](int code) { return static_cast<tavik_status>(code); };
    const Row rows[] = {
        {0, TAVIK_OK, TAVIK_OK, TAVIK_OK},
        {1, P(102), P(102), TAVIK_BAD_PARAMS},
        {2, P(103), P(103), TAVIK_BAD_PARAMS},
        {3, TAVIK_BAD_PARAMS, P(104), TAVIK_BAD_PARAMS},
        {4, TAVIK_BAD_PARAMS, P(105), TAVIK_BAD_PARAMS},
        {5, P(106), P(106), TAVIK_BAD_PARAMS},
        {6, P(107), P(107), P(107)},
        {9, P(110), P(110), P(110)},
        {10, TAVIK_BAD_PARAMS, P(111), TAVIK_BAD_PARAMS},
        {11, TAVIK_BAD_PARAMS, TAVIK_BAD_PARAMS, TAVIK_BAD_PARAMS},
        {255, TAVIK_BAD_PARAMS, TAVIK_BAD_PARAMS, TAVIK_BAD_PARAMS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.wire));
        EXPECT_EQ(prellix_read_status(r.wire), r.read);
        EXPECT_EQ(prellix_message_status(r.wire), r.message);
        EXPECT_EQ(prellix_dirty_status(r.wire), r.dirty);
    }
}

TEST(PrellixAnswers, ReadAnswerCopiesWhatWasAskedAndRead) {
    prellix_crc_check crc{};
    // A count of 0: nothing copied, count 0, the CRC over status and count.
    {
        const Bytes answer = with_crc({0x00, 0x00});
        uint8_t data[4] = {9, 9, 9, 9};
        int32_t count = -1;
        EXPECT_EQ(prellix_decode_read_answer(answer.data(), answer.size(), 0, data, 0, &count, &crc),
                  TAVIK_OK);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(crc.matches());
        EXPECT_EQ(data[0], 9);
    }
    // Asked for 4, the chip claims 200: 4 bytes copied into the caller's 4, the CRC taken from
    // the bytes read right behind them.
    {
        Bytes answer = {0x00, 200, 1, 2, 3, 4, 0, 0};
        const auto data = std::make_unique<uint8_t[]>(4);
        int32_t count = -1;
        EXPECT_EQ(prellix_decode_read_answer(answer.data(), answer.size(), 4, data.get(), 4, &count, &crc),
                  TAVIK_OK);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(Bytes(data.get(), data.get() + 4), (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(crc.received, 0);
        EXPECT_EQ(crc.computed, prellix_crc16(0, answer.data(), 6));
    }
    // A read of more than a block holds no more than a block's data.
    {
        Bytes answer(2 + 100 + 2, 0x11);
        answer[0] = 0;
        answer[1] = 100;
        std::vector<uint8_t> data(100, 0);
        int32_t count = -1;
        EXPECT_EQ(
            prellix_decode_read_answer(answer.data(), answer.size(), 100, data.data(), 100, &count, &crc),
            TAVIK_OK);
        EXPECT_EQ(count, int32_t(PRELLIX_MAX_DATA));
        EXPECT_EQ(data[63], 0x11);
        EXPECT_EQ(data[64], 0);
    }
    // A wrong CRC is only noticed: the status and the data stand.
    {
        Bytes answer = with_crc({0x00, 0x02, 0xAB, 0xCD});
        answer.back() ^= 0xFF;
        uint8_t data[2] = {};
        int32_t count = -1;
        EXPECT_EQ(prellix_decode_read_answer(answer.data(), answer.size(), 2, data, 2, &count, &crc),
                  TAVIK_OK);
        EXPECT_FALSE(crc.matches());
        EXPECT_EQ(count, 2);
        EXPECT_EQ(data[1], 0xCD);
    }
    // An error status leaves the count alone.
    {
        const Bytes answer = with_crc({0x09, 0x00});
        uint8_t data[2] = {};
        int32_t count = -1;
        EXPECT_EQ(prellix_decode_read_answer(answer.data(), answer.size(), 2, data, 2, &count, &crc),
                  TAVIK_PRELLIX_INCOMPATIBLE_STATE);
        EXPECT_EQ(count, -1);
    }
    // Fewer bytes than a frame's head and CRC is no answer.
    const uint8_t short_answer[3] = {};
    int32_t count = -1;
    EXPECT_EQ(prellix_decode_read_answer(short_answer, 3, 0, nullptr, 0, &count, &crc), TAVIK_BAD_PARAMS);
}

TEST(PrellixAnswers, StatusAndDirtyAnswers) {
    prellix_crc_check crc{};
    const Bytes status = with_crc({0x04});
    uint8_t out = 0;
    EXPECT_EQ(prellix_decode_status_answer(status.data(), status.size(), 1, &out, 1, &crc),
              TAVIK_PRELLIX_INTERNAL_TABLE_FULL);
    EXPECT_EQ(out, 4);
    EXPECT_TRUE(crc.matches());

    // Only bit 7 of the last bitmap byte: one dirty block, id 255.
    Bytes dirty(1 + PRELLIX_BITMAP_BYTES, 0);
    dirty[PRELLIX_BITMAP_BYTES] = 0x80;
    dirty = with_crc(dirty);
    uint32_t count = 0;
    uint8_t bitmap[PRELLIX_BITMAP_BYTES] = {};
    EXPECT_EQ(prellix_decode_dirty_answer(dirty.data(), dirty.size(), &count, bitmap, &crc), TAVIK_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(bitmap[31], 0x80);
    EXPECT_TRUE(crc.matches());

    // An error status touches neither output.
    for (uint8_t wire = 1; wire <= 5; ++wire) {
        Bytes bad = dirty;
        bad[0] = wire;
        uint32_t untouched = 77;
        uint8_t map[PRELLIX_BITMAP_BYTES];
        memset(map, 0xEE, sizeof map);
        EXPECT_EQ(prellix_decode_dirty_answer(bad.data(), bad.size(), &untouched, map, &crc),
                  TAVIK_BAD_PARAMS);
        EXPECT_EQ(untouched, 77u);
        EXPECT_EQ(map[31], 0xEE);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
