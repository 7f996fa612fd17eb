// PMBus number formats (LINEAR11, LINEAR16, VID, DIRECT) and the attribute-text rule.

#include "drivers/pmbus_formats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {
namespace TAVIK_UNITY_ID {

// Splits the word low byte first, the order in which the conversion takes it, so the table can
// show plain 16-bit words and the result does not depend on the byte order of the host.
int64_t linear11_milli(uint16_t word) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
    return pmbus_linear11_to_milli(bytes);
}

// The top five bits are a signed exponent and the low eleven a signed mantissa, so the value is
// mantissa times two to the exponent. 0xEAD0 splits into -3 and 720: 720 / 8 = 90, or 90000
// thousandths. 0x0400 has only the mantissa's sign bit set, hence -1024.
TEST(PmbusFormats, Linear11InThousandths) {
    const struct {
        uint16_t word;
        int64_t milli;
    } cases[] = {
        {0x0000, 0},
        {0x1000, 0},  // exponent 2, mantissa 0
        {0xEAD0, 90000},
        {0xFA10, 264000},
        {0xE018, 1500},
        {0x0801, 2000},
        {0xFFFF, -500},
        {0x0400, -1024000},
        // Exponent -16: the shift rounds towards minus infinity, not towards zero.
        {0x8001, 0},
        {0x87FF, -1},
        {0x7BFF, 33521664000},  // the largest exponent and mantissa, beyond 32 bits
        {0xE300, 48000},
        {0xD300, 12000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << c.word);
        EXPECT_EQ(linear11_milli(c.word), c.milli);
        const uint8_t bytes[2] = {static_cast<uint8_t>(c.word & 0xFF), static_cast<uint8_t>(c.word >> 8)};
        // The double form carries the same rounding as the integer form. 0x87FF is exactly
        // -1/65536, but both answer one thousandth below zero, so -0.001 is expected here.
        EXPECT_DOUBLE_EQ(pmbus_linear11_to_double(bytes), c.milli / 1000.0);
    }
}

// LINEAR16 is an unsigned word over 4096: 0x1333 is 4915, and 4915 / 4096 = 1.199951171875. A
// signed reading would turn 0x8000 into -8 V. VID is a line with an offset, so code 0 is not 0 V:
// code 0x51 is 81, giving 0.245 + 81 * 0.005 = 0.65 in one table and 0.49 + 81 * 0.01 = 1.3 in the
// other.
TEST(PmbusFormats, Linear16AndVid) {
    const struct {
        uint16_t word;
        double volts;
    } linear16[] = {{0x1333, 1.199951171875}, {0x8000, 8.0}, {0xFFFF, 15.999755859375}, {0xC000, 12.0}};
    for (const auto& c : linear16)
        EXPECT_DOUBLE_EQ(ucd_vout_to_volt(&c.word), c.volts) << std::hex << c.word;

    const struct {
        uint16_t code;
        double vr12;
        double vr13;
    } vid[] = {{0x51, 0.65, 1.3}, {1, 0.25, 0.5}, {0, 0.245, 0.49}};
    for (const auto& c : vid) {
        SCOPED_TRACE(c.code);
        EXPECT_DOUBLE_EQ(tps53679_vid_to_volt(&c.code, 1), c.vr12);
        EXPECT_DOUBLE_EQ(tps53679_vid_to_volt(&c.code, 0), c.vr13);
        // Mode 2 has bit 0 clear and so lands in the same table as mode 0; comparing the whole
        // mode with zero would pick the other one.
        EXPECT_DOUBLE_EQ(tps53679_vid_to_volt(&c.code, 2), c.vr13);
    }
}

