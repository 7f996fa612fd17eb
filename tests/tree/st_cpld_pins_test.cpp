// Named pins of a management board read from its CPLD model after a real open: slot presence of
// the pluggable kinds, output pins refused as inputs and read from their register, the
// command line's GPIO set on a CPLD pin, and the management-slot row picked by the
// geographical address.

#include <gtest/gtest.h>

#include <string>

#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/common/dry_tree.h"
#include "tests/tree/cpld_chassis.h"
#include "tree/catalogue.h"
#include "tree/st_pins.h"
#include "tree/st_queries.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::CpldChassis;

constexpr uint32_t kZm167 = 42;  // management board ZM164 (63)
constexpr uint32_t kZm182 = 57;  // management board ZM180 (87)
constexpr int32_t kRootOnly = MI_OPEN_NO_FRU_DETECT | MI_OPEN_WITHOUT_MODULES;

// The children of a full open are present where a module pulls its line low.
TEST(CpldSlotPresence, ChildrenOfAFullOpen) {
    CpldChassis ch(kZm167, "CPLD1_MGMT");
    for (const char* slot : {"S01", "L03", "FAN2", "PS2"})
        ch.seat(slot);
    ASSERT_EQ(ch.open(), TAVIK_OK);
    const struct {
        const char* slot;
        uint8_t present;
    } cases[] = {{"S01", 1},  {"S02", 0},  {"L03", 1}, {"L04", 0},
                 {"FAN2", 1}, {"FAN1", 0}, {"PS2", 1}, {"PS1", 0}};
    for (const auto& c : cases) {
        subsystem* child = nullptr;
        ASSERT_EQ(st_find_subsystem(ch.root(), c.slot, &child), TAVIK_OK) << c.slot;
        EXPECT_EQ(child->status.is_present, c.present) << c.slot;
    }
}

// A pluggable slot reads its line now (not what the open saw); one with a health line is
// present only when seated and healthy.
TEST(CpldSlotPresence, PluggableKindsOnTheRootsCpld) {
    CpldChassis ch(kZm167, "CPLD1_MGMT");
    ASSERT_EQ(ch.open(kRootOnly), TAVIK_OK);
    const struct {
        uint16_t kind;
        bool seated, healthy;
        uint8_t present;
    } cases[] = {
        {SLOT_PLUGGABLE, true, false, 1},        {SLOT_PLUGGABLE, false, true, 0},
        {SLOT_PLUGGABLE_HEALTH, true, true, 1},  {SLOT_PLUGGABLE_HEALTH, true, false, 0},
        {SLOT_PLUGGABLE_HEALTH, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " seated " + std::to_string(c.seated) + " healthy " +
                     std::to_string(c.healthy));
        ch.drive("PS3", PRESENT, !c.seated);
        ch.drive("PS3:HEALTH", HEALTH, c.healthy);
        const subsystem_slot slot{"PS3", "PS3", SUBSYS_PS, c.kind, 4, 0};
        uint8_t present = 0xEE, reset_mode = 0xEE;
        ASSERT_EQ(st_check_subsys_pres(ch.root(), nullptr, &slot, 0, &present, &reset_mode), TAVIK_OK);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(reset_mode, 0);
    }
    // A slot the CPLD has no line for.
    const subsystem_slot unknown{"PS99", "PS99", SUBSYS_PS, SLOT_PLUGGABLE, 4, 0};
    uint8_t present = 0xEE, reset_mode = 0;
    EXPECT_EQ(st_check_subsys_pres(ch.root(), nullptr, &unknown, 0, &present, &reset_mode),
              TAVIK_MISS_GPIO_INFO);
}

// "I_AM_MASTER" is an output of the CPLD: a read as an input is refused, its real value is the
// register's bit; an input pin reads the line.
TEST(CpldNamedPins, OutputAndInputPinsOfTheRoot) {
    CpldChassis ch(kZm167, "CPLD1_MGMT");
    ASSERT_EQ(ch.open(kRootOnly), TAVIK_OK);
    subsystem* root = ch.root();
    uint8_t value = 0xEE;
    EXPECT_EQ(st_common_get_pin(root, "I_AM_MASTER", &value), TAVIK_BAD_FLOW);
    EXPECT_EQ(value, 0xEE);
    for (bool level : {true, false}) {
        ch.drive("I_AM_MASTER", OUTPUT, level);
        ASSERT_EQ(st_common_get_pin_real_val(root, "I_AM_MASTER", &value), TAVIK_OK);
        EXPECT_EQ(value, level ? 1 : 0);
        ch.drive("PS1:HEALTH", HEALTH, level);
        ASSERT_EQ(st_common_get_pin(root, "PS1:HEALTH", &value), TAVIK_OK);
        EXPECT_EQ(value, level ? 1 : 0);
        ASSERT_EQ(st_common_get_pin_real_val(root, "PS1:HEALTH", &value), TAVIK_OK);
        EXPECT_EQ(value, level ? 1 : 0);
    }
}

