// Raw i2c-dev transfers and kernel attribute files, on the simulated host: the bytes that go
// on the wire, the one-message limit, and what a failure leaves behind.

#include "access/bus/orvn_i2c.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/chips/scripted_chip.h"
#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::FileHandler;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

// Checks raw i2c transfers and sysfs attribute access by looking at what reaches the simulated
// host and what comes back to the caller. The transfer tests share a counting chip on bus 3 whose
// answer is known in advance, and read the simulation's transfer log to see the messages sent;
// loops clear that log before each case so the counts hold. Many cases run twice, once by bus
// number and once through an open stream, because both must give the same results. The attribute
// tests use plain simulated files or handlers instead of a chip. Buffers are filled beforehand so
// that a failed call can be shown to have left them alone.
constexpr int kBus = 3;
constexpr uint16_t kChip = 0x50;
// No chip is added at this address, so a transfer to it reaches the bus and fails there.
constexpr uint16_t kAbsent = 0x60;
// Differs from the first bytes of the counting pattern, which starts at 0xA0. The pattern itself
// reaches 0xEE at index 78, so in long reads the value is a marker only behind the requested
// length.
constexpr uint8_t kUntouched = 0xEE;

// The counting chip's answer to a read of n bytes, whatever the offset width, so the wire
// bytes of every width can be checked.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // The cast wraps at 256: index 95 gives 0xFF and index 96 gives 0x00, which reads of up to
        // 132 bytes run into.
        b[i] = static_cast<uint8_t>(0xA0 + i);
    }
    return b;
}

class OrvnI2cTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture object for each test, so the chip, the log and
    // injected failures start afresh every time.
    void SetUp() override { s.sim.add_chip(kBus, kChip, tavik::sim::make_counting_chip(0xA0)); }

    SimScope s;
};

// One offset as passed in and the bytes expected for it on the wire. The wire bytes hold the
// offset only, so the same case serves reads and writes.
struct OffsetCase {
    int width;
    uint32_t offset;
    Bytes wire;
};

