// LPC port access on the simulated port space: the port instruction sequence of each block
// length, byte order, the window checks with their single retry, and the privilege call.

#include "access/bus/lpc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/bus/com.h"
#include "common/log.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::PortAccess;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

// Differs from the bytes the block tests move (0x10 to 0x19 and 0xA0 to 0xA9), so an overwritten
// guard byte shows up.
constexpr uint8_t kUntouched = 0xEE;

using tavik::test::DebugLevel;

// (port, bits) of each access, in order.
using Seq = std::vector<std::pair<uint16_t, int>>;

// Reduces the recorded accesses to port and width so that they compare directly with a table row.
// Direction is checked on the way, and the data is left to the caller.
Seq sequence(const std::vector<PortAccess>& acc, bool write) {
    Seq seq;
    for (const auto& a : acc) {
        EXPECT_EQ(a.write, write) << a.port;
        seq.emplace_back(a.port, a.bits);
    }
    return seq;
}

class LpcTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev.bus_type = BUS_TYPE_LPC;
        dev.bus = LPC_CPLD_BASE;
        dev.lpc_size = LPC_WINDOW_SIZE;
        // Each port holds the low byte of its own address, so a read at offset 0x10 must return
        // 0x10, 0x11 and so on.
        for (int i = 0; i < 256; ++i)
            s.sim.set_port(static_cast<uint16_t>(0x2500 + i), static_cast<uint8_t>(i));
    }

    // The simulator is built with the fixture, before SetUp fills its ports, and googletest makes
    // a new fixture for each test, so ports and counters do not carry over.
    SimScope s;
    i2c_dev dev;
};

struct BlockCase {
    uint32_t length;
    Seq ports;
};

// Blocks of four bytes or more use 32-bit accesses while four bytes remain, then single bytes: 7
// is 32, 8, 8, 8 and not 32, 16, 8. A 16-bit access appears only for total lengths 2 and 3. Keep
// the lengths ascending, as the write test depends on it.
const BlockCase kBlocks[] = {
    {1, {{0x2510, 8}}},
    {2, {{0x2510, 16}}},
    {3, {{0x2510, 16}, {0x2512, 8}}},
    {4, {{0x2510, 32}}},
    {5, {{0x2510, 32}, {0x2514, 8}}},
    {7, {{0x2510, 32}, {0x2514, 8}, {0x2515, 8}, {0x2516, 8}}},
    {8, {{0x2510, 32}, {0x2514, 32}}},
    {10, {{0x2510, 32}, {0x2514, 32}, {0x2518, 8}, {0x2519, 8}}},
};

TEST_F(LpcTest, ReadUsesWideAccessesAndKeepsPortOrder) {
    for (const auto& c : kBlocks) {
        SCOPED_TRACE(c.length);
        // All cases share one simulator, so the record is emptied to hold the accesses of this
        // length alone.
        s.sim.clear_port_accesses();
        // One byte more than requested serves as a guard against a wide access storing past the
        // end.
        Bytes out(c.length + 1, kUntouched);
        ASSERT_EQ(lpc_read(&dev, 0x10, out.data(), c.length), TAVIK_OK);
        EXPECT_EQ(sequence(s.sim.port_accesses(), false), c.ports);
        // Whatever the access width, the lowest port must land in the first byte, which fixes the
        // byte order as little-endian.
        for (uint32_t i = 0; i < c.length; ++i)
            EXPECT_EQ(out[i], 0x10 + i) << i;
        EXPECT_EQ(out[c.length], kUntouched);
    }
}