// The command line's GPIO set names a CPLD pin by its component: it reaches the CPLD, whatever
// the pin's role, and sets the pin's bit.
TEST(CpldNamedPins, GpioSetReachesACpldPin) {
    CpldChassis ch(kZm167, "CPLD1_MGMT");
    ASSERT_EQ(ch.open(kRootOnly), TAVIK_OK);
    subsystem* root = ch.root();
    i2c_dev* cpld = nullptr;
    for (int32_t i = 0; i < root->num_of_i2c_devs; ++i)
        if (root->i2c_devs_list[i] && std::string(root->i2c_devs_list[i]->dev_info.name) == "CPLD1_MGMT")
            cpld = root->i2c_devs_list[i];
    ASSERT_NE(cpld, nullptr);
    for (uint8_t level : {1, 0, 1}) {
        SCOPED_TRACE(int(level));
        const size_t writes = ch.writes_to("I_AM_MASTER", OUTPUT).size();
        ASSERT_EQ(st_set_gpio_pin(root, cpld, "I_AM_MASTER", level), TAVIK_OK);
        EXPECT_EQ(ch.level("I_AM_MASTER", OUTPUT), level);
        EXPECT_EQ(ch.writes_to("I_AM_MASTER", OUTPUT).size(), writes + 1);
    }
}

TEST(CpldNamedPins, DryRunRefusesTheOutputAndReadsNoInput) {
    tavik::sim::SimScope s;
    tavik::test::DryTree t(kZm167);
    ASSERT_EQ(t.open(), TAVIK_OK);
    s.sim.reset_calls();
    uint8_t value = 0xEE;
    EXPECT_EQ(st_common_get_pin(t.root, "I_AM_MASTER", &value), TAVIK_BAD_FLOW);
    EXPECT_EQ(value, 0xEE);
    EXPECT_EQ(st_common_get_pin(t.root, "PS1:HEALTH", &value), TAVIK_OK);
    EXPECT_EQ(value, 0);
    value = 0xEE;
    EXPECT_EQ(st_common_get_pin_real_val(t.root, "PS1:HEALTH", &value), TAVIK_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
}

// The management CPLD answers which of the two management slots the board sits in: its
// "GEO_ADDR" register, read once the CPLD is open, picks the slot row (over what the CPLD
// multiplexer's register said while the devices were made).
TEST(CpldGeoAddress, ManagementSlotRowFromTheCpld) {
    const struct {
        uint32_t system;
        uint8_t geo;
        int mux;  // -1: the multiplexer has no such register
        uint32_t side;
        const char *display, *main_spine, *other_main_spine;
    } cases[] = {
        {kZm167, 0x25, -1, 2, "MGMT1", "S01", "S02"},
        {kZm167, 0x26, -1, 3, "MGMT2", "S02", "S01"},
        {kZm167, 0x26, 0x25, 3, "MGMT2", "S02", "S01"},
        {kZm182, 0x26, -1, 3, "MGMT2", "S02", "S01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " geo " + std::to_string(c.geo) + " mux " +
                     std::to_string(c.mux));
        CpldChassis ch(c.system, "CPLD1_MGMT");
        ch.cpld->set_reg(ch.pin("GEO_ADDR", REG_GEO_ADDR).addr, c.geo);
        if (c.mux >= 0)
            ch.cpld->add_register(0x39, uint8_t(c.mux));
        ASSERT_EQ(ch.open(kRootOnly), TAVIK_OK);
        subsystem* root = ch.root();
        EXPECT_EQ(root->side, c.side);
        EXPECT_STREQ(root->display_name, c.display);
        EXPECT_STREQ(root->main_spine, c.main_spine);
        EXPECT_STREQ(root->other_main_spine, c.other_main_spine);
        EXPECT_EQ(root->expected_geo_addr, c.geo);
        bool mux_read = false;
        for (const auto& a : ch.cpld->log())
            mux_read = mux_read || (!a.write && a.addr == 0x39);
        EXPECT_TRUE(mux_read);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
