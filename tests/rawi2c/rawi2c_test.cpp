// rawi2c on the simulated host: the bytes each command puts on the wire, the image files it
// reads and writes, and the exit status of every refusal.

#include "rawi2c/rawi2c.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::I2cFault;
using tavik::sim::RegisterFile;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;
using Words = std::vector<std::string>;

constexpr int kBus = 1;
constexpr uint8_t kEeprom = 0x50;
constexpr int kExitError = 255;  // the tool's -1 as the shell sees it
const std::string kFile = "/tmp/fru.bin";

const std::string kUsage =
    "rawi2c _read_fru [bus][addr][size][fname][opt:width]\n"
    "rawi2c _write_fru [bus][addr][size][fname][opt:width]\n"
    "rawi2c _read [bus][addr][offset][width][len]\n"
    "rawi2c _write [bus][addr][offset][width][len][data]\n"
    "rawi2c _write_crc8 [bus][addr][offset][width][len][data]\n";

struct ToolRun {
    int exit;  // the low 8 bits, as the operating system keeps them
    std::string out;
    std::string err;
};

ToolRun rawi2c(Words words) {
    words.insert(words.begin(), "rawi2c");
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    CapturedOutput capture;
    int status = rawi2c_main(static_cast<int>(words.size()), argv.data());
    std::string out = capture.out();
    return {status & 0xFF, out, capture.err()};
}

std::string join(const Words& words) {
    std::string text;
    for (const auto& w : words) {
        text += (text.empty() ? "" : " ") + w;
    }
    return text;
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return b;
}

Bytes as_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A 256-byte EEPROM with 1-byte offsets, erased to zero, for the raw commands.
class Rawi2cTest : public ::testing::Test {
protected:
    void SetUp() override {
        eeprom = s.sim.add_register_file(kBus, kEeprom, 1, 256, 0);
        s.sim.add_dir("/tmp");
    }

    // The one write message of the one transfer the command made.
    Bytes written() const {
        EXPECT_EQ(s.sim.transfer_count(), 1u);
        if (s.sim.transfers().size() != 1 || s.sim.transfers()[0].msgs.size() != 1) {
            ADD_FAILURE() << "not one single-message transfer";
            return {};
        }
        const auto& msg = s.sim.transfers()[0].msgs[0];
        EXPECT_EQ(msg.addr, kEeprom);
        EXPECT_EQ(msg.flags, 0);
        return msg.bytes;
    }

    SimScope s;
    std::shared_ptr<RegisterFile> eeprom;
};

