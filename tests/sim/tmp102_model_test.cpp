// The TMP102 chip model: both temperature forms on the wire, the read-only configuration
// bits, the limits across a change of form and a part whose extended mode does not take.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/chips/tmp102.h"
#include "sim/sim_host.h"
#include "tests/sim/i2c_xfer.h"

namespace tavik::sim {
namespace {
namespace TAVIK_UNITY_ID {

using Bytes = std::vector<uint8_t>;
constexpr int kBus = 3;
constexpr uint8_t kAddr = 0x49;

Bytes read_reg(uint8_t reg) {
    Xfer x;
    x.write(kAddr, {reg}).read(kAddr, 2);
    EXPECT_EQ(x.run(kBus), 2);
    return x.bufs[1];
}

int write_reg(uint8_t reg, uint8_t hi, uint8_t lo) {
    Xfer x;
    x.write(kAddr, {reg, hi, lo});
    return x.run(kBus);
}

TEST(Tmp102Model, TemperatureWordByForm) {
    const struct {
        int mc;
        bool extended;
        uint16_t word;
    } cases[] = {
        {25000, false, 0x1900},  {-25000, false, 0xE700}, {31000, false, 0x1F00}, {-62, false, 0xFFF0},
        {200000, false, 0x7FF0},  // clamped to the 12-bit range
        {25000, true, 0x0C81},   {-1000, true, 0xFF81},   {150000, true, 0x4B01}, {300000, true, 0x7FF9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tmp102::encode_mc(c.mc, c.extended, true), c.word)
            << c.mc << (c.extended ? " 13-bit" : " 12-bit");
}

TEST(Tmp102Model, ConfigurationPicksTheFormAndKeepsItsReadOnlyBits) {
    SimScope s;
    auto chip = std::make_shared<Tmp102>();
    s.sim.add_chip(kBus, kAddr, chip);
    EXPECT_EQ(read_reg(Tmp102::kConfig), (Bytes{0x60, 0xA0}));
    EXPECT_EQ(read_reg(Tmp102::kTemp), (Bytes{0x1F, 0x00}));  // 31 °C at power-on
    EXPECT_EQ(read_reg(Tmp102::kHigh), (Bytes{0x50, 0x00}));

    ASSERT_EQ(write_reg(Tmp102::kConfig, 0x02, 0x90), 1);
    EXPECT_EQ(read_reg(Tmp102::kConfig), (Bytes{0x62, 0xB0}));
    EXPECT_EQ(read_reg(Tmp102::kTemp), (Bytes{0x0F, 0x81}));
    EXPECT_EQ(read_reg(Tmp102::kHigh), (Bytes{0x28, 0x00}));  // still 80 °C

    EXPECT_EQ(write_reg(Tmp102::kTemp, 0, 0), -1);

    chip->refuse_extended_mode();
    ASSERT_EQ(write_reg(Tmp102::kConfig, 0x02, 0x90), 1);
    EXPECT_EQ(read_reg(Tmp102::kConfig), (Bytes{0x62, 0xA0}));
    EXPECT_EQ(read_reg(Tmp102::kTemp), (Bytes{0x1F, 0x00}));
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::sim
