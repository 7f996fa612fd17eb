// Device-layer fans by controller type, ASIC fan-unit presence, supply-fan gates, LM75 thresholds.

#include "access/device/dev_fans.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/adt7470.h"
#include "drivers/fan_cpld.h"
#include "drivers/gpio_expander.h"
#include "drivers/lm75.h"
#include "drivers/qd_asic.h"
#include "sim/asic_regs.h"
#include "sim/chips/adt7470.h"
#include "sim/chips/fan_cpld.h"
#include "sim/chips/lm75.h"
#include "sim/chips/pca95xx.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tests/tree/expander_board.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Adt7470;
using tavik::sim::Lm75;
using tavik::sim::Pca9555;
using tavik::sim::SimAsicRegs;
using tavik::sim::SimFanCpld;
using tavik::sim::SimScope;

// The I2C chips of these tests sit on this one bus and are told apart by address. A SimScope is
// made for each test, so chips and faults added in one do not reach the next.
constexpr int kBus = 4;

// ---- Temperature thresholds ----

struct ThresholdBoard : ::testing::Test {
    // The chip is put on the simulated bus and the record is pointed at the same address, but no
    // thresholds are given here. Tests therefore start with a device whose defaults are still
    // unset.
    void SetUp() override {
        chip = std::make_shared<Lm75>();
        s.sim.add_chip(kBus, 0x4A, chip);
        tree.place_i2c(dev, kBus, 0x4A);
        dev.dev_info.type = LM75;
        dev.mfile = &stream;
    }
    // The chip's set points in whole degrees: hysteresis (low), then shutdown (high).
    std::pair<int, int> chip_limits() const {
        // A set point keeps its whole degrees in the high byte, so 0x4B00 shifted down by 8 gives
        // 75. The cast to int8_t keeps the sign: 0xF600 gives -10, not 246.
        return {static_cast<int8_t>(chip->get(Lm75::kHyst) >> 8),
                static_cast<int8_t>(chip->get(Lm75::kOs) >> 8)};
    }

    // Members are destroyed in reverse order, so the simulator, declared first, outlives the chip
    // and the device, and the stream outlives the record whose mfile points at it.
    SimScope s;
    std::shared_ptr<Lm75> chip;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    i2c_dev dev;
};

TEST_F(ThresholdBoard, ChangesNeedTheDefaultsFirst) {
    double high = 0;
    EXPECT_EQ(id_change_thresholds(&dev, 60.0, 65.0), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_set_temp_hi_threshold(&dev, 70.0), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_restore_def_thresholds(&dev), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_get_default_temp_hi_threshold(&dev, &high), TAVIK_UNSUPPORTED_DEV);
    // The four refusals above come before any bus access, so a device without defaults is left as
    // it was found.
    EXPECT_EQ(s.sim.transfer_count(), 0u);

    // This call writes both limits to the chip and also keeps them as the defaults that the
    // restore below goes back to.
    ASSERT_EQ(id_init_thresholds(&dev, 75.0, 80.0), TAVIK_OK);
    EXPECT_EQ(chip_limits(), std::make_pair(75, 80));
    // Only the high limit is given, and the low one moves with it, 5 degrees below as in the
    // defaults 75 and 80: 70 gives 65.
    ASSERT_EQ(id_set_temp_hi_threshold(&dev, 70.0), TAVIK_OK);
    EXPECT_EQ(chip_limits(), std::make_pair(65, 70));
    EXPECT_EQ(dev.low_thresh, 65.0);

    // The new pair differs from the defaults in both values and in its gap, 6 instead of 5, so the
    // checks that follow can tell the applied limits from the stored defaults.
    ASSERT_EQ(id_change_thresholds(&dev, 60.0, 66.0), TAVIK_OK);
    ASSERT_EQ(id_get_default_temp_hi_threshold(&dev, &high), TAVIK_OK);
    EXPECT_EQ(high, 66.0);  // the one applied last, not the default
    ASSERT_EQ(id_restore_def_thresholds(&dev), TAVIK_OK);
    EXPECT_EQ(chip_limits(), std::make_pair(75, 80));

    // A chip that misses the write leaves the thresholds stored as asked.
    s.sim.fail_forever(kBus, 0x4A);
    EXPECT_EQ(id_change_thresholds(&dev, 50.0, 55.0), TAVIK_OK);
    // The stored limit and the chip's register may now differ. TAVIK_OK from a change is no proof
    // that the chip took it; reading the chip back is.
    EXPECT_EQ(dev.high_thresh, 55.0);
}

