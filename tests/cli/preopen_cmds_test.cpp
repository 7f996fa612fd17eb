// The bus commands that run before the open: scan, test_i2c, reset_i2c and parse_fru, through
// tavik_main on the simulated buses.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::expect_golden;
using tavik::test::run_cli;

// Runs command lines on two simulated buses, numbered 0 and 1 and empty at first, and checks the
// status, the printed text and often the bus traffic. Each test places the chips or files its
// command should meet and then runs it, in several tests more than once with the set-up changed in
// between. Register files serve as plain devices, while Sequence gives answers that change from
// read to read. Output of a device read is compared with that of a file read once without_traces
// has taken out the transfer lines.
struct Buses : tavik::sim::SimScope {
    Buses() {
        sim.add_bus(0);
        sim.add_bus(1);
    }
};

// The output without the transfer traces, which only a device read has.
std::string without_traces(const std::string& out) {
    // Walks the text line by line, each line including its newline, and copies those that do not
    // start with "-RW- ". A last line without a newline is handled like the others.
    std::string kept;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        // One past the newline, so the next line starts at end. For "-RW- a\nb\n" the first end is
        // 7, that line is dropped, and "b\n" is kept from 7 on.
        end = end == std::string::npos ? out.size() : end + 1;
        if (out.compare(pos, 5, "-RW- ") != 0) {
            kept.append(out, pos, end - pos);
        }
        pos = end;
    }
    return kept;
}

