// ADT7470 driver: conversion tables, then open, start-up, speeds, power, fault window, thresholds.

#include "drivers/adt7470.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "sim/chips/adt7470.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tests/sim/write_back_faults.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Adt7470;
using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

constexpr int kBus = 6;
constexpr uint8_t kAddr = 0x2E;

// ---- Conversions ----

TEST(AdtConversion, CountsAndSpeeds) {
    const struct {
        uint16_t count;
        double rpm;
    } to_rpm[] = {{0xFFFF, 0.0}, {0, -1.0}, {2700, 2000.0}, {7, 771428.0}, {1963, 2750.0}, {0xFFFE, 82.0}};
    for (const auto& c : to_rpm)
        EXPECT_EQ(adt_count_to_rpm(c.count), c.rpm) << c.count;

    // Below 82.4 RPM the count no longer fits 16 bits: it stays at the longest count
    // instead of wrapping to a fast fan's.
    const struct {
        double rpm;
        uint16_t count;
    } to_count[] = {{0.0, 0xFFFF},  {2750.0, 1963}, {2000.0, 2700}, {82.4, 65533}, {82.0, 0xFFFF},
                    {50.0, 0xFFFF}, {1.0, 0xFFFF},  {-5.0, 0xFFFF}, {6000000.0, 0}};
    for (const auto& c : to_count)
        EXPECT_EQ(adt_rpm_to_count(c.rpm), c.count) << c.rpm;
}

TEST(AdtConversion, ThresholdsFromPercent) {
    const struct {
        uint32_t percent;
        double max;
        double min_rpm;
        double recovery;
    } cases[] = {
        {0, 27500.0, 0.0, 2750.0},      // recovery: count 1963, 5400000 / 1963 = 2750
        {20, 24000.0, 4800.0, 7200.0},  // counts 1125 and 750
        {30, 15000.0, 4500.0, 6000.0},   {90, 24000.0, 21600.0, 24000.0},
        {95, 24000.0, 22881.0, 24000.0},  // the recovery percent stops at 100
    };
    for (const auto& c : cases) {
        EXPECT_EQ(adt_rpm_at_percent(c.percent, c.max), c.min_rpm) << c.percent;
        EXPECT_EQ(adt_default_min_threshold(c.percent, c.max), c.recovery) << c.percent;
    }
    EXPECT_EQ(adt_quantize_rpm(8400.0), 8411.0);
}

TEST(AdtConversion, DutyFromPercentClampsAbove100) {
    const struct {
        uint32_t percent;
        uint8_t duty;
    } cases[] = {{100, 0xFF}, {50, 0x7F},  {0, 0x00},   {30, 76},
                 {1, 2},      {101, 0xFF}, {255, 0xFF}, {1000, 0xFF}};
    for (const auto& c : cases)
        EXPECT_EQ(adt_duty_from_percent(c.percent), c.duty) << c.percent;
}

// ---- On the simulated chip ----

// Fan 0: 2 pulses, 27500 RPM, no minimum; fan 1: 1 pulse, 24000 RPM, 20 %.
fan_info two_fans(uint8_t flag = 1) {
    return {"FAN1", flag, 2, {{1, 2, 27500.0, 0}, {2, 1, 24000.0, 20}}};
}

class AdtDevice : public ::testing::Test {
protected:
    void SetUp() override {
        chip = std::make_shared<Adt7470>();
        s.sim.add_chip(kBus, kAddr, chip);
        tree.place_i2c(dev, kBus, kAddr);
        dev.mfile = &stream;
    }
    adt_state* open(const fan_info& f) {
        fans = f;
        EXPECT_EQ(adt_open(&state, &dev, &fans), TAVIK_OK);
        return dynamic_cast<adt_state*>(state.get());
    }
    // The registers written since the last clear, with their values.
    std::vector<Bytes> writes() const {
        std::vector<Bytes> out;
        for (size_t i = mark; i < chip->writes().size(); ++i) {
            const auto& w = chip->writes()[i];
            Bytes b{w.cmd};
            b.insert(b.end(), w.value.begin(), w.value.end());
            out.push_back(b);
        }
        return out;
    }
    void forget_writes() { mark = chip->writes().size(); }

    SimScope s;
    std::shared_ptr<Adt7470> chip;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    i2c_dev dev;
    fan_info fans{};
    std::unique_ptr<driver_state> state;
    size_t mark = 0;
};

