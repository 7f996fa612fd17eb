// The PMBus words the chip models send, checked against the readings the drivers' own forms
// give back for them: LINEAR11, LINEAR16, VR12 VID and DIRECT.

#include "sim/chips/pmbus_words.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
namespace TAVIK_UNITY_ID {

using namespace tavik::sim;

// The encoders run while the table is built, so a row holds a finished word beside one worked out
// by hand, and the loop only compares them. 48 V is 768 * 2^-4: -4 in the top five bits is 0xE000,
// plus 0x300 gives 0xE300.
TEST(PmbusWords, EachFormRoundsToTheWordThatReadsBack) {
    struct Case {
        const char* what;
        // What the encoder returned. LINEAR16 scales by the exponent alone: 1.2 * 4096 = 4915.2,
        // rounded to 4915, or 0x1333.
        uint16_t word;
        // For DIRECT this is (m * x + b) * 10^R, rounded: (16000 * -0.5) / 1000 = -8, or 0xFFF8.
        // For VID it counts 5 mV steps from 0.25 V, which is 1: 0.65 V is 80 steps on, 0x51.
        uint16_t expect;
    };
    // clang-format off
    const Case cases[] = {
        {"48 V in LINEAR11: exponent -4, mantissa 768",      pmbus_linear11(48.0),               0xE300},
        {"12 V in LINEAR11: exponent -6, mantissa 768",      pmbus_linear11(12.0),               0xD300},
        {"12 V in LINEAR16 of exponent -12",                 pmbus_linear16(12.0, -12),          0xC000},
        {"1.2 V in LINEAR16 rounds to the nearest step",     pmbus_linear16(1.2, -12),           0x1333},
        {"a negative value has no LINEAR16 word",            pmbus_linear16(-1.0, -12),          0x0000},
        {"0.65 V as VR12 VID",                               pmbus_vr12_vid(0.65),               0x51},
        {"0.25 V is the first VID",                          pmbus_vr12_vid(0.25),               0x01},
        {"below the VID table",                              pmbus_vr12_vid(0.1),                0x00},
        {"LM5066 input voltage, m 4587 b -2400 R -2",        pmbus_direct(63.178, 4587, -2400, -2),  2874},
        {"LM5066 current, m 5405 times sense 5, b -600",     pmbus_direct(3.7224, 27025, -600, -2),  1000},
        {"LM5066 temperature, m 16000 R -3",                 pmbus_direct(1.5625, 16000, 0, -3),     25},
        {"a negative DIRECT reading in two's complement",    pmbus_direct(-0.5, 16000, 0, -3),       0xFFF8},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(c.word, c.expect) << c.what;
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