// The width decides how much of the offset is sent: at width 1 only the low byte 0x34 of 0x1234
// goes out, and at width 0 the offset is ignored.
const OffsetCase kOffsetCases[] = {
    {0, 0x1234, {}},
    {1, 0x1234, {0x34}},
    {2, 0x1234, {0x12, 0x34}},
    {4, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
    // No caller uses three bytes; they go out as zeros rather than as a half offset.
    {3, 0x123456, {0x00, 0x00, 0x00}},
};

TEST_F(OrvnI2cTest, ReadPutsOffsetOnTheWireMostSignificantByteFirst) {
    for (const OffsetCase& c : kOffsetCases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        // Empties the log, so that the count of one and index 0 below refer to this case.
        s.sim.clear_transfers();
        Bytes buf(5, kUntouched);
        ASSERT_EQ(orvn_i2c_read(kBus, kChip, c.offset, c.width, buf.data(), 5), 0);
        // The offset message and the read message belong to one transfer, so the bus is not
        // released between them and no other master can move the chip's address pointer.
        ASSERT_EQ(s.sim.transfer_count(), 1u);
        const auto& t = s.sim.transfers()[0];
        EXPECT_EQ(t.bus, kBus);
        // Without an offset there is nothing to send first, so the read stands alone.
        if (c.width == 0) {
            ASSERT_EQ(t.msgs.size(), 1u);
        } else {
            ASSERT_EQ(t.msgs.size(), 2u);
            EXPECT_EQ(t.msgs[0].addr, kChip);
            EXPECT_EQ(t.msgs[0].flags, 0);
            EXPECT_EQ(t.msgs[0].bytes, c.wire);
        }
        EXPECT_EQ(t.msgs.back().addr, kChip);
        // Flag 1 is I2C_M_RD; the offset message above has no flags, which makes it a write.
        EXPECT_EQ(t.msgs.back().flags, 1);
        EXPECT_EQ(t.msgs.back().bytes.size(), 5u);
        EXPECT_EQ(buf, pattern(5));
    }
}

// Offset and data must share a message because a chip takes the first bytes after its address as
// the offset. With width 2 the message is 12 34 DE AD BE.
TEST_F(OrvnI2cTest, WriteSendsOffsetThenDataInOneMessage) {
    const Bytes data = {0xDE, 0xAD, 0xBE};
    for (const OffsetCase& c : kOffsetCases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        s.sim.clear_transfers();
        ASSERT_EQ(orvn_i2c_write(kBus, kChip, c.offset, c.width, data.data(), 3), 0);
        ASSERT_EQ(s.sim.transfer_count(), 1u);
        const auto& t = s.sim.transfers()[0];
        ASSERT_EQ(t.msgs.size(), 1u);
        EXPECT_EQ(t.msgs[0].addr, kChip);
        EXPECT_EQ(t.msgs[0].flags, 0);
        // For width 0 this starts empty, and the message is then the data alone.
        Bytes expected = c.wire;
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(t.msgs[0].bytes, expected);
    }
}

// Ties the byte order to a chip that interprets it: offset 0x123 goes out as 01 23, and swapped
// bytes would address other cells. The write is checked in the chip's own memory, not by reading
// it back over the bus.
TEST_F(OrvnI2cTest, EepromWithTwoByteOffsetsReadsAndWritesTheAddressedCells) {
    auto eeprom = tavik::sim::make_eeprom("24LC04");
    s.sim.add_chip(kBus, 0x51, eeprom);
    eeprom->set(0x123, {1, 2, 3});

    Bytes buf(3, kUntouched);
    ASSERT_EQ(orvn_i2c_read(kBus, 0x51, 0x123, 2, buf.data(), 3), 0);
    EXPECT_EQ(buf, (Bytes{1, 2, 3}));

    const Bytes data = {9, 8};
    ASSERT_EQ(orvn_i2c_write(kBus, 0x51, 0x1F0, 2, data.data(), 2), 0);
    EXPECT_EQ(eeprom->get(0x1F0, 2), data);
}

enum class Form { Bus, Stream };
enum class Dir { Read, Write };

// One transfer through the bus-number form or through a stream on the same bus.
int transfer(Form form, Dir dir, bus_stream* stream, uint16_t slave, int width, uint8_t* buf, int len) {
    // The bus form leaves the stream argument unused; it finds the device by number. The offset is
    // fixed at 0x10, as the callers vary only width and length.
    if (form == Form::Bus) {
        return dir == Dir::Read ? orvn_i2c_read(kBus, slave, 0x10, width, buf, len)
                                : orvn_i2c_write(kBus, slave, 0x10, width, buf, len);
    }
    return dir == Dir::Read ? orvn_i2c_read_stream(stream, slave, 0x10, width, buf, len)
                            : orvn_i2c_write_stream(stream, slave, 0x10, width, buf, len);
}

// The limit is tested on both sides. For writes the width counts: 2 + 130 = 132 passes and 2 + 131
// = 133 is refused with -28. For reads it does not, so 132 bytes pass with a two-byte offset as
// well. Negative lengths get the same answer.
TEST_F(OrvnI2cTest, OneTransferCarriesAtMost132DataBytes) {
    struct Case {
        Dir dir;
        int width;
        int length;
        int rc;
    } cases[] = {
        // The offset does not count against a read's data.
        {Dir::Read, 2, 132, 0},
        {Dir::Read, 2, 133, -28},
        {Dir::Read, 0, 132, 0},
        {Dir::Read, 4, 133, -28},
        {Dir::Read, 2, -1, -28},
        // A write's offset and data share one message.
        {Dir::Write, 2, 130, 0},
        {Dir::Write, 2, 131, -28},
        {Dir::Write, 0, 132, 0},
        {Dir::Write, 0, 133, -28},
        {Dir::Write, 4, 128, 0},
        {Dir::Write, 4, 129, -28},
        {Dir::Write, 1, -1, -28},
    };
    bus_stream* stream = bus_stream_open("/dev/i2c-3");
    ASSERT_NE(stream, nullptr);
    for (Form form : {Form::Bus, Form::Stream}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form == Form::Bus ? "bus " : "stream ") +
                         (c.dir == Dir::Read ? "read" : "write") + " width " + std::to_string(c.width) +
                         " length " + std::to_string(c.length));
            s.sim.clear_transfers();
            // Larger than any length in the table, so a read that runs past its length still lands
            // inside the buffer and can be seen.
            Bytes buf(200, kUntouched);
            ASSERT_EQ(transfer(form, c.dir, stream, kChip, c.width, buf.data(), c.length), c.rc);
            if (c.rc != 0) {
                // A refused length never reaches the bus, not even with the offset message.
                EXPECT_EQ(s.sim.transfer_count(), 0u);
                EXPECT_EQ(buf, Bytes(200, kUntouched));
                continue;
            }
            ASSERT_EQ(s.sim.transfer_count(), 1u);
            const auto& msgs = s.sim.transfers()[0].msgs;
            if (c.dir == Dir::Read) {
                EXPECT_EQ(msgs.size(), c.width ? 2u : 1u);
                EXPECT_EQ(msgs.back().bytes.size(), static_cast<size_t>(c.length));
                EXPECT_EQ(Bytes(buf.begin(), buf.begin() + c.length), pattern(static_cast<size_t>(c.length)));
                // The byte right behind the requested length must keep its filling. At length 132
                // this is index 132.
                EXPECT_EQ(buf[static_cast<size_t>(c.length)], kUntouched);
            } else {
                ASSERT_EQ(msgs.size(), 1u);
                EXPECT_EQ(msgs[0].bytes.size(), static_cast<size_t>(c.width + c.length));
            }
        }
    }
    bus_stream_close(stream);
}

