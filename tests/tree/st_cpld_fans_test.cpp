// Fans of a chassis whose CPLD carries their pins: the fan modules' directions from the
// "<slot>:<j>:DIR" pins (a real open of a ZM171, and a count past the record's room), and a
// fan's power set through the tree.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/cpld.h"
#include "drivers/driver_records.h"
#include "drivers/fan_cpld.h"
#include "sim/chips/cpld.h"
#include "sim/chips/fan_cpld.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tests/tree/cpld_chassis.h"
#include "tree/catalogue.h"
#include "tree/st_dev_access.h"
#include "tree/st_pins.h"
#include "tree/st_queries.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CpldChip;
using tavik::test::CpldChassis;

constexpr uint32_t kZm171 = 51;

// Looks for a read of the register in the log. Writes to the same address do not count, and
// accesses from before the last clear_log are gone.
bool was_read(const CpldChip& chip, uint8_t addr) {
    for (const CpldChip::Access& a : chip.log())
        if (!a.write && a.addr == addr)
            return true;
    return false;
}

// Each fan module of a ZM171 has one fan, whose direction is one bit of the CPLD_TOR's
// direction register, named after the module's slot.
TEST(CpldFanDirection, ModulesOfAZm171) {
    CpldChassis ch(kZm171, "CPLD_TOR");
    // The modules are seated before the open, and the lookups by slot name below depend on their
    // being in the opened tree.
    for (const char* slot : {"FAN1", "FAN2", "FAN3", "FAN4"})
        ch.seat(slot);
    ASSERT_EQ(ch.open(), TAVIK_OK);
    // Taken from FAN1's pin but used for the FAN3 cases as well, which works because both pins are
    // bits of one register.
    const uint8_t dir_reg = ch.pin("FAN1:0:DIR", INFO).addr;
    const struct {
        const char* slot;
        uint32_t count;
        bool line;
        uint32_t direction;
    } cases[] = {
        {"FAN1", 1, true, 1},
        {"FAN1", 1, false, 0},
        {"FAN3", 1, true, 1},
        {"FAN3", 1, false, 0},
        // No fan asked: nothing is read, whatever the line says.
        {"FAN1", 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + " count " + std::to_string(c.count) + " line " +
                     std::to_string(c.line));
        subsystem* module = nullptr;
        ASSERT_EQ(st_find_subsystem(ch.root(), c.slot, &module), TAVIK_OK);
        i2c_dev* fan = nullptr;
        ASSERT_EQ(st_db_find_dev(ch.root(), (std::string("/") + c.slot + "/FAN").c_str(), &fan), TAVIK_OK);
        ASSERT_EQ(fan->dev_info.type, uint32_t(WARDEL_FAN));
        ch.drive((std::string(c.slot) + ":0:DIR").c_str(), INFO, c.line);
        // Drops what the open and the earlier cases logged, so the check at the end of the loop
        // sees only the reads of this query.
        ch.cpld->clear_log();
        fan_direction_info dirs;
        // The record starts full of 0xA5 bytes, so each zero expected below must have been written
        // by the call, including the directions past the count.
        std::memset(&dirs, 0xA5, sizeof dirs);
        ASSERT_EQ(st_get_fan_direction(module, fan, c.count, &dirs), TAVIK_OK);
        EXPECT_EQ(dirs.dev, fan);
        EXPECT_EQ(dirs.num_of_fans, c.count);
        EXPECT_EQ(dirs.query_status, 0u);
        EXPECT_EQ(dirs.direction[0], c.direction);
        for (int j = 1; j < FAN_INFO_FANS; ++j)
            EXPECT_EQ(dirs.direction[j], 0u) << j;
        EXPECT_EQ(was_read(*ch.cpld, dir_reg), c.count > 0);
    }
}

cpld_reg_info reg(const char* name, uint8_t addr) {
    return cpld_reg_info{name, 0, 0, 0, addr, INFO, 0, 0x00, {}, "FAN_GP"};
}

// The ind argument is a position in the map's register list, not a register address: with ind 1
// and bit 0, the pin is bit 0 of the second register.
gpio_pin_info pin(const char* cmp, uint8_t ind, uint8_t bit) {
    return gpio_pin_info{"FAN_GP", "N/E", cmp, INFO, ind, bit, CPLD_PIN_BIT, 1, CPLD_FIXUP_NONE};
}

