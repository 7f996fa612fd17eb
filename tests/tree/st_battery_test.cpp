// The battery test's stages on the gauge model: discharge to the threshold and charge back,
// stage results, fault gating, and one test at a time.
#include "tree/st_battery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "tests/power/sbs_bbu_fixture.h"
#include "tree/catalogue.h"
#include "tree/catalogue/data.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::kUnitAddr;
using tavik::test::kUnitBus;
namespace sim = tavik::sim;

constexpr uint64_t kMinuteUs = 60000000;

class BatteryTest : public tavik::test::SbsUnit {
protected:
    void SetUp() override {
        SbsUnit::SetUp();
        create();
        stages.assign(g_bbu_test_stages, g_bbu_test_stages + BBU_TEST_STAGES);
    }
    tavik_status run(int32_t threshold) {
        int work = 0;
        return st_run_dev_battery_test(&root, &vpd, threshold, stages.data(), uint32_t(stages.size()), &work);
    }
    // Minutes of the polls' waits, slept a slice at a time.
    size_t minute_polls() const {
        size_t slices = 0;
        for (uint64_t us : s.sim.sleeps_us())
            slices += us == BBU_TEST_SLEEP_SLICE_US;
        return slices * BBU_TEST_SLEEP_SLICE_US / kMinuteUs;
    }
    uint16_t last_write(uint8_t cmd) const {
        auto w = writes_to(cmd);
        return w.empty() ? 0xFFFF : uint16_t(w.back()[0] | (w.back().size() > 1 ? w.back()[1] << 8 : 0));
    }

    std::vector<bbu_test_stage> stages;
};

TEST_F(BatteryTest, DischargesToTheThresholdAndChargesBack) {
    set_word(0xD2, 0x0008);
    set_word(0xD8, 0x0003);
    ASSERT_EQ(run(20), TAVIK_OK);
    EXPECT_EQ(unit->capacity(), 100);
    // 80 minutes down to 20 %, 80 back up, each poll a minute, no sleep longer than a slice.
    EXPECT_NEAR(double(minute_polls()), 160.0, 4.0);
    EXPECT_LE(*std::max_element(s.sim.sleeps_us().begin(), s.sim.sleeps_us().end()), BBU_TEST_SLEEP_SLICE_US);

    // Enhanced mode, the self-test time, discharge, charging enabled, charge.
    const auto config = writes_to(0xD2);
    ASSERT_EQ(config.size(), 3u);
    EXPECT_EQ(config[0][0] | config[0][1] << 8, 0x8008);
    EXPECT_EQ(config[1][0] | config[1][1] << 8, 0x800B);
    EXPECT_EQ(config[2][0] | config[2][1] << 8, 0x8009);
    ASSERT_EQ(writes_to(0xD5).size(), 1u);
    EXPECT_EQ(writes_to(0xD5)[0][0], 0);
    EXPECT_EQ(last_write(0xD8), 0x0001);
    EXPECT_EQ(unit->pec_errors(), 0);
    // The stage copies end matched; the catalogue's rows stay as they are.
    for (const bbu_test_stage& st : stages)
        EXPECT_EQ(st.cond.status & 0x01, 0x01) << st.banner;
    EXPECT_EQ(g_bbu_test_stages[3].cond.status, 0);
}

TEST_F(BatteryTest, DefaultThresholdIsTenPercent) {
    set_word(0xD8, 0x0003);
    ASSERT_EQ(run(-1), TAVIK_OK);
    EXPECT_NEAR(double(minute_polls()), 180.0, 4.0);
}

TEST_F(BatteryTest, FaultOfTheGaugeEndsTheTestDoneStages) {
    set_word(0xD8, 0x0003);
    unit->set_fault(true);
    EXPECT_EQ(run(20), TAVIK_BBU_TEST_FAULT);
    // Both "test done" stages saw the fault at once; the stages between them still ran.
    EXPECT_EQ(minute_polls(), 0u);
    EXPECT_EQ(stages[3].cond.status & ~0x03, 0x20);
    EXPECT_EQ(stages[5].cond.status & 0x01, 0x01);
    EXPECT_EQ(stages[6].cond.status & ~0x03, 0x20);
}

TEST_F(BatteryTest, FailedStageGatesTheNextByItsFaultStatus) {
    set_word(0xD8, 0x0003);
    unit->set_fault(true);
    struct {
        uint8_t gate;
        bool next_runs;
        tavik_status result;
    } cases[] = {
        {0x40, false, TAVIK_BBU_TEST_FAULT},  // skipped, the test goes on
        {0x10, false, TAVIK_BBU_TEST_FAULT},  // the test stops with the failing stage's result
        {0x01, true, TAVIK_BBU_TEST_FAULT},
    };
    for (const auto& c : cases) {
        stages.assign(g_bbu_test_stages, g_bbu_test_stages + BBU_TEST_STAGES);
        stages[4].cond.fault_status = c.gate;
        const size_t mask_writes = writes_to(0xD8).size();
        EXPECT_EQ(run(20), c.result) << int(c.gate);
        EXPECT_EQ(writes_to(0xD8).size() > mask_writes, c.next_runs) << int(c.gate);
        // Only a stopped test leaves the charge stages alone.
        EXPECT_EQ(stages[5].cond.status & 0x01, c.gate == 0x10 ? 0 : 1) << int(c.gate);
    }
}