TEST_F(AdtDevice, OpenChecksTheDescriptionAndTouchesNothing) {
    adt_state* adt = open(two_fans());
    ASSERT_NE(adt, nullptr);
    EXPECT_EQ(adt_get_number_of_fans(adt), 2u);
    EXPECT_EQ(adt->min_threshold[0], 0.0);
    EXPECT_EQ(adt->recovery_threshold[0], 2750.0);
    EXPECT_EQ(adt->min_threshold[1], 4800.0);
    EXPECT_EQ(adt->recovery_threshold[1], 7200.0);
    EXPECT_EQ(adt_get_number_of_fans(nullptr), 0u);

    // Four tachometers: a fifth fan is refused, and so is a minimum above 90 %.
    fan_info four = {"FAN1", 0, 4, {{1, 2, 1.0, 0}, {2, 2, 1.0, 0}, {3, 2, 1.0, 0}, {4, 2, 1.0, 0}}};
    EXPECT_EQ(adt_open(&state, &dev, &four), TAVIK_OK);
    fan_info five = four;
    five.num_fans = 5;
    {
        CapturedOutput out;
        tavik::test::DebugLevel debug(1);
        EXPECT_EQ(adt_open(&state, &dev, &five), TAVIK_INT_ERROR);
        EXPECT_EQ(out.out(), "-E- tavik: Num of fans should be less than 5, not 5\n");
    }
    EXPECT_EQ(state, nullptr);
    fan_info greedy = two_fans();
    greedy.fans[1].min_percent = 91;
    {
        CapturedOutput out;
        tavik::test::DebugLevel debug(1);
        EXPECT_EQ(adt_open(&state, &dev, &greedy), TAVIK_INT_ERROR);
        EXPECT_EQ(out.out(), "-E- tavik: Bad minimum percent info (91) for tach 1, max legal percent 90\n");
    }
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(adt_open(&state, &dev, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

TEST_F(AdtDevice, InitWritesLimitsLowByteFirstThenPulses) {
    adt_state* adt = open(two_fans());
    ASSERT_EQ(adt_init(adt, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_EQ(writes(), (std::vector<Bytes>{
                            {0x58, 0xFF},
                            {0x59, 0xFF},  // fan 0: no minimum
                            {0x60, 0x00},
                            {0x61, 0x00},  // no maximum
                            {0x5A, 0x65},
                            {0x5B, 0x04},  // fan 1: 4800 RPM, count 1125
                            {0x62, 0x00},
                            {0x63, 0x00},
                            {0x43, 0x51},  // fan 0 two pulses (01), fan 1 one (00), the rest two
                            {0x74, 0x70},
                        }));

    // Without the description's flag register 0x74 stays alone.
    forget_writes();
    adt = open(two_fans(0));
    ASSERT_EQ(adt_init(adt, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_EQ(writes().back(), (Bytes{0x43, 0x51}));
}

TEST_F(AdtDevice, BadPulsesStopInitBeforeThePulsesRegister) {
    fan_info f = two_fans();
    f.fans[1].pulses = 5;
    adt_state* adt = open(f);
    CapturedOutput out;
    tavik::test::DebugLevel debug(1);
    EXPECT_EQ(adt_init(adt, dev.mfile, kAddr), TAVIK_INT_ERROR);
    EXPECT_EQ(out.out(), "-E- tavik: Num of pulses/revolution should be between 1 and 4, not 5\n");
    for (const auto& w : writes())
        EXPECT_NE(w[0], Adt7470::kPulses);
    EXPECT_EQ(writes().size(), 4u);  // fan 0's limits only
}

TEST_F(AdtDevice, SpeedsQueryAndFullSpeed) {
    adt_state* adt = open(two_fans());
    ASSERT_EQ(adt_init(adt, dev.mfile, kAddr), TAVIK_OK);
    chip->set_fan_rpm(0, 2000.0);
    chip->set_fan_rpm(1, 0.0);
    chip->set_fan_rpm(2, 9000.0);  // not in the description
    fan_speed_info speeds = {};
    ASSERT_EQ(adt_get_fan_speeds(adt, dev.mfile, kAddr, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.speed[0], 2000.0);
    EXPECT_EQ(speeds.speed[1], 0.0);
    EXPECT_EQ(speeds.speed[2], 0.0);

    adt_reading r = {};
    ASSERT_EQ(adt_query(adt, dev.mfile, kAddr, &r), TAVIK_OK);
    EXPECT_EQ(r.num_of_fans, 2);
    EXPECT_EQ(r.low_limit[0], 0.0);
    EXPECT_EQ(r.low_limit[1], 4800.0);
    EXPECT_EQ(r.high_limit[1], -1.0);  // count 0: no maximum
    EXPECT_EQ(r.speed[0], 2000.0);

    chip->force_full_speed(1);
    uint8_t full[4] = {9, 9, 9, 9};
    ASSERT_EQ(adt_get_full_speed_state(adt, dev.mfile, kAddr, full, 2), TAVIK_OK);
    EXPECT_EQ(Bytes(full, full + 4), (Bytes{0, 1, 9, 9}));

    // A failed read ends the reading.
    s.sim.fail_forever(kBus, kAddr);
    EXPECT_NE(adt_get_fan_speeds(adt, dev.mfile, kAddr, &speeds), TAVIK_OK);
    EXPECT_NE(adt_get_full_speed_state(adt, dev.mfile, kAddr, full, 2), TAVIK_OK);
}

TEST_F(AdtDevice, FanPowerWritesOnlyWhatChanges) {
    adt_state* adt = open(two_fans());
    // The chip holds 0x80; 50 % is 0x7F: written and read back.
    ASSERT_EQ(adt_set_fan_power(adt, dev.mfile, kAddr, 1, 50, 0), TAVIK_OK);
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x32, 0x7F}}));
    EXPECT_EQ(chip->get(Adt7470::kDuty), 0x7Fu);

    // Equal already: only the override goes out.
    forget_writes();
    ASSERT_EQ(adt_set_fan_power(adt, dev.mfile, kAddr, 1, 50, 1), TAVIK_OK);
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x38, 0xFF}}));

    // Fan 2 at 100 % with the override: duty, then its maximum duty.
    forget_writes();
    ASSERT_EQ(adt_set_fan_power(adt, dev.mfile, kAddr, 2, 100, 1), TAVIK_OK);
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x33, 0xFF}, {0x39, 0xFF}}));

    // A chip that holds the fan at full speed reads back 0xFF.
    chip->force_full_speed(0);
    EXPECT_EQ(adt_set_fan_power(adt, dev.mfile, kAddr, 1, 30, 0), TAVIK_FAN_FULL_SPEED_ENABLE);

    // Fan numbers outside 1..count reach nothing.
    s.sim.clear_transfers();
    EXPECT_EQ(adt_set_fan_power(adt, dev.mfile, kAddr, 0, 30, 0), TAVIK_NOT_EXIST_FAN_TACH);
    EXPECT_EQ(adt_set_fan_power(adt, dev.mfile, kAddr, 3, 30, 0), TAVIK_NOT_EXIST_FAN_TACH);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// Full speed is duty 0xFF, what a chip that stops driving the bus answers: the duty write is
