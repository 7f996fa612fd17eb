// A supply's power, feed and input class on hand-built records: the health pin on the chassis'
// expander, the older supplies' "DIG_STATUS" expander on the module; the budget over such a
// tree; the other spine's reset pins and the two board-type predicates.

#include "tree/st_ps_readings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/enums.h"
#include "sim/chips/psu_monitors.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/tree/expander_board.h"
#include "tree/st_power_budget.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::DebugLevel;
using tavik::test::PinBoard;
using tavik::test::PinExpander;

constexpr int32_t kUntouched = 0x5A5A;

// One supply "PS1" under a chassis whose expander carries its health line, with the older
// supplies' status expander on the module.
struct SupplyBoard {
    explicit SupplyBoard(uint32_t type, const char* slot = "PS1") {
        b.tree.module.slot.name = slot;
        b.tree.module.slot.subsystem_type = type;
        health = &b.add(0x20, {{"0.0", HEALTH, 0, std::string(slot) + ":HEALTH"}}, &b.tree.root);
        dig = std::make_shared<tavik::sim::Pcf8574>();
        b.s.sim.add_chip(tavik::test::kPinBus, 0x38, dig);
        b.tree.place_i2c(dig_dev, tavik::test::kPinBus, 0x38);
        dig_dev.dev_info.type = PCF8574;
        dig_dev.dev_info.name = "DIG_STATUS";
        dig_dev.mfile = &b.stream;
        b.add_dev(&dig_dev);
        children.push_back(&b.tree.module);
        b.tree.root.subsystems_list = children.data();
        b.tree.root.num_of_subsystems = 1;
        b.s.sim.clear_transfers();
    }
    subsystem* ps() { return &b.tree.module; }
    void set_health(bool level) { health->drive("0.0", level); }

    PinBoard b;
    PinExpander* health = nullptr;
    std::shared_ptr<tavik::sim::Pcf8574> dig;
    i2c_dev dig_dev;
    std::vector<subsystem*> children;
};

size_t transfers_to(const tavik::sim::SimHost& sim, uint8_t addr) {
    size_t n = 0;
    for (const auto& t : sim.transfers())
        for (const auto& m : t.msgs)
            if (t.bus == tavik::test::kPinBus && m.addr == addr) {
                ++n;
                break;
            }
    return n;
}

