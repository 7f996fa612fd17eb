// Named pins of a record on simulated expanders: route lookup, set, read and real value of a
// pin, the dry-run rules, the power-supply signals, the GPIO commands and the geographical address.

#include "tree/st_pins.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/tree/expander_board.h"
#include "tree/st_bus_owner.h"
#include "tree/st_devices.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::DebugLevel;
using tavik::test::PinBoard;
using tavik::test::PinExpander;

i2c_dev* const kUntouched = reinterpret_cast<i2c_dev*>(0x1);

// Two expanders that both carry "SHARED": the first device in the list answers.
TEST(TreePins, RouteLookupAnswersTheFirstCarrier) {
    PinBoard b;
    PinExpander& first = b.add(0x20, {{"0.0", OUTPUT, 0, "SHARED"}, {"0.1", OUTPUT, 0, "ONLY_FIRST"}});
    PinExpander& second =
        b.add(0x21, {{"1.0", OUTPUT, 0, "SHARED"}, {"1.1", OUTPUT, 0, "PWR_ON_TO_OTHER_CPU"}});
    subsystem* rec = &b.tree.module;
    const struct {
        const char* comp;
        tavik_status rc;
        i2c_dev* dev;
    } cases[] = {
        {"SHARED", TAVIK_OK, &first.dev},
        {"ONLY_FIRST", TAVIK_OK, &first.dev},
        {"PWR_ON_TO_OTHER_CPU", TAVIK_OK, &second.dev},
        {"SHARE", TAVIK_UNSUPPORTED_SUBSYS, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comp);
        i2c_dev* dev = kUntouched;
        EXPECT_EQ(st_common_is_supporting_feature(rec, c.comp, &dev), c.rc);
        EXPECT_EQ(dev, c.dev);
        EXPECT_EQ(st_common_is_supporting_feature(rec, c.comp, nullptr), c.rc);
        dev = kUntouched;
        EXPECT_EQ(st_com_get_gpio_by_comp_and_route(rec, c.comp, &dev), c.rc);
        EXPECT_EQ(dev, c.dev);
    }
    i2c_dev* dev = nullptr;
    EXPECT_EQ(st_is_supporting_power_other_cpu(rec, &dev), TAVIK_OK);
    EXPECT_EQ(dev, &second.dev);
    EXPECT_EQ(st_is_supporting_reset_other_cpu(rec, nullptr), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_com_get_gpio_by_comp_and_route(rec, "SHARED", nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_common_is_supporting_feature(nullptr, "SHARED", nullptr), TAVIK_BAD_PARAMS);
    // The lookup reads the pin tables only.
    EXPECT_TRUE(first.chip->log().empty());
    EXPECT_TRUE(second.chip->log().empty());

    DebugLevel debug(2);
    CapturedOutput cap;
    st_common_is_supporting_feature(rec, "SHARE", nullptr);
    EXPECT_NE(cap.out().find("Failed to find SHARE pin. status: TAVIK_MISS_GPIO_INFO\n"), std::string::npos)
        << cap.out();
}

// A component that no device of the record carries: every operation answers 3 and the bus
// is not touched, also for a pin of that name on the parent.
TEST(TreePins, ComponentCarriedByNoDevice) {
    PinBoard b;
    b.add(0x20, {{"0.0", OUTPUT, 0, "OTHER"}});
    b.add(0x22, {{"0.0", OUTPUT, 0, "NOWHERE"}, {"0.1", PRESENT, 0, "PS7:HEALTH"}}, &b.tree.root);
    subsystem* rec = &b.tree.module;
    b.s.sim.clear_transfers();
    uint8_t value = 0xEE;
    const struct {
        const char* name;
        std::function<tavik_status()> call;
    } ops[] = {
        {"set", [&] { return st_common_set_pin(rec, "NOWHERE", 1); }},
        {"config_input", [&] { return st_config_input_pin_by_comp(rec, "NOWHERE"); }},
        {"get", [&] { return st_common_get_pin(rec, "NOWHERE", &value); }},
        {"real", [&] { return st_common_get_pin_real_val(rec, "NOWHERE", &value); }},
        {"ac_ok", [&] { return st_get_ps_ac_ok(rec, "PS7", &value); }},
        {"health", [&] { return st_get_ps_health(rec, "PS7", &value); }},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.call(), TAVIK_UNSUPPORTED_SUBSYS);
        EXPECT_EQ(value, 0xEE);
    }
    EXPECT_EQ(b.s.sim.transfer_count(), 0u);
}

