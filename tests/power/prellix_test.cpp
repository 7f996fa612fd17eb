// PRELLIX operations on the chip model: the frames on the wire, the query of every block with
// its per-block outcomes, writes, the dirty list, the initialisation handshake, the FRU read
// and the dump.

#include "power/prellix.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "power/prellix_frames.h"
#include "sim/chips/prellix.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"

namespace {
namespace TAVIK_UNITY_ID {

using Bytes = std::vector<uint8_t>;
using tavik::sim::CapturedOutput;
using tavik::sim::PrellixChip;
using tavik::test::DebugLevel;

// The chip model and the device record are both placed at this bus and address, and the fault in
// the query test names them too, so the three have to agree.
constexpr int kBus = 9;
constexpr uint8_t kAddr = 0x7f;

// Joins a device record to a simulated PRELLIX chip. A test sets the chip's fields, calls the
// driver through dev, then checks both what came back and what the chip or the bus recorded.
// googletest builds a fresh fixture for each test, so chip state and recorded transfers don't
// carry over.
struct Prellix : ::testing::Test {
    Prellix() {
        s.sim.add_chip(kBus, kAddr, chip);
        tree.place_i2c(dev, kBus, kAddr);
        dev.dev_info.type = PRELLIX;
        dev.dev_info.name = "PRELLIX";
        dev.width = 1;
        dev.mfile = &stream;
    }
    // The bytes of each message of each transfer, as the bus carried them.
    std::vector<std::vector<Bytes>> wire() const {
        // The outer index is the transfer and the inner one the message within it. A block read
        // gives w[0] for the request and w[1] for the answer.
        std::vector<std::vector<Bytes>> out;
        for (const auto& t : s.sim.transfers()) {
            out.emplace_back();
            for (const auto& m : t.msgs)
                out.back().push_back(m.bytes);
        }
        return out;
    }
    // Members are destroyed in reverse order, so the simulation outlives the rest, and stream
    // outlives dev, which points to it.
    tavik::sim::SimScope s;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    // The fixture keeps its own pointer so that a test can change the model between calls and
    // inspect it afterwards.
    std::shared_ptr<PrellixChip> chip = std::make_shared<PrellixChip>();
    i2c_dev dev;
};

TEST_F(Prellix, BlockReadOnTheWire) {
    chip->blocks[5].data = {0xDE, 0xAD};
    uint8_t data[64] = {};
    int32_t count = -1;
    ASSERT_EQ(prellix_read(&dev, 5, 64, &count, data), TAVIK_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(data[1], 0xAD);
    const auto w = wire();
    ASSERT_EQ(w.size(), 2u);
    // Command 1, block 5, length 64 (0x40), then the CRC 0x6660 with its low byte first.
    EXPECT_EQ(w[0], (std::vector<Bytes>{{0x01, 0x05, 0x40, 0x60, 0x66}}));
    ASSERT_EQ(w[1].size(), 1u);  // a plain read without a register phase
    // The four extra bytes are status, count and the two CRC bytes. The full 64 data bytes are
    // clocked in although the block holds two; the count in the answer says how many are valid.
    EXPECT_EQ(w[1][0].size(), 64u + 4);
    EXPECT_EQ(chip->interleaves(), 0);
    EXPECT_EQ(chip->bad_request_crcs(), 0);
}

TEST_F(Prellix, WrongAnswerCrcIsANotice) {
    chip->blocks[2].data = {7, 8, 9};
    chip->wrong_crc = true;
    DebugLevel notices(1);
    CapturedOutput out;
    uint8_t data[8] = {};
    int32_t count = -1;
    EXPECT_EQ(prellix_read(&dev, 2, 8, &count, data), TAVIK_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(data[2], 9);
    // The search is for the literal text, spelling included, so rewording the notice breaks this
    // test.
    EXPECT_NE(out.out().find("-N- tavik: id_prellix_recieve_read_message no match cs"), std::string::npos);
}

TEST_F(Prellix, CountAboveTheLengthAskedStaysInTheCallersBuffer) {
    chip->blocks[1].data = Bytes(64, 0x5A);
    chip->claimed_count = 200;
    // Exactly four bytes on the heap, so a copy that followed the claimed 200 would leave the
    // allocation, where a memory checker can see it.
    const auto data = std::make_unique<uint8_t[]>(4);
    int32_t count = -1;
    EXPECT_EQ(prellix_read(&dev, 1, 4, &count, data.get()), TAVIK_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(data[3], 0x5A);
}

TEST_F(Prellix, WhatTheFramesCannotCarryNeverReachesTheBus) {
    const Bytes payload(64, 1);
    uint8_t data[256] = {};
    int32_t count = 0;
    // With a block byte a frame carries at most 62 data bytes, without one 63, so both writes are
    // one byte too long. The two reads fail because 256 doesn't fit the single length byte.
    EXPECT_EQ(prellix_write(&dev, 7, 63, payload.data()), TAVIK_BAD_PARAMS);
    EXPECT_EQ(prellix_write(&dev, 0, 64, payload.data()), TAVIK_BAD_PARAMS);
    EXPECT_EQ(prellix_read(&dev, 7, 256, &count, data), TAVIK_BAD_PARAMS);
    EXPECT_EQ(prellix_fruread(&dev, 4, 256, &count, data), TAVIK_BAD_PARAMS);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

TEST_F(Prellix, QueryRecordsEachBlocksOutcome) {
    chip->blocks[0].data = {1, 2, 3};
    chip->blocks[7].status = 9;
    chip->blocks[255].data = {0xFF};
    // The eighth block's request fails on the bus through every retry.
    tavik::sim::I2cFault fault;
    // The fault matches requests whose first byte is the read command. Eight of them pass, ids 0
    // to 7, so the failure falls on id 8, and five failures use up its attempts.
    fault.reg = 0x01;
    fault.after = 8;
    fault.times = 5;
    s.sim.add_fault(kBus, kAddr, fault);
    std::vector<prellix_block> blocks(PRELLIX_BLOCK_COUNT);
    // A marker no read would produce, so an untouched size can be told from a block of size 0.
    for (auto& b : blocks)
        b.size = -7;
    ASSERT_EQ(prellix_query(&dev, blocks.data()), TAVIK_OK);
    EXPECT_EQ(blocks[0].code, 0);
    EXPECT_EQ(blocks[0].size, 3);
    // A failed read is recorded as its status minus 101. Wire status 9 becomes 110 in the driver
    // and 9 again here, while a bus error, which is 9 in the driver, becomes -92. Success is
    // recorded as 0.
    EXPECT_EQ(blocks[7].code, 9);    // its wire status
    EXPECT_EQ(blocks[7].size, -7);   // written only by a read that succeeded
    EXPECT_EQ(blocks[8].code, -92);  // the bus failure, TAVIK_CR_ERROR - 101
    EXPECT_EQ(blocks[9].code, 0);
    // The array is indexed by position, not by block id: 51 entries for ids 0 to 50, then 253, 254
    // and 255 at 51, 52 and 53. Position 53 is therefore block 255 with its one byte.
    EXPECT_EQ(blocks[53].size, 1);
    // Ids 0 to 50, then 253 to 255, each asked for 64 bytes; the failed request never
    // reached the chip.
    Bytes ids, want;
    for (const auto& r : chip->requests()) {
        ids.push_back(r.frame[1]);
        EXPECT_EQ(r.frame[2], 64);
    }
    for (int id = 0; id <= 50; ++id)
        if (id != 8)
            want.push_back(static_cast<uint8_t>(id));
    want.insert(want.end(), {253, 254, 255});
    EXPECT_EQ(ids, want);
}

TEST_F(Prellix, WritesDirtyListAndHandshake) {
    const uint8_t bytes[] = {0x10, 0x20};
    EXPECT_EQ(prellix_write(&dev, 7, 2, bytes), TAVIK_OK);
    EXPECT_EQ(chip->blocks[7].data, (Bytes{0x10, 0x20}));
    EXPECT_EQ(prellix_write(&dev, 0, 2, bytes), TAVIK_OK);
    // The second byte is the length here; for block 7 it would be the block id.
    EXPECT_EQ(chip->requests().back().frame[1], 2) << "block 0 goes without its block byte";
    EXPECT_EQ(chip->blocks[0].data, (Bytes{0x10, 0x20}));

    // 0x05 marks blocks 0 and 2, and bit 7 of byte 31 marks block 255, which makes the count of 3.
    chip->dirty[0] = 0x05;
    chip->dirty[31] = 0x80;
    uint32_t count = 0;
    uint8_t bitmap[32] = {};
    ASSERT_EQ(prellix_dirty(&dev, &count, bitmap), TAVIK_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(bitmap[0], 0x05);
    EXPECT_EQ(chip->requests().back().frame, (Bytes{0x03, 0x00, 0x68, 0x2A}));
    chip->dirty_status = 3;
    // A dirty answer turns wire status 3 into bad parameters; the same status in answer to a
    // command has its own code, as the handshake below shows.
    EXPECT_EQ(prellix_dirty(&dev, &count, bitmap), TAVIK_BAD_PARAMS);

    EXPECT_EQ(prellix_startinit(&dev), TAVIK_OK);
    for (uint8_t value : {102, 0, 205})
        EXPECT_EQ(prellix_stopinit(&dev, value), TAVIK_OK);
    EXPECT_EQ(prellix_uninit(&dev), TAVIK_OK);
    EXPECT_EQ(chip->start_inits(), 1);
    // The values 102, 0 and 205 arrive as 1, 0 and 3, so prellix_stopinit translates its argument
    // before sending it.
    EXPECT_EQ(chip->stop_values(), (Bytes{1, 0, 3}));
    EXPECT_EQ(chip->uninits(), 1);

    // The status answer maps what the read answer would refuse.
    chip->command_status = 3;
    EXPECT_EQ(prellix_startinit(&dev), TAVIK_PRELLIX_NOT_ALLOWED_OPERATION);
    chip->command_status = 10;
    EXPECT_EQ(prellix_write(&dev, 7, 2, bytes), TAVIK_PRELLIX_UNIMPLEMENTED);
    EXPECT_EQ(chip->bad_request_crcs(), 0);
    EXPECT_EQ(chip->interleaves(), 0);
}

TEST_F(Prellix, FruReadFromOffsetZero) {
    chip->fru = {0x01, 0x02, 0x03, 0x04, 0x05};
    uint8_t data[8] = {};
    int32_t count = 0;
    ASSERT_EQ(prellix_fruread(&dev, 4, 8, &count, data), TAVIK_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(data[3], 0x04);
    // The fifth byte of the FRU data was not asked for, so the caller's buffer is unchanged from
    // here on.
    EXPECT_EQ(data[4], 0x00);
    const Bytes request = chip->requests().back().frame;
    // Bytes 2 to 4 are the offset and byte 5 is the length. The CRC is left to the model's check
    // below, since in this frame it covers just the code and the two low offset bytes.
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 6), (Bytes{0x00, 0x06, 0x00, 0x00, 0x00, 0x04}));
    EXPECT_EQ(chip->bad_request_crcs(), 0);
}

TEST_F(Prellix, DumpKeepsTheCredentialsOff) {
    std::vector<prellix_block> blocks(PRELLIX_BLOCK_COUNT);
    const std::string secret = "admin:pass";
    chip->blocks[10].data.assign(secret.begin(), secret.end());
    chip->blocks[255].data = {'Z'};
    ASSERT_EQ(prellix_query(&dev, blocks.data()), TAVIK_OK);
    // Shows that the query did fetch the credentials, so their absence from the text below is the
    // work of the dump.
    ASSERT_EQ(blocks[10].size, int32_t(secret.size()));

    CapturedOutput out;
    prellix_dump(blocks.data(), 1);
    const std::string text = out.out();
    EXPECT_EQ(text.find("61 64 6d 69 6e"), std::string::npos) << "the credentials' bytes";
    EXPECT_EQ(text.find("admin"), std::string::npos);
    const std::string block10 = "Block 10 client_access_credentials read size 10\n code 0\n";
    const size_t at = text.find(block10);
    ASSERT_NE(at, std::string::npos);
    // The next header follows the code line directly, so block 10 has no hex lines at all, not
    // even masked ones.
    EXPECT_EQ(text.compare(at + block10.size(), 9, "Block 11 "), 0);
    EXPECT_NE(text.find("Block  0 prellix_state_block read size  0\n code 0\n"), std::string::npos);
    const std::string last = "Block 255 prellix_client_record read size  1\n code 0\n";
    EXPECT_NE(text.find(last), std::string::npos);
    // The last line is 75 characters long: 10 up to the first byte, 48 spaces, then a 16-character
    // text column holding Z and 15 spaces.
    EXPECT_EQ(text.substr(text.size() - 75),
              std::string("+0000   5a") + std::string(48, ' ') + "Z" + std::string(15, ' ') + "\n");
    size_t headers = 0;
    // Stepping p past the start of a match keeps the search from finding the same header again.
    for (size_t p = 0; (p = text.find("Block ", p)) != std::string::npos; ++p)
        ++headers;
    EXPECT_EQ(headers, size_t(PRELLIX_BLOCK_COUNT));

    DebugLevel quiet(0);
    CapturedOutput none;
    prellix_dump(blocks.data(), 0);
    EXPECT_EQ(none.out(), "");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
