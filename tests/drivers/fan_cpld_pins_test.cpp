// CPLD fan controller with the catalogue and the CPLD driver: the ZM180 drawers' tachometer
// registers from their device rows, and the fans' direction pins on the parent's CPLD_TOR read
// through the CPLD driver (directly and through the tree's fan-direction query).

#include <gtest/gtest.h>

#include <cstring>
#include <map>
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
#include "tree/catalogue.h"
#include "tree/st_dev_access.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CpldChip;
using tavik::sim::SimFanCpld;
using tavik::sim::SimScope;

const i2c_dev_desc* row_named(const subsystem_devs_info& board, const char* name) {
    for (uint32_t i = 0; i < board.num_of_devs; ++i)
        if (std::strcmp(board.devs[i].name, name) == 0)
            return &board.devs[i];
    return nullptr;
}

// Drawer FAN1 of a ZM180 reads its first fan at its row's address and the second one next to it.
TEST(FanCpldCatalogue, Zm180DrawerReadsFromItsRowsAddress) {
    subsystem_devs_info board{};
    board_settings settings{};
    ASSERT_EQ(st_lookup_subsystem_devs_info(SUBSYS_ZM180, SUBSYS_UNKNOWN, &board, &settings), TAVIK_OK);
    const i2c_dev_desc* row = row_named(board, "FAN1");
    ASSERT_NE(row, nullptr);

    SimScope s;
    SimFanCpld cpld(s.sim, row->bus_id);
    tavik::test::SmallTree tree;
    tree.root.slot.subsystem_type = SUBSYS_ZM180;
    i2c_dev dev;
    dev.dev_info = *row;
    dev.bus_type = BUS_TYPE_LPC;
    dev.parent_subsystem = &tree.root;
    dev.hndl = tavik::test::kNoRecoveryProbe;
    std::unique_ptr<driver_state> state;
    ASSERT_EQ(fan_cpld_open(&state, &dev), TAVIK_OK);
    auto* fc = dynamic_cast<fan_cpld_state*>(state.get());
    ASSERT_NE(fc, nullptr);

    cpld.set(uint8_t(row->slave_addr - 1), 0);  // the register below the drawer: 30000 RPM if read
    cpld.set(row->slave_addr, 100);
    cpld.set(uint8_t(row->slave_addr + 1), 254);
    fan_speed_info speeds{};
    ASSERT_EQ(fan_cpld_get_fan_speeds(fc, &speeds), TAVIK_OK);
    ASSERT_EQ(speeds.num_of_fans, 2u);
    EXPECT_NEAR(speeds.speed[0], 9191.18, 0.005);
    EXPECT_NEAR(speeds.speed[1], 4444.08, 0.005);

    // No drawer numbers a tachometer 0, which would read below the controller's address.
    for (uint32_t d = 0; d < board.num_of_fans; ++d)
        for (uint8_t f = 0; f < board.fans[d].num_fans; ++f)
            EXPECT_GE(board.fans[d].fans[f].tach_id, 1) << board.fans[d].name << " fan " << int(f);
}

// Every fan of every drawer, local or the other CPU's, reads a register of its own: a drawer's
// row gives the controller's first tachometer register and its fan-table index.
TEST(FanCpldCatalogue, Zm180DrawersReadDistinctRegisters) {
    subsystem_devs_info board{};
    board_settings settings{};
    ASSERT_EQ(st_lookup_subsystem_devs_info(SUBSYS_ZM180, SUBSYS_UNKNOWN, &board, &settings), TAVIK_OK);
    std::map<unsigned, std::string> readers;
    int drawers = 0;
    for (uint32_t i = 0; i < board.num_of_devs; ++i) {
        const i2c_dev_desc& row = board.devs[i];
        if (row.type != CHASSIS_FAN && row.type != REMOTE_CHASSIS_FAN)
            continue;
        ++drawers;
        ASSERT_LT(row.first_mux_bus, board.num_of_fans) << row.name;
        const fan_info& fans = board.fans[row.first_mux_bus];
        for (uint8_t f = 0; f < fans.num_fans; ++f) {
            const unsigned reg = (row.slave_addr + fans.fans[f].tach_id - 1u) & 0xFFu;
            const auto [it, fresh] = readers.emplace(reg, row.name);
            EXPECT_TRUE(fresh) << row.name << " fan " << int(f) << " reads register " << reg << " of "
                               << it->second;
        }
    }
    EXPECT_EQ(drawers, 10);
}

cpld_reg_info reg(const char* name, uint8_t addr) {
    return cpld_reg_info{name, 0, 0, 0, addr, INFO, 0, 0x00, {}, "FAN_GP"};
}

gpio_pin_info pin(const char* cmp, uint8_t ind, uint8_t bit) {
    return gpio_pin_info{"FAN_GP", "N/E", cmp, INFO, ind, bit, CPLD_PIN_BIT, 1, CPLD_FIXUP_NONE};
}

// A chassis root with its CPLD_TOR on I2C carrying the direction pins of drawer FAN2 (and one
// of FAN1), and the drawer's fan controller in the LPC window.
struct DirectionBoard {
    static constexpr int kBus = 6;
    static constexpr uint8_t kAddr = 0x60;
    static constexpr uint8_t kDirReg = 0x36;

