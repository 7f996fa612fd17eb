// The device layer's battery operations: which devices they serve, the companion they need,
// and what reaches the unit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "access/device/dev_readings.h"
#include "tests/power/sbs_bbu_fixture.h"

namespace {
namespace TAVIK_UNITY_ID {

// Runs the battery operations against a simulated SBS unit and judges both the returned status and
// the bus traffic behind it. The fixture creates the unit before each test, and one table of
// callables lets refusals and successes run over the same list. The simulator's transfer log shows
// whether a call got as far as the bus, so the order of calls matters: a count holds for
// everything the test has done up to that point.
class DevBattery : public tavik::test::SbsUnit {
protected:
    void SetUp() override {
        SbsUnit::SetUp();
        create();
    }
};

// Every operation of the table, on one device.
std::vector<std::pair<std::string, std::function<tavik_status(i2c_dev*)>>> operations() {
    // Static, because the lambdas are called after this function has returned and write through
    // these addresses without capturing them. Values carry over from one entry to the next: "get
    // config" comes before "set config" and "mask", which pass the same word.
    static battery_capacity_info cap;
    static battery_reg_info reg;
    static battery_design_info design;
    static sysfs_query_info query;
    static uint16_t word;
    static uint8_t byte;
    static uint32_t state;
    return {
        {"capacity", [](i2c_dev* d) { return id_get_battery_capacity(d, &cap); }},
        {"status", [](i2c_dev* d) { return id_get_battery_status(d, &reg); }},
        {"safety alert", [](i2c_dev* d) { return id_get_battery_safety_alert(d, &reg); }},
        {"cells", [](i2c_dev* d) { return id_get_bbu_cell_voltage(d, &reg); }},
        {"gauging", [](i2c_dev* d) { return id_get_battery_gauging_status(d, &reg); }},
        {"design", [](i2c_dev* d) { return id_get_battery_design(d, &design); }},
        {"active", [](i2c_dev* d) { return id_get_battery_active(d, &state); }},
        {"get config", [](i2c_dev* d) { return id_get_battery_config(d, &word); }},
        {"set config", [](i2c_dev* d) { return id_set_battery_config(d, &word); }},
        {"mask", [](i2c_dev* d) { return id_set_battery_gauge_access_mask(d, &word); }},
        {"self test", [](i2c_dev* d) { return id_set_battery_self_test_time(d, &byte); }},
        {"rate", [](i2c_dev* d) { return id_set_battery_speed_rate(d, &byte); }},
        {"charge", [](i2c_dev* d) { return id_charge_battery(d, 1, 100); }},
        {"query", [](i2c_dev* d) { return id_query_battery(d, &query); }},
    };
}

TEST_F(DevBattery, OnlyABatteryWithItsCompanion) {
    i2c_dev supply_a, supply_b, lone;
    place(supply_a, "power-mon", 0x2, PMBUS_PS);
    place(supply_b, "power-mon", 0x2, PMBUS_PS_BBU);
    // With a companion in place, only the type can be the reason for refusing this one. The first
    // supply has neither, and its answer shows that the type is judged before the companion.
    supply_b.companion = &vpd;
    place(lone, "controller", 0x2, SBS_BBU);
    for (const auto& [name, op] : operations()) {
        EXPECT_EQ(op(&supply_a), TAVIK_UNSUPPORTED_DEV) << name;
        EXPECT_EQ(op(&supply_b), TAVIK_UNSUPPORTED_DEV) << name;
        EXPECT_EQ(op(&lone), TAVIK_INT_ERROR) << name;
        EXPECT_EQ(op(nullptr), TAVIK_BAD_PARAMS) << name;
    }
    // Must come before the loop below, whose calls may reach the unit. Zero here means that all
    // the refusals were made without a transfer.
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    for (const auto& [name, op] : operations())
        EXPECT_EQ(op(&ctrl), TAVIK_OK) << name;
}

TEST_F(DevBattery, ActiveLeavesItsOutputAndReadingsReachTheUnit) {
    // A marker value: the call answers OK yet must neither write the output nor use the bus.
    uint32_t state = 0xA5A5;
    EXPECT_EQ(id_get_battery_active(&ctrl, &state), TAVIK_OK);
    EXPECT_EQ(state, 0xA5A5u);
    EXPECT_EQ(s.sim.transfer_count(), 0u);

    battery_capacity_info cap{};
    ASSERT_EQ(id_get_battery_capacity(&ctrl, &cap), TAVIK_OK);
    EXPECT_EQ(cap.query_status, 0u);
    EXPECT_EQ(cap.capacity, 100);
    ASSERT_EQ(id_charge_battery(&ctrl, 2, 100), TAVIK_OK);
    EXPECT_EQ(unit->gauge_access() & 0x2, 0x2);
}

// While the unit burns its firmware only the update status is read, and the readings say so.
TEST_F(DevBattery, ReadingsWaitForAFirmwareBurn) {
    unit->set(tavik::sim::SbsBattery::kFwUpdStat, 0x36);
    battery_capacity_info cap{};
    ASSERT_EQ(id_get_battery_capacity(&ctrl, &cap), TAVIK_OK);
    EXPECT_EQ(cap.query_status, QS_BUSY_FW_BURN);
    // The same unit reports 100 when it is not burning, so 0 shows that the capacity was not read.
    EXPECT_EQ(cap.capacity, 0);
    battery_reg_info reg{};
    ASSERT_EQ(id_get_battery_gauging_status(&ctrl, &reg), TAVIK_OK);
    EXPECT_EQ(reg.query_status, QS_BUSY_FW_BURN);
    // Two readings, one transfer each: both stopped after the update status.
    ASSERT_EQ(s.sim.transfers().size(), 2u);
    for (const auto& t : s.sim.transfers())
        EXPECT_EQ(t.msgs[0].bytes[0], tavik::sim::SbsBattery::kFwUpdStat);

    // The settings do not wait.
    uint16_t config = 0;
    EXPECT_EQ(id_get_battery_config(&ctrl, &config), TAVIK_OK);
    EXPECT_EQ(s.sim.transfers().size(), 3u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
