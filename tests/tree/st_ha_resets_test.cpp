// The other management CPU's pins, the HA capabilities, the reset causes, reset signals and fan
// directions on the simulated chassis, each checked on the root CPLD's registers.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tests/tree/cpld_chassis.h"
#include "tests/tree/expander_board.h"
#include "tree/catalogue.h"
#include "tree/st_bus_reset.h"
#include "tree/st_detect.h"
#include "tree/st_ha.h"
#include "tree/st_pins.h"
#include "tree/st_qsfp.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_resets.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CpldChip;
using tavik::sim::SimScope;
using tavik::test::cpld_pin_at;
using tavik::test::CpldPinAt;

// A simulated chassis opened from its EEPROMs (ZM171 named), with its root CPLD's model.
struct Opened {
    explicit Opened(int32_t system, int32_t flags = 0,
                    const std::function<void(tavik::sim::Chassis&)>& before_open = nullptr) {
        built = tavik::sim::build_chassis(scope.sim, system, chassis);
        if (built && before_open)
            before_open(chassis);
        tavik::sim::CapturedOutput quiet;
        if (!built)
            return;
        if (system == SYS_ZM171)
            rc = mi_open(&handle, system, "/dev/i2c-1", "/dev/i2c-0", MI_OPEN_NO_FRU_DETECT, nullptr, 0, 0);
        else
            rc = mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", flags, nullptr, 0, 0);
        if (rc != TAVIK_OK)
            return;
        subsystem_devs_info desc{};
        EXPECT_EQ(get_subsystem_devs_info(root(), &desc), TAVIK_OK);
        map = desc.cpld_map1;
        // The root's CPLD is the model that answers a read of one of its pins.
        for (auto& c : chassis.cplds)
            c->clear_log();
        uint8_t value = 0;
        st_common_get_pin_real_val(root(), first_pin(), &value);
        for (auto& c : chassis.cplds)
            if (!c->log().empty() && !cpld)
                cpld = c;
    }
    ~Opened() {
        if (handle)
            mi_close(handle);
    }
    const char* first_pin() const { return map && map->cmp_pins ? map->cmp_pins[0].cmp_name : ""; }
    subsystem* root() const { return handle ? handle->root : nullptr; }
    CpldPinAt pin(const char* comp, uint32_t role) const { return cpld_pin_at(*map, comp, role); }
    int level(const char* comp, uint32_t role) const {
        const CpldPinAt at = pin(comp, role);
        return (cpld->reg(at.addr) >> at.bit) & 1;
    }
    void drive(const char* comp, uint32_t role, bool high) {
        const CpldPinAt at = pin(comp, role);
        cpld->drive_bit(at.addr, at.bit, high);
    }
    // The levels `comp` took in the writes to its register since the log was cleared.
    std::string levels_written(const char* comp, uint32_t role) const {
        const CpldPinAt at = pin(comp, role);
        std::string out;
        for (const CpldChip::Access& a : cpld->writes())
            if (a.addr == at.addr)
                out += char('0' + ((a.value >> at.bit) & 1));
        return out;
    }
    SimScope scope;
    tavik::sim::Chassis chassis;
    bool built = false;
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
    const cpld_reg_map* map = nullptr;
    std::shared_ptr<CpldChip> cpld;
};

#define OPEN_OR_SKIP(t)          \
    ASSERT_TRUE((t).built);      \
    ASSERT_EQ((t).rc, TAVIK_OK); \
    ASSERT_NE((t).map, nullptr); \
    ASSERT_NE((t).cpld, nullptr)

TEST(SimTolvekHa, CapabilitiesAndSlot) {
    Opened t(SYS_ZM165);
    OPEN_OR_SKIP(t);
    uint32_t caps = 0;
    EXPECT_EQ(st_get_ha_capabilities(t.root(), &caps), TAVIK_OK);
    EXPECT_EQ(caps, 0x3Fu);
    uint8_t slot = 0;
    EXPECT_EQ(st_get_slot_number(t.root(), &slot), TAVIK_OK);
    EXPECT_EQ(slot, 1);
    // This CPU sits in the first slot: the slot "MGMT2" holds the other board.
    const char* name = nullptr;
    EXPECT_EQ(mi_get_subsystem_display_name(t.handle, 2, &name), TAVIK_OK);
    EXPECT_STREQ(name, "MGMT2");
}

