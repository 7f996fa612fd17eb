// LM5066 hot-swap controller: DIRECT conversion, coefficients by board, voltage, power, temperature and query
// on the model.

#include "drivers/lm5066.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/enums.h"
#include "tests/drivers/kernel_chip_fixture.h"

namespace tavik::test {
namespace {
namespace TAVIK_UNITY_ID {

using sim::PmbusRail;

// Checks the LM5066 driver from its arithmetic upwards: first the DIRECT conversion and the choice
// of coefficient set as plain functions, then the getters, sensor lists and query on a simulated
// chip. A raw word is converted with coefficients that depend on the board type of the parent
// module, so `open` sets that type before it creates the device. File rows skip this conversion
// and are scaled from the units of their hwmon text.
TEST(Lm5066Direct, DivisorIsMTimesTheScale) {
    const pmbus_direct_coeffs* c = kLm5066Coeffs;
    const struct {
        double scale;
        int16_t y;
        int set;
        // The result is the scaled Y less the offset, over m times the scale cut to an integer.
        // For 0x0B3A = 2874 in set 0 that is (287400 + 2400) / 4587, about 63.18. When the cut
        // divisor is 0, as for 4587 * 0.0001, the result is 0.0 instead of a division by zero.
        double x;
    } cases[] = {
        {1.0, 0x0B3A, 0, (287400.0 + 2400) / 4587},
        {1.0, 0x0B3A, 4, (287400.0 + 1800) / 22070},
        {5.0, 1000, 1, (100000.0 + 600) / 27025},
        {1.0, 25, 3, 25000.0 / 16000},
        {3.48, 1200, 5, (1200.0 + 3) / 12340},  // 3546 * 3.48 = 12340.08, cut to 12340
        {1.0, -32768, 0, (-3276800.0 + 2400) / 4587},
        {0.0001, 1000, 0, 0.0},  // m * scale below 1
        {0.0, 1000, 1, 0.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "set " << k.set << " y " << k.y);
        EXPECT_DOUBLE_EQ(lm5066_direct_convert(k.scale, k.y, &c[k.set], 1), k.x);
    }
    // Halves away from zero on a negative Y.
    const pmbus_direct_coeffs tenth = {1, 0, 1};
    // Y is rounded after its power of ten and before the division by m: -15 becomes -1.5 and then
    // -2. The quotient itself is not rounded, as the 1.5625 case above shows.
    EXPECT_DOUBLE_EQ(lm5066_direct_convert(1.0, -15, &tenth, 1), -2.0);
    EXPECT_DOUBLE_EQ(lm5066_direct_convert(1.0, 15, &tenth, 1), 2.0);
}

// On the listed boards the set depends on the attribute, and for the current also on the board;
// device id 199 matters only on the ZM180 pair. Other boards use set 0, or set 1 for the current.
// The last two cases sit just outside the board range to pin its ends.
TEST(Lm5066Direct, CoefficientSetByBoardDeviceAndReading) {
    const struct {
        uint32_t board;
        uint32_t dev_id;
        uint32_t attr;
        bool power;
        int set;
    } cases[] = {
        {SUBSYS_ZM180, 21, 0, false, 4},
        {SUBSYS_ZM180, 21, 6, false, 5},
        {SUBSYS_ZM180, 21, 11, true, 6},
        {SUBSYS_ZM180, 199, 11, true, 7},
        {SUBSYS_ZM180_88, 199, 11, true, 7},
        {SUBSYS_ZM180_88, 21, 0, true, 4},
        {SUBSYS_ZM178, 21, 11, true, 8},
        {SUBSYS_ZM178, 199, 11, true, 8},
        {SUBSYS_ZM178, 21, 6, false, 5},
        {SUBSYS_ZM179, 21, 11, true, 9},
        {SUBSYS_ZM179, 21, 0, true, 4},
        {0, 21, 0, false, 0},
        {0, 21, 6, false, 0},
        {0, 199, 11, true, 1},
        {SUBSYS_ZM180 - 1, 21, 0, true, 0},
        {SUBSYS_ZM179 + 1, 21, 11, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.board << " dev " << c.dev_id << " attr " << c.attr);
        // Compares addresses, so another set with equal numbers would not pass.
        EXPECT_EQ(lm5066_coeffs_for(c.board, c.dev_id, c.attr, c.power), &kLm5066Coeffs[c.set]);
    }
}

class Lm5066 : public KernelChip {
protected:
    // The board type goes into the module that `dev` has as its parent, which is where the choice
    // of coefficients starts.
    void open(uint32_t board, const std::vector<sysfs_attr_row>& body) {
        module.slot.subsystem_type = board;
        rows = {group_row()};
        rows.insert(rows.end(), body.begin(), body.end());
        rows.push_back(end_row());
        ASSERT_EQ(lm5066_create(&state, &dev, rows.data()), TAVIK_OK);
    }
    std::vector<sysfs_attr_row> rows;
};

// The order matters: the query test addresses its entries by position in this table. The scales
// 3.48 and 5 belong to the auxiliary voltage and the current.
const std::vector<sysfs_attr_row> kRawRows = {
    raw_row(0, PmbusRail::kReadVin, 2, 48.0, 1, "48V"),
    raw_row(6, PmbusRail::kLm5066Vaux, 2, 3.3, 3.48, "3.3V_AUX"),
    raw_row(11, PmbusRail::kLm5066Iin, 2, kNA, 5, "IIN"),
    raw_row(15, PmbusRail::kLm5066Pin, 2, kNA, 1, "PIN"),
    raw_row(21, PmbusRail::kReadTemp, 2, kNA, 1, "TEMP"),
    file_row(3, kNA, 1, "48V_MAX"),
    file_row(5, kNA, 1, "48V_MAX_ALARM"),
};

// P = V x I from the input voltage and current; the chip's power reading is never asked.
TEST_F(Lm5066, PowerIsVoltageTimesCurrent) {
    platform_binds("lm5066", kLm5066AttrNames);
    open(SUBSYS_ZM178, kRawRows);
    chip->set_word(PmbusRail::kReadVin, 0x2A00);  // 10752
    // 0x0800 is 2048, so the current is 210000 / 51230, about 4.10 A; with about 48.80 V that
    // makes roughly 200 W.
    chip->set_word(PmbusRail::kLm5066Iin, 0x0800);
    power_info p = {};
    ASSERT_EQ(lm5066_get_power(&dev, &p), TAVIK_OK);
    const double volts = (1075200.0 + 1800) / 22070;
    const double amperes = (204800.0 + 5200) / (10246 * 5);
    EXPECT_DOUBLE_EQ(p.reading.volts, volts);
    EXPECT_DOUBLE_EQ(p.reading.amperes, amperes);
    EXPECT_DOUBLE_EQ(p.reading.power, volts * amperes);
    EXPECT_STREQ(p.reading.label, "P-V-C");
    EXPECT_EQ(p.reading.flags, 1u);
    EXPECT_EQ(p.reading.input_type, 0u);
    EXPECT_EQ(p.valid, 1u);
    // Exactly one voltage read and one current read, in that order and without a page write.
    EXPECT_EQ(wire(), (std::vector<std::string>{"R88", "RD1"}));
}

TEST_F(Lm5066, VoltagesAndTemperatureOnAnOtherBoard) {
    platform_binds("lm5066", kLm5066AttrNames);
    open(0, kRawRows);
    chip->set_word(PmbusRail::kReadVin, 0x0B3A);
    chip->set_word(PmbusRail::kLm5066Vaux, 100);
    chip->set_word(PmbusRail::kReadTemp, 25);
    volt_info v = {};
    ASSERT_EQ(lm5066_get_volt(&dev, &v), TAVIK_OK);
    ASSERT_EQ(v.count, 2u);
    EXPECT_DOUBLE_EQ(v.sensors[0].measured, (287400.0 + 2400) / 4587);
    EXPECT_DOUBLE_EQ(v.sensors[0].expected, 48.0);
    // Here the scale multiplies the converted voltage, 12400 / 4587 * 3.48 or about 9.41, whereas
    // for the current it goes into the divisor.
    EXPECT_DOUBLE_EQ(v.sensors[1].measured, (10000.0 + 2400) / 4587 * 3.48);
    EXPECT_STREQ(v.sensors[1].name, "3.3V_AUX");

    temp_info t = {};
    ASSERT_EQ(lm5066_get_temp(&dev, &t), TAVIK_OK);
    // 25 * 1000 / 16000; the query test gets the same value on another board.
    EXPECT_DOUBLE_EQ(t.sensors[0].temp, 1.5625);

    uint32_t n = 0;
    sensor_info sensors[8] = {};
    ASSERT_EQ(lm5066_get_volt_sensors(&dev, &n, sensors), TAVIK_OK);
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(lm5066_get_power_sensors(&dev, &n, sensors), TAVIK_OK);
    ASSERT_EQ(n, 1u);
    // The list names the PIN row, although the power getter computes its value from voltage and
    // current.
    EXPECT_STREQ(sensors[0].name, "PIN");
    ASSERT_EQ(lm5066_get_temp_sensors(&dev, &n, sensors), TAVIK_OK);
    EXPECT_EQ(n, 1u);
}

// The query decodes a raw row as its getter does and reads a file in its class unit; a raw
// word no getter decodes is shown as it came.
TEST_F(Lm5066, QueryDecodesRawRowsLikeTheGetters) {
    platform_binds("lm5066", kLm5066AttrNames);
    open(SUBSYS_ZM180, kRawRows);
    chip->set_word(PmbusRail::kReadVin, 0x2A00);
    chip->set_word(PmbusRail::kLm5066Iin, 0x0800);
    chip->set_word(PmbusRail::kLm5066Pin, 0x1234);
    chip->set_word(PmbusRail::kReadTemp, 25);
    set_file("in1_max", "52800\n");
    set_file("in1_max_alarm", "0\n");
    // The getter's results serve as the reference for the first two entries. The auxiliary word is
    // not set here, so only the agreement of both paths is checked.
    volt_info v = {};
    ASSERT_EQ(lm5066_get_volt(&dev, &v), TAVIK_OK);

    sysfs_query_info q = {};
    ASSERT_EQ(lm5066_query(&dev, &q), TAVIK_OK);
    ASSERT_EQ(q.count, 7u);
    EXPECT_DOUBLE_EQ(q.entries[0].value.dval, v.sensors[0].measured);
    EXPECT_DOUBLE_EQ(q.entries[1].value.dval, v.sensors[1].measured);
    EXPECT_DOUBLE_EQ(q.entries[2].value.dval, (204800.0 + 5200) / (13661 * 5));
    // The power word stays a 16-bit hex value because no getter gives it a conversion.
    EXPECT_EQ(q.entries[3].kind, SYSFS_VAL_HEX16);
    EXPECT_EQ(q.entries[3].value.hex16, 0x1234);
    EXPECT_DOUBLE_EQ(q.entries[4].value.dval, 1.5625);
    EXPECT_DOUBLE_EQ(q.entries[5].value.dval, 52.8);
    EXPECT_DOUBLE_EQ(q.entries[6].value.dval, 0.0);
    EXPECT_STREQ(q.entries[6].name, "48V_MAX_ALARM");
}

TEST_F(Lm5066, TextRowsAndAFailingFile) {
    platform_binds("lm5066", kLm5066AttrNames);
    open(0, {file_row(0, 12.0, 1, "12V"), file_row(11, kNA, 1, "IIN"), file_row(21, kNA, 1, "TEMP"),
             file_row(15, kNA, 1, "PIN")});
    set_file("in1_input", "12000\n");
    set_file("curr1_input", "2500\n");
    set_file("temp1_input", "41500\n");
    set_file("power1_input", "30000000\n");
    power_info p = {};
    ASSERT_EQ(lm5066_get_power(&dev, &p), TAVIK_OK);
    // 12.0 V times 2.5 A.
    EXPECT_DOUBLE_EQ(p.reading.power, 30.0);
    temp_info t = {};
    ASSERT_EQ(lm5066_get_temp(&dev, &t), TAVIK_OK);
    EXPECT_DOUBLE_EQ(t.sensors[0].temp, 41.5);
    sysfs_query_info q = {};
    ASSERT_EQ(lm5066_query(&dev, &q), TAVIK_OK);
    // Power files are divided by a million, not by 1000. PIN is entry 3 because it is the last
    // row, despite its lower attribute id.
    EXPECT_DOUBLE_EQ(q.entries[3].value.dval, 30.0);  // microwatts

    fail_file("temp1_input");
    q = {};
    EXPECT_EQ(lm5066_query(&dev, &q), TAVIK_CR_ERROR);
    // The temperature is the third row, so the two entries before it are kept.
    EXPECT_EQ(q.count, 2u);
    p = {};
    fail_file("curr1_input");
    EXPECT_EQ(lm5066_get_power(&dev, &p), TAVIK_CR_ERROR);
    // The voltage file still reads, but without the current the record must not be marked valid.
    EXPECT_EQ(p.valid, 0u);
}

// The first voltage reads well and the auxiliary one fails. The first channel is already filled in
// by then, yet the count stays 0, so a caller that goes by the count sees no channels.
TEST_F(Lm5066, RawReadThatFailsEndsTheGetter) {
    platform_binds("lm5066", kLm5066AttrNames);
    open(0, kRawRows);
    s.sim.add_fault(kChipBus, kChipAddr, {.reg = PmbusRail::kLm5066Vaux});
    volt_info v = {};
    EXPECT_EQ(lm5066_get_volt(&dev, &v), TAVIK_CR_ERROR);
    EXPECT_EQ(v.count, 0u);
    EXPECT_DOUBLE_EQ(v.sensors[0].expected, 48.0);
    EXPECT_EQ(lm5066_get_volt(nullptr, &v), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::test
