// Device initialisation on hand-built records: the present flags by detachable kind, the
// board's GPIO settings and init-GPIO rows, the chassis' default pin tables, the fan positions
// a hosting board gives its modules, and the refusals of bad rows.
#include "tree/st_dev_init.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "drivers/gpio_expander.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/tree/cpld_chassis.h"
#include "tests/tree/expander_board.h"
#include "tree/catalogue.h"
#include "tree/st_hw_setup.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::DebugLevel;
using tavik::test::PinBoard;
using tavik::test::PinExpander;

// A device record of the module with a detachable kind.
struct KindDev {
    KindDev(const char* name, uint8_t kind) {
        dev.dev_info.name = name;
        dev.dev_info.type = LM75;
        dev.dev_info.detachable = kind;
        dev.present = 0;
    }
    i2c_dev dev;
};

// While the module is reached each device's flag follows its kind: the fixed kinds are
// present, kind 1 reads the module's presence pin of the device's name, kind 2 is present
// (and moves onto the second bus stream) only when the module has one.
TEST(DetachableDevices, PresentFlagByKind) {
    for (bool second_stream : {false, true}) {
        for (bool seated : {false, true}) {
            SCOPED_TRACE(std::string(second_stream ? "second stream" : "one stream") +
                         (seated ? " seated" : ""));
            PinBoard b;
            PinExpander& e = b.add(0x20, {{"1.0", PRESENT, 0, "SENSOR"}});
            e.drive("1.0", !seated);
            KindDev fixed("FIXED", 0), fixed17("F17", 17), fixed32("F32", 32), pinned("SENSOR", 1),
                second("SECOND", 2);
            for (KindDev* d : {&fixed, &fixed17, &fixed32, &pinned, &second})
                b.add_dev(&d->dev);
            bus_stream other{-1};
            b.tree.module.mfile2 = second_stream ? &other : nullptr;
            second.dev.mfile = &b.stream;
            ASSERT_EQ(st_update_detachable_i2c_devs(&b.tree.module, 1, 0), TAVIK_OK);
            EXPECT_EQ(fixed.dev.present, 1);
            EXPECT_EQ(fixed17.dev.present, 1);
            EXPECT_EQ(fixed32.dev.present, 1);
            EXPECT_EQ(pinned.dev.present, seated ? 1 : 0);
            EXPECT_EQ(second.dev.present, second_stream ? 1 : 0);
            EXPECT_EQ(second.dev.mfile, second_stream ? &other : &b.stream);
        }
    }
}

// A module built without bus access lists its devices present only when it is in its slot
// and the front end takes the modules as they are; a dry run changes nothing (also for a
// kind no row should have).
TEST(DetachableDevices, UnreachedModuleAndDryRun) {
    struct Case {
        uint8_t module_present;
        bool ignore_powered;
        uint8_t present;
    };
    for (const Case& c : {Case{1, true, 1}, Case{1, false, 0}, Case{0, true, 0}}) {
        PinBoard b;
        TreeContext ctx;
        ctx.ignore_powered = c.ignore_powered;
        b.tree.module.tree = &ctx;
        b.tree.module.status.is_present = c.module_present;
        KindDev fixed("FIXED", 0), odd("ODD", 3);
        fixed.dev.present = 1 - c.present;
        odd.dev.present = 1 - c.present;
        b.add_dev(&fixed.dev);
        b.add_dev(&odd.dev);
        ASSERT_EQ(st_update_detachable_i2c_devs(&b.tree.module, 0, 0), TAVIK_OK);
        EXPECT_EQ(fixed.dev.present, c.present);
        EXPECT_EQ(odd.dev.present, c.present);
    }
    PinBoard b;
    TreeContext ctx;
    ctx.dry_run = true;
    b.tree.module.tree = &ctx;
    KindDev fixed("FIXED", 0), odd("ODD", 3);
    b.add_dev(&fixed.dev);
    b.add_dev(&odd.dev);
    EXPECT_EQ(st_update_detachable_i2c_devs(&b.tree.module, 1, 0), TAVIK_OK);
    EXPECT_EQ(fixed.dev.present, 0);
}