TEST(SimZm171Ha, NoSecondManagementSlot) {
    Opened t(SYS_ZM171);
    OPEN_OR_SKIP(t);
    uint32_t caps = 77;
    EXPECT_EQ(st_get_ha_capabilities(t.root(), &caps), TAVIK_OK);
    EXPECT_EQ(caps, 0u);
    uint8_t out = 0;
    EXPECT_EQ(st_set_cpu_ha_support(t.root()), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_clear_cpu_ha_support(t.root()), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_set_other_cpu_ha_reset(t.root()), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_clear_other_cpu_ha_reset(t.root()), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_is_other_cpu_supporting_ha(t.root(), &out), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_get_ha_last_reset_ind(t.root(), &out), TAVIK_UNSUPPORTED_SUBSYS);
}

// The HA indications a CPU drives and reads, by its slot (side 2: slot 1; sides 3 and 4: slot 2).
// Boards of type 63 drive "_OUT" pins, the own support on the other slot's name; both kinds
// read the other slot's support and their own reset indication on the plain names.
struct HaWrite {
    tavik_status (*op)(subsystem*);
    const char* name;
    uint8_t level;
    const char* out_pins[2];    // type 63, slot 1 / slot 2
    const char* plain_pins[2];  // other boards
};
const HaWrite k_ha_writes[] = {
    {st_set_cpu_ha_support,
     "set support",
     0,
     {"HA_SUPPORT_IND2_OUT", "HA_SUPPORT_IND1_OUT"},
     {"HA_SUPPORT_IND1", "HA_SUPPORT_IND2"}},
    {st_clear_cpu_ha_support,
     "clear support",
     1,
     {"HA_SUPPORT_IND2_OUT", "HA_SUPPORT_IND1_OUT"},
     {"HA_SUPPORT_IND1", "HA_SUPPORT_IND2"}},
    {st_set_other_cpu_ha_reset,
     "set reset",
     0,
     {"HA_RESET_IND1_OUT", "HA_RESET_IND2_OUT"},
     {"HA_RESET_IND2", "HA_RESET_IND1"}},
    {st_clear_other_cpu_ha_reset,
     "clear reset",
     1,
     {"HA_RESET_IND1_OUT", "HA_RESET_IND2_OUT"},
     {"HA_RESET_IND2", "HA_RESET_IND1"}},
};
struct HaRead {
    tavik_status (*op)(subsystem*, uint8_t*);
    const char* name;
    const char* pins[2];  // slot 1 / slot 2, both kinds
};
const HaRead k_ha_reads[] = {
    {st_is_other_cpu_supporting_ha, "other supporting", {"HA_SUPPORT_IND2", "HA_SUPPORT_IND1"}},
    {st_get_ha_last_reset_ind, "last reset", {"HA_RESET_IND1", "HA_RESET_IND2"}},
};
struct HaSide {
    uint32_t side;
    int slot;
};
constexpr HaSide k_ha_sides[] = {{2, 1}, {3, 2}, {4, 2}};

TEST(SimTolvekHa, PinTableOfABoardWithOutPins) {
    Opened t(SYS_ZM165);
    OPEN_OR_SKIP(t);
    subsystem* root = t.root();
    ASSERT_EQ(root->slot.subsystem_type, uint32_t(SUBSYS_ZM164));
    for (const HaSide& side : k_ha_sides) {
        root->side = side.side;
        for (const HaWrite& w : k_ha_writes) {
            SCOPED_TRACE(testing::Message() << "side " << side.side << " " << w.name);
            const char* pin = w.out_pins[side.slot - 1];
            const char* other = w.out_pins[2 - side.slot];
            t.drive(pin, HA_OUT, !w.level);
            t.drive(other, HA_OUT, !w.level);
            t.cpld->clear_log();
            EXPECT_EQ(w.op(root), TAVIK_OK);
            EXPECT_EQ(t.cpld->writes().size(), 1u);
            EXPECT_EQ(t.level(pin, HA_OUT), w.level);
            EXPECT_EQ(t.level(other, HA_OUT), !w.level);
        }
        for (const HaRead& r : k_ha_reads) {
            SCOPED_TRACE(testing::Message() << "side " << side.side << " " << r.name);
            for (const bool low : {true, false}) {
                t.drive(r.pins[side.slot - 1], HA, !low);
                t.drive(r.pins[2 - side.slot], HA, low);
                uint8_t out = 9;
                EXPECT_EQ(r.op(root, &out), TAVIK_OK);
                EXPECT_EQ(out, low ? 1 : 0);  // active low
            }
        }
    }
}

