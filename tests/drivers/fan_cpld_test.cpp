// CPLD fan controller on the simulated LPC window: conversions, open, speeds, other CPU's fans, PWM.

#include "drivers/fan_cpld.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/chips/fan_cpld.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tests/tree/expander_board.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimFanCpld;
using tavik::sim::SimScope;
using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

constexpr uint16_t kBase = 0x2500;

TEST(FanCpldConversion, SpeedDividerAndDuty) {
    const struct {
        uint8_t tach, divider;
        double rpm;
    } speeds[] = {{0, 4, 30000.0},  {100, 4, 9191.18}, {254, 4, 4444.08}, {255, 4, 0.0},
                  {0, 1, 120000.0}, {100, 64, 574.45}, {255, 64, 0.0}};
    for (const auto& c : speeds)
        EXPECT_NEAR(fan_cpld_rpm(c.tach, c.divider), c.rpm, 0.005) << int(c.tach) << "/" << int(c.divider);

    const struct {
        bool ok;
        uint8_t value, divider;
    } dividers[] = {{true, 0, 4},  {true, 65, 4},  {true, 0xFF, 4},
                    {false, 8, 4}, {true, 64, 64}, {true, 1, 1}};
    for (const auto& c : dividers)
        EXPECT_EQ(fan_cpld_divider(c.ok, c.value), c.divider) << int(c.value);

    const struct {
        uint32_t percent;
        uint8_t duty;
    } duties[] = {{100, 255}, {50, 127}, {30, 76},   {0, 0},    {1, 2},
                  {40, 102},  {20, 51},  {101, 255}, {255, 255}};
    for (const auto& c : duties)
        EXPECT_EQ(fan_cpld_duty(c.percent), c.duty) << c.percent;
}

class FanCpld : public ::testing::Test {
protected:
    void SetUp() override {
        tree.module.slot.subsystem_type = SUBSYS_CPLD_FAN;
        tree.module.slot.name = "FAN2";
        dev.dev_info.name = "FAN";
        dev.dev_info.type = CHASSIS_FAN;
        dev.dev_info.slave_addr = 0x88;
        dev.bus_type = BUS_TYPE_LPC;
        dev.parent_subsystem = &tree.module;
        dev.hndl = tavik::test::kNoRecoveryProbe;
    }
    fan_cpld_state* open(i2c_dev& d) {
        EXPECT_EQ(fan_cpld_open(&state, &d), TAVIK_OK);
        return dynamic_cast<fan_cpld_state*>(state.get());
    }

    SimScope s;
    SimFanCpld cpld{s.sim, kBase};
    tavik::test::SmallTree tree;
    i2c_dev dev;
    std::unique_ptr<driver_state> state;
    const fan_info two_fans = {"FAN2", 0, 2, {{1, 2, 23000.0, 30}, {2, 2, 23000.0, 30}}};
};