// Two errors compete here: -28 for the length and -14 for the missing bus. Getting -28 with
// nothing printed shows that the length is checked first.
TEST_F(OrvnI2cTest, OversizedTransferIsRefusedBeforeTheBusIsOpened) {
    CapturedOutput out;
    Bytes buf(200, kUntouched);
    // Bus 9 does not exist: opening it would print the open failure.
    EXPECT_EQ(orvn_i2c_read(9, kChip, 0, 2, buf.data(), 133), -28);
    // The write is one byte over the limit: 2 + 131 = 133.
    EXPECT_EQ(orvn_i2c_write(9, kChip, 0, 2, buf.data(), 131), -28);
    EXPECT_EQ(out.err(), "");
}

// Length 2 keeps the sum small for most widths, for example 5 + 2 = 7, so it is the width check
// that must refuse them and not the limit of 132. No case may reach the bus.
TEST_F(OrvnI2cTest, OffsetWidthOutsideZeroToFourIsRefused) {
    bus_stream* stream = bus_stream_open("/dev/i2c-3");
    ASSERT_NE(stream, nullptr);
    for (int width : {-1, 5, 8, 132}) {
        for (Form form : {Form::Bus, Form::Stream}) {
            for (Dir dir : {Dir::Read, Dir::Write}) {
                SCOPED_TRACE("width " + std::to_string(width));
                Bytes buf(8, kUntouched);
                EXPECT_EQ(transfer(form, dir, stream, kChip, width, buf.data(), 2), -28);
                EXPECT_EQ(buf, Bytes(8, kUntouched));
            }
        }
    }
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    bus_stream_close(stream);
}

// A transfer the bus rejects gives -1, unlike the -28 for arguments refused beforehand. A read
// that fails must not leave partial data in the caller's buffer.
TEST_F(OrvnI2cTest, RefusedTransferAnswersMinusOneAndLeavesBufferAlone) {
    bus_stream* stream = bus_stream_open("/dev/i2c-3");
    ASSERT_NE(stream, nullptr);
    for (Form form : {Form::Bus, Form::Stream}) {
        SCOPED_TRACE(form == Form::Bus ? "bus" : "stream");
        s.sim.clear_transfers();
        Bytes buf(4, kUntouched);
        // No chip answers at this address.
        EXPECT_EQ(transfer(form, Dir::Read, stream, kAbsent, 1, buf.data(), 4), -1);
        EXPECT_EQ(buf, Bytes(4, kUntouched));
        EXPECT_EQ(transfer(form, Dir::Write, stream, kAbsent, 1, buf.data(), 4), -1);

        // A present chip that fails once, then answers.
        s.sim.fail_next(kBus, kChip, 1);
        // Uses up the single injected failure, so the same call right after it succeeds; nothing
        // from the failed attempt may stand in its way.
        EXPECT_EQ(transfer(form, Dir::Read, stream, kChip, 2, buf.data(), 4), -1);
        EXPECT_EQ(buf, Bytes(4, kUntouched));
        EXPECT_EQ(transfer(form, Dir::Read, stream, kChip, 2, buf.data(), 4), 0);
        EXPECT_EQ(buf, pattern(4));

        // Failed attempts are logged too: two to the absent address, one injected failure and one
        // success. Entries 0 and 2 are the failed reads.
        ASSERT_EQ(s.sim.transfer_count(), 4u);
        EXPECT_EQ(s.sim.transfers()[0].result, -1);
        EXPECT_EQ(s.sim.transfers()[2].result, -1);
    }
    bus_stream_close(stream);
}