// A hand-built type-17 board with the plain names on one expander: in each slot it drives its
// own pins and reads the other slot's.
TEST(TreeHa, PinTableOfABoardWithPlainNames) {
    for (const HaSide& side : k_ha_sides) {
        tavik::test::PinBoard b;
        subsystem& root = b.tree.root;
        root.slot.subsystem_type = SUBSYS_ZM114;
        root.two_mgmt = 1;
        root.side = side.side;
        const int mine = side.slot - 1;
        const int theirs = 2 - side.slot;
        std::vector<tavik::test::PinRow> rows;
        const char* support[2] = {"HA_SUPPORT_IND1", "HA_SUPPORT_IND2"};
        const char* reset[2] = {"HA_RESET_IND1", "HA_RESET_IND2"};
        // This slot drives its support line and the other slot's reset line.
        rows.push_back({"0.0", HA_OUT, 1, support[mine]});
        rows.push_back({"0.1", HA, 0, support[theirs]});
        rows.push_back({"0.2", HA_OUT, 1, reset[theirs]});
        rows.push_back({"0.3", HA, 0, reset[mine]});
        tavik::test::PinExpander& e = b.add(0x20, rows, &root);
        for (const HaWrite& w : k_ha_writes) {
            SCOPED_TRACE(testing::Message() << "side " << side.side << " " << w.name);
            const std::string pin = w.plain_pins[side.slot - 1];
            EXPECT_EQ(w.op(&root), TAVIK_OK);
            EXPECT_EQ(e.latch(pin == support[mine] ? "0.0" : "0.2"), w.level);
        }
        for (const HaRead& r : k_ha_reads) {
            SCOPED_TRACE(testing::Message() << "side " << side.side << " " << r.name);
            const std::string pin = r.pins[side.slot - 1];
            const std::string at = pin == support[theirs] ? "0.1" : "0.3";
            for (const bool low : {true, false}) {
                e.drive(at, !low);
                uint8_t out = 9;
                EXPECT_EQ(r.op(&root, &out), TAVIK_OK);
                EXPECT_EQ(out, low ? 1 : 0);
            }
        }
    }
}

// A board carrying only the first reset indication is a broken topology: 7, with the other
// capability bits written.
TEST(TreeHa, ResetIndicationWithoutItsPair) {
    tavik::test::PinBoard b;
    subsystem& root = b.tree.root;
    root.slot.subsystem_type = SUBSYS_ZM114;
    root.two_mgmt = 1;
    b.add(0x20, {{"0.0", HA, 0, "HA_RESET_IND1"}, {"0.1", OUTPUT, 1, "RESET_TO_OTHER_CPU"}}, &root);
    uint32_t caps = 0;
    tavik::test::DebugLevel errors(1);
    tavik::sim::CapturedOutput out;
    EXPECT_EQ(st_get_ha_capabilities(&root, &caps), TAVIK_INT_ERROR);
    EXPECT_EQ(caps, uint32_t(HA_CAP_TWO_MGMTS | HA_CAP_RESET_OTHER));
    EXPECT_EQ(out.out(),
              "-E- tavik: Bad topology file, both of HA_RESET_IND1 and HA_RESET_IND2 should be existing\n");
}

// The power pin holds the value written (1: the other CPU held off), with no power-button
// pulse on this board; the reset pin's level 0 holds the other CPU in reset.
TEST(SimTolvekHa, OtherCpuPowerAndReset) {
    Opened t(SYS_ZM165);
    OPEN_OR_SKIP(t);
    subsystem* root = t.root();
    t.cpld->clear_log();
    ASSERT_EQ(st_set_other_cpu_power_on(root, 0), TAVIK_OK);
    EXPECT_EQ(t.levels_written("PWR_ON_TO_OTHER_CPU", OUTPUT), "0");
    EXPECT_EQ(root->other_cpu_pwr_off, 0);
    uint8_t state = 9;
    EXPECT_EQ(st_is_other_cpu_powered_off(root, &state), TAVIK_OK);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(st_set_other_cpu_power_on(root, 1), TAVIK_OK);
    EXPECT_EQ(root->other_cpu_pwr_off, 1);
    EXPECT_EQ(st_is_other_cpu_powered_off(root, &state), TAVIK_OK);
    EXPECT_EQ(state, 1);

    ASSERT_EQ(st_set_other_cpu_reset(root, 0), TAVIK_OK);
    EXPECT_EQ(t.level("RESET_TO_OTHER_CPU", OUTPUT), 0);
    EXPECT_EQ(root->other_cpu_reset, 1);
    EXPECT_EQ(st_is_other_cpu_reset(root, &state), TAVIK_OK);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(st_set_other_cpu_reset(root, 1), TAVIK_OK);
    EXPECT_EQ(root->other_cpu_reset, 0);
    EXPECT_EQ(st_is_other_cpu_reset(root, &state), TAVIK_OK);
    EXPECT_EQ(state, 0);
}

