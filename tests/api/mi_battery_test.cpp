// The battery API on the simulated ZM154: absent and present units, what the readers and the
// setters answer, and the test of all units.
#include "api/mi_battery.h"

#include <gtest/gtest.h>

#include <cstring>

#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "power/sbs_bbu.h"
#include "sim/chassis.h"
#include "sim/chips/sbs_battery.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/st_battery.h"

namespace {
namespace TAVIK_UNITY_ID {

namespace sim = tavik::sim;

class MiBattery : public ::testing::Test {
protected:
    void SetUp() override {
        sim::ChassisOptions options;
        options.ps_gpio["PS2"] = 0x0200;  // PS2 reports no battery unit
        ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM154, chassis, options));
        tavik::test::DebugLevel quiet(0);
        ASSERT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0), TAVIK_OK);
        ASSERT_EQ(mi_get_dev_by_name(handle, "/BBU1/controller", &present), TAVIK_OK);
        ASSERT_EQ(mi_get_dev_by_name(handle, "/BBU2/controller", &absent), TAVIK_OK);
        s.sim.clear_transfers();
    }
    void TearDown() override {
        if (handle)
            mi_close(handle);
    }
    sim::SbsBattery& unit1() { return *chassis.batteries.at("BBU1").chip; }

    sim::SimScope s;
    sim::Chassis chassis;
    mi_handle* handle = nullptr;
    uint32_t present = 0;
    uint32_t absent = 0;
};

TEST_F(MiBattery, AbsentUnit) {
    battery_capacity_info cap{};
    EXPECT_EQ(mi_get_i2c_dev_battery_capacity(handle, absent, &cap), TAVIK_OK);
    EXPECT_EQ(cap.query_status, 2u);
    battery_reg_info reg{};
    EXPECT_EQ(mi_get_i2c_dev_battery_safety_alert(handle, absent, &reg), TAVIK_OK);
    EXPECT_EQ(reg.query_status, 2u);
    uint16_t config = 0;
    EXPECT_EQ(mi_get_i2c_dev_battery_config(handle, absent, &config), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(mi_set_i2c_dev_battery_config(handle, absent, 1), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(mi_set_i2c_dev_battery_gauge_access_mask(handle, absent, 3), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(mi_set_i2c_dev_battery_self_test_time(handle, absent, 0), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(mi_set_i2c_dev_battery_speed_rate(handle, absent, 0), TAVIK_NOT_EXIST_DEV);
    int work = 0;
    EXPECT_EQ(mi_run_battery_test(handle, absent, 20, &work), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

TEST_F(MiBattery, PresentUnitReadersAndSetters) {
    uint32_t state = 0;
    EXPECT_EQ(mi_get_i2c_dev_battery_state(handle, present, &state), TAVIK_OK);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(s.sim.transfer_count(), 0u);

    battery_reg_info reg{};
    ASSERT_EQ(mi_get_i2c_dev_battery_cell_voltage(handle, present, &reg), TAVIK_OK);
    EXPECT_EQ(reg.query_status, 0u);
    uint16_t cell = 0;
    std::memcpy(&cell, reg.data, sizeof(cell));
    EXPECT_EQ(cell, 4200);
    battery_design_info design{};
    ASSERT_EQ(mi_get_i2c_dev_battery_design(handle, present, &design), TAVIK_OK);
    EXPECT_STREQ(design.chemistry_record, "Li-Ion");

    ASSERT_EQ(mi_set_i2c_dev_battery_config(handle, present, 0x8001), TAVIK_OK);
    uint16_t config = 0;
    ASSERT_EQ(mi_get_i2c_dev_battery_config(handle, present, &config), TAVIK_OK);
    EXPECT_EQ(config, 0x8001);

    // A unit that stopped answering: the setters and the reader say so; a reading says so
    // in its record.
    s.sim.fail_forever(chassis.batteries.at("BBU1").bus, chassis.batteries.at("BBU1").addr);
    EXPECT_EQ(mi_set_i2c_dev_battery_gauge_access_mask(handle, present, 3), TAVIK_CR_ERROR);
    EXPECT_EQ(mi_get_i2c_dev_battery_config(handle, present, &config), TAVIK_CR_ERROR);
    reg = {};
    EXPECT_EQ(mi_get_i2c_dev_battery_gauging_status(handle, present, &reg), TAVIK_OK);
    EXPECT_EQ(reg.query_status, 1u);
}

// The test of all units always goes down to 10 %, and counts the units it tested.
TEST_F(MiBattery, AllBatteriesTestTakesTheSeatedUnitWithAHealthyHost) {
    int work = 0;
    int32_t tested = -1;
    EXPECT_EQ(mi_run_all_batteries_test(handle, 1, 50, 2, &work, &tested), TAVIK_OK);
    EXPECT_EQ(tested, 1);
    size_t slices = 0;
    for (uint64_t us : s.sim.sleeps_us())
        slices += us == BBU_TEST_SLEEP_SLICE_US;
    EXPECT_NEAR(double(slices * BBU_TEST_SLEEP_SLICE_US / 60000000u), 180.0, 4.0);
    EXPECT_EQ(unit1().capacity(), 100);

    // The maximum reached ends the walk with its own answer. The test left the unit charging
    // only; discharging is enabled again first.
    unit1().set(0xD8, 0x0003);
    tested = -1;
    EXPECT_EQ(mi_run_all_batteries_test(handle, 1, 50, 1, &work, &tested), TAVIK_EXCEED_PRE_ALLOCATED_MEM);
    EXPECT_EQ(tested, 1);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