TEST_F(LpcTest, WriteUsesWideAccessesAndKeepsPortOrder) {
    for (const auto& c : kBlocks) {
        SCOPED_TRACE(c.length);
        s.sim.clear_port_accesses();
        Bytes data(c.length);
        for (uint32_t i = 0; i < c.length; ++i)
            data[i] = static_cast<uint8_t>(0xA0 + i);
        ASSERT_EQ(lpc_write(&dev, 0x10, data.data(), c.length), TAVIK_OK);
        EXPECT_EQ(sequence(s.sim.port_accesses(), true), c.ports);
        for (uint32_t i = 0; i < c.length; ++i)
            EXPECT_EQ(s.sim.port(static_cast<uint16_t>(0x2510 + i)), 0xA0 + i);
        // The port just after the block must still have its SetUp value, for example 0x14 at
        // 0x2514 for length 4. This works because earlier cases wrote shorter blocks; a longer one
        // placed before would already have changed that port.
        EXPECT_EQ(s.sim.port(static_cast<uint16_t>(0x2510 + c.length)), 0x10 + c.length);
    }
}

TEST_F(LpcTest, WholeWindowInOneBlock) {
    Bytes out(256, kUntouched);
    ASSERT_EQ(lpc_read(&dev, 0, out.data(), 256), TAVIK_OK);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(out[i], i);
    // 256 bytes in 32-bit accesses make 256 / 4 = 64.
    EXPECT_EQ(s.sim.port_accesses().size(), 64u);
}

struct RangeCase {
    uint16_t base;
    // Kept at 32 bits so that offsets far outside the window reach the check unshortened. For
    // 0xFFFFFFFF with length 2, a 32-bit sum would wrap to 1 and look valid.
    uint32_t offset;
    uint32_t length;
    tavik_status rc;
};

TEST_F(LpcTest, BlocksOutsideTheWindowAreRefusedTwice) {
    const RangeCase cases[] = {
        {0x2500, 0xFF, 1, TAVIK_OK},
        {0x2500, 0xFF, 2, TAVIK_BAD_PARAMS},
        {0x2500, 0, 0, TAVIK_BAD_PARAMS},
        {0x2500, 0, 257, TAVIK_BAD_PARAMS},
        // An offset past 16 bits must not wrap back into the window.
        {0x2500, 0x10000, 1, TAVIK_BAD_PARAMS},
        {0x2500, 0xFFFFFFFF, 2, TAVIK_BAD_PARAMS},
        {0x2600, 0, 1, TAVIK_BAD_ADDR},
        {0x0000, 0, 1, TAVIK_BAD_ADDR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "base " << c.base << " offset " << c.offset << " len " << c.length);
        // A new simulator per case starts the counters at zero, so the counts below belong to this
        // read.
        SimScope fresh;
        dev.bus = c.base;
        // Longer than the largest length tried, 257, so the buffer is big enough for every row.
        Bytes out(300, kUntouched);
        EXPECT_EQ(lpc_read(&dev, c.offset, out.data(), c.length), c.rc);
        const bool ok = c.rc == TAVIK_OK;
        // A refused block makes no privilege call at all: the window checks come first. The
        // accepted row has length 1 and therefore needs one port access.
        EXPECT_EQ(fresh.sim.iopl_calls(), ok ? 1 : 0);
        EXPECT_EQ(fresh.sim.port_accesses().size(), ok ? 1u : 0u);
        if (!ok) {
            EXPECT_EQ(out, Bytes(300, kUntouched));
        }
        // The write must give the same result as the read. It runs after the counters were
        // compared, since it would add to them.
        EXPECT_EQ(lpc_write(&dev, c.offset, out.data(), c.length), c.rc);
    }
}