// A bus reset drives the held lines back: the reset at the level that holds it, the power pin
// only while the other CPU is held off.
TEST(SimTolvekHa, BusResetReappliesHeldLevels) {
    Opened t(SYS_ZM165);
    OPEN_OR_SKIP(t);
    subsystem* root = t.root();
    root->ha_enabled = 1;
    ASSERT_EQ(st_set_other_cpu_power_on(root, 0), TAVIK_OK);
    ASSERT_EQ(st_set_other_cpu_reset(root, 0), TAVIK_OK);
    t.cpld->clear_log();
    tavik::sim::CapturedOutput quiet;
    ASSERT_EQ(st_reset_i2c(root), TAVIK_OK);
    EXPECT_EQ(t.levels_written("RESET_TO_OTHER_CPU", OUTPUT), "0");
    EXPECT_EQ(t.level("PWR_ON_TO_OTHER_CPU", OUTPUT), 0);

    ASSERT_EQ(st_set_other_cpu_power_on(root, 1), TAVIK_OK);
    ASSERT_EQ(st_set_other_cpu_reset(root, 1), TAVIK_OK);
    t.cpld->clear_log();
    ASSERT_EQ(st_reset_i2c(root), TAVIK_OK);
    EXPECT_EQ(t.levels_written("PWR_ON_TO_OTHER_CPU", OUTPUT), "1");
    EXPECT_EQ(t.level("RESET_TO_OTHER_CPU", OUTPUT), 1);
}

// On system 56 the other CPU's reset is held at level 1, and a bus reset re-applies 1.
TEST(SimZm181Ha, BusResetReappliesTheResetLevel) {
    Opened t(SYS_ZM181);
    OPEN_OR_SKIP(t);
    subsystem* root = t.root();
    root->ha_enabled = 1;
    ASSERT_EQ(st_set_other_cpu_reset(root, 1), TAVIK_OK);
    EXPECT_EQ(root->other_cpu_reset, 1);
    t.cpld->clear_log();
    tavik::sim::CapturedOutput quiet;
    ASSERT_EQ(st_reset_i2c(root), TAVIK_OK);
    EXPECT_EQ(t.levels_written("RESET_TO_OTHER_CPU", OUTPUT), "1");
    EXPECT_EQ(t.level("RESET_TO_OTHER_CPU", OUTPUT), 1);
}

// An open asking for HA declares this CPU's support and clears its master-present line, and
// takes the other CPU's states from the pins; an open without it leaves those lines high.
TEST(SimTolvekHa, SetUpAtOpen) {
    // The root CPLD's HA outputs start high.
    uint32_t mgmt = 0;
    ASSERT_EQ(com_get_mgmt_by_sys_type(SYS_ZM165, &mgmt), TAVIK_OK);
    subsystem_devs_info board{};
    board_settings settings{};
    ASSERT_EQ(st_lookup_subsystem_devs_info(mgmt, SUBSYS_UNKNOWN, &board, &settings), TAVIK_OK);
    ASSERT_NE(board.cpld_map1, nullptr);
    const CpldPinAt support = cpld_pin_at(*board.cpld_map1, "HA_SUPPORT_IND2_OUT", HA_OUT);
    const CpldPinAt master = cpld_pin_at(*board.cpld_map1, "MASTER_PRESENT_OUT", HA_OUT);
    ASSERT_EQ(support.addr, master.addr);
    const auto outputs_high = [&](tavik::sim::Chassis& c) {
        ASSERT_FALSE(c.cplds.empty());
        CpldChip& root_cpld = *c.cplds.front();
        root_cpld.set_reg(support.addr,
                          uint8_t(root_cpld.reg(support.addr) | 1 << support.bit | 1 << master.bit));
    };
    for (const bool ha : {true, false}) {
        SCOPED_TRACE(ha);
        Opened t(SYS_ZM165, ha ? MI_OPEN_HA : 0, outputs_high);
        OPEN_OR_SKIP(t);
        ASSERT_EQ(t.cpld, t.chassis.cplds.front());
        subsystem* root = t.root();
        EXPECT_EQ(root->ha_enabled, ha ? 1 : 0);
        EXPECT_EQ(t.level("HA_SUPPORT_IND2_OUT", HA_OUT), ha ? 0 : 1);
        EXPECT_EQ(t.level("MASTER_PRESENT_OUT", HA_OUT), ha ? 0 : 1);
        if (ha) {
            EXPECT_EQ(root->other_cpu_pwr_off, t.level("PWR_ON_TO_OTHER_CPU", OUTPUT));
            EXPECT_EQ(root->other_cpu_reset, t.level("RESET_TO_OTHER_CPU", OUTPUT) == 0 ? 1 : 0);
        }
    }
}