// Three outcomes by type: an LM75 gets its registers written, a TMP102 is accepted and marked
// initialised without a transfer, and an ASIC is refused.
TEST_F(ThresholdBoard, OnlyTheTemperatureSensorsTakeThresholds) {
    dev.dev_info.type = TMP102;  // keeps its power-on limits
    ASSERT_EQ(id_init_thresholds(&dev, 10.0, 20.0), TAVIK_OK);
    EXPECT_EQ(dev.thresh_init, 1);
    EXPECT_EQ(s.sim.transfer_count(), 0u);

    i2c_dev asic;
    asic.dev_info.type = QD;
    EXPECT_EQ(id_init_thresholds(&asic, 10.0, 20.0), TAVIK_UNSUPPORTED_DEV);
    // The flag is what tells a finished set-up from a refused one, since high_thresh is filled in
    // both cases.
    EXPECT_EQ(asic.thresh_init, 0);
    EXPECT_EQ(asic.high_thresh, 20.0);  // stored before the type was refused
    EXPECT_EQ(id_apply_thresholds(nullptr, 1, 2), TAVIK_BAD_PARAMS);
}

// ---- ADT7470 ----

struct AdtBoard : ::testing::Test {
    // The open takes the device and the fan description, so the record must be placed and typed
    // before it. The state is then handed to the record, which owns it from there on. A failed
    // ASSERT here makes gtest skip the test body.
    void SetUp() override {
        chip = std::make_shared<Adt7470>();
        s.sim.add_chip(kBus, 0x2E, chip);
        tree.place_i2c(dev, kBus, 0x2E);
        dev.dev_info.type = ADT7470;
        dev.mfile = &stream;
        std::unique_ptr<driver_state> state;
        ASSERT_EQ(adt_open(&state, &dev, &fans), TAVIK_OK);
        dev.extra_info.set_state(std::move(state));
    }

    SimScope s;
    std::shared_ptr<Adt7470> chip;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    i2c_dev dev;
    // Two fans of 24000 rpm at most with a minimum of 20 percent, which gives the default lower
    // threshold of 4800 rpm checked below.
    const fan_info fans = {"FAN1", 0, 2, {{1, 2, 24000.0, 20}, {2, 2, 24000.0, 20}}};
};