TEST_F(OrvnI2cTest, MissingBusPrintsTheOpenFailureAndAnswersMinus14) {
    // Taken from the C library at run time, so the expected line matches whatever wording the
    // library uses.
    const std::string enoent = std::strerror(ENOENT);
    // The eight-digit number shows that the device path is built in full for large bus numbers.
    for (int bus : {7, 12345678}) {
        SCOPED_TRACE("bus " + std::to_string(bus));
        const std::string line =
            "Error: Could not open file /dev/i2c-" + std::to_string(bus) + ": " + enoent + "\n";
        Bytes buf(4, kUntouched);
        {
            CapturedOutput out;
            EXPECT_EQ(orvn_i2c_read(bus, kChip, 0, 1, buf.data(), 4), -14);
            EXPECT_EQ(out.err(), line);
            EXPECT_EQ(out.out(), "");
        }
        EXPECT_EQ(buf, Bytes(4, kUntouched));
        {
            // Each call gets its own capture, so every one of them must print the line exactly
            // once.
            CapturedOutput out;
            EXPECT_EQ(orvn_i2c_write(bus, kChip, 0, 1, buf.data(), 4), -14);
            EXPECT_EQ(out.err(), line);
        }
        {
            CapturedOutput out;
            // The open on its own promises only a negative result, while the transfers turn that
            // failure into -14.
            EXPECT_LT(orvn_i2c_open(bus), 0);
            EXPECT_EQ(out.err(), line);
        }
    }
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// On the real machine, with a bus number no machine has: the open fails before any i2c-dev
// node is touched, with the C library's own text for the error.
TEST(OrvnI2cRealHost, MissingBusDeviceFailsWithTheOpenLine) {
    // Switches from the simulation to the real Linux host for the length of this test.
    tavik::ScopedHost real(tavik::linux_host());
    constexpr int bus = 2147483000;
    const std::string path = "/dev/i2c-" + std::to_string(bus);
    // If the node does exist the test is skipped, since the calls below would then send real
    // transfers to whatever is attached.
    if (tavik::host().access(path.c_str(), F_OK) == 0) {
        GTEST_SKIP() << path << " exists here";
    }
    const std::string line = "Error: Could not open file " + path + ": " + std::strerror(ENOENT) + "\n";
    Bytes buf(4, kUntouched);
    for (Dir dir : {Dir::Read, Dir::Write}) {
        CapturedOutput out;
        const int rc = dir == Dir::Read ? orvn_i2c_read(bus, kChip, 0, 1, buf.data(), 4)
                                        : orvn_i2c_write(bus, kChip, 0, 1, buf.data(), 4);
        EXPECT_EQ(rc, -14);
        EXPECT_EQ(out.err(), line);
        EXPECT_EQ(out.out(), "");
    }
    EXPECT_EQ(buf, Bytes(4, kUntouched));
}

// Separates two failures: a null buffer or null stream gives -14, while a stream that exists but
// holds descriptor -1 gives -9. Each call has one thing wrong, so the result can be traced to it.
TEST_F(OrvnI2cTest, MissingArgumentsAndStreamsWithoutDescriptor) {
    Bytes buf(4, kUntouched);
    bus_stream no_fd{-1};
    // A working stream, so that in the calls using it only the null buffer can be the cause of the
    // failure.
    bus_stream* open_stream = bus_stream_open("/dev/i2c-3");
    ASSERT_NE(open_stream, nullptr);

    EXPECT_EQ(orvn_i2c_read(kBus, kChip, 0, 1, nullptr, 4), -14);
    EXPECT_EQ(orvn_i2c_write(kBus, kChip, 0, 1, nullptr, 4), -14);
    EXPECT_EQ(orvn_i2c_read_stream(nullptr, kChip, 0, 1, buf.data(), 4), -14);
    EXPECT_EQ(orvn_i2c_write_stream(nullptr, kChip, 0, 1, buf.data(), 4), -14);
    EXPECT_EQ(orvn_i2c_read_stream(open_stream, kChip, 0, 1, nullptr, 4), -14);
    EXPECT_EQ(orvn_i2c_write_stream(open_stream, kChip, 0, 1, nullptr, 4), -14);
    EXPECT_EQ(orvn_i2c_read_stream(&no_fd, kChip, 0, 1, buf.data(), 4), -9);
    EXPECT_EQ(orvn_i2c_write_stream(&no_fd, kChip, 0, 1, buf.data(), 4), -9);
    EXPECT_EQ(buf, Bytes(4, kUntouched));
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    bus_stream_close(open_stream);
}

// The stream belongs to the caller: transfers neither close nor use it up, so three reads and a
// write run on the same one, and the caller closes it at the end.
TEST_F(OrvnI2cTest, StreamStaysOpenAcrossTransfers) {
    bus_stream* stream = bus_stream_open("/dev/i2c-3");
    ASSERT_NE(stream, nullptr);
    Bytes buf(2);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(orvn_i2c_read_stream(stream, kChip, 0, 1, buf.data(), 2), 0) << "transfer " << i;
    }
    const Bytes data = {1};
    EXPECT_EQ(orvn_i2c_write_stream(stream, kChip, 0, 1, data.data(), 1), 0);
    EXPECT_EQ(s.sim.transfer_count(), 4u);
    bus_stream_close(stream);

    // A device that cannot be opened and a null path both give a null stream, and closing a null
    // stream is allowed, so callers need no check before closing.
    EXPECT_EQ(bus_stream_open("/dev/i2c-9"), nullptr);
    EXPECT_EQ(bus_stream_open(nullptr), nullptr);
    bus_stream_close(nullptr);
}