// Reads the file in binary mode so that every byte of an image arrives unchanged; a file that
// cannot be opened gives an empty string.
std::string fixture_bytes(const std::string& name) {
    std::ifstream in(std::string(TAVIK_FIXTURES_DIR) + "/fru/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The chips are added out of order, yet the addresses must be printed in rising order.
TEST(CliPreopen, ScanListsTheAnsweringAddresses) {
    Buses b;
    b.sim.add_register_file(1, 0x70, 0, 1);
    b.sim.add_register_file(1, 0x50, 1, 256);
    b.sim.add_register_file(0, 0x20, 1, 8);  // the second bus is not scanned
    auto r = run_cli({"scan"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0x50\n0x70\n");
    // One transfer for each 7-bit address, 0x00 to 0x7F, whether or not a chip answers there.
    EXPECT_EQ(b.sim.transfer_count(), 128u);
}

// Answers the bytes of a script, one per read, then the last one again.
class Sequence : public tavik::sim::I2cChip {
public:
    // The script needs at least one byte, because on_read clamps its index to size() - 1.
    explicit Sequence(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool on_write(const uint8_t* data, size_t len) override {
        written.insert(written.end(), data, data + len);
        return true;
    }
    bool on_read(uint8_t* data, size_t len) override {
        // A read of several bytes gets the same value in each of them. next_ keeps counting past
        // the end of the script and the clamp repeats the last byte: with {0x10, 0x10, 0x4}, the
        // third read and all later ones give 0x4.
        std::fill(data, data + len, bytes_[std::min(next_, bytes_.size() - 1)]);
        ++next_;
        return true;
    }
    // Bytes of all writes in order, joined without marks between one write and the next.
    std::vector<uint8_t> written;

private:
    std::vector<uint8_t> bytes_;
    size_t next_ = 0;
};

// Three runs at one address: a chip that never changes, one that changes at the third read, and
// none at all.
TEST(CliPreopen, TestI2cReadsTheSwitchUntilItChanges) {
    Buses b;
    auto steady = std::make_shared<Sequence>(std::vector<uint8_t>{0x10});
    b.sim.add_chip(1, 0x76, steady);
    auto r = run_cli({"test_i2c"});
    EXPECT_EQ(r.status, 0);
    // One line per read, numbered 0 to 39999, and no other line.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 40000);
    EXPECT_EQ(r.out.rfind("-D- Read 0: data: 0x10 Passed\n", 0), 0u);
    EXPECT_NE(r.out.find("-D- Read 39999: data: 0x10 Passed\n"), std::string::npos);
    // As long as the value holds, the command only reads; the write below belongs to the failure
    // path.
    EXPECT_TRUE(steady->written.empty());

    auto changing = std::make_shared<Sequence>(std::vector<uint8_t>{0x10, 0x10, 0x4});
    b.sim.add_chip(1, 0x76, changing);
    auto changed = run_cli({"test_i2c"});
    EXPECT_EQ(changed.status, 1);
    // The changed value is first printed as a passed read and only then compared with the one
    // before, so the line of read 2 comes ahead of the error.
    EXPECT_EQ(changed.out,
              "-D- Read 0: data: 0x10 Passed\n"
              "-D- Read 1: data: 0x10 Passed\n"
              "-D- Read 2: data: 0x4 Passed\n"
              "-E- switch data was changed !! curr: 0x4, old: 0x10\n"
              "-E- tavik: The I2c performance Test Failed status(TAVIK_ERROR:1)\n");
    EXPECT_EQ(changing->written, std::vector<uint8_t>{0x10})
        << "the switch is set back before the test gives up";

    b.sim.remove_chip(1, 0x76);
    auto absent = run_cli({"test_i2c"});
    EXPECT_NE(absent.status, 0);
    EXPECT_NE(absent.out.find("The I2c performance Test Failed status("), std::string::npos) << absent.out;
}

TEST(CliPreopen, ResetI2cDrivesTheResetLineThroughBusZero) {
    Buses b;
    // Filled with 0xAA so that the 0x01 read back at the end can only come from the command's own
    // write.
    auto expander = b.sim.add_register_file(0, 0x20, 1, 8, 0xAA);
    auto r = run_cli({"reset_i2c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const auto& t = b.sim.transfers();
    // Stops the test here if the count is wrong, since the loop below indexes three transfers.
    ASSERT_EQ(t.size(), 3u);
    // Each write is a register number and its value: register 2 gets 0x00, register 6 gets 0xFC,
    // then register 2 gets 0x01. The order is part of the check, because bit 0 of register 2 must
    // go low before it goes high.
    const std::vector<uint8_t> expect[] = {{2, 0x00}, {6, 0xFC}, {2, 0x01}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i].bus, 0);
        ASSERT_EQ(t[i].msgs.size(), 1u);
        EXPECT_EQ(t[i].msgs[0].addr, 0x20);
        EXPECT_EQ(t[i].msgs[0].bytes, expect[i]) << i;
    }
    EXPECT_EQ(expander->get(2, 1), std::vector<uint8_t>{0x01});

    b.sim.fail_forever(0, 0x20);
    auto failed = run_cli({"reset_i2c"});
    EXPECT_NE(failed.status, 0);
    // Only the start is compared; the text after the colon is left open.
    EXPECT_EQ(failed.out.rfind("-E- tavik: Reset I2c failed\n: ", 0), 0u) << failed.out;
}

// One image is decoded from a chip, a binary file and a number file, and must print the same each
// time apart from the traces. The damaged images then separate a failure while decoding, which
// leaves status 0, from a failed set-up, which does not.
TEST(CliPreopen, ParseFruFromDeviceAndFiles) {
    Buses b;
    const std::string image = fixture_bytes("small.bin");
    auto eeprom = b.sim.add_register_file(1, 0x51, 1, 256);
    eeprom->set(0, std::vector<uint8_t>(image.begin(), image.end()));
    // The last word is the address width in bytes, matching the one-byte width the chip was added
    // with.
    auto dev = run_cli({"parse_fru", "dev", "0x51", "1"});
    EXPECT_EQ(dev.status, 0);
    expect_golden("preopen/parse_fru_dev.stdout", dev.out);

    b.sim.add_file("/tmp/fru.bin", image);
    auto file = run_cli({"parse_fru", "file", "/tmp/fru.bin"});
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.out, without_traces(dev.out)) << "the same image decodes the same from a file";

    b.sim.add_file("/tmp/fru.hex", fixture_bytes("small.hex"));
    auto num = run_cli({"parse_fru", "num_file", "/tmp/fru.hex"});
    EXPECT_EQ(num.status, 0);
    EXPECT_EQ(num.out, file.out);

    // A block that does not decode: the reader was set up, so the command ran.
    std::string bad = image;
    // Flips all bits of a single byte and leaves the rest of the image intact, so the set-up still
    // succeeds.
    bad[0x10] = char(bad[0x10] ^ 0xFF);  // the second block's size far past any EEPROM
    b.sim.add_file("/tmp/bad.bin", bad);
    auto undecoded = run_cli({"parse_fru", "file", "/tmp/bad.bin"});
    EXPECT_EQ(undecoded.status, 0);
    EXPECT_NE(undecoded.out.find("-E- tavik: Not supported size of FRU info block"), std::string::npos);

    // A base block it cannot read fails the set-up, whose status the command returns.
    b.sim.add_file("/tmp/junk.bin", std::string(256, '\x5a'));
    auto junk = run_cli({"parse_fru", "file", "/tmp/junk.bin"});
    // The same number as in the printed message: the set-up status becomes the exit status
    // unchanged.
    EXPECT_EQ(junk.status, 33);
    EXPECT_NE(junk.out.find("-E- tavik: fru_init Failed: TAVIK_UNSUPPORTED_FRU_INFO_VER (33)\n"),
              std::string::npos);
}

TEST(CliPreopen, ParseFruRefusals) {
    Buses b;
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* out;
    };
    // The argument counts in the messages include the command word: "parse_fru dev 0x51" has three
    // and lacks the fourth. Address 0x80 is the first past the 7-bit range, and 0x51x shows that a
    // number with a tail is refused whole.
    const Case cases[] = {
        {{"parse_fru", "dev"}, 1, "-E- tavik: parse_fru requires at least three arguments\n"},
        {{"parse_fru", "dev", "0x51"}, 1, "-E- tavik: parse_fru dev requires four arguments\n"},
        {{"parse_fru", "dev", "0x51x", "1"}, 1, "-E- tavik: parse_fru command: Bad i2c address\n"},
        {{"parse_fru", "dev", "0x80", "1"}, 1, "-E- tavik: parse_fru command: Bad i2c address\n"},
        {{"parse_fru", "dev", "-1", "1"}, 1, "-E- tavik: parse_fru command: Bad i2c address\n"},
        {{"parse_fru", "dev", "0x51", "3"}, 1, "-E- tavik: parse_fru command: Bad address width\n"},
        {{"parse_fru", "dev", "0x51", "8"}, 1, "-E- tavik: parse_fru command: Bad address width\n"},
        {{"parse_fru", "dev", "0x51", "one"}, 1, "-E- tavik: parse_fru command: Bad address width\n"},
        {{"parse_fru", "disk", "x"}, 1, "-E- tavik: Unknown option of parse_fru command: disk\n"},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.words);
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
    }
    // Covers all rows together, as they share the buses: every refusal comes before the first
    // transfer.
    EXPECT_EQ(b.sim.transfer_count(), 0u);

    // A missing file passes the word checks and fails only in the set-up, so its message is that
    // of fru_init.
    auto missing = run_cli({"parse_fru", "file", "/tmp/none.bin"});
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.out.find("-E- tavik: fru_init Failed: "), std::string::npos) << missing.out;
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