// left out only when a second read agrees (or a third agrees with a second that differed); reads
// that do not settle write nothing and answer TAVIK_CR_ERROR. A written duty is read back.
TEST_F(AdtDevice, FullSpeedIsLeftOutOnlyForADutyTheChipSaysAgain) {
    for (const tavik::sim::WriteBackCase& c : tavik::sim::write_back_cases(0x80)) {
        SCOPED_TRACE(c.what);
        adt_state* adt = open(two_fans());
        chip->set(Adt7470::kDuty, c.held);
        forget_writes();
        s.sim.clear_transfers();
        tavik::sim::strike_short_reads(s.sim, kBus, kAddr, Adt7470::kDuty, c.struck);
        EXPECT_EQ(adt_set_fan_power(adt, dev.mfile, kAddr, 1, 100, 0), c.rc);
        const bool written = c.rc == TAVIK_OK && c.held != 0xFF;
        EXPECT_EQ(s.sim.transfer_count(), c.reads + (written ? 2 : 0));
        const std::vector<Bytes> want = written ? std::vector<Bytes>{{0x32, 0xFF}} : std::vector<Bytes>{};
        EXPECT_EQ(writes(), want);
        EXPECT_EQ(chip->get(Adt7470::kDuty), written ? 0xFFu : c.held);
    }
}