// Attribute files of a kernel-driven device at bus 3, address 0x48.
class OrvnI2cAttrTest : public ::testing::Test {
protected:
    // Sysfs names an i2c device by bus number and four-digit hex address, so bus 3 with address
    // 0x48 becomes 3-0048.
    static std::string path(const std::string& name) { return "/sys/bus/i2c/devices/3-0048/" + name; }
    // Takes the first n bytes, with n the count a read returned; it must not be negative or larger
    // than the buffer.
    static std::string text(const Bytes& b, int n) { return std::string(b.begin(), b.begin() + n); }

    SimScope s;
};

// The result is the number of bytes read, which may be less than asked: from offset 8 of a
// ten-byte file a request for 10 gives 2. The data goes to the start of the buffer, not to the
// file offset.
TEST_F(OrvnI2cAttrTest, ReadsFromOffsetUpToLengthOrEndOfFile) {
    s.sim.add_file(path("eeprom"), "0123456789");
    Bytes buf(16, 0);
    EXPECT_EQ(orvn_i2c_read_attr("eeprom", 3, 0x48, 2, 4, buf.data()), 4);
    EXPECT_EQ(text(buf, 4), "2345");
    EXPECT_EQ(orvn_i2c_read_attr("eeprom", 3, 0x48, 8, 10, buf.data()), 2);
    EXPECT_EQ(text(buf, 2), "89");
}

// A plain read must not depend on write permission. The write to the same file fails with -14 and
// leaves the content as it was.
TEST_F(OrvnI2cAttrTest, ReadOnlyAttributeIsStillRead) {
    s.sim.add_file(path("temp1_input"), "41500\n");
    s.sim.set_read_only(path("temp1_input"));
    Bytes buf(16, 0);
    EXPECT_EQ(orvn_i2c_read_attr("temp1_input", 3, 0x48, 0, 16, buf.data()), 6);
    EXPECT_EQ(text(buf, 6), "41500\n");

    const Bytes data = {'1'};
    EXPECT_EQ(orvn_i2c_write_attr("temp1_input", 3, 0x48, 0, 1, data.data()), -14);
    EXPECT_EQ(s.sim.file(path("temp1_input")), "41500\n");
}

