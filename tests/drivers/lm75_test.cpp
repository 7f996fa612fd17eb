// LM75 and TMP102 drivers: the word conversions and set-point bytes by table, then the
// register reads, threshold writes and TMP102 setup on the simulated chips, down to the bytes.

#include "drivers/lm75.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "sim/chips/lm75.h"
#include "sim/chips/tmp102.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::Lm75;
using tavik::sim::SimScope;
using tavik::sim::Tmp102;
using Bytes = std::vector<uint8_t>;

constexpr int kBus = 7;
constexpr uint8_t kAddr = 0x4A;

// ---- Conversions ----

TEST(Lm75Conversion, TemperatureWordInHalfDegreesTruncatedTowardZero) {
    const struct {
        uint16_t word;
        float celsius;
    } cases[] = {
        {0x1900, 25.0f},
        {0x1980, 25.5f},
        {0xE700, -25.0f},
        {0xFF80, -0.5f},
        {0x0080, 0.5f},
        {0x0000, 0.0f},
        {0x7D00, 125.0f},
        {0xC900, -55.0f},
        {0x7FFF, 127.5f},
        {0x8000, -128.0f},
        // Below the half-degree bit: the low bits do not round a negative word down.
        {0x197F, 25.0f},
        {0xFFFF, 0.0f},
        {0xFF7F, -0.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lm75_temp_from_word(c.word), c.celsius) << std::hex << c.word;
}

TEST(Lm75Conversion, SetPointCodeIsSignedWholeDegreesAndAHalf) {
    const struct {
        uint16_t code;
        float celsius;
    } cases[] = {
        {(0x4B << 1) | 1, 75.5f}, {0x50 << 1, 80.0f}, {0xF6 << 1, -10.0f},
        {(0xFF << 1) | 1, -0.5f}, {1, 0.5f},          {0x100, -128.0f},
        {0x1FF, -0.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lm75_setpoint_from_code(c.code), c.celsius) << std::hex << c.code;
}

// A set point is whole degrees with the half bit clear: a negative one must not carry its
// sign into the second byte (that reads back half a degree higher), and values past a
// signed byte clamp instead of wrapping.
TEST(Lm75Conversion, SetPointBytesWholeDegreesClamped) {
    const struct {
        double celsius;
        Bytes bytes;
    } cases[] = {
        {70.9, {0x46, 0x00}},   {80.2, {0x50, 0x00}},
        {0.0, {0x00, 0x00}},    {-10.0, {0xF6, 0x00}},
        {-10.9, {0xF6, 0x00}},  {-0.5, {0x00, 0x00}},
        {127.9, {0x7F, 0x00}},  {128.0, {0x7F, 0x00}},
        {1000.0, {0x7F, 0x00}}, {-128.0, {0x80, 0x00}},
        {-300.0, {0x80, 0x00}}, {std::numeric_limits<double>::quiet_NaN(), {0x80, 0x00}},
    };
    for (const auto& c : cases) {
        uint8_t out[2] = {0xEE, 0xEE};
        lm75_setpoint_bytes(c.celsius, out);
        EXPECT_EQ(Bytes(out, out + 2), c.bytes) << c.celsius;
        EXPECT_EQ(lm75_setpoint_from_code(static_cast<uint16_t>((out[0] << 1) | (out[1] >> 7))),
                  std::isnan(c.celsius)
                      ? -128.0f
                      : static_cast<float>(std::fmax(-128, std::fmin(127, std::trunc(c.celsius)))))
            << c.celsius;
    }
}

// The 13-bit form carries its flag in bit 0 of the temperature word; a chip whose setup did
// not take keeps the 12-bit form, bit 0 clear, and its word must not be read as 13-bit
// (that doubles the value).
TEST(Tmp102Conversion, MillidegreesInBothForms) {
    const struct {
        uint16_t word;
        bool extended;
        int32_t mc;
    } cases[] = {
        {0x0C81, true, 25000},    {0x0CF1, true, 25875},  {0xFF81, true, -1000},   {0xFFF1, true, -125},
        {0x0001, true, 0},        {0x7FF9, true, 255937}, {0x8001, true, -256000}, {0x1900, false, 25000},
        {0x0C80, false, 12500},   {0xFFF0, false, -62},   {0xE700, false, -25000}, {0x7FF0, false, 127937},
        {0x8000, false, -128000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tmp102_to_millicelsius(c.word, c.extended), c.mc) << std::hex << c.word;
        EXPECT_EQ(tmp102_is_extended(c.word), c.extended) << std::hex << c.word;
    }
}

// ---- On the simulated bus ----

class Lm75Device : public ::testing::Test {
protected:
    void SetUp() override {
        chip = std::make_shared<Lm75>();
        s.sim.add_chip(kBus, kAddr, chip);
        tree.place_i2c(dev, kBus, kAddr);
        dev.dev_info.name = "Board AMB temp";
        dev.mfile = &stream;
    }
    // The bytes of each transfer: pointer written, then the bytes read or written.
    std::vector<Bytes> wire() const {
        std::vector<Bytes> out;
        for (const auto& t : s.sim.transfers())
            for (const auto& m : t.msgs)
                out.push_back(m.bytes);
        return out;
    }

    SimScope s;
    std::shared_ptr<Lm75> chip;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    i2c_dev dev;
};

TEST_F(Lm75Device, QueryReadsTheFourRegistersInOrder) {
    chip->set(Lm75::kTemp, 0x1980);
    chip->set(Lm75::kConfig, 0x02);
    chip->set(Lm75::kHyst, 0xF600);  // -10.0
    chip->set(Lm75::kOs, 0x4B80);    // 75.5
    lm75_reading r = {};
    ASSERT_EQ(lm_query(&dev, dev.mfile, kAddr, &r), TAVIK_OK);
    EXPECT_EQ(r.temp, 25.5f);
    EXPECT_EQ(r.conf, 0x02);
    EXPECT_EQ(r.t_hyst, -10.0f);
    EXPECT_EQ(r.t_os, 75.5f);
    EXPECT_STREQ(r.label, "Dig temp");
    EXPECT_EQ(wire(), (std::vector<Bytes>{
                          {0x00}, {0x19, 0x80}, {0x01}, {0x02}, {0x02}, {0xF6, 0x00}, {0x03}, {0x4B, 0x80}}));
}

TEST_F(Lm75Device, TemperatureAloneLeavesTheOtherFields) {
    lm75_reading r = {};
    r.conf = 0x5A;
    r.t_os = 1.0f;
    r.t_hyst = 2.0f;
    ASSERT_EQ(lm_get_temp(&dev, dev.mfile, kAddr, &r), TAVIK_OK);
    EXPECT_EQ(r.temp, Lm75::kDefaultMc / 1000.0f);
    EXPECT_EQ(r.conf, 0x5A);
    EXPECT_EQ(r.t_os, 1.0f);
    EXPECT_EQ(r.t_hyst, 2.0f);
    EXPECT_STREQ(r.label, "Dig temp");
    EXPECT_EQ(s.sim.transfers().size(), 1u);
}

TEST_F(Lm75Device, ThresholdsGoHysteresisFirstAndReadBackWhole) {
    ASSERT_EQ(lm_set_threshold(&dev, dev.mfile, kAddr, 70.9, 80.2), TAVIK_OK);
    EXPECT_EQ(wire(), (std::vector<Bytes>{{0x02, 0x46, 0x00}, {0x03, 0x50, 0x00}}));

    ASSERT_EQ(lm_set_threshold(&dev, dev.mfile, kAddr, -10.0, 200.0), TAVIK_OK);
    lm75_reading r = {};
    ASSERT_EQ(lm_query(&dev, dev.mfile, kAddr, &r), TAVIK_OK);
    EXPECT_EQ(r.t_hyst, -10.0f);
    EXPECT_EQ(r.t_os, 127.0f);

    EXPECT_EQ(lm_set_threshold(&dev, nullptr, kAddr, 1, 2), TAVIK_BAD_PARAMS);
}

TEST_F(Lm75Device, FailuresStopAndKeepWhatWasStored) {
    // The set-point register of the query fails: the temperature and configuration stay.
    tavik::sim::I2cFault fault;
    fault.reg = Lm75::kHyst;
    s.sim.add_fault(kBus, kAddr, fault);
    lm75_reading r = {};
    r.t_hyst = 9.0f;
    EXPECT_NE(lm_query(&dev, dev.mfile, kAddr, &r), TAVIK_OK);
    EXPECT_EQ(r.temp, Lm75::kDefaultMc / 1000.0f);
    EXPECT_EQ(r.t_hyst, 9.0f);
    EXPECT_EQ(r.t_os, 0.0f);
    // The hysteresis write fails first: the over-temperature one is not tried.
    s.sim.clear_transfers();
    EXPECT_NE(lm_set_threshold(&dev, dev.mfile, kAddr, 1, 2), TAVIK_OK);
    for (const auto& t : s.sim.transfers())
        EXPECT_EQ(t.msgs[0].bytes[0], Lm75::kHyst);
    s.sim.clear_faults(kBus, kAddr);

    uint16_t value = 0xEEEE;
    EXPECT_EQ(lm_read_reg(&dev, dev.mfile, kAddr, 1, "T_LOW", &value), TAVIK_INT_ERROR);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(write_reg(&dev, dev.mfile, kAddr, "Nope", 1), TAVIK_INT_ERROR);
    ASSERT_EQ(write_reg(&dev, dev.mfile, kAddr, "Conf", 0x1234), TAVIK_OK);
    EXPECT_EQ(chip->get(Lm75::kConfig), 0x34u);
}

TEST_F(Lm75Device, OneSensorNamedAfterTheDevice) {
    uint32_t count = 9;
    sensor_info list[2] = {};
    ASSERT_EQ(lm75_get_temp_sensors(&dev, &count, list), TAVIK_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(list[0].name, "Board AMB temp");
    EXPECT_EQ(list[0].show, 1u);
    count = 0;
    ASSERT_EQ(tmp102_get_temp_sensors(&dev, &count, list), TAVIK_OK);
    EXPECT_EQ(count, 1u);
}

class Tmp102Device : public ::testing::Test {
protected:
    void SetUp() override {
        chip = std::make_shared<Tmp102>();
        s.sim.add_chip(kBus, kAddr, chip);
        tree.place_i2c(dev, 0, kAddr);
        dev.dev_info.bus_id = kBus;  // resolved through the module at setup
        dev.dev_info.name = "Fan temp";
    }
    size_t config_writes() const {
        size_t n = 0;
        for (const auto& w : chip->writes())
            n += w.cmd == Tmp102::kConfig;
        return n;
    }

    SimScope s;
    std::shared_ptr<Tmp102> chip;
    tavik::test::SmallTree tree;
    i2c_dev dev;
};

TEST_F(Tmp102Device, SetupWritesTheSettingAndReadsBack) {
    ASSERT_EQ(tmp102_init(&dev), TAVIK_OK);
    EXPECT_EQ(dev.bus, kBus);
    ASSERT_EQ(chip->writes().size(), 1u);
    EXPECT_EQ(chip->writes()[0].value, (Bytes{0x02, 0x90}));
    EXPECT_TRUE(chip->extended());
    EXPECT_EQ(s.sim.transfers().size(), 3u);  // old value, setting, check

    chip->set_temperature_mc(-1000);
    float t = 0;
    ASSERT_EQ(tmp102_get_temp(&dev, nullptr, kAddr, &t), TAVIK_OK);
    EXPECT_EQ(t, -1.0f);
    chip->set_temperature_mc(25875);
    float three[3] = {};
    ASSERT_EQ(tmp102_query(&dev, nullptr, kAddr, three), TAVIK_OK);
    EXPECT_EQ(three[0], 25.0f);
    EXPECT_EQ(three[1], 75.0f);
    EXPECT_EQ(three[2], 80.0f);
}

// A part that keeps the 12-bit form gets its old setting back; the readings still come out
// right because the form is taken from each word.
TEST_F(Tmp102Device, RefusedSettingIsUndoneAndReadingsStayRight) {
    chip->refuse_extended_mode();
    chip->set_temperature_mc(40000);
    CapturedOutput out;
    tavik::test::DebugLevel debug(1);
    ASSERT_EQ(tmp102_init(&dev), TAVIK_OK);
    EXPECT_EQ(out.out(), "");
    ASSERT_EQ(chip->writes().size(), 2u);  // one attempt: only the comparison failed
    EXPECT_EQ(chip->writes()[1].value, (Bytes{0x60, 0xA0}));
    EXPECT_FALSE(chip->extended());

    float three[3] = {};
    ASSERT_EQ(tmp102_query(&dev, nullptr, kAddr, three), TAVIK_OK);
    EXPECT_EQ(three[0], 40.0f);
    EXPECT_EQ(three[1], 75.0f);
    EXPECT_EQ(three[2], 80.0f);
}

TEST_F(Tmp102Device, BusFailuresGetASecondAttemptThenALogLine) {
    s.sim.fail_next(kBus, kAddr, 1);
    ASSERT_EQ(tmp102_init(&dev), TAVIK_OK);
    EXPECT_TRUE(chip->extended());
    EXPECT_EQ(config_writes(), 1u);

    auto fresh = std::make_shared<Tmp102>();
    s.sim.remove_chip(kBus, kAddr);
    s.sim.add_chip(kBus, kAddr, fresh);
    s.sim.fail_forever(kBus, kAddr);
    CapturedOutput out;
    tavik::test::DebugLevel debug(1);
    EXPECT_EQ(tmp102_init(&dev), TAVIK_OK);
    const std::string text = out.out();
    const std::string line = "-E- tavik: Failed initial setting of tmp102 i2c_addr 0x4a bus 7\n";
    ASSERT_GE(text.size(), line.size());
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
    EXPECT_EQ(text.find(line), text.size() - line.size());
    EXPECT_FALSE(fresh->extended());
}

TEST_F(Tmp102Device, DryRunAndThresholdsLeaveTheChipAlone) {
    TreeContext ctx;
    ctx.dry_run = true;
    tree.root.tree = &ctx;
    tree.module.tree = &ctx;
    ASSERT_EQ(tmp102_init(&dev), TAVIK_OK);
    EXPECT_EQ(dev.bus, kBus);
    tree.root.tree = nullptr;
    tree.module.tree = nullptr;
    EXPECT_EQ(tmp102_set_threshold(&dev, nullptr, kAddr, 10, 20), TAVIK_OK);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(tmp102_init(nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