// An output pin is refused by the input read, also in a dry run, and read from the output
// latch by the real-value read; set writes the latch.
TEST(TreePins, OutputPinIsReadFromItsLatch) {
    for (bool dry : {false, true}) {
        SCOPED_TRACE(dry ? "dry run" : "hardware");
        PinBoard b;
        PinExpander& e = b.add(0x20, {{"1.2", OUTPUT, 1, "MASTER_PRESENT_OUT"}});
        subsystem* rec = &b.tree.module;
        ASSERT_EQ(e.direction("1.2"), 0);
        if (dry)
            b.dry_run();
        uint8_t value = 0xEE;
        {
            DebugLevel debug(2);
            CapturedOutput cap;
            EXPECT_EQ(st_common_get_pin(rec, "MASTER_PRESENT_OUT", &value), TAVIK_BAD_FLOW);
            EXPECT_NE(cap.out().find("Trying to get input value of output GPIO!!"), std::string::npos);
        }
        EXPECT_EQ(value, 0xEE);
        if (dry)
            continue;
        EXPECT_EQ(st_common_get_pin_real_val(rec, "MASTER_PRESENT_OUT", &value), TAVIK_OK);
        EXPECT_EQ(value, 1);
        ASSERT_EQ(st_common_set_pin(rec, "MASTER_PRESENT_OUT", 0), TAVIK_OK);
        EXPECT_EQ(e.latch("1.2"), 0);
        EXPECT_EQ(st_common_get_pin_real_val(rec, "MASTER_PRESENT_OUT", &value), TAVIK_OK);
        EXPECT_EQ(value, 0);
    }
}

