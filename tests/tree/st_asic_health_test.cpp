// A line card's switch ASICs as its CPLD tells them: the rails each ASIC reports down, the two
// health pins of each ASIC, the ASIC index of a board, and the firmware and kernel-device
// tests of the cards' ASICs.
#include "tree/st_asic_health.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "access/bus/kernel_client.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/dry_tree.h"
#include "tree/catalogue.h"
#include "tree/st_dev_init.h"
#include "tree/st_queries.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;

TEST(AsicRails, RailsReportedDown) {
    struct Case {
        uint32_t type;
        bool second;
        uint8_t reg;
        const char* list;
    };
    const Case cases[] = {
        {SUBSYS_ZM163, false, 0xFF, "\n"},
        {SUBSYS_ZM163, false, 0x7E, "48V \n"},  // bit 0 carries no rail
        {SUBSYS_ZM162, true, 0xDB, "3.3V_AUX Vcore_HDB \n"},
        {SUBSYS_ZM178, false, 0x7C, "5.0V_DRV 1.8V_HDB \n"},
        {SUBSYS_ZM179, false, 0x3F, "12V_HDB1 \n"},
        {SUBSYS_ZM179, true, 0x00, "1.8V_HDB 3.3V_HDB Vcore_HDB 1.2V_HDB1 12V_HDB1 \n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(st_pg_rail_list(c.type, c.second, c.reg), c.list) << c.type << " " << int(c.reg);
}

// TOLVEK_108 opened plain, with the registers of a leaf card's CPLD at hand.
struct Leaf {
    Leaf() {
        EXPECT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM168, chassis));
        DebugLevel level(0);
        EXPECT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0), TAVIK_OK);
        EXPECT_EQ(st_find_subsystem(handle->root, "L01", &leaf), TAVIK_OK);
        EXPECT_EQ(st_find_subsystem(handle->root, "S01", &spine), TAVIK_OK);
        EXPECT_EQ(st_find_subsystem(handle->root, "FAN1", &fan), TAVIK_OK);
        cpld = std::dynamic_pointer_cast<tavik::sim::CpldChip>(chassis.chips["/L01/MODULE_I2C_MUX"]);
        spine_cpld = std::dynamic_pointer_cast<tavik::sim::CpldChip>(chassis.chips["/S01/MODULE_I2C_MUX"]);
        subsystem_devs_info desc{};
        board_settings settings{};
        EXPECT_EQ(
            st_lookup_subsystem_devs_info(SUBSYS_ZM163, handle->root->slot.subsystem_type, &desc, &settings),
            TAVIK_OK);
        map = desc.cpld_map1;
    }
    ~Leaf() {
        if (handle)
            mi_close(handle);
    }
    uint8_t reg_of(const char* comp) const {
        for (const gpio_pin_info* p = map->cmp_pins; p->type != CPLD_PIN_END; ++p)
            if (std::strcmp(p->cmp_name, comp) == 0)
                return map->regs[p->pin_ind].addr;
        ADD_FAILURE() << comp;
        return 0;
    }

    SimScope scope;
    tavik::sim::Chassis chassis;
    mi_handle* handle = nullptr;
    subsystem* leaf = nullptr;
    subsystem* spine = nullptr;
    subsystem* fan = nullptr;
    std::shared_ptr<tavik::sim::CpldChip> cpld;
    std::shared_ptr<tavik::sim::CpldChip> spine_cpld;
    const cpld_reg_map* map = nullptr;
};