TEST_F(AdtDevice, FaultTogglesTheWindowOfTheFlaggedFanOnly) {
    adt_state* adt = open(two_fans());
    ASSERT_EQ(adt_init(adt, dev.mfile, kAddr), TAVIK_OK);
    uint8_t mask = 0xEE;
    chip->set(Adt7470::kIntStatus, 0xF0);  // all four flagged; the description has two
    ASSERT_EQ(adt_get_int_mask(adt, dev.mfile, kAddr, &mask), TAVIK_OK);
    EXPECT_EQ(mask, 0x3);

    chip->set_fan_faults(0x2);
    ASSERT_EQ(adt_clean_fan_int(adt, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_EQ(chip->low_limit(1), 0xFFFF);
    EXPECT_EQ(chip->high_limit(1), 750);  // 7200 RPM
    EXPECT_EQ(chip->low_limit(0), 0xFFFF);
    EXPECT_EQ(chip->high_limit(0), 0);
    EXPECT_EQ(adt->int_mode, 0x2);

    // While waiting for recovery a new minimum moves the recovery limit only.
    ASSERT_EQ(adt_change_fan_speed_thresholds(adt, dev.mfile, kAddr, 2, 6000.0), TAVIK_OK);
    EXPECT_EQ(chip->low_limit(1), 0xFFFF);
    EXPECT_EQ(chip->high_limit(1), 642);  // 35 % of 24000 = 8400, held as 8411

    // The second fault brings the normal window back with the new minimum.
    ASSERT_EQ(adt_clean_fan_int(adt, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_EQ(chip->low_limit(1), 900);  // 6000 RPM
    EXPECT_EQ(chip->high_limit(1), 0);
    EXPECT_EQ(adt->int_mode, 0);

    // Nothing flagged: two status reads and no write.
    forget_writes();
    chip->set_fan_faults(0);
    ASSERT_EQ(adt_clean_fan_int(adt, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_TRUE(writes().empty());
}

TEST_F(AdtDevice, SpeedThresholdsMoveAndRestore) {
    adt_state* adt = open(two_fans());
    ASSERT_EQ(adt_init(adt, dev.mfile, kAddr), TAVIK_OK);
    double value = 0;
    ASSERT_EQ(adt_get_default_fan_speed_min_threshold(adt, 2, &value), TAVIK_OK);
    EXPECT_EQ(value, 4800.0);
    ASSERT_EQ(adt_change_fan_speed_thresholds(adt, dev.mfile, kAddr, 2, 6000.0), TAVIK_OK);
    EXPECT_EQ(chip->low_limit(1), 900);
    ASSERT_EQ(adt_get_curr_fan_speed_min_threshold(adt, 2, &value), TAVIK_OK);
    EXPECT_EQ(value, 6000.0);
    EXPECT_EQ(adt->recovery_threshold[1], 8411.0);
    ASSERT_EQ(adt_get_default_fan_speed_min_threshold(adt, 2, &value), TAVIK_OK);
    EXPECT_EQ(value, 4800.0);

    ASSERT_EQ(adt_restore_def_fan_speed_thresholds(adt, dev.mfile, kAddr, 2), TAVIK_OK);
    EXPECT_EQ(chip->low_limit(1), 1125);
    ASSERT_EQ(adt_get_curr_fan_speed_min_threshold(adt, 2, &value), TAVIK_OK);
    EXPECT_EQ(value, 4800.0);
    EXPECT_EQ(adt->recovery_threshold[1], 7200.0);

    // One past the count, and 0, name no fan.
    s.sim.clear_transfers();
    for (uint32_t fan : {0u, 3u}) {
        EXPECT_EQ(adt_get_default_fan_speed_min_threshold(adt, fan, &value), TAVIK_NOT_EXIST_FAN_TACH);
        EXPECT_EQ(adt_get_curr_fan_speed_min_threshold(adt, fan, &value), TAVIK_NOT_EXIST_FAN_TACH);
        EXPECT_EQ(adt_change_fan_speed_thresholds(adt, dev.mfile, kAddr, fan, 1.0), TAVIK_NOT_EXIST_FAN_TACH);
        EXPECT_EQ(adt_restore_def_fan_speed_thresholds(adt, dev.mfile, kAddr, fan), TAVIK_NOT_EXIST_FAN_TACH);
    }
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