// An input pin reads the level on the chip now, not a cached one. A dry run reaches no chip:
// both readers answer 0 whatever the line, the direction coming from the driver's image.
TEST(TreePins, InputPinReadsTheChipAndNothingInDryRun) {
    PinBoard b;
    PinExpander& e = b.add(0x20, {{"0.5", PRESENT, 0, "MASTER_PRESENT"}});
    subsystem* rec = &b.tree.module;
    for (bool level : {false, true, false}) {
        e.drive("0.5", level);
        uint8_t value = 0xEE, real = 0xEE;
        EXPECT_EQ(st_common_get_pin(rec, "MASTER_PRESENT", &value), TAVIK_OK);
        EXPECT_EQ(st_common_get_pin_real_val(rec, "MASTER_PRESENT", &real), TAVIK_OK);
        EXPECT_EQ(value, level ? 1 : 0);
        EXPECT_EQ(real, level ? 1 : 0);
    }
    e.drive("0.5", true);
    b.dry_run();
    b.s.sim.clear_transfers();
    uint8_t value = 0xEE, real = 0xEE;
    EXPECT_EQ(st_common_get_pin(rec, "MASTER_PRESENT", &value), TAVIK_OK);
    EXPECT_EQ(st_common_get_pin_real_val(rec, "MASTER_PRESENT", &real), TAVIK_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(real, 0);
    EXPECT_EQ(b.s.sim.transfer_count(), 0u);

    // A tree that is a dry run from its open never read the chip: the pin table's directions
    // tell an input from an output.
    PinBoard dry;
    dry.dry_run();
    dry.add(0x20, {{"0.5", PRESENT, 0, "MASTER_PRESENT"}, {"1.2", OUTPUT, 1, "MASTER_PRESENT_OUT"}});
    subsystem* dry_rec = &dry.tree.module;
    value = 0xEE;
    real = 0xEE;
    EXPECT_EQ(st_common_get_pin(dry_rec, "MASTER_PRESENT", &value), TAVIK_OK);
    EXPECT_EQ(st_common_get_pin_real_val(dry_rec, "MASTER_PRESENT", &real), TAVIK_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(real, 0);
    EXPECT_EQ(st_common_get_pin(dry_rec, "MASTER_PRESENT_OUT", &value), TAVIK_BAD_FLOW);
    EXPECT_EQ(st_common_get_pin_real_val(dry_rec, "MASTER_PRESENT_OUT", &real), TAVIK_OK);
    EXPECT_EQ(real, 1);
    EXPECT_EQ(dry.s.sim.transfer_count(), 0u);
}

// A pin configured as input by component; then the input read accepts it.
TEST(TreePins, ConfigureInputByComponent) {
    PinBoard b;
    PinExpander& e = b.add(0x20, {{"0.3", OUTPUT, 1, "MASTER_INDICATION"}});
    subsystem* rec = &b.tree.module;
    uint8_t value = 0;
    ASSERT_EQ(st_common_get_pin(rec, "MASTER_INDICATION", &value), TAVIK_BAD_FLOW);
    ASSERT_EQ(st_config_input_pin_by_comp(rec, "MASTER_INDICATION"), TAVIK_OK);
    EXPECT_EQ(e.direction("0.3"), 1);
    e.drive("0.3", false);
    EXPECT_EQ(st_common_get_pin(rec, "MASTER_INDICATION", &value), TAVIK_OK);
    EXPECT_EQ(value, 0);
}

// The power-supply signals by name pattern; a module's health is the pin of its parent named
// after the module; the root has no parent to ask.
TEST(TreePins, PowerSupplySignals) {
    PinBoard b;
    PinExpander& e = b.add(
        0x20,
        {{"0.0", HEALTH, 0, "PS1:HEALTH"}, {"0.1", INFO, 0, "PS1:AC_OK"}, {"0.2", HEALTH, 0, "PS2:HEALTH"}},
        &b.tree.root);
    e.drive("0.0", true);
    e.drive("0.1", false);
    e.drive("0.2", false);
    uint8_t value = 0xEE;
    EXPECT_EQ(st_get_ps_health(&b.tree.root, "PS1", &value), TAVIK_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(st_get_ps_ac_ok(&b.tree.root, "PS1", &value), TAVIK_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(st_get_ps_health(&b.tree.root, "PS2", &value), TAVIK_OK);
    EXPECT_EQ(value, 0);

    value = 0xEE;
    EXPECT_EQ(st_get_parent_ps_health(&b.tree.module, &value), TAVIK_OK);
    EXPECT_EQ(value, 1);
    b.tree.module.slot.name = "PS2";
    EXPECT_EQ(st_get_parent_ps_health(&b.tree.module, &value), TAVIK_OK);
    EXPECT_EQ(value, 0);
    b.tree.module.slot.name = "PS3";
    EXPECT_EQ(st_get_parent_ps_health(&b.tree.module, &value), TAVIK_UNSUPPORTED_SUBSYS);
    value = 0xEE;
    EXPECT_EQ(st_get_parent_ps_health(&b.tree.root, &value), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(value, 0xEE);
    EXPECT_EQ(st_get_parent_ps_health(&b.tree.module, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_ps_health(&b.tree.root, nullptr, &value), TAVIK_BAD_PARAMS);
}

// The command line's GPIO set takes a pin name on an expander; init writes the table's levels
// and directions; the ignore-semaphore flag is kept.
TEST(TreePins, GpioCommandsAndIgnoreSemaphore) {
    PinBoard b;
    PinExpander& e = b.add(0x20, {{"1.3", OUTPUT, 1, "RESET_TO_OTHER_CPU"}}, nullptr, false);
    subsystem* rec = &b.tree.module;
    EXPECT_EQ(e.direction("1.3"), 1);
    ASSERT_EQ(st_gpio_init(rec, &e.dev), TAVIK_OK);
    EXPECT_EQ(e.direction("1.3"), 0);
    EXPECT_EQ(e.latch("1.3"), 1);
    ASSERT_EQ(st_set_gpio_pin(rec, &e.dev, "1.3", 0), TAVIK_OK);
    EXPECT_EQ(e.latch("1.3"), 0);
    EXPECT_EQ(st_set_gpio_pin(rec, &e.dev, "1.9", 0), TAVIK_BAD_PIN_NAME);

    uint8_t flag = 0xEE;
    ASSERT_EQ(st_set_ignore_sem(rec, 1), TAVIK_OK);
    ASSERT_EQ(st_get_ignore_sem(rec, &flag), TAVIK_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(st_get_ignore_sem(rec, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_set_ignore_sem(nullptr, 1), TAVIK_BAD_PARAMS);
}

// The geographical address from the six "GEO_ADDR" pins, bit i from pin i, against the
// address the board expects; a board without the pins and a dry run are not checked.
TEST(TreePins, GeographicalAddressPins) {
    std::vector<tavik::test::PinRow> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back({"1." + std::to_string(i), INFO, 0, "GEO_ADDR" + std::to_string(i)});
    PinBoard b;
    PinExpander& e = b.add(0x20, rows);
    subsystem* rec = &b.tree.module;
    const uint8_t address = 0x25;  // 100101
    for (int i = 0; i < 6; ++i)
        e.drive("1." + std::to_string(i), (address >> i) & 1);
    uint8_t value = 0;
    ASSERT_EQ(get_geo_addr(rec, &value), TAVIK_OK);
    EXPECT_EQ(value, address);
    rec->expected_geo_addr = address;
    EXPECT_EQ(check_geo_addr(rec), TAVIK_OK);
    rec->expected_geo_addr = 0x26;
    {
        DebugLevel debug(1);
        CapturedOutput cap;
        EXPECT_EQ(check_geo_addr(rec), TAVIK_MGMT_IS_NOT_PLUGGED_IN_WELL);
        EXPECT_EQ(cap.out(), "-E- tavik: Actual geographical address 0x25 differs from expected 0x26\n");
    }
    b.dry_run();
    EXPECT_EQ(check_geo_addr(rec), TAVIK_OK);
    ASSERT_EQ(get_geo_addr(rec, &value), TAVIK_OK);
    EXPECT_EQ(value, 0);

    PinBoard none;
    none.add(0x20, {{"0.0", INFO, 0, "GEO_ADDR1"}});
    none.tree.module.expected_geo_addr = 0x26;
    EXPECT_EQ(check_geo_addr(&none.tree.module), TAVIK_OK);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