// A count past the record's ten directions reads ten pins: the eleventh pin, alone on its
// register, is never asked for.
TEST(CpldFanDirection, CountPastTheRecordsRoom) {
    constexpr uint8_t kLow = 0x36, kHigh = 0x37, kEleventh = 0x38;
    std::vector<cpld_reg_info> regs = {reg("FAN_DIR_REG_1", kLow), reg("FAN_DIR_REG_2", kHigh),
                                       reg("FAN_DIR_REG_3", kEleventh)};
    std::vector<std::string> names;
    // Eleven names, from FAN1:0:DIR to FAN1:10:DIR, one more than the record can hold. They are
    // all built before any c_str() is taken, because growing the vector later could move the
    // strings and leave those pointers dangling.
    for (int j = 0; j <= 10; ++j)
        names.push_back("FAN1:" + std::to_string(j) + ":DIR");
    std::vector<gpio_pin_info> pins;
    // Pins 0 to 7 fill the first register, pins 8 and 9 are the low bits of the second, and pin 10
    // has the third to itself, so a read of that register can only mean the eleventh pin.
    for (int j = 0; j < 8; ++j)
        pins.push_back(pin(names[j].c_str(), 0, uint8_t(j)));
    pins.push_back(pin(names[8].c_str(), 1, 0));
    pins.push_back(pin(names[9].c_str(), 1, 1));
    pins.push_back(pin(names[10].c_str(), 2, 0));
    pins.push_back(gpio_pin_info{"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE});
    // The map borrows the storage of both vectors, so neither may grow from here on.
    cpld_reg_map map{"CPLD_TOR", uint8_t(regs.size()), 0, pins.data(), nullptr, nullptr, regs.data()};

    tavik::sim::SimScope s;
    tavik::test::SmallTree tree;
    tree.root.slot.subsystem_type = SUBSYS_ZM171;
    tree.module.slot.subsystem_type = SUBSYS_FAN_85;
    tree.module.slot.name = "FAN1";
    auto chip = std::make_shared<CpldChip>(map);
    // 0xA5 read from bit 0 upwards gives 1, 0, 1, 0, 0, 1, 0, 1, and the low two bits of 0x02 give
    // 0, 1. Together they are the ten expected directions.
    chip->set_reg(kLow, 0xA5);
    chip->set_reg(kHigh, 0x02);
    chip->set_reg(kEleventh, 0x01);
    s.sim.add_chip(6, 0x60, chip);
    i2c_dev cpld;
    // The CPLD belongs to the root while the fan belongs to the module, so the query on the module
    // has to reach a device of its parent.
    tree.place_i2c(cpld, 6, 0x60, &tree.root);
    cpld.dev_info.type = CPLD_TOR_42;
    cpld.dev_info.name = "CPLD_TOR";
    std::unique_ptr<driver_state> st;
    ASSERT_EQ(cpld_create(&cpld, &map, CPLD_TOR_42, 3, 0x60, &st), TAVIK_OK);
    // The device record takes over the driver state; the local pointer is empty afterwards.
    cpld.extra_info.set_state(std::move(st));
    i2c_dev* root_devs[] = {&cpld};
    tree.root.i2c_devs_list = root_devs;
    tree.root.num_of_i2c_devs = 1;
    i2c_dev fan;
    fan.dev_info.type = WARDEL_FAN;
    fan.dev_info.name = "FAN";
    fan.parent_subsystem = &tree.module;

    fan_direction_info dirs{};
    ASSERT_EQ(st_get_fan_direction(&tree.module, &fan, 11, &dirs), TAVIK_OK);
    // Eleven fans were asked for, but the record reports the ten it has room for.
    EXPECT_EQ(dirs.num_of_fans, uint32_t(FAN_INFO_FANS));
    const uint32_t expected[FAN_INFO_FANS] = {1, 0, 1, 0, 0, 1, 0, 1, 0, 1};
    for (int j = 0; j < FAN_INFO_FANS; ++j)
        EXPECT_EQ(dirs.direction[j], expected[j]) << j;
    // The read of the second register shows that the loop went past the first eight pins, so the
    // absence of the third is the limit at work and not an early stop.
    EXPECT_TRUE(was_read(*chip, kHigh));
    EXPECT_FALSE(was_read(*chip, kEleventh));

    // A pin that cannot be read ends the loop with the bus status, the record's status left 0.
    s.sim.fail_forever(6, 0x60);
    dirs = {};
    EXPECT_NE(st_get_fan_direction(&tree.module, &fan, 2, &dirs), TAVIK_OK);
    EXPECT_EQ(dirs.query_status, 0u);
}

// The tree hands a fan's power to its controller as it is given.
TEST(TreeFanPower, ThroughTheController) {
    tavik::sim::SimScope s;
    tavik::sim::SimFanCpld fan_cpld(s.sim, 0x2500);
    tavik::test::SmallTree tree;
    tree.module.slot.subsystem_type = SUBSYS_CPLD_FAN;
    tree.module.slot.name = "FAN2";
    i2c_dev ctrl;
    ctrl.dev_info.name = "FAN";
    ctrl.dev_info.type = CHASSIS_FAN;
    ctrl.dev_info.slave_addr = 0x88;
    ctrl.bus_type = BUS_TYPE_LPC;
    ctrl.parent_subsystem = &tree.module;
    ctrl.hndl = tavik::test::kNoRecoveryProbe;
    std::unique_ptr<driver_state> st;
    // The record's type, address, bus and handle are filled in before this call, which is given
    // the record to open the controller from.
    ASSERT_EQ(fan_cpld_open(&st, &ctrl), TAVIK_OK);
    ctrl.extra_info.set_state(std::move(st));

    ASSERT_EQ(st_set_fan_power(&tree.module, &ctrl, 1, 30, 0), TAVIK_OK);
    ASSERT_EQ(st_set_fan_power(&tree.module, &ctrl, 2, 100, 1), TAVIK_OK);
    using Writes = std::vector<std::pair<uint8_t, uint8_t>>;
    // The percentage is scaled to 255 and rounded down: 30 percent is 76.5, written as 76, and 100
    // percent is 255. Both writes go to register 0xE3, although the fan number and the last
    // argument differ.
    EXPECT_EQ(fan_cpld.writes(), (Writes{{0xE3, 76}, {0xE3, 255}}));

    i2c_dev sensor;
    sensor.dev_info.type = LM75;
    sensor.parent_subsystem = &tree.module;
    EXPECT_EQ(st_set_fan_power(&tree.module, &sensor, 1, 50, 0), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(st_set_fan_power(nullptr, &ctrl, 1, 50, 0), TAVIK_BAD_PARAMS);
    // Still the two writes from above, so neither refused call reached the controller.
    EXPECT_EQ(fan_cpld.writes().size(), 2u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