// The flag and the notice name the rails of the first ASIC that reports one down; the second
// ASIC's are told only while the first is good. A board without switch-ASIC rails leaves the
// flag alone.
TEST(AsicRails, PowerGoodOfATwoAsicCard) {
    Leaf t;
    ASSERT_NE(t.cpld, nullptr);
    const uint8_t first = t.reg_of("PG_Status_REG_1"), second = t.reg_of("PG_Status_REG_2");
    struct Case {
        uint8_t reg1, reg2;
        uint8_t flag;
        const char* notice;
    };
    const Case cases[] = {
        {0xFF, 0xFF, 0, ""},
        {0xFF, 0xDF, 1, "-N- tavik: L01 ASIC2 no power good for Vcore_HDB \n\n"},
        {0x7F, 0xDF, 1, "-N- tavik: L01 ASIC1 no power good for  48V \n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        t.cpld->set_reg(first, c.reg1);
        t.cpld->set_reg(second, c.reg2);
        uint8_t flag = 0xEE;
        DebugLevel level(1);
        CapturedOutput out;
        ASSERT_EQ(st_get_system_power_good(t.leaf, &flag), TAVIK_OK);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(out.out(), c.notice);
    }
    uint8_t flag = 0xEE;
    EXPECT_EQ(st_get_system_power_good(t.fan, &flag), TAVIK_OK);
    EXPECT_EQ(flag, 0xEE);
}

// Health is 2 x HEALTH1 + HEALTH0, read afresh each time. A type-82 card's second ASIC drives
// the "_2" pins; a type-81 card reads the plain pins for any index.
TEST(AsicHealthPins, PinsOfEachAsic) {
    Leaf t;
    const uint8_t reg = t.reg_of("SW_HEALTH0");
    // First ASIC reduced (1), second booting (3).
    t.cpld->set_reg(reg, static_cast<uint8_t>(1 | (3 << 2)));
    t.spine_cpld->set_reg(reg, static_cast<uint8_t>(3 | (1 << 2)));
    struct Case {
        subsystem* card;
        uint32_t asic;
        uint32_t health;
    };
    const uint32_t leaf_base = t.leaf->status.asic_index_base, spine_base = t.spine->status.asic_index_base;
    for (const Case& c : {Case{t.leaf, leaf_base, 1}, Case{t.leaf, leaf_base + 1, 3},
                          Case{t.spine, spine_base, 3}, Case{t.spine, spine_base + 1, 3}}) {
        SCOPED_TRACE(std::string(c.card->slot.name) + " " + std::to_string(c.asic));
        uint32_t health = 0xEE;
        ASSERT_EQ(st_get_sw_health(c.card, &health, c.asic), TAVIK_OK);
        EXPECT_EQ(health, c.health);
    }
    t.cpld->set_reg(reg, static_cast<uint8_t>(2 | (2 << 2)));
    uint32_t health = 0;
    ASSERT_EQ(st_get_sw_health(t.leaf, &health, leaf_base + 1), TAVIK_OK);
    EXPECT_EQ(health, 2u);
}

// A board without a switch ASIC is refused with its type and name; a dry run reads nothing
// and answers health 0.
TEST(AsicHealthPins, UnsupportedBoardAndDryRun) {
    {
        Leaf t;
        uint32_t health = 0xEE;
        DebugLevel level(1);
        CapturedOutput out;
        EXPECT_EQ(st_get_sw_health(t.fan, &health, 0), TAVIK_UNSUPPORTED_SUBSYS);
        EXPECT_EQ(out.out(), "-E- tavik: QD Health query on unsupported subsystem " +
                                 std::to_string(SUBSYS_TOLVEK_FAN) + ", /FAN1\n");
        EXPECT_EQ(health, 0u);
    }
    SimScope scope;
    tavik::test::DryTree dry(SYS_ZM168);
    ASSERT_EQ(dry.open(), TAVIK_OK);
    subsystem* leaf = nullptr;
    ASSERT_EQ(st_find_subsystem(dry.root, "L01", &leaf), TAVIK_OK);
    uint32_t health = 0xEE;
    EXPECT_EQ(st_get_sw_health(leaf, &health, leaf->status.asic_index_base), TAVIK_OK);
    EXPECT_EQ(health, 0u);
    EXPECT_EQ(scope.sim.total_hardware_calls(), 0u);
}

// The management boards of the big chassis number their own ASICs apart; other boards give
// their index base.
TEST(AsicIndex, ByBoardType) {
    struct Case {
        uint32_t type;
        uint8_t index;
    };
    for (const Case& c : {Case{SUBSYS_ZM164, 254}, Case{SUBSYS_ZM180, 254}, Case{SUBSYS_ZM164_64, 253},
                          Case{SUBSYS_ZM180_88, 253}, Case{SUBSYS_ZM114, 0}, Case{SUBSYS_ZM114_23, 0},
                          Case{SUBSYS_ZM163, 9}}) {
        subsystem s;
        s.slot.subsystem_type = c.type;
        s.status.asic_index_base = 9;
        uint8_t index = 0xEE;
        ASSERT_EQ(st_get_asic_idx(&s, &index), TAVIK_OK);
        EXPECT_EQ(index, c.index) << c.type;
    }
}

// No ASIC firmware status word is read, so no firmware counts as stuck; the kernel-device
// test tells a card whose ASIC client went away.
TEST(AsicKernelDevice, FirmwareAndKernelDeviceTests) {
    SimScope scope;
    tavik::sim::Chassis chassis;
    tavik::sim::ChassisOptions options;
    options.master_mode = true;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM168, chassis, options));
    mi_handle* handle = nullptr;
    {
        DebugLevel level(0);
        ASSERT_EQ(
            mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", MI_OPEN_MASTER_MODE, nullptr, 0, 0),
            TAVIK_OK);
    }
    subsystem* leaf = nullptr;
    subsystem* fan = nullptr;
    ASSERT_EQ(st_find_subsystem(handle->root, "L01", &leaf), TAVIK_OK);
    ASSERT_EQ(st_find_subsystem(handle->root, "FAN1", &fan), TAVIK_OK);
    EXPECT_EQ(test_fw_stuck(leaf), TAVIK_OK);
    uint32_t status = 0xEE;
    EXPECT_EQ(test_fatal_reason(leaf, &status), TAVIK_OK);
    EXPECT_EQ(status, 0u);
    status = 0xEE;
    EXPECT_EQ(test_fatal_reason(fan, &status), TAVIK_OK);
    EXPECT_EQ(status, 0xEEu);

    i2c_dev* second = leaf->cmdif_hndl[1];
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(com_delete_one_device_from_vbus(second->bus, second->dev_info.slave_addr), 0);
    EXPECT_EQ(test_fatal_reason(leaf, &status), TAVIK_ERROR);
    EXPECT_EQ(test_fw_stuck(leaf), TAVIK_OK);
    mi_close(handle);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
