// The hex-dump printer: the header, full and partial lines with their columns, and the
// notice mode that prints only at debug level 1.

#include "common/hex_dump.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::DebugLevel;

const std::string kHeader = "        +0          +4          +8          +c            0   4   8   c   \n";

TEST(HexDump, HeaderFullLineAndPartialLine) {
    // 20 bytes: printable text, a byte below and one above the printable range.
    uint8_t data[20];
    for (int i = 0; i < 20; ++i)
        data[i] = static_cast<uint8_t>('A' + i);
    data[1] = 0x1F;
    data[2] = 0x7F;
    data[19] = 0x7E;
    CapturedOutput out;
    hex_dump(data, sizeof data, 1);
    const std::string text = out.out();
    EXPECT_EQ(text, kHeader +
                        "+0000   41 1f 7f 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   A..DEFGHIJKLMNOP\n"
                        "+0010   51 52 53 7e                                       QRS~            \n");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_EQ(end - start, size_t(HEX_DUMP_LINE_WIDTH)) << text.substr(start, end - start);
}

TEST(HexDump, NothingToDumpPrintsTheHeader) {
    CapturedOutput out;
    hex_dump(nullptr, 0, 1);
    const uint8_t byte = 0xAA;
    hex_dump(&byte, 0, 1);
    EXPECT_EQ(out.out(), kHeader + kHeader);
}

TEST(HexDump, NoticeModeNeedsDebugLevelOne) {
    const uint8_t data[2] = {0x30, 0x31};
    {
        DebugLevel quiet(0);
        CapturedOutput out;
        hex_dump(data, 2, 0);
        EXPECT_EQ(out.out(), "");
    }
    DebugLevel notices(1);
    CapturedOutput out;
    hex_dump(data, 2, 0);
    EXPECT_EQ(out.out(),
              "-N- tavik: " + kHeader +
                  "-N- tavik: +0000   30 31                                             01              \n");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
