// The interrupt poll on the small polled-interrupt chassis.
#include "tree/st_interrupts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/gpio_expander.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/tree/polled_int_chassis.h"
#include "tree/subsystem.h"

// Found by the vector comparison: the record lives in the global namespace.
static bool operator==(const st_int_info& a, const st_int_info& b) {
    // The mask is compared whole, so an entry that carries an extra interrupt bit does not match
    // the expected one.
    return a.mask == b.mask && a.shndl == b.shndl;
}

namespace {
namespace TAVIK_UNITY_ID {

using Board = tavik::test::IntBoard;
using Chassis = tavik::test::PolledIntChassis;
using tavik::test::fan_waits;

TEST(StInterrupts, RefusesBeforeReadingAnything) {
    Chassis c;
    st_int_info one[2];
    int32_t count = 0;
    // Building the chassis may already have touched the simulated hardware, so the counter
    // restarts here and the zero at the end covers just the five refused polls.
    c.s.sim.reset_calls();
    EXPECT_EQ(st_get_interrupts(&c.root, one, 1, &count, 0), TAVIK_BAD_PARAMS);  // room for one of two
    EXPECT_EQ(st_get_interrupts(&c.root, nullptr, 2, &count, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_interrupts(&c.root, one, 2, nullptr, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_interrupts(nullptr, one, 2, &count, 0), TAVIK_BAD_PARAMS);
    c.root.first_int_gp = nullptr;
    // The arguments are the valid ones again, so the missing first-level GPIO alone decides this
    // result. It has its own status, distinct from bad parameters.
    EXPECT_EQ(st_get_interrupts(&c.root, one, 2, &count, 0), TAVIK_UNSUPPORTED_INT);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(c.s.sim.total_hardware_calls(), 0u);
}

TEST(StInterrupts, AQuietChassisListsNothing) {
    Chassis c;
    for (uint32_t mode : {ST_INT_MODE_READ, ST_INT_MODE_CACHED, ST_INT_MODE_READ_ALL}) {
        EXPECT_EQ(c.poll(2, mode), TAVIK_OK) << mode;
        EXPECT_EQ(c.count, 0) << mode;
    }
    // The sleeps are not cleared between modes, so this covers the three polls together: with no
    // fan interrupt there is no fan wait.
    EXPECT_TRUE(fan_waits(c.s.sim).empty());
}

TEST(StInterrupts, APresenceChangeIsListedOnceUntilTheModuleIsBuiltAgain) {
    Chassis c;
    c.second->drive("0.1", true);  // M2 pulled
    ASSERT_EQ(c.poll(), TAVIK_OK);
    EXPECT_EQ(c.listed(), (std::vector<st_int_info>{{ST_INT_MODULE_PRESENCE, 2}}));
    // This mark is what keeps the second poll quiet. The line is still high and the record still
    // says present, yet the change is not listed again.
    EXPECT_EQ(c.modules[1].presence_collected, 1);
    ASSERT_EQ(c.poll(), TAVIK_OK);
    EXPECT_TRUE(c.listed().empty());

    // The refresh builds the record anew: absent, nothing collected yet.
    c.modules[1].status.is_present = 0;
    c.modules[1].presence_collected = 0;
    // The line is still high, which agrees with a record that says absent, so there is no change
    // to list even though nothing is marked as collected.
    ASSERT_EQ(c.poll(), TAVIK_OK);
    EXPECT_TRUE(c.listed().empty());
    c.second->drive("0.1", false);  // back in
    ASSERT_EQ(c.poll(), TAVIK_OK);
    // A return is listed with the same mask as a removal. The entry tells that presence changed,
    // not in which direction.
    EXPECT_EQ(c.listed(), (std::vector<st_int_info>{{ST_INT_MODULE_PRESENCE, 2}}));
}

TEST(StInterrupts, FanSpeedInterruptsOfTwoModulesWaitOnceAndMoveTheWindows) {
    Chassis c;
    c.fan_interrupt(0);
    c.fan_interrupt(1);
    // Taken after the fan interrupts are set up, so that only writes made by the poll can raise
    // the counts.
    size_t before[2] = {c.boards[0]->adt->writes().size(), c.boards[1]->adt->writes().size()};
    c.s.sim.clear_sleeps();
    // Every child interrupting fills an array of exactly one entry per child; the lines
    // stay low, so interrupts are still pending.
    EXPECT_EQ(c.poll(2), TAVIK_MORE_INTS);
    EXPECT_EQ(c.listed(), (std::vector<st_int_info>{{ST_INT_FAN_SPEED, 1}, {ST_INT_FAN_SPEED, 2}}));
    // The wait is shared by the whole poll: two modules with fan interrupts still give one wait,
    // not two.
    EXPECT_EQ(fan_waits(c.s.sim).size(), 1u);
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(c.boards[i]->adt->writes().size(), before[i]);  // the fan's speed window moved

    // Once the lines are released the next poll finds nothing.
    for (const char* pin : {"0.1", "0.2"})
        c.first->drive(pin, true);
    // The lines are active low, so driving them high releases them, and the status drops from
    // TAVIK_MORE_INTS to TAVIK_OK.
    EXPECT_EQ(c.poll(2), TAVIK_OK);
    EXPECT_EQ(c.count, 0);
}

TEST(StInterrupts, AModuleWithTooManyFansIsListedWithoutTheCleanUp) {
    Chassis c;
    Board& b = *c.boards[0];
    // The board has one fan reading of its own, so 15 more make 16, one above the supported 15.
    for (int i = 0; i < 15; ++i)
        b.fan_controller("FAN_EXTRA", uint8_t(0x40 + i), false);  // 16 fan readings
    c.fan_interrupt(0);
    size_t before = b.adt->writes().size();
    tavik::test::DebugLevel level(1);
    tavik::sim::CapturedOutput cap;
    tavik_status rc = c.poll(2);
    std::string out = cap.out();
    EXPECT_EQ(rc, TAVIK_MORE_INTS);
    EXPECT_EQ(c.listed(), (std::vector<st_int_info>{{ST_INT_FAN_SPEED, 1}}));
    EXPECT_NE(out.find("-D- Too much fans on subsystem \"/M1\" (16), maximum supported number is 15\n"),
              std::string::npos)
        << out;
    // No write reached the fan controller, so the speed windows stay where they were. The module
    // is still listed and the fan wait still happens.
    EXPECT_EQ(b.adt->writes().size(), before);
    EXPECT_EQ(fan_waits(c.s.sim).size(), 1u);
}

// A second-level GPIO whose line is idle is read in full only when the mode asks for it.
TEST(StInterrupts, SecondLevelGpioIsReadAsTheModeSays) {
    Chassis c;
    ASSERT_EQ(init_interrupts_gpio(&c.root), TAVIK_OK);
    // A full read is recognised by its length: a logged read of exactly five bytes. Shorter reads
    // and writes are not counted.
    auto full_reads = [&] {
        size_t n = 0;
        for (const auto& a : c.second->chip->log())
            n += !a.write && a.data.size() == 5;
        return n;
    };
    struct Case {
        uint32_t mode;
        bool idle;
        size_t reads;
    };
    const Case cases[] = {
        {ST_INT_MODE_CACHED, true, 0},
        {ST_INT_MODE_READ, true, 0},
        {ST_INT_MODE_READ_ALL, true, 1},
        {ST_INT_MODE_CACHED, false, 1},
    };
    for (const auto& k : cases) {
        c.first->drive("0.0", k.idle);
        // Cleared for each case, after the line is driven, so the count belongs to this poll
        // alone. The last case shows that an active line forces the full read even in cached mode.
        c.second->chip->clear_log();
        c.poll(2, k.mode);
        EXPECT_EQ(full_reads(), k.reads) << k.mode << " " << k.idle;
    }
}

TEST(StInterrupts, InterruptMasksAreArmedOnlyWithAFirstLevelGpio) {
    Chassis c;
    // Writes left from building the chassis would satisfy the check below without any mask being
    // armed.
    for (auto& e : c.mgmt.exps)
        e->chip->clear_log();
    EXPECT_EQ(set_int_masks(&c.root), TAVIK_OK);
    for (auto& e : c.mgmt.exps)
        EXPECT_FALSE(e->chip->writes().empty()) << e->name;
    c.boards[0]->exps[0]->chip->clear_log();
    c.modules[0].first_int_gp = nullptr;
    // Unlike the poll, arming masks without a first-level GPIO succeeds and does nothing. The
    // empty log rules out reads as well as writes.
    EXPECT_EQ(set_int_masks(&c.modules[0]), TAVIK_OK);
    EXPECT_TRUE(c.boards[0]->exps[0]->chip->log().empty());
}

TEST(StInterrupts, OpenReadsTheFirstLevelGpioAndTheOnesItNames) {
    Chassis c;
    for (auto& e : c.mgmt.exps)
        e->chip->clear_log();
    ASSERT_EQ(init_interrupts_gpio(&c.root), TAVIK_OK);
    uint8_t cached = 0;
    for (auto& e : c.mgmt.exps) {
        ASSERT_EQ(gpio_input_is_cached(e->dev.extra_info.state_as<gpio_state>(), &cached), TAVIK_OK);
        EXPECT_EQ(cached, 1) << e->name;
    }
    c.modules[0].first_int_gp = nullptr;
    c.s.sim.reset_calls();
    // A module without a first-level GPIO is no error at open either: the call returns TAVIK_OK
    // without touching the hardware.
    EXPECT_EQ(init_interrupts_gpio(&c.modules[0]), TAVIK_OK);
    EXPECT_EQ(c.s.sim.total_hardware_calls(), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