// An unknown kind ends the walk with the error naming the device, the devices before it done.
TEST(DetachableDevices, UnknownKindIsRefused) {
    PinBoard b;
    KindDev fixed("FIXED", 0), odd("ODD", 3), after("AFTER", 0);
    for (KindDev* d : {&fixed, &odd, &after})
        b.add_dev(&d->dev);
    DebugLevel level(1);
    CapturedOutput out;
    EXPECT_EQ(st_update_detachable_i2c_devs(&b.tree.module, 1, 0), TAVIK_INT_ERROR);
    EXPECT_EQ(out.out(), "-E- tavik: Illegal is_detachble filed (3) on i2c_dev ODD\n");
    EXPECT_EQ(fixed.dev.present, 1);
    EXPECT_EQ(after.dev.present, 0);
}

// A slot row of an unknown presence kind is refused with the kind and the slot's name.
TEST(DetachableDevices, UnknownPresenceKindOfASlot) {
    subsystem parent;
    const subsystem_slot slot{"L07", "", SUBSYS_ZM163, 5, 0x3b, 0};
    uint8_t present = 0xAA, reset_mode = 0xAA;
    DebugLevel level(1);
    CapturedOutput out;
    EXPECT_EQ(st_check_subsys_pres(&parent, nullptr, &slot, 0, &present, &reset_mode), TAVIK_INT_ERROR);
    EXPECT_EQ(out.out(), "-E- tavik: BAD is_detachable field (5)on L07 subsystem\n");
    EXPECT_EQ(present, 0);
}

// ---- The board's GPIO settings ----

// Rows naming the expander "GP32" (at 0x20): the whole device, or pins by name.
init_gpio_row row_of(uint8_t count, std::vector<const char*> pins, const char* dev = "GP32") {
    init_gpio_row row{};
    row.dev = dev;
    row.num_pins = count;
    for (size_t i = 0; i < pins.size() && i < INIT_GPIO_MAX_PINS; ++i)
        row.pins[i] = pins[i];
    return row;
}