// A unit that stops answering fails the first stage's read, and the test ends there; one whose
// capacity and status stop answering takes every setting and never ends a stage.
TEST_F(BatteryTest, UnitThatStopsAnswering) {
    unit_fails();
    EXPECT_EQ(run(20), TAVIK_CR_ERROR);
    EXPECT_TRUE(unit->writes().empty());
    EXPECT_EQ(minute_polls(), 0u);

    unit_fails(false);
    set_word(0xD8, 0x0003);
    for (int reg : {sim::SbsBattery::kCapacity, sim::SbsBattery::kBatteryStatus}) {
        sim::I2cFault f;
        f.reg = reg;
        s.sim.add_fault(kUnitBus, kUnitAddr, f);
    }
    EXPECT_EQ(run(20), TAVIK_TIMEOUT_ERROR);
    // The "test done" stages spend their whole budget.
    EXPECT_EQ(minute_polls(), 360u);
}

// The write step of a stage reads the register it writes back with its packet error code, and
// its failure ends the test: a stage whose setting never reached the unit tests nothing.
TEST_F(BatteryTest, StageWriteThatFailsEndsTheTest) {
    const struct {
        const char* what;
        sim::I2cFault fault;
        size_t config_writes;  // of the three a whole test makes
        uint16_t config;       // afterwards
    } cases[] = {
        // Every read of the configuration stops after its first byte: the first stage writes
        // nothing (without the code, 0xFF08 would have gone back).
        {"short configuration reads", {sim::I2cFault::short_read, EIO, 0xD2, 0, -1, 1, 1}, 0, 0x0008},
        // The configuration is read, written and read back by the first stage, and read by the
        // discharge stage, whose write fails: the unit never discharges, the test stops there.
        {"the discharge stage's write", {sim::I2cFault::fail, EIO, 0xD2, 4, 1}, 1, 0x8008},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.sim.clear_faults(kUnitBus, kUnitAddr);
        s.sim.add_fault(kUnitBus, kUnitAddr, c.fault);
        set_word(0xD2, 0x0008);
        set_word(0xD8, 0x0003);
        const size_t config_before = writes_to(0xD2).size();
        const size_t mask_before = writes_to(0xD8).size();
        EXPECT_EQ(run(20), TAVIK_CR_ERROR);
        EXPECT_EQ(writes_to(0xD2).size() - config_before, c.config_writes);
        EXPECT_EQ(writes_to(0xD8).size(), mask_before) << "the charge stages ran";
        EXPECT_EQ(unit->config(), c.config);
        EXPECT_EQ(minute_polls(), 0u);
    }
}

// A stage handler that starts another test while one runs.
tavik_status g_nested = TAVIK_OK;
tavik_status nested_test(i2c_dev* dev, bbu_stage_cond* cond, int32_t*) {
    bbu_test_stage one = g_bbu_test_stages[0];
    int work = 0;
    subsystem* root = dev->parent_subsystem->parent;
    g_nested = st_run_dev_battery_test(root, dev, 20, &one, 1, &work);
    cond->status = 1;
    return TAVIK_OK;
}

TEST_F(BatteryTest, OneTestAtATime) {
    set_word(0xD8, 0x0003);
    stages.resize(4);
    stages[3].handler = nested_test;
    ASSERT_EQ(run(20), TAVIK_OK);
    EXPECT_EQ(g_nested, TAVIK_ERROR);
    // Once it ended, the next test may run.
    stages.resize(1);
    EXPECT_EQ(run(20), TAVIK_OK);
}

TEST_F(BatteryTest, BatteryOfNoTreeOrWithoutItsUnit) {
    int work = 0;
    EXPECT_EQ(st_run_battery_test(&root, &ctrl, 20, nullptr), TAVIK_BAD_PARAMS);
    i2c_dev orphan;
    orphan.dev_info.type = SBS_BBU;
    EXPECT_EQ(st_run_battery_test(&root, &orphan, 20, &work), TAVIK_INT_ERROR);
    EXPECT_EQ(st_charge_set_i2c_dev_battery(nullptr, &ctrl, 1, 100), TAVIK_BAD_PARAMS);
    ASSERT_EQ(st_charge_set_i2c_dev_battery(&module, &ctrl, 2, 100), TAVIK_OK);
    EXPECT_EQ(unit->gauge_access() & 0x2, 0x2);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