// Only the two bytes at offsets 3 and 4 change; the file is neither cut at the end of the write
// nor emptied on opening.
TEST_F(OrvnI2cAttrTest, WriteLandsAtTheOffset) {
    s.sim.add_file(path("mfsc_reg"), "abcdefgh");
    const Bytes data = {'X', 'Y'};
    EXPECT_EQ(orvn_i2c_write_attr("mfsc_reg", 3, 0x48, 3, 2, data.data()), 2);
    EXPECT_EQ(s.sim.file(path("mfsc_reg")), "abcXYfgh");
}

TEST_F(OrvnI2cAttrTest, CachedReadWritesTheRequestThenReadsTheAnswer) {
    std::string request;
    // Starts at a position no write can have, so the 0 expected later proves that a write took
    // place.
    off_t request_pos = -1;
    FileHandler cache;
    cache.on_write = [&](const std::string&, off_t pos, const std::string& data) {
        request_pos = pos;
        request += data;
    };
    s.sim.add_handler(path("cache"), cache);
    // The register file answers the request last written to "cache": its index byte
    // comes back with the reading behind it.
    FileHandler reg;
    reg.on_read = [&](const std::string&) {
        // Without a request the answer stays all zero, so reading the register before writing the
        // request would fail the comparison at the end.
        std::string answer(8, '\0');
        if (!request.empty()) {
            answer[0] = request[0];
            answer[4] = 0x01;
            answer[5] = 0x40;
        }
        return answer;
    };
    s.sim.add_handler(path("mtmp_reg"), reg);

    // The buffer serves both directions: it holds the request with index 2 in its first byte, and
    // the call then overwrites it with the answer.
    Bytes buf = {0x02, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(orvn_i2c_read_attr_cached("mtmp_reg", 3, 0x48, 0, 8, buf.data()), 8);
    EXPECT_EQ(request_pos, 0);
    // The length is given explicitly because the text contains zero bytes; without it the string
    // would end after the first byte.
    EXPECT_EQ(request, std::string("\x02\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(buf, (Bytes{0x02, 0, 0, 0, 0x01, 0x40, 0, 0}));
}

// The request goes to the start of the driver's request file, and the answer is read from
// the attribute at the offset into the same buffer. The request file belongs to the driver:
// it is neither created where it is missing nor cut short.
TEST_F(OrvnI2cAttrTest, CachedReadWritesTheRequestAndReadsAtTheOffset) {
    s.sim.add_file(path("cache"), "zzzzzzzz");
    s.sim.add_file(path("mtmp_reg"), "0123456789");
    Bytes buf = {'a', 'b', kUntouched};
    EXPECT_EQ(orvn_i2c_read_attr_cached("mtmp_reg", 3, 0x48, 4, 2, buf.data()), 2);
    // Two bytes are written over the first two of eight; the six behind them stay.
    EXPECT_EQ(s.sim.file(path("cache")), "abzzzzzz");
    // The answer comes from offset 4 of the attribute while the request went to offset 0, so the
    // offset applies to the read alone. The third byte lies beyond the length and is kept.
    EXPECT_EQ(buf, (Bytes{'4', '5', kUntouched}));
    EXPECT_EQ(s.sim.file(path("mtmp_reg")), "0123456789");

    // A second simulation with the attribute but no request file. The calls below must go to it;
    // with the outer one, whose request file exists, the read would succeed.
    SimScope no_driver;
    no_driver.sim.add_file(path("mtmp_reg"), "0123456789");
    buf = {'a', 'b', kUntouched};
    EXPECT_EQ(orvn_i2c_read_attr_cached("mtmp_reg", 3, 0x48, 4, 2, buf.data()), -14);
    EXPECT_FALSE(no_driver.sim.exists(path("cache")));
    EXPECT_EQ(buf, (Bytes{'a', 'b', kUntouched}));
}

// The step that fails decides what is left behind. A request that cannot be written leaves the
// file at old; a failure at the attribute comes after the write, so rq has already replaced the
// first two characters and the file reads rqd.
TEST_F(OrvnI2cAttrTest, CachedReadFailures) {
    struct Case {
        const char* what;
        bool cache_read_only;
        bool attr_read_only;
        bool attr_present;
        std::string cache_after;
    } cases[] = {
        // The request cannot be placed: the attribute is not read.
        {"request file read-only", true, false, true, "old"},
        // The answer is opened for update only, with no read-only second try.
        {"attribute read-only", false, true, true, "rqd"},
        {"attribute missing", false, false, false, "rqd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own simulation, so file contents and read-only marks do not carry
        // over.
        SimScope fresh;
        fresh.sim.add_file(path("cache"), "old");
        fresh.sim.set_read_only(path("cache"), c.cache_read_only);
        if (c.attr_present) {
            fresh.sim.add_file(path("mtmp_reg"), "0123456789");
            fresh.sim.set_read_only(path("mtmp_reg"), c.attr_read_only);
        }
        Bytes buf = {'r', 'q', kUntouched};
        EXPECT_EQ(orvn_i2c_read_attr_cached("mtmp_reg", 3, 0x48, 0, 2, buf.data()), -14);
        // In all cases the buffer still holds the request, so the caller could repeat the call
        // with it.
        EXPECT_EQ(buf, (Bytes{'r', 'q', kUntouched}));
        EXPECT_EQ(fresh.sim.file(path("cache")), c.cache_after);
    }
    s.sim.add_file(path("cache"), "");
    s.sim.add_file(path("mtmp_reg"), "0123456789");
    Bytes buf(4, kUntouched);
    // Here both files exist and can be written, which leaves the null buffer, and in the next
    // calls the negative offset, as the only cause of failure.
    EXPECT_EQ(orvn_i2c_read_attr_cached("mtmp_reg", 3, 0x48, 0, 4, nullptr), -14);
    EXPECT_EQ(orvn_i2c_read_attr_cached("mtmp_reg", 3, 0x48, -1, 4, buf.data()), -14);
    EXPECT_EQ(orvn_i2c_write_attr("mtmp_reg", 3, 0x48, -1, 4, buf.data()), -14);
    EXPECT_EQ(s.sim.file(path("mtmp_reg")), "0123456789");
}

// Covers the arguments one at a time against a file that does exist. Bus 4 leads to the directory
// 4-0048, which has no such file, and the name of 300 characters must be refused as well. All of
// these give -14, so the result does not tell a missing file from a bad argument.
TEST_F(OrvnI2cAttrTest, MissingFilesAndArgumentsAnswerMinus14) {
    s.sim.add_file(path("eeprom"), "0123456789");
    Bytes buf(8, kUntouched);
    const std::string long_name(300, 'a');
    EXPECT_EQ(orvn_i2c_read_attr("absent", 3, 0x48, 0, 4, buf.data()), -14);
    EXPECT_EQ(orvn_i2c_read_attr("eeprom", 4, 0x48, 0, 4, buf.data()), -14);
    EXPECT_EQ(orvn_i2c_read_attr(nullptr, 3, 0x48, 0, 4, buf.data()), -14);
    EXPECT_EQ(orvn_i2c_read_attr("eeprom", 3, 0x48, 0, 4, nullptr), -14);
    EXPECT_EQ(orvn_i2c_read_attr("eeprom", 3, 0x48, -1, 4, buf.data()), -14);
    EXPECT_EQ(orvn_i2c_read_attr(long_name.c_str(), 3, 0x48, 0, 4, buf.data()), -14);
    EXPECT_EQ(orvn_i2c_read_attr_cached("absent", 3, 0x48, 0, 4, buf.data()), -14);
    EXPECT_EQ(orvn_i2c_read_attr_cached(nullptr, 3, 0x48, 0, 4, buf.data()), -14);
    EXPECT_EQ(orvn_i2c_write_attr("absent", 3, 0x48, 0, 4, buf.data()), -14);
    EXPECT_EQ(orvn_i2c_write_attr("eeprom", 3, 0x48, 0, 4, nullptr), -14);
    // One buffer is used for all the calls, so this single check covers every failed read above.
    EXPECT_EQ(buf, Bytes(8, kUntouched));
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