// The coefficients are m, b and R in that order, and the value is (y * 10^-R - b) / m. With R = -2
// the word 818 is first scaled up to 81800 and then divided by 1705.
TEST(PmbusFormats, DirectRoundsHalvesAwayFromZero) {
    EXPECT_DOUBLE_EQ(pmbus_direct_to_double(818, &kTolvekDirectVoltCurr, 1), 81800.0 / 1705.0);
    EXPECT_NEAR(pmbus_direct_to_double(818, &kTolvekDirectVoltCurr, 1), 47.9765, 1e-4);
    EXPECT_DOUBLE_EQ(pmbus_direct_to_double(100, &kTolvekDirectTemp, 2), 10000.0 / 1023.0);

    // R = 1: one decimal step down, halves away from zero.
    const pmbus_direct_coeffs tenth = {1, 0, 1};
    const struct {
        int16_t y;
        double x;
    } cases[] = {{15, 2.0}, {-15, -2.0}, {25, 3.0}, {-5, -1.0}, {14, 1.0}, {-14, -1.0}, {0, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(pmbus_direct_to_double(c.y, &tenth, 1), c.x) << c.y;

    const pmbus_direct_coeffs offset = {2, -10, 0};
    // The offset is subtracted before the division: (4 - -10) / 2 = 7. Dividing first would give
    // 12.
    EXPECT_DOUBLE_EQ(pmbus_direct_to_double(4, &offset, 1), 7.0);

    for (int16_t y : {int16_t{0}, int16_t{1}, int16_t{-32768}, int16_t{32767}}) {
        // A zero m answers 0.0 in place of a division. The non-zero b and R keep the numerator
        // away from zero for all four words, so the result must come from the check on m.
        const pmbus_direct_coeffs no_m = {0, 5, -2};
        EXPECT_EQ(pmbus_direct_to_double(y, &no_m, 1), 0.0);
    }
    // Exponents far beyond any real set neither overflow nor spin.
    const pmbus_direct_coeffs huge = {1, 0, -40};
    // 32767 scaled by 10^40 would still fit a double but not a 64-bit integer, and the answer for
    // such a set is 0.0.
    EXPECT_EQ(pmbus_direct_to_double(32767, &huge, 1), 0.0);
    const pmbus_direct_coeffs tiny = {1, 0, 2000000000};
    // Five rounded steps already bring 32767 to zero (3277, 328, 33, 3, 0), so the remaining steps
    // of the two thousand million cannot change the result.
    EXPECT_EQ(pmbus_direct_to_double(32767, &tiny, 1), 0.0);
}

// A scale of 1.0 means that the class unit applies: 25000 * 0.001 = 25. Another scale replaces
// that unit and is not multiplied with it, so 45000 at 0.0001 is 4.5. Blanks around the number are
// accepted; blanks inside it, a lone sign or trailing letters are refused.
TEST(AttrText, WholeSignedIntegerInTheUnitOfItsClass) {
    constexpr double kMilli = 0.001;
    const struct {
        const char* text;
        double scale;
        bool ok;
        double value;
    } cases[] = {
        {"25000\n", 1.0, true, 25.0},
        {"0\n", 1.0, true, 0.0},
        {"-5000\n", 1.0, true, -5.0},
        {"12000", 1.0, true, 12.0},
        {"850\n", 1.0, true, 0.85},
        {" +42 \n", 1.0, true, 0.042},
        {"45000\n", 0.0001, true, 4.5},  // a catalogue scale overrides the class unit
        {"", 1.0, false, 0},
        {"\n", 1.0, false, 0},
        {"-\n", 1.0, false, 0},
        {"abc\n", 1.0, false, 0},
        {"12x\n", 1.0, false, 0},
        {"1 2\n", 1.0, false, 0},
        {"9223372036854775808\n", 1.0, false, 0},
        {"-9223372036854775808\n", 1.0, true, -9223372036854775.808},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        double value = -1.0;
        EXPECT_EQ(attr_text_to_value(c.text, strlen(c.text), kMilli, c.scale, &value), c.ok);
        // The value is compared only after a success; for refused text this loop checks just the
        // return value.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
    // The length bounds the text: what lies beyond it is not read.
    int64_t n = 0;
    EXPECT_TRUE(attr_text_to_int("12345", 3, &n));
    EXPECT_EQ(n, 123);

    // At the edges of 64 bits, and past them where a wrapped product would look small.
    const struct {
        const char* text;
        bool ok;
        int64_t value;
    } edges[] = {
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"-9223372036854775809", false, 0},
        {"18446744073709551616", false, 0},   // 2^64, which wraps to 0
        {"18446744073709551617", false, 0},   // 2^64 + 1, which wraps to 1
        {"184467440737095516170", false, 0},  // wraps to 10
        {"000000000000000000000000042", true, 42},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.text);
        // Reset before each row, so that a refused text can be seen to leave the output alone. The
        // sentinel differs from 0, 1 and 10, the results a wrapped product would give. The row
        // with leading zeros shows that the limit is on the value, not on the number of digits.
        n = -7;
        EXPECT_EQ(attr_text_to_int(e.text, strlen(e.text), &n), e.ok);
        EXPECT_EQ(n, e.ok ? e.value : -7);
    }
}

// The prefix alone does not decide the unit. Inputs and limits of in, curr and temp count in
// thousandths and power in millionths, but flags and settings such as alarm, fault, type and
// enable are plain numbers whatever their prefix. An averaging interval is in thousandths although
// its name begins with power.
TEST(AttrText, HwmonClassUnits) {
    const struct {
        const char* name;
        double unit;
    } cases[] = {
        {"in1_input", 0.001},
        {"in2_max", 0.001},
        {"curr2_input", 0.001},
        {"temp1_input", 0.001},
        {"temp1_crit_hyst", 0.001},
        {"power1_input", 0.000001},
        {"power3_input", 0.000001},
        {"power1_input_highest", 1e-6},
        {"in1_max_alarm", 1.0},
        {"temp1_crit_alarm", 1.0},
        {"power1_alarm", 1.0},
        {"power1_reset_history", 1.0},
        {"fan1_input", 1.0},
        {"page", 1.0},
        {"mfr_model", 1.0},
        {"temp1_fault", 1.0},
        {"temp2_type", 1.0},
        {"temp1_beep", 1.0},
        {"in0_enable", 1.0},
        {"power1_average_interval", 0.001},
        {"power2_average_interval_max", 0.001},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(hwmon_unit_of(c.name), c.unit) << c.name;
    // Without a name the unit is 1.0, which leaves a number unchanged.
    EXPECT_DOUBLE_EQ(hwmon_unit_of(nullptr), 1.0);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