// An access is tried at most twice. The line with count=1 is printed between the attempts and not
// after the second, so the check message appears twice around a single retry line. The check
// prints the offset in decimal and the retry line in hex.
TEST_F(LpcTest, FailedAccessPrintsItsCheckTwiceWithOneRetryLine) {
    DebugLevel dbg(1);
    const uint8_t data[2] = {0xAA, 0xBB};
    std::string text;
    {
        CapturedOutput cap;
        EXPECT_EQ(lpc_write(&dev, 0xFF, data, 2), TAVIK_BAD_PARAMS);
        text = cap.out();
    }
    EXPECT_EQ(text,
              "-E- tavik: LPC access incorrect offset 255 datalen 2\n"
              "-E- tavik: lpc_write: rc=5 count=1 base=0x2500 off=0xff len=2 *data: [ aa bb ] \n"
              "-E- tavik: LPC access incorrect offset 255 datalen 2\n");

    struct Case {
        uint16_t base;
        uint32_t length;
        const char* line;
    } cases[] = {
        {0x2500, 0, "-E- tavik: LPC access incorrect datalen 0\n"},
        {0x2500, 257, "-E- tavik: LPC access incorrect datalen 257\n"},
        {0x2400, 1, "-E- tavik: LPC access incorrect base addr 0x2400\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        dev.bus = c.base;
        Bytes out(300, 0);
        CapturedOutput cap;
        lpc_read(&dev, 0, out.data(), c.length);
        text = cap.out();
        // Searching again from first + 1 proves that the check message occurs at least twice. The
        // retry line is matched by its start only, because its length and data differ from case to
        // case.
        size_t first = text.find(c.line);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_NE(text.find(c.line, first + 1), std::string::npos) << text;
        EXPECT_NE(text.find("-E- tavik: lpc_read: rc="), std::string::npos) << text;
    }
}

TEST_F(LpcTest, WithoutIoPrivilegeEveryAccessFailsAfterTwoAttempts) {
    s.sim.set_iopl_allowed(false);
    DebugLevel dbg(1);
    uint8_t out[2] = {kUntouched, kUntouched};
    std::string text;
    {
        CapturedOutput cap;
        EXPECT_EQ(lpc_read(&dev, 0x10, out, 2), TAVIK_ERROR);
        text = cap.out();
    }
    // The privilege call is repeated on each attempt, and its failure ends the attempt before a
    // port is touched. Refused windows, in contrast, never get as far as this call.
    EXPECT_EQ(s.sim.iopl_calls(), 2);
    EXPECT_TRUE(s.sim.port_accesses().empty());
    EXPECT_EQ(out[0], kUntouched);
    EXPECT_EQ(out[1], kUntouched);
    EXPECT_EQ(text,
              "-E- tavik: Failed to change I/O level, Operation not permitted\n"
              "-E- tavik: lpc_read: rc=1 count=1 base=0x2500 off=0x10 len=2 *data: [ ee ee ] \n"
              "-E- tavik: Failed to change I/O level, Operation not permitted\n");
    // Keeps the error lines of this write out of the test output; only its result and the counter
    // matter.
    CapturedOutput quiet;
    EXPECT_EQ(lpc_write(&dev, 0x10, out, 2), TAVIK_ERROR);
    // The counter runs on through the test: two attempts of the read plus two of the write.
    EXPECT_EQ(s.sim.iopl_calls(), 4);
}

TEST_F(LpcTest, TracesOfReadAfterAndWriteBeforeEachAttempt) {
    // The second argument switches on the -RW- lines while the first keeps the error level at 0.
    DebugLevel dbg(0, 1);
    std::string text;
    {
        CapturedOutput cap;
        // Zeroed first, so the bytes 20 21 in the trace prove that it was printed after the read
        // had filled the buffer.
        uint8_t out[2] = {};
        ASSERT_EQ(lpc_read(&dev, 0x20, out, 2), TAVIK_OK);
        const uint8_t data = 0x5A;
        ASSERT_EQ(lpc_write(&dev, 0x21, &data, 1), TAVIK_OK);
        text = cap.out();
    }
    EXPECT_EQ(text,
              "-RW- tavik: lpc_read: base=0x2500 off=0x20 len=2 *data: [ 20 21 ] \n"
              "-RW- tavik: lpc_write: base=0x2500 off=0x21 len=1 *data: [ 5a ] \n");
}

// The write trace comes before each attempt and the read trace after it; the retry line
// follows everything the first attempt printed.
TEST_F(LpcTest, TracesAndRetryLinesOfAFailedAccessInOrder) {
    DebugLevel dbg(1, 1);
    dev.bus = 0x2400;
    // A refused read leaves the buffer alone, so its traces below still show 11 22 from the write.
    uint8_t buf[2] = {0x11, 0x22};
    std::string text;
    {
        CapturedOutput cap;
        EXPECT_EQ(lpc_write(&dev, 0x10, buf, 2), TAVIK_BAD_ADDR);
        EXPECT_EQ(lpc_read(&dev, 0x10, buf, 2), TAVIK_BAD_ADDR);
        text = cap.out();
    }
    EXPECT_EQ(text,
              "-RW- tavik: lpc_write: base=0x2400 off=0x10 len=2 *data: [ 11 22 ] \n"
              "-E- tavik: LPC access incorrect base addr 0x2400\n"
              "-E- tavik: lpc_write: rc=11 count=1 base=0x2400 off=0x10 len=2 *data: [ 11 22 ] \n"
              "-RW- tavik: lpc_write: base=0x2400 off=0x10 len=2 *data: [ 11 22 ] \n"
              "-E- tavik: LPC access incorrect base addr 0x2400\n"
              "-E- tavik: LPC access incorrect base addr 0x2400\n"
              "-RW- tavik: lpc_read: base=0x2400 off=0x10 len=2 *data: [ 11 22 ] \n"
              "-E- tavik: lpc_read: rc=11 count=1 base=0x2400 off=0x10 len=2 *data: [ 11 22 ] \n"
              "-E- tavik: LPC access incorrect base addr 0x2400\n"
              "-RW- tavik: lpc_read: base=0x2400 off=0x10 len=2 *data: [ 11 22 ] \n");
    EXPECT_TRUE(s.sim.port_accesses().empty());
    // The base address is rejected before the privilege call in all four attempts.
    EXPECT_EQ(s.sim.iopl_calls(), 0);
}

TEST_F(LpcTest, MissingArgumentsTouchNoPort) {
    uint8_t out[1] = {kUntouched};
    EXPECT_EQ(lpc_read(nullptr, 0x30, out, 1), TAVIK_BAD_PARAMS);
    EXPECT_EQ(lpc_read(&dev, 0x30, nullptr, 1), TAVIK_BAD_PARAMS);
    EXPECT_EQ(lpc_write(&dev, 0x30, nullptr, 1), TAVIK_BAD_PARAMS);
    EXPECT_EQ(lpc_access(LPC_CPLD_BASE, 0x30, 1, nullptr, 1), TAVIK_BAD_PARAMS);
    // Must stay ahead of the valid access below, which does reach a port.
    EXPECT_EQ(s.sim.iopl_calls(), 0);
    EXPECT_TRUE(s.sim.port_accesses().empty());
    // The same arguments with a real buffer succeed, so the null pointer was the reason for the
    // refusal above.
    EXPECT_EQ(lpc_access(LPC_CPLD_BASE, 0x30, 1, out, 1), TAVIK_OK);
    EXPECT_EQ(out[0], 0x30);
}

TEST_F(LpcTest, BusEntriesReachTheWindowForAnLpcDevice) {
    uint8_t out[3] = {};
    // The general bus entry takes the port path because of the device's bus_type. The null
    // argument and the trailing 0x12 and 2 do not change which ports are read: offset 0x40 still
    // gives 0x40, 0x41, 0x42.
    ASSERT_EQ(com_bus_read(&dev, nullptr, 0x40, out, 3, 0x12, 2), TAVIK_OK);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x40, 0x41, 0x42}));
    const uint8_t data[1] = {0x99};
    ASSERT_EQ(com_bus_write(&dev, nullptr, 0x44, data, 1, 0x12, 2), TAVIK_OK);
    EXPECT_EQ(s.sim.port(0x2544), 0x99);
    // No bus transfer was counted, so both calls went through the ports alone.
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    // Offset 0x100 is the first one past the 256-port window, and the refusal comes back unchanged
    // through the bus entry.
    EXPECT_EQ(com_bus_read(&dev, nullptr, 0x100, out, 1, 0, 0), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