TEST_F(FanCpld, OpenBindsTheWindowAndReadsTheDividerOnce) {
    cpld.set(SimFanCpld::kDivider, 64);
    fan_cpld_state* fc = open(dev);
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(dev.bus, kBase);
    EXPECT_EQ(dev.lpc_size, 0x100);
    EXPECT_EQ(fc->divider, 64);
    ASSERT_NE(fc->ctrl, nullptr);
    EXPECT_EQ(fc->ctrl->pwm_reg, 0xE3);
    uint32_t count = 9;
    ASSERT_EQ(fan_cpld_get_number_of_fans(fc, 0, &count), TAVIK_OK);
    EXPECT_EQ(count, 0u);

    // Without a description nothing is read.
    const size_t accesses = s.sim.port_access_count();
    fan_speed_info speeds = {};
    ASSERT_EQ(fan_cpld_get_fan_speeds(fc, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.num_of_fans, 0u);
    EXPECT_EQ(s.sim.port_access_count(), accesses);

    // The divider register as the open finds it; one that cannot be read gives 4.
    const struct {
        uint8_t value, divider;
    } dividers[] = {{0, 4}, {65, 4}, {0xFF, 4}, {64, 64}, {1, 1}, {8, 8}};
    for (const auto& d : dividers) {
        cpld.set(SimFanCpld::kDivider, d.value);
        fc = open(dev);
        EXPECT_EQ(fc->divider, d.divider) << int(d.value);
    }
    cpld.set(SimFanCpld::kDivider, 8);
    s.sim.set_iopl_allowed(false);
    fc = open(dev);
    EXPECT_EQ(fc->divider, 4);
    EXPECT_EQ(fan_cpld_open(&state, nullptr), TAVIK_BAD_PARAMS);
}

TEST_F(FanCpld, SpeedsFromTheTachometerBytes) {
    fan_cpld_state* fc = open(dev);
    ASSERT_EQ(fan_cpld_init_fan_info(fc, 0x105, &two_fans, 0, "FAN2", 0), TAVIK_OK);  // count 0: ignored
    EXPECT_EQ(fc->fan.num_fans, 0);
    ASSERT_EQ(fan_cpld_init_fan_info(fc, 0x105, &two_fans, 0, "FAN2", 2), TAVIK_OK);
    EXPECT_EQ(fc->module_index, 2);
    uint32_t count = 0;
    ASSERT_EQ(fan_cpld_get_number_of_fans(fc, 0, &count), TAVIK_OK);
    EXPECT_EQ(count, 2u);

    cpld.set(0x88, 100);
    cpld.set(0x89, 0xFF);
    fan_speed_info speeds = {};
    ASSERT_EQ(fan_cpld_get_fan_speeds(fc, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.num_of_fans, 2u);
    EXPECT_NEAR(speeds.speed[0], 9191.18, 0.005);
    EXPECT_EQ(speeds.speed[1], 0.0);
    EXPECT_EQ(speeds.query_status, 0u);  // a stopped fan of this CPU's side is a reading

    s.sim.set_iopl_allowed(false);
    EXPECT_NE(fan_cpld_get_fan_speeds(fc, &speeds), TAVIK_OK);
}

TEST_F(FanCpld, OneDutyForTheModule) {
    fan_cpld_state* fc = open(dev);
    for (uint8_t percent : {100, 30, 0, 150})
        ASSERT_EQ(fan_cpld_set_fan_pwm(fc, 3, percent), TAVIK_OK) << int(percent);
    EXPECT_EQ(cpld.writes(), (Writes{{0xE3, 255}, {0xE3, 76}, {0xE3, 0}, {0xE3, 255}}));
    s.sim.set_iopl_allowed(false);
    EXPECT_NE(fan_cpld_set_fan_pwm(fc, 1, 50), TAVIK_OK);
}

// On a ZM180 the index byte of the device's row picks the drawer's description and control
// row; the drawers of the other CPU read 0xFF while that CPU is away.
TEST_F(FanCpld, Zm180DrawerByIndexByteAndTheOtherCpusFans) {
    tree.root.slot.subsystem_type = SUBSYS_ZM180;
    tavik::test::OtherCpuLine other_cpu(s.sim, tree.root, false);
    i2c_dev other;
    other.dev_info.name = "FAN3_OTHER";
    other.dev_info.type = REMOTE_CHASSIS_FAN;
    other.dev_info.slave_addr = 0x92;
    other.dev_info.first_mux_bus = 2;
    other.bus_type = BUS_TYPE_LPC;
    other.parent_subsystem = &tree.root;
    other.hndl = tavik::test::kNoRecoveryProbe;
    fan_cpld_state* fc = open(other);
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(fc->module_index, 2);
    EXPECT_STREQ(fc->fan.name, "FAN3");
    ASSERT_NE(fc->ctrl, nullptr);
    EXPECT_EQ(fc->ctrl->pwm_reg, 0xE5);

    // Tachometers 5 and 6 of the drawer: offsets 0x92 + 4 and 0x92 + 5.
    cpld.set(0x96, 254);
    cpld.set(0x97, 0xFF);
    fan_speed_info speeds = {};
    ASSERT_EQ(fan_cpld_get_fan_speeds(fc, &speeds), TAVIK_OK);
    EXPECT_NEAR(speeds.speed[0], 4444.08, 0.005);
    EXPECT_EQ(speeds.speed[1], 0.0);
    EXPECT_EQ(speeds.query_status, 2u);
    // With the other CPU there, its drawer's stopped fan is a reading.
    other_cpu.set(true);
    speeds = {};
    ASSERT_EQ(fan_cpld_get_fan_speeds(fc, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.query_status, 0u);

    // The same bytes on this CPU's drawer are a stopped fan.
    other.dev_info.name = "FAN3";
    speeds = {};
    ASSERT_EQ(fan_cpld_get_fan_speeds(fc, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.query_status, 0u);

    // An index byte past the board's five drawers opens nothing.
    other.dev_info.first_mux_bus = 7;
    EXPECT_EQ(fan_cpld_open(&state, &other), TAVIK_INT_ERROR);
}

// The direction pins sit on the parent's CPLD_TOR: without it nothing is read.
TEST_F(FanCpld, DirectionNeedsTheParentsCpld) {
    fan_cpld_state* fc = open(dev);
    ASSERT_EQ(fan_cpld_init_fan_info(fc, 0x105, &two_fans, 0, "FAN2", 1), TAVIK_OK);
    fan_direction_info dirs = {};
    dirs.dev = &dev;
    EXPECT_EQ(fan_cpld_get_fan_dir(fc, &dirs), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(dirs.num_of_fans, 2u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
