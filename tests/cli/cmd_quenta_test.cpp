// The QUENTA commands on the simulated Lunkett: the five commands against golden files and on
// the chip model (names, blocks, sizes), and their refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/enums.h"
#include "sim/chips/quenta.h"
#include "sim/sim_host.h"
#include "tests/cli/sim_cli.h"

namespace {
namespace TAVIK_UNITY_ID {

using Bytes = std::vector<uint8_t>;
using tavik::test::SimCli;

// Each test gets a fresh simulated system, so blocks written or corrupted in one do not reach the
// next. The member order matters: chip is initialised from cli, so cli has to be declared first.
struct CliQuenta : ::testing::Test {
    SimCli cli{"Lunkett"};
    std::shared_ptr<tavik::sim::QuentaChip> chip = cli.chip<tavik::sim::QuentaChip>("/QUENTA");
};

// The steps share one chip and their order counts: the hostname set first is what get_quenta then
// reads back, and the later raw write replaces that same block 7.
TEST_F(CliQuenta, FiveCommandsAgainstTheirGoldenFiles) {
    ASSERT_NE(chip, nullptr);
    cli.expect({"set_quenta", "/QUENTA", "hostname", "lunkett-sw2"});
    Bytes hostname = {'l', 'u', 'n', 'k', 'e', 't', 't', '-', 's', 'w', '2'};
    // The name has 11 characters, so 21 zero bytes follow it; comparing the whole block checks the
    // padding as well as the text.
    hostname.resize(32, 0);
    EXPECT_EQ(chip->block(7), hostname);
    cli.expect({"get_quenta", "/QUENTA", "hostname"});
    cli.expect({"get_quenta_int", "/QUENTA"});
    cli.expect({"write_quenta", "/QUENTA", "7", "6", "hello-world"});
    // A size of 6 leaves five data bytes in the block, one fewer than the size given, and the rest
    // of "hello-world" is dropped. The block also shrinks from its earlier 32 bytes.
    EXPECT_EQ(chip->block(7), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    cli.expect({"read_quenta", "/QUENTA", "0x1b", "17"});
    // The id was given in hex: 0x1b is 16 + 11 = 27, the block the chip logged last.
    EXPECT_EQ(chip->reads().back(), 27);
}

// Sets the block straight on the chip model, so the output depends on the read path alone. The
// bytes have four bits set, two of them in 0x11, and four lines come back, each a single bit in
// decimal: 2^3, 2^7, 2^17 and 2^20.
TEST_F(CliQuenta, ChangedFieldsInDecimal) {
    chip->set_block(2, {0x00, 0x11, 0x40, 0x02});
    auto r = cli.run({"get_quenta_int", "/QUENTA"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "8\n128\n131072\n1048576\n");
}

TEST_F(CliQuenta, FieldCommandsPrintTheirContentAndFailure) {
    // Lunkett's QUENTA has no block-length table: its time block is not carried.
    auto time = cli.run({"get_quenta", "/QUENTA", "time"});
    EXPECT_EQ(time.status, TAVIK_BAD_PARAMS);
    // The field's heading is printed even though the read fails, with nothing after "content:";
    // the error follows on its own line.
    EXPECT_EQ(time.out,
              "field_name: time field id: 100000 content: \n"
              "-E- tavik: Get QUENTA for device \"/QUENTA\" failed : TAVIK_BAD_PARAMS (5)\n");
    auto health = cli.run({"set_quenta", "/QUENTA", "pin_map", "4"});
    EXPECT_EQ(health.status, TAVIK_BAD_QUENTA_FIELD_FORMAT);
    // Unlike the failing get above, a failing set prints its error line alone.
    EXPECT_EQ(health.out,
              "-E- tavik: Set Quenta for device \"/QUENTA\" failed : TAVIK_BAD_QUENTA_FIELD_FORMAT (69)\n");
    // With the block corrupted the command still prints the bytes it received, then fails on the
    // checksum. The id given as 27 is shown in hex without a prefix, as 1b.
    chip->corrupt(27);
    auto read = cli.run({"read_quenta", "/QUENTA", "27", "17"});
    EXPECT_EQ(read.status, TAVIK_CHECK_SUM_FAILED);
    EXPECT_EQ(read.out.substr(0, 25), "block_id: 1b content: 3.2");
    EXPECT_NE(
        read.out.find("-E- tavik: Read QUENTA device \"/QUENTA\" failed : TAVIK_CHECK_SUM_FAILED (18)\n"),
        std::string::npos);
}

TEST_F(CliQuenta, Refusals) {
    // No status field is needed, since every refusal in the table returns 1.
    struct Case {
        std::vector<std::string> words;
        std::string out;
    };
    // Several ids would land on a real block if cut to a byte: 0x107 is 263 = 256 + 7, -249 + 256
    // = 7, -229 + 256 = 27, and 4294967303 is 2^32 + 7. Field names must match exactly, in case
    // and in length.
    const Case cases[] = {
        {{"set_quenta", "/QUENTA", "hostname"},
         "-E- tavik: \"set_quenta\" command must get exactly three argument.\n"
         "             set_quenta  <quenta_name> <field_name> <value>\n"},
        {{"get_quenta", "/QUENTA"},
         "-E- tavik: \"get_quenta\" command must get exactly two arguments.\n"
         "             get_quenta  <quenta_name> <field_name>\n"},
        {{"get_quenta_int"}, "-E- tavik: \"get_quenta_int\" command must get only the QUENTA name.\n"},
        {{"write_quenta", "/QUENTA", "7", "4"},
         "-E- tavik: \"write_quenta\" command must get exactly four argument.\n"
         "             write_quenta  <quenta_name> <block_id> <size> <data buffer>\n"},
        {{"read_quenta", "/QUENTA", "7"},
         "-E- tavik: \"read_quenta\" command must get exactly three arguments.\n"
         "             read_quenta  <quenta_name> <block id> <size>\n"},
        {{"get_quenta", "/QUENTA", "Hostname"}, "-E- tavik: \"Hostname\" invalid field name.\n"},
        {{"set_quenta", "/QUENTA", "host", "x"}, "-E- tavik: \"host\" invalid field name.\n"},
        {{"write_quenta", "/QUENTA", "7", "0", "x"},
         "-E- tavik: write_quenta command: Bad QUENTA block size\n"},
        {{"write_quenta", "/QUENTA", "7", "42", "x"},
         "-E- tavik: write_quenta command: Bad QUENTA block size\n"},
        {{"read_quenta", "/QUENTA", "7", "4k"}, "-E- tavik: read_quenta command: Bad QUENTA block size\n"},
        {{"read_quenta", "/QUENTA", "0x1g", "4"}, "-E- tavik: read_quenta command: Bad QUENTA block Id\n"},
        // A block id or size is a number in full: no sign, no blank, and an id within a byte,
        // never cut down to the block it would alias.
        {{"write_quenta", "/QUENTA", "256", "6", "hello"},
         "-E- tavik: write_quenta command: Bad QUENTA block Id\n"},
        {{"write_quenta", "/QUENTA", "0x107", "6", "hello"},
         "-E- tavik: write_quenta command: Bad QUENTA block Id\n"},
        {{"write_quenta", "/QUENTA", "-249", "6", "hello"},
         "-E- tavik: write_quenta command: Bad QUENTA block Id\n"},
        {{"write_quenta", "/QUENTA", "+7", "6", "hello"},
         "-E- tavik: write_quenta command: Bad QUENTA block Id\n"},
        {{"write_quenta", "/QUENTA", " 7", "6", "hello"},
         "-E- tavik: write_quenta command: Bad QUENTA block Id\n"},
        {{"write_quenta", "/QUENTA", "4294967303", "6", "hello"},
         "-E- tavik: write_quenta command: Bad QUENTA block Id\n"},
        {{"write_quenta", "/QUENTA", "7", "+6", "hello"},
         "-E- tavik: write_quenta command: Bad QUENTA block size\n"},
        {{"write_quenta", "/QUENTA", "7", " 6", "hello"},
         "-E- tavik: write_quenta command: Bad QUENTA block size\n"},
        {{"read_quenta", "/QUENTA", "256", "4"}, "-E- tavik: read_quenta command: Bad QUENTA block Id\n"},
        {{"read_quenta", "/QUENTA", "-229", "4"}, "-E- tavik: read_quenta command: Bad QUENTA block Id\n"},
        {{"read_quenta", "/QUENTA", "+27", "4"}, "-E- tavik: read_quenta command: Bad QUENTA block Id\n"},
        {{"read_quenta", "/QUENTA", " 27", "4"}, "-E- tavik: read_quenta command: Bad QUENTA block Id\n"},
        {{"read_quenta", "/QUENTA", "27", "+4"}, "-E- tavik: read_quenta command: Bad QUENTA block size\n"},
        {{"read_quenta", "/QUENTA", "27", " 4"}, "-E- tavik: read_quenta command: Bad QUENTA block size\n"},
        // The block arguments are checked before the device is looked up.
        {{"write_quenta", "/NOPE", "", "4", "x"}, "-E- tavik: write_quenta command: Bad QUENTA block Id\n"},
    };
    // The log sizes are taken before the loop, so any traffic from before it does not count.
    const size_t writes = chip->writes().size();
    const size_t reads = chip->reads().size();
    for (const Case& c : cases) {
        std::string line;
        // The brackets make blanks and empty words visible in a failure message: " 7" shows as [
        // 7].
        for (const std::string& w : c.words)
            line += "[" + w + "]";
        auto r = cli.run(c.words);
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.out, c.out) << line;
    }
    // Unchanged logs show that the refusals came before any block was read or written.
    EXPECT_EQ(chip->writes().size(), writes);
    EXPECT_EQ(chip->reads().size(), reads);
    // The device is looked up before the field name.
    auto missing = cli.run({"get_quenta", "/NOPE", "Hostname"});
    // Both the device and the field name are wrong here; the device's status, not the 1 of a bad
    // field name, shows which check ran first.
    EXPECT_EQ(missing.status, TAVIK_NOT_EXIST_DEV);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(missing.out.rfind("-E- tavik: Failed to locate device /NOPE : TAVIK_NOT_EXIST_DEV", 0), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