    DirectionBoard() {
        regs = {reg("FAN_DIR_REG", kDirReg)};
        pins = {pin("FAN1:0:DIR", 0, 0), pin("FAN2:0:DIR", 0, 2), pin("FAN2:1:DIR", 0, 3),
                gpio_pin_info{"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE}};
        map = cpld_reg_map{"CPLD_TOR", 1, 0, pins.data(), nullptr, nullptr, regs.data()};
        chip = std::make_shared<CpldChip>(map);
        s.sim.add_chip(kBus, kAddr, chip);

        tree.root.slot.subsystem_type = SUBSYS_ZM171;
        tree.root.hier_name = const_cast<char*>("");
        tree.place_i2c(tor, kBus, kAddr, &tree.root);
        tor.dev_info.type = CPLD_TOR_42;
        tor.dev_info.name = "CPLD_TOR";
        tor.hier_name = const_cast<char*>("/CPLD_TOR");
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(cpld_create(&tor, &map, CPLD_TOR_42, 3, kAddr, &st), TAVIK_OK);
        tor.extra_info.set_state(std::move(st));
        root_devs[0] = &tor;
        tree.root.i2c_devs_list = root_devs;
        tree.root.num_of_i2c_devs = 1;

        tree.module.slot.subsystem_type = SUBSYS_CPLD_FAN;
        tree.module.slot.name = "FAN2";
        fan.dev_info.name = "FAN";
        fan.dev_info.type = CHASSIS_FAN;
        fan.dev_info.slave_addr = 0x88;
        fan.bus_type = BUS_TYPE_LPC;
        fan.parent_subsystem = &tree.module;
        fan.hndl = tavik::test::kNoRecoveryProbe;
        EXPECT_EQ(fan_cpld_open(&st, &fan), TAVIK_OK);
        fan.extra_info.set_state(std::move(st));
        fc = fan.extra_info.state_as<fan_cpld_state>();
        EXPECT_EQ(fan_cpld_init_fan_info(fc, 0x105, &two_fans, 0, "FAN2", 2), TAVIK_OK);
    }
    ~DirectionBoard() {
        tree.root.hier_name = nullptr;
        tor.hier_name = nullptr;
    }

    SimScope s;
    SimFanCpld fan_cpld{s.sim, 0x2500};
    std::vector<cpld_reg_info> regs;
    std::vector<gpio_pin_info> pins;
    cpld_reg_map map{};
    std::shared_ptr<CpldChip> chip;
    tavik::test::SmallTree tree;
    i2c_dev tor;
    i2c_dev* root_devs[1] = {};
    i2c_dev fan;
    fan_cpld_state* fc = nullptr;
    const fan_info two_fans = {"FAN2", 0, 2, {{1, 2, 23000.0, 30}, {2, 2, 23000.0, 30}}};
};

// Fan j of the drawer is pin "FAN2:j:DIR"; FAN1's pin beside them is not asked.
TEST(FanCpldDirection, PinsOfTheDrawerOnTheParentsCpld) {
    const struct {
        uint8_t reg;
        uint32_t first, second;
    } cases[] = {{0x04, 1, 0}, {0x08, 0, 1}, {0x0C, 1, 1}, {0x01, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reg));
        DirectionBoard b;
        b.chip->set_reg(DirectionBoard::kDirReg, c.reg);
        fan_direction_info dirs{};
        dirs.dev = &b.fan;
        ASSERT_EQ(fan_cpld_get_fan_dir(b.fc, &dirs), TAVIK_OK);
        EXPECT_EQ(dirs.num_of_fans, 2u);
        EXPECT_EQ(dirs.direction[0], c.first);
        EXPECT_EQ(dirs.direction[1], c.second);

        // The tree's query on the drawer reaches the same pins and keeps the status in the record.
        dirs = {};
        dirs.query_status = 77;
        ASSERT_EQ(st_get_fan_direction(&b.tree.module, &b.fan, 2, &dirs), TAVIK_OK);
        EXPECT_EQ(dirs.dev, &b.fan);
        EXPECT_EQ(dirs.query_status, 0u);
        EXPECT_EQ(dirs.direction[0], c.first);
        EXPECT_EQ(dirs.direction[1], c.second);
    }
}

// A CPLD that does not answer ends the read with the bus status, which the tree's query
// returns and keeps in the record.
TEST(FanCpldDirection, CpldThatDoesNotAnswer) {
    DirectionBoard b;
    b.s.sim.fail_forever(DirectionBoard::kBus, DirectionBoard::kAddr);
    fan_direction_info dirs{};
    dirs.dev = &b.fan;
    const tavik_status rc = fan_cpld_get_fan_dir(b.fc, &dirs);
    EXPECT_NE(rc, TAVIK_OK);
    dirs = {};
    EXPECT_EQ(st_get_fan_direction(&b.tree.module, &b.fan, 2, &dirs), rc);
    EXPECT_EQ(dirs.query_status, uint32_t(rc));
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