TEST(Rawi2cUsage, NoWordOrAnyOtherWordPrintsTheUsageAndSucceeds) {
    SimScope s;
    for (const Words& words : {Words{}, Words{"?"}, Words{"_READ"}}) {
        SCOPED_TRACE(join(words));
        ToolRun r = rawi2c(words);
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// A command line that cannot be carried out as typed gets the usage and fails, before any
// transfer: a word that is not a number, or does not fit its field, is never cut down to
// another bus, address, offset or width.
TEST_F(Rawi2cTest, CommandLinesItCannotCarryOutPrintTheUsageAndFail) {
    const Words cases[] = {
        {"_read", "1", "50", "0", "3", "1"},  // no 3-byte offsets
        {"_read", "1", "50", "0", "8", "1"},
        {"_read", "1", "50", "0", "1"},
        {"_read", "1", "50", "0", "1", "1", "aa"},
        {"_read", "x", "50", "0", "1", "1"},
        {"_read", "-1", "50", "0", "1", "1"},
        {"_read", "1", "50x", "0", "1", "1"},
        {"_read", "1", "10050", "0", "1", "1"},  // 16 bits at most
        {"_read", "1", "50", "100000000", "4", "1"},
        {"_read", "1", "50", "0", "1", "0x10"},  // the length is decimal
        {"_write", "1", "50", "0", "1", "2"},    // a length but no data
        {"_write_crc8", "1", "50", "0", "1", "0"},
        {"_read_fru", "1", "50"},
        {"_read_fru", "1", "50", "10", kFile, "3"},
        {"_write_fru", "1", "50", "10", kFile, "2", "1"},  // a stray word would leave width 2
        {"_write_fru", "1", "50", "g0", kFile},
    };
    s.sim.add_file(kFile, std::string(64, 'F'));
    for (const Words& words : cases) {
        SCOPED_TRACE(join(words));
        ToolRun r = rawi2c(words);
        EXPECT_EQ(r.exit, kExitError);
        EXPECT_EQ(r.out, kUsage);
    }
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(s.sim.file(kFile), std::string(64, 'F'));
}

TEST_F(Rawi2cTest, InputErrorsPrintTheirMessageWriteNothingAndFail) {
    struct Case {
        Words words;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"_read", "1", "50", "0", "1", "133"}, "", "param 133 > 132 (max)\n"},
        {{"_write", "1", "50", "0", "1", "133", "aa"}, "", "param 133 > 132 (max)\n"},
        {{"_write", "1", "50", "0", "1", "2", "aa"}, "_write: bad input argc=8 datalen=2\n", ""},
        {{"_write_crc8", "1", "50", "0", "1", "1", "aa", "bb"},
         "_write_crc8: bad input argc=9 datalen=1\n",
         ""},
        {{"_write", "1", "50", "0", "1", "2", "aa", "zz"}, "_write: bad data len \xaa i=1 len=2 (0)\n", ""},
        // A byte is two hexadecimal digits at most: 100 is not cut down to 00.
        {{"_write", "1", "50", "0", "1", "2", "aa", "100"}, "_write: bad data len \xaa i=1 len=2 (0)\n", ""},
        {{"_write", "1", "50", "0", "1", "2", "41", ""}, "_write: bad data len A i=1 len=2 (-1)\n", ""},
        {{"_write_crc8", "1", "50", "0", "1", "2", "1g", "aa"},
         "_write_crc8: bad data len  i=0 len=2 (0)\n",
         ""},
        {{"_read_fru", "1", "50", "10"}, "", "Not all parameters are provided, 3 should be 4\n"},
        {{"_read_fru", "1", "50", "10", ""}, "", "Filename should be provided\n"},
        {{"_write_fru", "1", "50", "10"}, "", "Filename should be provided\n"},
        {{"_write_fru", "1", "50", "2001", kFile}, "", "param 8193 > 8192 (max)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(join(c.words));
        ToolRun r = rawi2c(c.words);
        EXPECT_EQ(r.exit, kExitError);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(eeprom->get(0, 256), Bytes(256, 0));
    EXPECT_FALSE(s.sim.exists(kFile));
}

TEST_F(Rawi2cTest, ReadPrintsEachByteInHexadecimal) {
    eeprom->set(0x10, {0x00, 0x0A, 0xFF, 0x31});
    ToolRun r = rawi2c({"_read", "1", "50", "10", "1", "4"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "0 a ff 31 \n");
    ASSERT_EQ(s.sim.transfer_count(), 1u);
    const auto& msgs = s.sim.transfers()[0].msgs;
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].bytes, Bytes{0x10});
    EXPECT_EQ(msgs[1].len, 4);
}

TEST_F(Rawi2cTest, WritePutsTheOffsetAndEveryDataByteOnTheWire) {
    struct Case {
        Words words;
        Bytes wire;
        bool stored;  // 1-byte offset: the EEPROM holds the data at the offset
    };
    const Case cases[] = {
        {{"_write", "1", "50", "0", "1", "0"}, {0x00}, true},
        {{"_write", "1", "50", "0", "1", "2", "aa", "bb"}, {0x00, 0xAA, 0xBB}, true},
        // The characters "1" and " ": data like any other.
        {{"_write", "1", "50", "20", "1", "2", "31", "20"}, {0x20, 0x31, 0x20}, true},
        {{"_write", "1", "50", "0x0102", "2", "3", "0x0A", "0", "FF"}, {0x01, 0x02, 0x0A, 0x00, 0xFF}, false},
        {{"_write", "1", "50", "1234", "0", "1", "7"}, {0x07}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(join(c.words));
        s.sim.clear_transfers();
        ToolRun r = rawi2c(c.words);
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.out, "");
        Bytes wire = written();
        EXPECT_EQ(wire, c.wire);
        if (c.stored && !wire.empty()) {
            EXPECT_EQ(eeprom->get(wire[0], wire.size() - 1), Bytes(wire.begin() + 1, wire.end()));
        }
    }
}

// The packet error code covers the address byte and every byte sent after it.
TEST_F(Rawi2cTest, WriteCrc8AppendsThePecOverAddressOffsetBytesAndData) {
    struct Case {
        std::string width;
        Bytes wire;  // the last byte is CRC-8 of 0xA0 and the bytes before it
    };
    const Case cases[] = {
        {"1", {0x10, 0x01, 0x18}},
        {"2", {0x00, 0x10, 0x01, 0xAF}},
        {"0", {0x01, 0x1F}},
        {"4", {0x00, 0x00, 0x00, 0x10, 0x01, 0x87}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + c.width);
        s.sim.clear_transfers();
        ToolRun r = rawi2c({"_write_crc8", "1", "50", "10", c.width, "1", "01"});
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(written(), c.wire);
    }
}

// A transfer's own failure is the exit status: -1 from the bus, -14 without the bus node,
// -28 for a message longer than the 132 bytes one transfer carries.
TEST_F(Rawi2cTest, TransferFailuresPassTheirResultOut) {
    Words long_write = {"_write", "1", "50", "0", "4", "130"};
    Words long_pec_write = {"_write_crc8", "1", "50", "0", "0", "132"};
    long_write.insert(long_write.end(), 130, "5a");
    long_pec_write.insert(long_pec_write.end(), 132, "5a");
    struct Case {
        Words words;
        int exit;
        size_t transfers;
    };
    const Case cases[] = {
        {{"_read", "1", "51", "0", "1", "1"}, 255, 1},
        {{"_write", "1", "51", "0", "1", "1", "aa"}, 255, 1},
        {{"_write_crc8", "1", "51", "0", "1", "1", "aa"}, 255, 1},
        {{"_read", "7", "50", "0", "1", "1"}, 256 - 14, 0},
        {long_write, 256 - 28, 0},
        {long_pec_write, 256 - 28, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(join(Words(c.words.begin(), c.words.begin() + 6)));
        s.sim.clear_transfers();
        ToolRun r = rawi2c(c.words);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(s.sim.transfer_count(), c.transfers);
    }
    EXPECT_EQ(eeprom->get(0, 256), Bytes(256, 0));
}

// An 8 KiB EEPROM with 2-byte offsets holding a known image, for the image commands.
class Rawi2cFruTest : public ::testing::Test {
protected:
    static constexpr size_t kSize = 8192;

    void SetUp() override {
        eeprom = s.sim.add_register_file(kBus, kEeprom, 2, kSize, 0);
        eeprom->set(0, image);
        s.sim.add_dir("/tmp");
    }

    // The offset bytes of every transfer and the length each moved, in order.
    void expect_chunks(size_t count, size_t last_len, size_t width = 2) const {
        const auto& t = s.sim.transfers();
        ASSERT_EQ(t.size(), count);
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE("chunk " + std::to_string(i));
            ASSERT_FALSE(t[i].msgs.empty());
            const Bytes& head = t[i].msgs[0].bytes;
            ASSERT_GE(head.size(), width);
            const size_t offset = i * 32;
            Bytes expected = width == 1
                                 ? Bytes{static_cast<uint8_t>(offset)}
                                 : Bytes{static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
            EXPECT_EQ(Bytes(head.begin(), head.begin() + static_cast<long>(width)), expected);
            size_t len = t[i].msgs.size() == 2 ? t[i].msgs[1].len : head.size() - width;
            EXPECT_EQ(len, i + 1 == count ? last_len : 32u);
        }
    }

    SimScope s;
    std::shared_ptr<RegisterFile> eeprom;
    Bytes image = pattern(kSize, 0x11);
};

TEST_F(Rawi2cFruTest, ReadFruReadsInChunksAndWritesTheSizeAsked) {
    struct Case {
        Words args;    // after bus and address
        size_t shown;  // the size after the cut to 8 KiB
        size_t chunks;
        size_t last;  // the first chunk is read whole however small the image
        size_t width;
    };
    const Case cases[] = {
        {{"10", kFile}, 16, 1, 32, 2},       {{"30", kFile}, 48, 2, 16, 2},
        {{"100", kFile}, 256, 8, 32, 2},     {{"2000", kFile}, 8192, 256, 32, 2},
        {{"3000", kFile}, 8192, 256, 32, 2}, {{"40", kFile, "1"}, 64, 2, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(join(c.args));
        s.sim.remove_path(kFile);
        s.sim.clear_transfers();
        Words words = {"_read_fru", "1", "50"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        ToolRun r = rawi2c(words);
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.out, "Read fru 1 - 0x50, sz - " + std::to_string(c.shown) + " to file " + kFile + "\n");
        EXPECT_EQ(r.err, "");
        expect_chunks(c.chunks, c.last, c.width);
        EXPECT_EQ(as_bytes(s.sim.file(kFile)),
                  Bytes(image.begin(), image.begin() + static_cast<long>(c.shown)));
    }
    struct stat st {};
    ASSERT_EQ(tavik::host().stat(kFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

TEST_F(Rawi2cFruTest, ReadFruIntoALongerFileKeepsItsTail) {
    s.sim.add_file(kFile, std::string(40, 'X'));
    ToolRun r = rawi2c({"_read_fru", "1", "50", "10", kFile});
    EXPECT_EQ(r.exit, 0);
    Bytes expected(image.begin(), image.begin() + 16);
    expected.resize(40, 'X');
    EXPECT_EQ(as_bytes(s.sim.file(kFile)), expected);
}

TEST_F(Rawi2cFruTest, ReadFruFailures) {
    // The first chunk: nothing read, no file.
    s.sim.fail_next(kBus, kEeprom, 1);
    ToolRun r = rawi2c({"_read_fru", "1", "50", "100", kFile});
    EXPECT_EQ(r.exit, kExitError);
    EXPECT_EQ(r.err, "EEPROM 1 - 0x50 was not read.\n");
    EXPECT_FALSE(s.sim.exists(kFile));

    // A later chunk: its offset, a failed exit, and the file with what was read.
    s.sim.clear_transfers();
    s.sim.add_fault(kBus, kEeprom, I2cFault{.after = 2, .times = 1});
    r = rawi2c({"_read_fru", "1", "50", "100", kFile});
    EXPECT_EQ(r.exit, kExitError);
    EXPECT_EQ(r.err, "EEPROM 1 - 0x50 was not read at offset 0x40.\n");
    EXPECT_EQ(s.sim.transfer_count(), 3u);
    Bytes expected(image.begin(), image.begin() + 64);
    expected.resize(256, 0);
    EXPECT_EQ(as_bytes(s.sim.file(kFile)), expected);

    s.sim.set_read_only(kFile);
    r = rawi2c({"_read_fru", "1", "50", "100", kFile});
    EXPECT_EQ(r.exit, kExitError);
    EXPECT_EQ(r.err, "Failed to open file " + kFile + "\n");
}

TEST_F(Rawi2cFruTest, WriteFruWritesTheFileInChunksWaitingOutEachPageWrite) {
    struct Case {
        Words args;  // after bus and address
        size_t chunks;
        size_t last;
        size_t width;
    };
    const Case cases[] = {
        {{"40", kFile}, 2, 32, 2},
        {{"28", kFile}, 2, 8, 2},
        {{"10", kFile}, 1, 16, 2},
        {{"40", kFile, "1"}, 2, 32, 1},
    };
    const Bytes file = pattern(64, 0x80);
    s.sim.add_file(kFile, std::string(file.begin(), file.end()));
    for (const Case& c : cases) {
        SCOPED_TRACE(join(c.args));
        s.sim.clear_transfers();
        s.sim.clear_sleeps();
        Words words = {"_write_fru", "1", "50"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        ToolRun r = rawi2c(words);
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        expect_chunks(c.chunks, c.last, c.width);
        EXPECT_EQ(s.sim.sleeps_us(), std::vector<uint64_t>(c.chunks, 10000));
    }
    // The runs with 2-byte offsets put the file's bytes at the image's start.
    EXPECT_EQ(eeprom->get(0, 64), file);
    EXPECT_EQ(s.sim.file(kFile), std::string(file.begin(), file.end()));
}

TEST_F(Rawi2cFruTest, WriteFruFailures) {
    const Bytes file = pattern(64, 0x80);
    s.sim.add_file(kFile, std::string(file.begin(), file.end()));

    // Bytes past the file's end would not come from the file.
    ToolRun r = rawi2c({"_write_fru", "1", "50", "50", kFile});
    EXPECT_EQ(r.exit, kExitError);
    EXPECT_EQ(r.err, "param 80 > 64 (max)\n");
    EXPECT_EQ(s.sim.transfer_count(), 0u);

    s.sim.fail_next(kBus, kEeprom, 1);
    r = rawi2c({"_write_fru", "1", "50", "40", kFile});
    EXPECT_EQ(r.exit, kExitError);
    EXPECT_EQ(r.err, "EEPROM 1-0x50 was not written.");
    EXPECT_TRUE(s.sim.sleeps_us().empty());
    EXPECT_EQ(eeprom->get(0, 64), Bytes(image.begin(), image.begin() + 64));

    s.sim.add_fault(kBus, kEeprom, I2cFault{.after = 1, .times = 1});
    r = rawi2c({"_write_fru", "1", "50", "40", kFile});
    EXPECT_EQ(r.exit, kExitError);
    EXPECT_EQ(r.err, "EEPROM 1-0x50 was not written at offset 0x20.\n");
    EXPECT_EQ(s.sim.sleeps_us().size(), 1u);
    EXPECT_EQ(eeprom->get(0, 32), Bytes(file.begin(), file.begin() + 32));
    EXPECT_EQ(eeprom->get(32, 32), Bytes(image.begin() + 32, image.begin() + 64));

    s.sim.clear_transfers();
    s.sim.add_file("/tmp/empty.bin", "");
    const struct {
        std::string file;
        std::string err;
    } file_errors[] = {
        {"/tmp/none.bin", "stat of file /tmp/none.bin error: No such file or directory\n"},
        {"/tmp/empty.bin", "no data in file /tmp/empty.bin\n"},
    };
    for (const auto& c : file_errors) {
        r = rawi2c({"_write_fru", "1", "50", "10", c.file});
        EXPECT_EQ(r.exit, kExitError);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