// Holding the other CPU in reset on a fully opened tree marks the other side's main spine for
// reopening.
TEST(SimTolvekHa, OtherCpuResetMarksItsSpine) {
    Opened t(SYS_ZM165);
    OPEN_OR_SKIP(t);
    subsystem* root = t.root();
    ASSERT_NE(root->other_main_spine, nullptr);
    subsystem* spine = nullptr;
    ASSERT_EQ(st_find_subsystem(root, root->other_main_spine, &spine), TAVIK_OK);
    root->status.full_open = 1;
    ASSERT_EQ(st_set_other_cpu_reset(root, 0), TAVIK_OK);
    EXPECT_EQ(spine->hot_swapped, 1);
    EXPECT_EQ(spine->status.is_fatal, 1);
}

// Resetting the other side: a reset pulse while its management module is in, a power cycle of
// its main spine once it is out; nothing at all on a type-87 board.
TEST(SimTolvekHa, ResetOtherSpine) {
    Opened t(SYS_ZM165);
    OPEN_OR_SKIP(t);
    subsystem* root = t.root();
    std::mutex mutex;
    t.cpld->clear_log();
    t.scope.sim.clear_sleeps();
    ASSERT_EQ(st_reset_other_spine(root, &mutex), TAVIK_OK);
    EXPECT_EQ(t.levels_written("RESET_TO_OTHER_CPU", OUTPUT), "01");
    EXPECT_EQ(t.scope.sim.sleeps_us(), std::vector<uint64_t>{200});

    // MGMT2 out: the other side's main spine goes off and on again, one power-up wait.
    ASSERT_NE(root->other_main_spine, nullptr);
    EXPECT_STREQ(root->other_main_spine, "S02");
    // Presence as the refresh after the pull leaves it on the record.
    subsystem* mgmt2 = nullptr;
    ASSERT_EQ(st_find_subsystem(root, "MGMT2", &mgmt2), TAVIK_OK);
    mgmt2->status.is_present = 0;
    t.cpld->clear_log();
    t.scope.sim.clear_sleeps();
    ASSERT_EQ(st_reset_other_spine(root, &mutex), TAVIK_OK);
    EXPECT_EQ(t.levels_written("RESET_TO_OTHER_CPU", OUTPUT), "");
    EXPECT_EQ(t.scope.sim.sleeps_us(), std::vector<uint64_t>{9000000});
    subsystem* spine = nullptr;
    EXPECT_EQ(st_find_subsystem(root, "S02", &spine), TAVIK_OK);
}

TEST(SimZm182Ha, ResetOtherSpineDoesNothing) {
    Opened t(SYS_ZM182);
    ASSERT_TRUE(t.built);
    ASSERT_EQ(t.rc, TAVIK_OK);
    ASSERT_EQ(t.root()->slot.subsystem_type, uint32_t(SUBSYS_ZM180));
    const tavik::sim::HostCallCounts before = t.scope.sim.calls();
    std::mutex mutex;
    EXPECT_EQ(st_reset_other_spine(t.root(), &mutex), TAVIK_OK);
    const tavik::sim::HostCallCounts after = t.scope.sim.calls();
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.ports, before.ports);
    EXPECT_EQ(after.sleeps, before.sleeps);
}

// Mastership of the other CPU: absent or held, not master; not declaring HA support, master;
// else its master-present line, active low.
TEST(SimTolvekHa, OtherCpuMaster) {
    Opened t(SYS_ZM165);
    OPEN_OR_SKIP(t);
    subsystem* root = t.root();
    struct Case {
        bool absent;
        bool held_off;
        bool supports;
        bool master_line;
        uint8_t master;
    };
    const Case cases[] = {
        {true, false, true, false, 0},  {false, true, true, false, 0}, {false, false, false, true, 1},
        {false, false, true, false, 1}, {false, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.absent << c.held_off << c.supports << c.master_line);
        t.drive("MGMT2", PRESENT, c.absent);
        root->other_cpu_pwr_off = c.held_off ? 1 : 0;
        root->other_cpu_reset = 0;
        // This CPU is in slot 1: the other one's support line is the second.
        t.drive("HA_SUPPORT_IND2", HA, !c.supports);
        t.drive("MASTER_PRESENT_IN", HA, c.master_line);
        uint8_t master = 9;
        EXPECT_EQ(st_is_other_cpu_master(root, &master), TAVIK_OK);
        EXPECT_EQ(master, c.master);
    }
}