TEST(TreePsReadings, HealthMeansDeliveringAtZeroOnlyForTheOlderSupplies) {
    const struct {
        uint32_t type;
        uint8_t health;
        bool good;
    } cases[] = {
        {SUBSYS_ZM110, 0, true},        {SUBSYS_ZM110, 1, false},     {SUBSYS_ZM151, 0, true},
        {SUBSYS_ZM152, 1, false},       {SUBSYS_TOLVEK_PS, 0, false}, {SUBSYS_TOLVEK_PS, 1, true},
        {SUBSYS_ZM186, 0x80, true},     {SUBSYS_400W_PS, 0, false},   {SUBSYS_WARDEL_BBU_PS, 1, true},
        {SUBSYS_SYS_200G_PS, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ps_health_is_good(c.type, c.health), c.good) << c.type << " health " << int(c.health);
}

// Each supply type by its health line and, for the older 41 and 55, the status byte: the
// watts, the input class, and the record's FRU power where the figure follows the pins.
TEST(TreePsReadings, SuppliedPowerAndVoltageByType) {
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t exact;  // the older external supply's kind from its FRU, 0 none
        bool health;
        uint8_t dig;
        int32_t watts;  // kUntouched: left as it was
        int32_t volt;
        uint16_t fru_power;
        bool dig_read;  // the status byte was read for the power
    };
    // clang-format off
    const Case cases[] = {
        {"ZM110 delivering at 0",     SUBSYS_ZM110,     0,            false, 0x00, 1008,       1, 1008, false},
        {"ZM110 failing",             SUBSYS_ZM110,     0,            true,  0x00, kUntouched, 1, 0,    false},
        {"ZM151 high class",          SUBSYS_ZM151,     0,            false, 0x80, 1670,       1, 1670, true},
        {"ZM152 low class",           SUBSYS_ZM152,     0,            false, 0x7F, 1200,       0, 1200, true},
        {"ZM151 failing",             SUBSYS_ZM151,     0,            true,  0x80, kUntouched, 1, 0,    false},
        {"400 W slot with a ZM151",   SUBSYS_400W_PS,   SUBSYS_ZM151, false, 0xFF, 1670,       1, 1670, true},
        {"400 W slot with a ZM110",   SUBSYS_400W_PS,   SUBSYS_ZM110, false, 0x00, 1008,       1, 1008, false},
        {"TOLVEK delivering",         SUBSYS_TOLVEK_PS, 0,            true,  0x00, 2500,       1, 0,    false},
        {"TOLVEK failing",            SUBSYS_TOLVEK_PS, 0,            false, 0x00, kUntouched, 1, 0,    false},
        {"ZM186 delivering",          SUBSYS_ZM186,     0,            true,  0x00, 3000,       1, 0,    false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SupplyBoard s(c.type);
        s.ps()->ps_exact_type = c.exact;
        s.set_health(c.health);
        s.dig->pins = c.dig;
        const uint32_t expect_type = c.exact ? c.exact : c.type;
        int32_t type = -1;
        int32_t watts = kUntouched;
        ASSERT_EQ(st_get_ps_supplied_power(s.ps(), &type, &watts), TAVIK_OK);
        EXPECT_EQ(watts, c.watts);
        EXPECT_EQ(type, int32_t(expect_type));
        EXPECT_EQ(s.ps()->fru_power1, c.fru_power);
        EXPECT_EQ(transfers_to(s.b.s.sim, 0x38) > 0, c.dig_read);

        type = -1;
        int32_t volt = kUntouched;
        ASSERT_EQ(st_get_ps_voltage(s.ps(), &type, &volt), TAVIK_OK);
        EXPECT_EQ(volt, c.volt);
        EXPECT_EQ(type, int32_t(expect_type));
    }
}

TEST(TreePsReadings, AbsentUnsupportedAndFailingSupplies) {
    SupplyBoard s(SUBSYS_PS_58);
    int32_t type = -1;
    int32_t out = kUntouched;
    EXPECT_EQ(st_get_ps_supplied_power(s.ps(), &type, &out), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_get_ps_grid(s.ps(), &type, &out), TAVIK_UNSUPPORTED_SYS);
    EXPECT_EQ(st_get_ps_voltage(s.ps(), &type, &out), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(s.b.s.sim.transfer_count(), 0u) << "a type without a figure reads no pin";

    s.ps()->slot.subsystem_type = SUBSYS_TOLVEK_PS;
    s.ps()->status.is_present = 0;
    EXPECT_EQ(st_get_ps_supplied_power(s.ps(), &type, &out), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(st_get_ps_grid(s.ps(), &type, &out), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(st_get_ps_voltage(s.ps(), &type, &out), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(out, kUntouched);

    EXPECT_EQ(st_get_ps_supplied_power(nullptr, &type, &out), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_ps_supplied_power(s.ps(), &type, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_ps_grid(s.ps(), &type, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_ps_voltage(nullptr, &type, &out), TAVIK_BAD_PARAMS);

    // A health line that does not answer, and an older supply whose status expander does
    // not: the failure comes back and the outputs stay as they were.
    s.ps()->status.is_present = 1;
    s.b.s.sim.fail_forever(tavik::test::kPinBus, 0x20);
    EXPECT_NE(st_get_ps_supplied_power(s.ps(), &type, &out), TAVIK_OK);
    EXPECT_EQ(out, kUntouched);
    SupplyBoard older(SUBSYS_ZM151);
    older.set_health(false);
    older.b.s.sim.fail_forever(tavik::test::kPinBus, 0x38);
    EXPECT_NE(st_get_ps_supplied_power(older.ps(), &type, &out), TAVIK_OK);
    EXPECT_NE(st_get_ps_voltage(older.ps(), &type, &out), TAVIK_OK);
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(older.ps()->fru_power1, 0);
    older.dig_dev.dev_info.name = "OTHER";
    EXPECT_EQ(st_get_ps_voltage(older.ps(), &type, &out), TAVIK_NOT_EXIST_DEV);
}

// The feed: the number in the slot name against the chassis' split.
TEST(TreePsReadings, GridBySlotNumberAndSystem) {
    struct Case {
        const char* slot;
        int32_t system;
        tavik_status rc;
        int32_t grid;
    };
    // clang-format off
    const Case cases[] = {
        {"PS5",   SYS_ZM165, TAVIK_OK,         0},  // TOLVEK_648 splits above 5
        {"PS6",   SYS_ZM165, TAVIK_OK,         1},
        {"PS10",  SYS_ZM165, TAVIK_OK,         1},
        {"PS0x6", SYS_ZM165, TAVIK_OK,         1},  // a C literal: hexadecimal
        {"PS010", SYS_ZM165, TAVIK_OK,         1},  // octal 8
        {"PS3",   SYS_ZM166, TAVIK_OK,         0},
        {"PS4",   SYS_ZM166, TAVIK_OK,         1},
        {"PS2",   SYS_ZM168, TAVIK_OK,         0},
        {"PS3",   SYS_ZM167, TAVIK_OK,         1},
        {"PS2",   SYS_QD_BABY, TAVIK_OK,       1},
        {"PS8",   SYS_ZM181, TAVIK_OK,         0},
        {"PS9",   SYS_ZM181, TAVIK_OK,         1},
        {"PS6",   SYS_ZM136, TAVIK_OK,         1},
        {"PSx",   SYS_ZM165, TAVIK_BAD_PARAMS, kUntouched},
        {"PS6a",  SYS_ZM165, TAVIK_BAD_PARAMS, kUntouched},
        {"P",     SYS_ZM165, TAVIK_BAD_PARAMS, kUntouched},
        {"PS1",   SYS_ZM171, TAVIK_UNSUPPORTED_SYS, kUntouched},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + " system " + std::to_string(c.system));
        SupplyBoard s(SUBSYS_TOLVEK_PS, c.slot);
        s.b.tree.root.status.system_type = c.system;
        int32_t type = -1;
        int32_t grid = kUntouched;
        EXPECT_EQ(st_get_ps_grid(s.ps(), &type, &grid), c.rc);
        EXPECT_EQ(grid, c.grid);
        EXPECT_EQ(type, c.rc == TAVIK_OK ? int32_t(SUBSYS_TOLVEK_PS) : -1);
    }
    SupplyBoard s(SUBSYS_TOLVEK_PS);
    s.b.tree.root.status.system_type = SYS_ZM171;
    DebugLevel errors(1);
    CapturedOutput out;
    int32_t grid = 0;
    st_get_ps_grid(s.ps(), nullptr, &grid);
    EXPECT_EQ(out.out(), "-E- tavik: Wrong subsystem type 67 for system type 51\n");
}

// The budget over a tree of one supply: an older supply counts at health 0, the others at
// any other value; a failing read ends the walk with its status.
TEST(TreePsReadings, BudgetOverOneSupply) {
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t exact;
        bool health;
        uint8_t dig;
        uint32_t watts;
        uint8_t all_good;
    };
    // clang-format off
    const Case cases[] = {
        {"ZM110 at 0",               SUBSYS_ZM110,     0,            false, 0,    1008, 1},
        {"ZM110 at 1",               SUBSYS_ZM110,     0,            true,  0,    0,    0},
        {"ZM151 high class at 0",    SUBSYS_ZM151,     0,            false, 0x80, 1670, 1},
        {"400 W slot, ZM152 at 0",   SUBSYS_400W_PS,   SUBSYS_ZM152, false, 0x00, 1200, 1},
        {"TOLVEK at 1",              SUBSYS_TOLVEK_PS, 0,            true,  0,    2500, 1},
        {"TOLVEK at 0",              SUBSYS_TOLVEK_PS, 0,            false, 0,    0,    0},
        {"battery-backed at 0",      SUBSYS_WARDEL_BBU_PS, 0,        false, 0,    0,    0},
        {"battery-backed at 1",      SUBSYS_WARDEL_BBU_PS, 0,        true,  0,    0,    1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SupplyBoard s(c.type);
        s.ps()->ps_exact_type = c.exact;
        s.set_health(c.health);
        s.dig->pins = c.dig;
        uint32_t watts = 0xFFFF;
        ASSERT_EQ(st_get_system_supplied_power(&s.b.tree.root, &watts), TAVIK_OK);
        EXPECT_EQ(watts, c.watts);
        uint8_t all_good = 0xEE;
        ASSERT_EQ(st_is_all_ps_good_health(&s.b.tree.root, &all_good), TAVIK_OK);
        EXPECT_EQ(all_good, c.all_good);
        // The budget leaves the record's FRU power alone.
        EXPECT_EQ(s.ps()->fru_power1, 0);
    }

    SupplyBoard absent(SUBSYS_TOLVEK_PS);
    absent.ps()->status.is_present = 0;
    uint32_t watts = 0xFFFF;
    uint8_t all_good = 0xEE;
    EXPECT_EQ(st_get_system_supplied_power(&absent.b.tree.root, &watts), TAVIK_OK);
    EXPECT_EQ(watts, 0u);
    EXPECT_EQ(st_is_all_ps_good_health(&absent.b.tree.root, &all_good), TAVIK_OK);
    EXPECT_EQ(all_good, 1) << "no supply present: nothing in bad health";
    EXPECT_EQ(absent.b.s.sim.transfer_count(), 0u);

    SupplyBoard failing(SUBSYS_ZM151);
    failing.set_health(false);
    failing.b.s.sim.fail_forever(tavik::test::kPinBus, 0x38);
    EXPECT_NE(st_get_system_supplied_power(&failing.b.tree.root, &watts), TAVIK_OK);
    EXPECT_EQ(watts, 0u);
    failing.b.s.sim.fail_forever(tavik::test::kPinBus, 0x20);
    all_good = 0xEE;
    EXPECT_NE(st_is_all_ps_good_health(&failing.b.tree.root, &all_good), TAVIK_OK);
    EXPECT_EQ(all_good, 0);
    EXPECT_EQ(st_get_system_supplied_power(nullptr, &watts), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_is_all_ps_good_health(&failing.b.tree.root, nullptr), TAVIK_BAD_PARAMS);
}

// The other spine's reset: the override pin of the board, the pulse on the other main
// spine's "SYS_RST" only in a tree opened for high availability (else TAVIK_NO_HA), nothing
// on a ZM180, opened for it or not.
TEST(TreePsReadings, OtherSpineResets) {
    PinBoard b;
    b.tree.root.slot.subsystem_type = SUBSYS_ZM164;
    PinExpander& board = b.add(0x20, {{"0.0", OUTPUT, 1, "FORCE_S_RST_NON_ACTIVE_TX"}}, &b.tree.root);
    b.tree.module.slot.name = "S02";
    PinExpander& spine = b.add(0x21, {{"0.1", OUTPUT, 1, "SYS_RST"}});
    std::vector<subsystem*> children = {&b.tree.module};
    b.tree.root.subsystems_list = children.data();
    b.tree.root.num_of_subsystems = 1;
    b.tree.root.other_main_spine = "S02";

    ASSERT_EQ(st_set_other_spine_reset_ovrd(&b.tree.root, 0), TAVIK_OK);
    EXPECT_EQ(board.latch("0.0"), 0);
    ASSERT_EQ(st_set_other_spine_reset_ovrd(&b.tree.root, 1), TAVIK_OK);
    EXPECT_EQ(board.latch("0.0"), 1);

    // Not opened for high availability: nothing moves, and the caller hears it.
    b.s.sim.clear_transfers();
    ASSERT_EQ(st_set_other_spine_sys_reset(&b.tree.root), TAVIK_NO_HA);
    EXPECT_EQ(b.s.sim.transfer_count(), 0u);

    b.tree.root.status.ha_open = 1;
    spine.chip->clear_log();
    const size_t sleeps = b.s.sim.sleep_count();
    ASSERT_EQ(st_set_other_spine_sys_reset(&b.tree.root), TAVIK_OK);
    EXPECT_EQ(spine.latch("0.1"), 1);
    EXPECT_EQ(b.s.sim.sleep_count(), sleeps + 1);
    // Low, then high again: two writes of the output port.
    std::vector<uint8_t> port0;
    for (const auto& w : spine.chip->log())
        if (w.write && w.reg == tavik::sim::Pca9555::kOutput && !w.data.empty())
            port0.push_back(w.data[0] & 0x02);
    EXPECT_EQ(port0, (std::vector<uint8_t>{0x00, 0x02}));

    b.tree.root.other_main_spine = "S03";
    EXPECT_EQ(st_set_other_spine_sys_reset(&b.tree.root), TAVIK_NOT_EXIST_DEV);

    // A ZM180 board has neither pin to drive.
    b.tree.root.slot.subsystem_type = SUBSYS_ZM180;
    b.tree.root.other_main_spine = "S02";
    b.s.sim.clear_transfers();
    EXPECT_EQ(st_set_other_spine_reset_ovrd(&b.tree.root, 0), TAVIK_OK);
    EXPECT_EQ(st_set_other_spine_sys_reset(&b.tree.root), TAVIK_OK);
    b.tree.root.status.ha_open = 0;
    EXPECT_EQ(st_set_other_spine_sys_reset(&b.tree.root), TAVIK_OK);
    EXPECT_EQ(b.s.sim.transfer_count(), 0u);
    EXPECT_EQ(board.latch("0.0"), 1);
}

TEST(TreePsReadings, RegulatorStatusBoardsAndInterruptDigest) {
    subsystem s;
    s.slot.name = "MGMT";
    for (uint32_t type = 0; type < SUBSYSTEM_TYPE_COUNT; ++type) {
        s.slot.subsystem_type = type;
        const bool tps = type == 87 || type == 89 || type == 90 || type == 95 || type == 98 || type == 100 ||
                         type == 101 || type == 102;
        EXPECT_EQ(st_has_tps_status(&s), tps ? TAVIK_OK : TAVIK_UNSUPPORTED_SUBSYS) << type;
    }
    EXPECT_EQ(st_has_tps_status(nullptr), TAVIK_BAD_PARAMS);

    uint32_t digest = 0xABCD;
    uint32_t mask = 0x1234;
    EXPECT_EQ(st_get_interrupts_digest(&s, 3, &digest, &mask), TAVIK_OK);
    EXPECT_EQ(digest, 0xABCDu);
    EXPECT_EQ(mask, 0x1234u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