// Every row is checked before a pin is touched: a row of 51 pins, or one with an empty pin
// name, is refused with its line and the expander of the good row before it stays as it was.
TEST(BoardGpioSettings, BadInitRowsTouchNothing) {
    struct Case {
        init_gpio_row bad;
        const char* line;
    };
    const Case cases[] = {
        {row_of(51, {}, "GP33"),
         "-E- tavik: Number of pins of GPIO GP33 (module: \"/PS1\") is (51) which is greater than allowed "
         "(50).\n"},
        {row_of(2, {"0.1", ""}),
         "-E- tavik: Pin number 1 on the init_gpio of  GP32 (module: \"/PS1\") is null.\n"},
        {row_of(2, {"0.1", nullptr}),
         "-E- tavik: Pin number 1 on the init_gpio of  GP32 (module: \"/PS1\") is null.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PinBoard b;
        char name[] = "/PS1";
        b.tree.module.hier_name = name;
        PinExpander& e = b.add(0x20, {{"0.1", OUTPUT, 1, "LED"}}, nullptr, false);
        const init_gpio_row rows[] = {row_of(255, {}), c.bad};
        DebugLevel level(1);
        CapturedOutput out;
        EXPECT_EQ(init_needed_gpios(&b.tree.module, rows, 2), TAVIK_INT_ERROR);
        EXPECT_EQ(out.out(), c.line);
        EXPECT_TRUE(e.chip->log().empty());
        b.tree.module.hier_name = nullptr;
    }
}

// A row of 255 initialises the whole expander; a row of names initialises those pins.
TEST(BoardGpioSettings, InitRowsSetTheirPins) {
    for (const init_gpio_row& row : {row_of(255, {}), row_of(1, {"0.1"})}) {
        PinBoard b;
        PinExpander& e = b.add(0x20, {{"0.1", OUTPUT, 1, "LED"}}, nullptr, false);
        ASSERT_EQ(init_needed_gpios(&b.tree.module, &row, 1), TAVIK_OK);
        EXPECT_EQ(e.direction("0.1"), 0);
        EXPECT_EQ(e.latch("0.1"), 1);
    }
}

// The bus-reset GPIO: with TAVIK_IGNORE_HACKS set it is neither probed nor initialised;
// otherwise an absent one is dropped and a present one initialised.
TEST(BoardGpioSettings, BusResetGpioUnlessHacksAreIgnored) {
    struct Case {
        int ignore_hacks;
        uint8_t present;
        bool kept;
        bool written;
    };
    for (const Case& c : {Case{1, 0, true, false}, Case{1, 1, true, false}, Case{0, 0, false, false},
                          Case{0, 1, true, true}}) {
        SCOPED_TRACE(std::to_string(c.ignore_hacks) + " present " + std::to_string(c.present));
        PinBoard b;
        PinExpander& e = b.add(0x20, {{"0.2", RESET, 1, "I2C_RESET"}}, nullptr, false);
        e.dev.present = c.present;
        b.tree.module.bus_reset_gp = &e.dev;
        DebugLevel level(0);
        g_tavik_dbg.ignore_hacks = c.ignore_hacks;
        ASSERT_EQ(st_gpio_hacks(&b.tree.module, nullptr, 0), TAVIK_OK);
        EXPECT_EQ(b.tree.module.bus_reset_gp, c.kept ? &e.dev : nullptr);
        EXPECT_EQ(!e.chip->writes().empty(), c.written);
    }
}

// The bus reset initialises the devices that carry the children's power pins again, up to the
// first empty entry; one pin of a named device can be initialised alone.
TEST(BoardGpioSettings, PowerGpiosAndSinglePins) {
    PinBoard b;
    PinExpander& first = b.add(0x20, {{"0.1", OUTPUT, 1, "L01"}}, nullptr, false);
    PinExpander& second = b.add(0x21, {{"0.1", OUTPUT, 1, "L02"}}, nullptr, false);
    PinExpander& unlisted = b.add(0x22, {{"0.1", OUTPUT, 1, "L03"}}, nullptr, false);
    b.tree.module.st_pwr_gpios[0] = &first.dev;
    b.tree.module.st_pwr_gpios[1] = &second.dev;
    b.tree.module.st_pwr_gpios[3] = &unlisted.dev;  // after an empty entry
    ASSERT_EQ(st_init_pwr_on_gpios(&b.tree.module), TAVIK_OK);
    EXPECT_EQ(first.latch("0.1"), 1);
    EXPECT_EQ(second.latch("0.1"), 1);
    EXPECT_TRUE(unlisted.chip->log().empty());

    ASSERT_EQ(st_init_pin(&b.tree.module, "GP34", "0.1"), TAVIK_OK);
    EXPECT_EQ(unlisted.direction("0.1"), 0);
    EXPECT_EQ(unlisted.latch("0.1"), 1);
    EXPECT_EQ(st_init_pin(&b.tree.module, "GP99", "0.1"), TAVIK_NOT_EXIST_DEV);
}

// ---- The chassis' default pin tables ----

// The chassis' expander rows become the pin tables of the expanders of those names, with no
// bus access (the pins take them when initialised); a dry run does nothing and a row naming
// no device of the board is refused.
TEST(ChassisDefaultPins, ExpanderRowsReachTheirDevices) {
    for (bool dry : {false, true}) {
        PinBoard b;
        if (dry)
            b.dry_run();
        PinExpander& e = b.add(0x20, {{"0.3", OUTPUT, 0, "PS1_OFF"}}, nullptr, false);
        PinExpander chassis_rows("GP32", {{"0.3", OUTPUT, 1, "PS1_OFF"}});
        ASSERT_EQ(st_update_gpios_info(&b.tree.module, &chassis_rows.topo, 1), TAVIK_OK);
        const gpio_state* gpio = e.dev.extra_info.state_as<gpio_state>();
        ASSERT_NE(gpio, nullptr);
        EXPECT_EQ(gpio->pins, dry ? &e.topo : &chassis_rows.topo);
        EXPECT_TRUE(e.chip->log().empty());
    }
    PinBoard b;
    b.add(0x20, {{"0.3", OUTPUT, 1, "PS1_OFF"}}, nullptr, false);
    PinExpander elsewhere("GP_ELSEWHERE", {});
    EXPECT_EQ(st_update_gpios_info(&b.tree.module, &elsewhere.topo, 1), TAVIK_NOT_EXIST_DEV);
}

// The CPLD named by each pair's register map gets its general-purpose default pins.
TEST(ChassisDefaultPins, CpldPairsReachTheirCpld) {
    constexpr uint32_t kZm167 = 42;
    tavik::test::CpldChassis ch(kZm167, "CPLD1_MGMT");
    ASSERT_EQ(ch.open(MI_OPEN_NO_FRU_DETECT | MI_OPEN_WITHOUT_MODULES), TAVIK_OK);
    system_extra_info sys{};
    ASSERT_EQ(get_system_extra_info(kZm167, &sys), TAVIK_OK);
    ASSERT_GT(sys.num_of_cpld_pairs, 0u);
    const gpio_pin_info* gp = ch.map->gp_pins;
    ASSERT_NE(gp, nullptr);
    const uint8_t reg = ch.map->regs[gp->pin_ind].addr;
    ch.cpld->set_reg(reg, 0);
    ASSERT_EQ(st_update_cpld_info(ch.root(), sys.cpld_pairs, 1), TAVIK_OK);
    for (const gpio_pin_info* p = gp; p->type != CPLD_PIN_END; ++p)
        EXPECT_EQ((ch.cpld->reg(ch.map->regs[p->pin_ind].addr) >> p->bit_num) & 1, p->value) << p->cmp_name;

    const cpld_reg_map nowhere{"CPLD_NOWHERE", 0, 0, nullptr, nullptr, nullptr, nullptr};
    const cpld_pin_map_pair pair{&nowhere, nullptr};
    EXPECT_EQ(st_update_cpld_info(ch.root(), &pair, 1), TAVIK_NOT_EXIST_DEV);
}

// ---- Fans of a module on the board that hosts it ----

// Three fans at positions 1, 2 and 3, tachometer 9, before the hosting board's entries apply.
fan_info three_fans() {
    return {"FAN", 0, 3, {{1, 2, 20000.0, 30}, {2, 2, 20000.0, 30}, {3, 2, 20000.0, 30}}};
}

TEST(HostedFans, PositionsAndTachometerByModuleType) {
    const std::vector<hosted_slot_row> by_key = {{4, 5, 0x0B}, {6, 7, 0x0C}, {8, 9, 0x0B}};
    const std::vector<hosted_slot_row> by_index = {{11, 3, 0}, {12, 4, 1}};
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t parent_type;
        uint8_t index;
        uint16_t bus_id;
        uint8_t shndl;
        const std::vector<hosted_slot_row>* hosted;
        tavik_status rc;
        std::vector<uint8_t> positions;
        uint8_t tach;
        uint8_t mapped;
    };
    const Case cases[] = {
        {"fan module by slot bus", SUBSYS_FAN_59, 0, 0, 0x0B, 2, &by_key, TAVIK_OK, {4, 8, 3}, 9, 0},
        {"fan module of another bus", SUBSYS_FAN_59, 0, 0, 0x0C, 2, &by_key, TAVIK_OK, {6, 2, 3}, 7, 0},
        {"fan module by index", SUBSYS_ZM129_FAN, 0, 0x0C, 0x33, 2, &by_key, TAVIK_OK, {6, 2, 3}, 7, 0},
        {"fan drawer by handle", SUBSYS_CPLD_FAN, 0, 0, 0x33, 0x0B, &by_key, TAVIK_OK, {4, 8, 3}, 9, 2},
        {"supply fan by index", SUBSYS_400W_PS, 0, 1, 0x33, 2, &by_index, TAVIK_OK, {12, 2, 3}, 4, 0},
        {"supply fan beyond the entries",
         SUBSYS_400W_PS,
         0,
         3,
         0x33,
         2,
         &by_index,
         TAVIK_INT_ERROR,
         {1, 2, 3},
         0xEE,
         0},
        {"fan tray of ZM171: the last entry",
         SUBSYS_FAN_85,
         SUBSYS_ZM171,
         0,
         0x33,
         0x0B,
         &by_key,
         TAVIK_OK,
         {8, 2, 3},
         9,
         0},
        {"fan tray of ZM183: every entry",
         SUBSYS_FAN_85,
         SUBSYS_ZM183,
         0,
         0x33,
         0x0B,
         &by_key,
         TAVIK_OK,
         {4, 8, 3},
         9,
         0},
        {"fan tray of another board",
         SUBSYS_FAN_85,
         SUBSYS_ZM158,
         0,
         0x33,
         0x0B,
         &by_key,
         TAVIK_OK,
         {1, 2, 3},
         0xEE,
         0},
        {"spine card", SUBSYS_ZM162, 0, 0, 0x0B, 0x0B, &by_key, TAVIK_OK, {1, 2, 3}, 0xEE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tavik::test::SmallTree t;
        t.root.slot.subsystem_type = c.parent_type;
        t.module.slot.subsystem_type = c.type;
        t.module.status.index = c.index;
        t.module.slot.bus_id = c.bus_id;
        t.module.shndl = c.shndl;
        fan_info fan = three_fans();
        uint8_t tach = 0xEE, mapped = 0;
        EXPECT_EQ(st_hosted_fan_row(&t.module, &fan, &tach, &mapped, c.hosted->data(), c.hosted->size()),
                  c.rc);
        EXPECT_EQ((std::vector<uint8_t>{fan.fans[0].tach_id, fan.fans[1].tach_id, fan.fans[2].tach_id}),
                  c.positions);
        EXPECT_EQ(tach, c.tach);
        EXPECT_EQ(mapped, c.mapped);
    }
}

// A supply fan without an entry, and a key with more entries than a fan row holds, are
// refused with their lines.
TEST(HostedFans, RefusedEntries) {
    tavik::test::SmallTree t;
    char name[] = "/PS4";
    t.module.hier_name = name;
    fan_info fan = three_fans();
    uint8_t tach = 0, mapped = 0;
    {
        t.module.slot.subsystem_type = SUBSYS_400W_PS;
        t.module.status.index = 3;
        const hosted_slot_row two[] = {{1, 1, 0}, {2, 1, 1}};
        DebugLevel level(1);
        CapturedOutput out;
        EXPECT_EQ(st_hosted_fan_row(&t.module, &fan, &tach, &mapped, two, 2), TAVIK_INT_ERROR);
        EXPECT_EQ(out.out(), "-E- tavik: -E- No topology changeable info for the power supply fan /PS4\n");
    }
    {
        t.module.slot.subsystem_type = SUBSYS_FAN_59;
        t.module.slot.bus_id = 0x0B;
        std::vector<hosted_slot_row> eleven(FAN_INFO_MAX_FANS + 1, hosted_slot_row{1, 1, 0x0B});
        DebugLevel level(1);
        CapturedOutput out;
        EXPECT_EQ(st_hosted_fan_row(&t.module, &fan, &tach, &mapped, eleven.data(), eleven.size()),
                  TAVIK_INT_ERROR);
        EXPECT_EQ(out.out(), "-E- tavik: Fan FAN of /PS4: more than 10 fans in its hosted-slot entries\n");
    }
    t.module.hier_name = nullptr;
}

// A row whose controller sits in the parent, on a module without one, is refused.
TEST(HostedFans, ControllerInAMissingParent) {
    subsystem module;
    module.slot.subsystem_type = SUBSYS_FAN_59;
    i2c_dev fan;
    fan.dev_info.name = "FAN";
    i2c_dev* list[] = {&fan};
    module.i2c_devs_list = list;
    module.num_of_i2c_devs = 1;
    const fan_ctrl_info ctrl{"FAN", 1, "QD", 0};
    const fan_info row = three_fans();
    DebugLevel level(1);
    CapturedOutput out;
    EXPECT_EQ(init_fan_controller(&module, &ctrl, 1, &row, 1, nullptr, 0), TAVIK_INT_ERROR);
    EXPECT_EQ(out.out(),
              "-E- tavik: init_fan_controller: It seems that the parent subsystem is NULL, please check the "
              "legality of the fan ctrl info");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