TEST_F(AdtBoard, SpeedsFullSpeedAndPower) {
    ASSERT_EQ(id_init_fan(&dev), TAVIK_OK);
    // 0x55 is the pattern 01 in four two-bit fields, one for each tachometer input of the chip,
    // although this board describes two fans.
    EXPECT_EQ(chip->get(Adt7470::kPulses), 0x55u);
    // The chip counts periods of a 90 kHz clock, so a limit is 90000 * 60 / rpm: 5400000 / 4800 =
    // 1125. A slower fan gives a larger count.
    EXPECT_EQ(chip->low_limit(1), 1125);

    // The simulated chip numbers fans from 0, while the device-layer calls below number them from
    // 1. 2000 rpm is a count of exactly 2700, so the reading converts back without rounding and
    // can be compared for equality.
    chip->set_fan_rpm(0, 2000.0);
    fan_speed_info speeds = {};
    ASSERT_EQ(id_get_fan_speed(&dev, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.dev, &dev);
    EXPECT_EQ(speeds.first_tach, 0xFF);
    EXPECT_EQ(speeds.query_status, 0u);
    EXPECT_EQ(speeds.num_of_fans, 2u);
    EXPECT_EQ(speeds.speed[0], 2000.0);
    uint32_t count = 0;
    ASSERT_EQ(id_get_number_of_fans(&dev, &dev, &count), TAVIK_OK);
    EXPECT_EQ(count, 2u);

    // Full speed is the duty register of each fan at 0xFF.
    chip->force_full_speed(1);
    fan_full_speed_info full = {};
    ASSERT_EQ(id_get_fan_full_speed(&dev, &full), TAVIK_OK);
    EXPECT_EQ(full.num_of_fans, 2u);
    EXPECT_EQ(full.full_speed[0], 0);
    EXPECT_EQ(full.full_speed[1], 1);
    EXPECT_EQ(id_set_fan_power(&dev, 2, 40, 0), TAVIK_FAN_FULL_SPEED_ENABLE);
    // Past a byte the percent still means full power, not a wrapped small one.
    ASSERT_EQ(id_set_fan_power(&dev, 1, 356, 0), TAVIK_OK);
    EXPECT_EQ(chip->get(Adt7470::kDuty), 0xFFu);

    double rpm = 0;
    // 6000 rpm is an exact count too (900), so it reads back unchanged. Restoring must bring the
    // chip's limit for this fan back to 1125, the count for 4800 rpm.
    ASSERT_EQ(id_change_fan_speed_thresholds(&dev, 1, 6000.0), TAVIK_OK);
    ASSERT_EQ(id_get_curr_fan_speed_min_threshold(&dev, 1, &rpm), TAVIK_OK);
    EXPECT_EQ(rpm, 6000.0);
    ASSERT_EQ(id_restore_def_fan_speed_thresholds(&dev, 1), TAVIK_OK);
    ASSERT_EQ(id_get_default_min_speed_threshold(&dev, 1, &rpm), TAVIK_OK);
    EXPECT_EQ(rpm, 4800.0);
    EXPECT_EQ(chip->low_limit(0), 1125);

    // A chip that stops answering marks the records, the calls still succeed.
    s.sim.fail_forever(kBus, 0x2E);
    // Both records are cleared so that a status of 1 can come only from the calls made after the
    // fault.
    speeds = {};
    full = {};
    ASSERT_EQ(id_get_fan_speed(&dev, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.query_status, 1u);
    ASSERT_EQ(id_get_fan_full_speed(&dev, &full), TAVIK_OK);
    EXPECT_EQ(full.query_status, 1u);
}

// Only an ADT7470 keeps a full-speed state; the other fan devices are refused before any
// state is read.
TEST(FanDispatch, FullSpeedAndInitOnlyForTheAdt7470) {
    SimScope s;
    for (uint32_t type :
         {QD_FAN, QD_FAN_FIX, PMBUS_PS_FAN, CHASSIS_FAN, REMOTE_CHASSIS_FAN, WARDEL_FAN, LM75}) {
        i2c_dev dev;
        dev.dev_info.type = type;
        // The state is of the CPLD kind whatever the type, so most of these devices hold a state
        // that does not belong to them. The type alone has to decide the refusal.
        dev.extra_info.set_state(std::make_unique<fan_cpld_state>());
        fan_full_speed_info full = {};
        EXPECT_EQ(id_get_fan_full_speed(&dev, &full), TAVIK_UNSUPPORTED_DEV) << type;
        // The record still holds its initial null device, so a refused call has not begun to fill
        // it.
        EXPECT_EQ(full.dev, nullptr);
        EXPECT_EQ(id_init_fan(&dev), TAVIK_UNSUPPORTED_DEV) << type;
    }
    i2c_dev sensor;
    sensor.dev_info.type = LM75;
    fan_speed_info speeds = {};
    EXPECT_EQ(id_get_fan_speed(&sensor, &speeds), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_set_fan_power(&sensor, 1, 50, 0), TAVIK_UNSUPPORTED_DEV);
    uint32_t count = 0;
    EXPECT_EQ(id_get_number_of_fans(&sensor, &sensor, &count), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_fan_cpld_init_fan_info(&sensor, 1, nullptr, 0, "FAN", 0), TAVIK_UNSUPPORTED_DEV);
    // This counts hardware access of all kinds since the scope began, so it covers the loop above
    // as well as the sensor calls.
    EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
}

// ---- Switch-ASIC fans ----

// An ASIC on a module with two fan units; "INT_MONITOR" is an expander whose pins 0.0 and
// 0.1 show the units' presence.
struct AsicBoard {
    // Set-up uses EXPECT because gtest's ASSERT macros return from the function and cannot be used
    // in a constructor. The module's device list and the records hold pointers to members of this
    // object, so it must stay where it was built and must not be copied.
    explicit AsicBoard(SimScope& s, uint32_t board_type, bool with_monitor = true) : regs(s.sim, kBus, 0x48) {
        tree.module.slot.subsystem_type = board_type;
        tree.place_i2c(asic, kBus, 0x48);
        asic.dev_info.type = HD;
        std::unique_ptr<driver_state> state;
        EXPECT_EQ(qd_open(&state, 0, &asic), TAVIK_OK);
        // The raw pointer is taken before the state is moved into the record. Moving the
        // unique_ptr does not move the object, so qd stays valid as long as the record keeps that
        // state.
        qd = dynamic_cast<qd_fan_state*>(state.get());
        asic.extra_info.set_state(std::move(state));
        // Each fan is registered under a handle, and fan1 and fan2 carry just that handle. It is
        // how a reading finds its fan; a record with an unregistered handle has none.
        EXPECT_EQ(qd_init_fan_info(qd, 0x101, &unit1, 1, "FAN1", 0), TAVIK_OK);
        EXPECT_EQ(qd_init_fan_info(qd, 0x102, &unit2, 2, "FAN2", 0), TAVIK_OK);
        fan1.hndl = 0x101;
        fan2.hndl = 0x102;
        // The two speeds differ so that a reading shows which fan it came from. Fans are numbered
        // from 1 here, unlike on the simulated ADT7470.
        regs.set_fan_rpm(1, 11000);
        regs.set_fan_rpm(2, 12000);

        devs[0] = &asic;
        if (with_monitor) {
            expander = std::make_shared<Pca9555>();
            s.sim.add_chip(kBus, 0x21, expander);
            tree.place_i2c(monitor, kBus, 0x21);
            monitor.dev_info.type = PCA9555;
            monitor.dev_info.name = "INT_MONITOR";
            monitor.mfile = &stream;
            std::unique_ptr<driver_state> gpio;
            EXPECT_EQ(gp9505_create(&gpio, &monitor, &stream, 0x21, &topology, PCA9555), TAVIK_OK);
            monitor.extra_info.set_state(std::move(gpio));
            devs[1] = &monitor;
        }
        // The presence check can find the monitor only through this list, so a count of 1 leaves
        // the board without one.
        tree.module.i2c_devs_list = devs;
        tree.module.num_of_i2c_devs = with_monitor ? 2 : 1;
    }
    // For an ASIC the record's dev is an input that names the fan to read, so it is set before the
    // call, while the ASIC itself is the device asked.
    fan_speed_info read(i2c_dev& fan, tavik_status expect = TAVIK_OK) {
        fan_speed_info speeds = {};
        speeds.dev = &fan;
        EXPECT_EQ(id_get_fan_speed(&asic, &speeds), expect);
        return speeds;
    }

    SimAsicRegs regs;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    i2c_dev asic, monitor, fan1, fan2;
    i2c_dev* devs[2] = {};
    qd_fan_state* qd = nullptr;
    std::shared_ptr<Pca9555> expander;
    const fan_info unit1 = {"FAN1", 0, 1, {{1, 2, 20000.0, 30}}};
    const fan_info unit2 = {"FAN2", 0, 1, {{2, 2, 20000.0, 30}}};
    const gpio_pin_row pins[2] = {{"0.0", INFO, 0, "FAN_S_PRSNT", "NET"},
                                  {"0.1", INFO, 0, "FAN_S_PRSNT_2", "NET"}};
    const gpio_topology topology = {"INT_MONITOR", 2, pins};
};

// A pin up on the unit whose fan is asked settles the reading as not present without a look
// at the ASIC; a pin up on the other unit does not.
TEST(AsicFans, PresencePinsOfTheFanUnits) {
    const struct {
        const char* name;
        bool pin1, pin2;
        int fan;  // 1 or 2
        uint32_t status;
        bool asic_read;
    } cases[] = {
        {"unit 1 out", true, false, 1, 2, false},       {"unit 2 out, fan 1", false, true, 1, 0, true},
        {"unit 1 out, fan 2", true, false, 2, 0, true}, {"unit 2 out", false, true, 2, 2, false},
        {"both in", false, false, 2, 0, true},
    };
    for (uint32_t board : {SUBSYS_ZM160, SUBSYS_ZM162, SUBSYS_ZM178}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on board " + std::to_string(board));
            // A new simulator and board for each case keep the log of ASIC reads empty at the
            // start, which the check on reads() relies on.
            SimScope s;
            AsicBoard b(s, board);
            b.expander->drive_pin(0, 0, c.pin1);
            b.expander->drive_pin(0, 1, c.pin2);
            fan_speed_info speeds = b.read(c.fan == 1 ? b.fan1 : b.fan2);
            EXPECT_EQ(speeds.query_status, c.status);
            EXPECT_EQ(!b.regs.reads().empty(), c.asic_read);
            if (c.asic_read) {
                EXPECT_EQ(speeds.speed[0], c.fan == 1 ? 11000.0 : 12000.0);
            }
        }
    }
}

TEST(AsicFans, SpineUnitPresenceAndMissingMonitor) {
    {
        SimScope s;
        AsicBoard b(s, SUBSYS_QD_SPINE);
        // Fan 2 is asked while the pin of unit 1 is up: on the boards above this would still read
        // the ASIC, here it means not present. Lowering the pin changes the next answer, so
        // presence is not remembered between calls.
        b.expander->drive_pin(0, 0, true);
        EXPECT_EQ(b.read(b.fan2).query_status, 2u);  // the spine's one unit, whatever the fan
        b.expander->drive_pin(0, 0, false);
        EXPECT_EQ(b.read(b.fan2).query_status, 0u);
    }
    {
        SimScope s;
        AsicBoard b(s, SUBSYS_QD_SPINE, false);
        // Without the monitor presence cannot be settled. The call fails, the record is marked as
        // a read error, and the ASIC is not read on a guess.
        EXPECT_EQ(b.read(b.fan1, TAVIK_BAD_FLOW).query_status, 1u);
        EXPECT_TRUE(b.regs.reads().empty());
    }
    {
        // Other boards have no unit pins: the ASIC is read at once.
        SimScope s;
        AsicBoard b(s, SUBSYS_QD_LEAF, false);
        fan_speed_info speeds = b.read(b.fan1);
        EXPECT_EQ(speeds.query_status, 0u);
        EXPECT_EQ(speeds.speed[0], 11000.0);
        uint32_t count = 0;
        ASSERT_EQ(id_get_number_of_fans(&b.asic, &b.fan2, &count), TAVIK_OK);
        EXPECT_EQ(count, 1u);
        i2c_dev stranger;
        stranger.hndl = 0x1FF;
        // An unknown handle fails the count call itself, while the speed call answers TAVIK_OK and
        // puts the failure in the record's status. Callers must check both.
        EXPECT_EQ(id_get_number_of_fans(&b.asic, &stranger, &count), TAVIK_ERROR);
        EXPECT_EQ(b.read(stranger).query_status, 1u);
        ASSERT_EQ(id_set_fan_power(&b.asic, 3, 30, 0), TAVIK_OK);
        ASSERT_EQ(b.regs.control_writes().size(), 1u);
        EXPECT_EQ(b.regs.control_writes()[0][0], 0x60);
        // The duty is scaled to 255 steps and cut to a whole number: 30 * 255 / 100 = 76.5, sent
        // as 76.
        EXPECT_EQ(b.regs.control_writes()[0][7], 76);
    }
}

// ---- Power-supply fans ----

// A supply fan is driven only through a healthy supply's companion device.
TEST(SupplyFans, PowerAndSpeedWithoutHealthOrCompanion) {
    SimScope s;
    tavik::test::SmallTree tree;
    i2c_dev fan, supply;
    tree.place_i2c(fan, kBus, 0x58);
    tree.place_i2c(supply, kBus, 0x58);
    fan.dev_info.type = PMBUS_PS_FAN;
    EXPECT_EQ(id_set_fan_power(&fan, 1, 60, 0), TAVIK_OK);  // no companion
    fan.companion = &supply;
    tree.module.status.health = 1;
    EXPECT_EQ(id_set_fan_power(&fan, 1, 60, 0), TAVIK_OK);  // the health cannot be asked here
    fan_speed_info speeds = {};
    ASSERT_EQ(id_get_fan_speed(&fan, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.query_status, 1u);
    EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
}

// ---- CPLD fan controller ----

TEST(CpldFans, ReadingsThroughTheDeviceLayer) {
    SimScope s;
    SimFanCpld cpld(s.sim, 0x2500);
    tavik::test::SmallTree tree;
    tree.root.slot.subsystem_type = SUBSYS_ZM180;
    tavik::test::OtherCpuLine other_cpu(s.sim, tree.root, false);
    i2c_dev dev;
    // The second drawer: tachometers 3 and 4, at 0x92 and 0x93.
    dev.dev_info = {"FAN2_OTHER", 0x1a, REMOTE_CHASSIS_FAN, 0, 0x90, 0, 0x2500, 1, BUS_TYPE_LPC};
    dev.bus_type = BUS_TYPE_LPC;
    dev.parent_subsystem = &tree.root;
    std::unique_ptr<driver_state> state;
    ASSERT_EQ(fan_cpld_open(&state, &dev), TAVIK_OK);
    dev.extra_info.set_state(std::move(state));
    cpld.set(0x92, 100);
    cpld.set(0x93, 0xFF);  // the other CPU is away
    fan_speed_info speeds = {};
    ASSERT_EQ(id_get_fan_speed(&dev, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.dev, &dev);
    // One tachometer at 0xFF marks the whole record as not present, even though the other one has
    // a usable count; the number of fans stays 2.
    EXPECT_EQ(speeds.query_status, 2u);
    EXPECT_EQ(speeds.num_of_fans, 2u);
    cpld.set(0x93, 50);
    speeds = {};
    ASSERT_EQ(id_get_fan_speed(&dev, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.query_status, 0u);
    uint32_t count = 0;
    ASSERT_EQ(id_get_number_of_fans(&dev, &dev, &count), TAVIK_OK);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(id_set_fan_power(&dev, 1, 100, 0), TAVIK_OK);
    EXPECT_EQ(cpld.get(0xE4), 255);
    EXPECT_EQ(id_fan_cpld_get_ctrl_tach_id(&dev, 0, 1), TAVIK_OK);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
