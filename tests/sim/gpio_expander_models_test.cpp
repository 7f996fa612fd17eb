// Simulated GPIO expanders: pointer advance per chip, input levels through direction and
// polarity, read-only inputs, the MCP23017 latch and the power cycle back to reset values.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/chips/mcp23017.h"
#include "sim/chips/pca95xx.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::GpioExpanderChip;
using tavik::sim::Mcp23017;
using tavik::sim::Pca9505;
using tavik::sim::Pca9555;
using Bytes = std::vector<uint8_t>;

Bytes read_at(GpioExpanderChip& chip, uint8_t pointer, size_t len) {
    chip.on_write(&pointer, 1);
    Bytes out(len);
    chip.on_read(out.data(), len);
    return out;
}

void write_at(GpioExpanderChip& chip, uint8_t pointer, Bytes data) {
    data.insert(data.begin(), pointer);
    chip.on_write(data.data(), data.size());
}

TEST(GpioExpanderModels, PointerAdvancePerChip) {
    Pca9505 a;
    // With the auto-increment bit the pointer walks the bank's five ports and wraps.
    write_at(a, 0x88, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(read_at(a, 0x08, 1), Bytes{6});
    EXPECT_EQ(read_at(a, 0x88, 5), (Bytes{6, 2, 3, 4, 5}));
    // Without it the pointer stays on one register.
    write_at(a, 0x09, {7, 8});
    EXPECT_EQ(read_at(a, 0x89, 2), (Bytes{8, 3}));

    Pca9555 b;
    write_at(b, 0x03, {0x11, 0x22, 0x33});  // toggles within the output pair
    EXPECT_EQ(read_at(b, 0x02, 2), (Bytes{0x22, 0x33}));

    Mcp23017 c;
    write_at(c, 0x15, {0x44, 0x0F});  // OLATB, then wraps to IODIRA
    EXPECT_EQ(c.reg(Mcp23017::kOlat + 1), 0x44);
    EXPECT_EQ(c.reg(Mcp23017::kIodir), 0x0F);
}

TEST(GpioExpanderModels, InputsFollowDirectionPolarityAndDrivenLevels) {
    Pca9555 b;
    b.drive_port(0, 0x0F);
    write_at(b, Pca9555::kOutput, {0xA0});
    write_at(b, Pca9555::kConfig, {0x3F});  // pins 6 and 7 are outputs
    write_at(b, Pca9555::kPolarity, {0x01});
    EXPECT_EQ(read_at(b, Pca9555::kInput, 1), Bytes{0x8E});
    write_at(b, Pca9555::kInput, {0x00});  // input registers ignore writes
    EXPECT_EQ(b.reg(Pca9555::kInput), 0xFF);

    Mcp23017 c;
    write_at(c, Mcp23017::kIodir, {0x00});
    write_at(c, Mcp23017::kGpio, {0x5A});  // lands in the latch
    EXPECT_EQ(c.reg(Mcp23017::kOlat), 0x5A);
    EXPECT_EQ(read_at(c, Mcp23017::kGpio, 1), Bytes{0x5A});
}

TEST(GpioExpanderModels, PowerCycleRestoresResetValuesAndLogsAccesses) {
    Pca9505 a;
    write_at(a, 0x98, {0x00, 0x00, 0x00, 0x00, 0x00});
    write_at(a, 0xA0, {0x00});
    a.power_cycle();
    EXPECT_EQ(read_at(a, 0x98, 5), Bytes(5, 0xFF));
    EXPECT_EQ(a.reg(Pca9505::kMask), 0xFF);
    EXPECT_EQ(a.reg(Pca9505::kOutput), 0x00);

    ASSERT_EQ(a.log().size(), 3u);
    EXPECT_TRUE(a.log()[0].write);
    EXPECT_EQ(a.log()[0].reg, 0x98);
    EXPECT_FALSE(a.log()[2].write);
    EXPECT_EQ(a.log()[2].data.size(), 5u);
    EXPECT_EQ(a.writes().size(), 2u);

    Pca9555 b;
    write_at(b, Pca9555::kConfig, {0x00, 0x00});
    b.power_cycle();
    EXPECT_EQ(b.reg(Pca9555::kConfig + 1), 0xFF);
    EXPECT_EQ(b.reg(Pca9555::kOutput), 0xFF);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