// The reset-cause registers through the masks of the board's first CPLD map; the second
// register's cause number becomes one bit.
TEST(SimResetCause, CausesByChassis) {
    {
        Opened t(SYS_ZM165);
        OPEN_OR_SKIP(t);
        const CpldPinAt reg1 = t.pin("Reset_Cause_REG_1", INFO);
        const CpldPinAt reg2 = t.pin("Reset_Cause_REG_2", INFO);
        struct Case {
            uint8_t reg2;
            int32_t cause2;
        };
        for (const Case& c : {Case{3, 0x40}, Case{5, 0}, Case{33, 0x10}}) {
            t.cpld->set_reg(reg1.addr, 0xFF);
            t.cpld->set_reg(reg2.addr, c.reg2);
            uint32_t cause1 = 0;
            int32_t cause2 = 0;
            EXPECT_EQ(st_get_system_reset_cause(t.root(), &cause1, &cause2), TAVIK_OK);
            EXPECT_EQ(cause1, 0x57u) << int(c.reg2);
            EXPECT_EQ(cause2, c.cause2) << int(c.reg2);
        }
    }
    {
        // A top-of-rack CPLD has no second register.
        Opened t(SYS_ZM171);
        OPEN_OR_SKIP(t);
        t.cpld->set_reg(t.pin("Reset_Cause_REG_1", INFO).addr, 0x0F);
        uint32_t cause1 = 0;
        int32_t cause2 = 0;
        EXPECT_EQ(st_get_system_reset_cause(t.root(), &cause1, &cause2), TAVIK_OK);
        EXPECT_EQ(cause1, 0x07u);
        EXPECT_EQ(cause2, -1);
    }
}

// A type-87 board takes its first cause from the third register, through the third mask.
TEST(SimResetCause, Zm182FirstCauseFromTheThirdRegister) {
    Opened t(SYS_ZM182);
    OPEN_OR_SKIP(t);
    ASSERT_NE(t.map->reset_cause_masks, nullptr);
    const uint32_t mask3 = t.map->reset_cause_masks[2];
    ASSERT_NE(mask3 & 0xFF, 0u);
    t.cpld->set_reg(t.pin("Reset_Cause_REG_1", INFO).addr, 0x00);
    t.cpld->set_reg(t.pin("Reset_Cause_REG_3", INFO).addr, 0xFF);
    uint32_t cause1 = 0;
    int32_t cause2 = 0;
    EXPECT_EQ(st_get_system_reset_cause(t.root(), &cause1, &cause2), TAVIK_OK);
    EXPECT_EQ(cause1, 0xFF & mask3);
}

// A board said to have a management CPLD whose catalogue row gives no first CPLD map (every
// map there carries its masks) cannot tell a cause: all unknown, status 0, no access.
TEST(TreeResetCause, NoMasksToReadThrough) {
    uint32_t type = 0;
    for (uint32_t t = 1; t < 256 && !type; ++t) {
        subsystem_devs_info desc{};
        board_settings settings{};
        if (st_lookup_subsystem_devs_info(t, SUBSYS_UNKNOWN, &desc, &settings) == TAVIK_OK &&
            (!desc.cpld_map1 || !desc.cpld_map1->reset_cause_masks))
            type = t;
    }
    ASSERT_NE(type, 0u) << "every catalogue board has a CPLD map with masks";
    SimScope scope;
    tavik::test::SmallTree tree;
    tree.root.slot.subsystem_type = type;
    tree.root.has_cpld_mgmt = 1;
    uint32_t cause1 = 0;
    int32_t cause2 = 0;
    EXPECT_EQ(st_get_system_reset_cause(&tree.root, &cause1, &cause2), TAVIK_OK);
    EXPECT_EQ(cause1, 0xFFFFFFFFu);
    EXPECT_EQ(cause2, -1);
    EXPECT_EQ(scope.sim.transfer_count(), 0u);
    EXPECT_EQ(scope.sim.port_access_count(), 0u);
}

// A reset signal is pulsed for 10 ms inside its write protection; the flash reset also
// inside "FLASH_PRESENT" held low; a signal past the table writes nothing.
TEST(SimResetSignal, PulsesOnTheTorCpld) {
    Opened t(SYS_ZM171);
    OPEN_OR_SKIP(t);
    subsystem* root = t.root();
    t.cpld->clear_log();
    const size_t sleeps = t.scope.sim.sleep_count();
    ASSERT_EQ(st_assert_reset_signal(root, 17), TAVIK_OK);
    // One write per step: flash present low, protection off, reset, release, protection on,
    // flash present high.
    EXPECT_EQ(t.levels_written("FLASH_PRESENT", OUTPUT), "000001");
    EXPECT_EQ(t.levels_written("QD_RESET_N_WP", OUTPUT), "100011");
    EXPECT_EQ(t.levels_written("QD_RESET_N", RESET), "110111");
    EXPECT_EQ(t.scope.sim.sleep_count(), sleeps + 1);
    t.cpld->clear_log();
    EXPECT_EQ(st_assert_reset_signal(root, 18), TAVIK_UNSUPPORTED_FEATURE);
    EXPECT_TRUE(t.cpld->writes().empty());
}

// An ordinary reset signal: protection off, the reset pulsed for 10 ms, protection on.
TEST(SimResetSignal, PulseOfSignalThree) {
    Opened t(SYS_ZM171);
    OPEN_OR_SKIP(t);
    const char* pin = reset_signal_name(3);
    ASSERT_NE(pin, nullptr);
    const std::string wp = std::string(pin) + "_WP";
    const CpldPinAt reset = t.pin(pin, RESET);
    const CpldPinAt protect = t.pin(wp.c_str(), OUTPUT);
    t.cpld->set_reg(reset.addr, uint8_t(t.cpld->reg(reset.addr) | 1 << reset.bit));
    t.cpld->set_reg(protect.addr, uint8_t(t.cpld->reg(protect.addr) | 1 << protect.bit));
    t.cpld->clear_log();
    t.scope.sim.clear_sleeps();
    ASSERT_EQ(st_assert_reset_signal(t.root(), 3), TAVIK_OK);
    // (protection, reset) after each write, the registers followed from their levels before.
    uint8_t regs[256] = {};
    regs[reset.addr] = uint8_t(1 << reset.bit);
    regs[protect.addr] = uint8_t(regs[protect.addr] | 1 << protect.bit);
    std::string steps;
    for (const CpldChip::Access& a : t.cpld->writes()) {
        regs[a.addr] = a.value;
        steps += std::to_string((regs[protect.addr] >> protect.bit) & 1) +
                 std::to_string((regs[reset.addr] >> reset.bit) & 1) + " ";
    }
    EXPECT_EQ(steps, "01 00 01 11 ");
    EXPECT_EQ(t.scope.sim.sleeps_us(), std::vector<uint64_t>{10000});
}

// The management board of a modular chassis carries no top-of-rack or mezzanine CPLD: no
// signal is asserted there, and nothing is written on the way to that answer. (The board's
// catalogue look-up reads its multiplexer's reset register, as every look-up of it does.)
TEST(SimResetSignal, ModularChassisAssertsNothing) {
    for (int32_t system : {SYS_ZM165, SYS_ZM181}) {
        SCOPED_TRACE(system);
        Opened t(system);
        ASSERT_TRUE(t.built);
        ASSERT_EQ(t.rc, TAVIK_OK);
        for (auto& c : t.chassis.cplds)
            c->clear_log();
        t.scope.sim.clear_port_accesses();
        const size_t transfers = t.scope.sim.transfer_count();
        for (uint32_t signal = 0; signal <= 17; ++signal)
            EXPECT_EQ(st_assert_reset_signal(t.root(), signal), TAVIK_UNSUPPORTED_FEATURE) << signal;
        for (auto& c : t.chassis.cplds)
            EXPECT_TRUE(c->writes().empty());
        for (const auto& access : t.scope.sim.port_accesses())
            EXPECT_FALSE(access.write) << std::hex << access.port;
        EXPECT_EQ(t.scope.sim.transfer_count(), transfers);
    }
}

// Of two rows for one port the first names the cage; a card without a select or reset device
// cannot route: 7 and the line with its display name.
TEST(TreeQsfp, HandBuiltPortRows) {
    SimScope scope;
    tavik::test::SmallTree tree;
    const qsfp_port_row rows[] = {{"CAGE_A", 1}, {"CAGE_B", 3}, {"CAGE_C", 3}};
    tree.module.qsfp_ports = rows;
    tree.module.num_of_ports = 3;
    tree.module.display_name = "L07";
    const char* name = nullptr;
    EXPECT_EQ(get_qsp_dev_name(&tree.module, 3, &name), TAVIK_OK);
    EXPECT_STREQ(name, "CAGE_B");
    tavik::test::DebugLevel errors(1);
    tavik::sim::CapturedOutput out;
    EXPECT_EQ(select_qsfp_device(&tree.module, "CAGE_B"), TAVIK_INT_ERROR);
    EXPECT_EQ(set_reset_qsfp_device(&tree.module, "CAGE_B", 0), TAVIK_INT_ERROR);
    EXPECT_EQ(out.out(),
              "-E- tavik: -D- NO select QSFP GPIO on the \"L07\".\n"
              "-E- tavik: -D- NO Reset QSFP GPIO on the \"L07\".\n");
    EXPECT_EQ(scope.sim.total_hardware_calls(), 0u);
}

// Fans count from 1, one bit each of the direction register: a set bit blows backwards.
TEST(SimFanDirection, BitsOfTheTorCpld) {
    Opened t(SYS_ZM171);
    OPEN_OR_SKIP(t);
    t.cpld->set_reg(t.pin("FAN_DIRECTION", INFO).addr, 0x04);
    struct Case {
        uint32_t index;
        tavik_status rc;
        int32_t direction;
    };
    for (const Case& c : {Case{3, TAVIK_OK, 0}, Case{2, TAVIK_OK, 1}, Case{8, TAVIK_OK, 1},
                          Case{0, TAVIK_BAD_PARAMS, -1}, Case{9, TAVIK_BAD_PARAMS, -1}}) {
        int32_t direction = -1;
        EXPECT_EQ(st_get_fan_direction_by_index(t.root(), c.index, &direction), c.rc) << c.index;
        EXPECT_EQ(direction, c.direction) << c.index;
    }
}

// The first bit of each register of the line card's CPLD that `run` wrote: "" when it wrote
// none, else the bit's level per write.
template <typename Run>
std::pair<std::string, std::string> qsfp_bits(Opened& t, uint8_t sel, uint8_t rst, Run run) {
    for (auto& c : t.chassis.cplds)
        c->clear_log();
    run();
    std::string sel_bits, rst_bits;
    for (auto& c : t.chassis.cplds) {
        for (const CpldChip::Access& a : c->writes()) {
            if (a.addr == sel)
                sel_bits += char('0' + (a.value & 1));
            if (a.addr == rst)
                rst_bits += char('0' + (a.value & 1));
        }
    }
    return {sel_bits, rst_bits};
}

// Port 1 of a line card is its first cage: routing selects it and releases its reset (active
// low, first bit of each register), freeing it holds the reset again.
TEST(SimQsfp, RouteAndFreeOnALineCard) {
    Opened t(SYS_ZM165);
    OPEN_OR_SKIP(t);
    subsystem* card = nullptr;
    ASSERT_EQ(st_find_subsystem(t.root(), "L01", &card), TAVIK_OK);
    // The card's select and reset devices, as the device initialisation finds them.
    ASSERT_EQ(st_set_qsfp_gpios(card), TAVIK_OK);
    subsystem_devs_info desc{};
    ASSERT_EQ(get_subsystem_devs_info(card, &desc), TAVIK_OK);
    ASSERT_NE(desc.cpld_map1, nullptr);
    const uint8_t sel = cpld_pin_at(*desc.cpld_map1, "QSFP-ASIC1-1", SELECT).addr;
    const uint8_t rst = cpld_pin_at(*desc.cpld_map1, "QSFP-ASIC1-1", RESET).addr;
    using Bits = std::pair<std::string, std::string>;
    EXPECT_EQ(qsfp_bits(t, sel, rst, [&] { EXPECT_EQ(st_route_to_port(card, 1, 1), TAVIK_OK); }),
              Bits("0", "0"));
    EXPECT_EQ(qsfp_bits(t, sel, rst, [&] { EXPECT_EQ(st_route_to_port(card, 1, 0), TAVIK_OK); }),
              Bits("0", ""));
    EXPECT_EQ(qsfp_bits(t, sel, rst, [&] { EXPECT_EQ(st_free_qsfp_port(card, 1), TAVIK_OK); }),
              Bits("", "1"));
    tavik::test::DebugLevel errors(1);
    tavik::sim::CapturedOutput out;
    EXPECT_EQ(qsfp_bits(t, sel, rst, [&] { EXPECT_EQ(st_route_to_port(card, 7, 1), TAVIK_BAD_PORT_NUM); }),
              Bits("", ""));
    const std::string err = out.out();
    EXPECT_NE(err.find("Failed to find the HW port of the given IB port 7."), std::string::npos) << err;
}

// Only the pluggable kinds have a presence pin to read.
TEST(TreeQsfp, PresencePinByDetachableKind) {
    tavik::test::SmallTree tree;
    struct Case {
        uint8_t kind;
        bool read;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{17, false}, Case{32, false},
                          Case{64, false}, Case{128, true}}) {
        uint8_t changed = 9;
        tavik::sim::CapturedOutput quiet;
        const tavik_status rc = check_present_status_for_gpio_ind(&tree.root, "NOPE", c.kind, 1, 0, &changed);
        // The small tree has no presence pin by that name: a read fails, no read answers 0.
        EXPECT_EQ(rc == TAVIK_OK, !c.read) << int(c.kind) << " rc " << rc;
        if (!c.read) {
            EXPECT_EQ(changed, 0) << int(c.kind);
        }
    }
}

// Without a main spine no spine module can be missing.
TEST(TreeQsfp, NoMainSpineCountsAsPresent) {
    SimScope scope;
    tavik::test::SmallTree tree;
    uint8_t present = 0;
    EXPECT_EQ(st_is_an_mgmt_zr4_present(&tree.root, &present), TAVIK_OK);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(scope.sim.transfer_count(), 0u);
    EXPECT_EQ(scope.sim.port_access_count(), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
