// Chassis I2C master mode through real opens of modular chassis whose management CPLD is a
// model: taken by the management board and given back at its close, taken on the parent by
// a line card, left alone by other boards, and given back by a root open that fails later.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "common/enums.h"
#include "tests/tree/cpld_chassis.h"
#include "tree/catalogue.h"
#include "tree/st_bus_owner.h"
#include "tree/st_open.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::CpldChassis;

constexpr const char* kMaster = "I_AM_MASTER";
// Modular chassis by the type of their management board.
constexpr uint32_t kZm167 = 42;  // ZM164 (63), spine cards ZM162 (81) in S01..S06
constexpr uint32_t kZm182 = 57;  // ZM180 (87)

bool sets_bit(uint8_t value, const CpldChassis& c) {
    return (value >> c.pin(kMaster, OUTPUT).bit) & 1;
}

// The master pin reads 0: the open removes the other board's kernel client when it is there,
// sets the pin once and remembers it; a seated spine card then finds the pin set and takes
// nothing; the close clears the pin.
TEST(ChassisMasterMode, ManagementBoardTakesTheTreeAndItsCloseGivesItBack) {
    const struct {
        uint32_t system;
        uint32_t board;
        bool dummy_client;
    } cases[] = {
        {kZm167, SUBSYS_ZM164, true},
        {kZm167, SUBSYS_ZM164, false},
        {kZm182, SUBSYS_ZM180, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + (c.dummy_client ? " with" : " without") + " the client");
        CpldChassis ch(c.system, "CPLD1_MGMT", c.dummy_client);
        ASSERT_EQ(ch.mgmt, c.board);
        ch.seat("S01");
        ASSERT_EQ(ch.level(kMaster, OUTPUT), 0);
        ASSERT_EQ(ch.open(), TAVIK_OK);
        subsystem* root = ch.root();
        EXPECT_FALSE(ch.kernel.has_client(2, 0x48));
        EXPECT_EQ(ch.level(kMaster, OUTPUT), 1);
        EXPECT_EQ(root->status.master_mode_obtained, 1);
        const std::vector<uint8_t> taken = ch.writes_to(kMaster, OUTPUT);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_TRUE(sets_bit(taken[0], ch));

        subsystem* spine = nullptr;
        ASSERT_EQ(st_find_subsystem(root, "S01", &spine), TAVIK_OK);
        EXPECT_EQ(spine->status.is_present, 1);
        EXPECT_EQ(spine->status.master_mode_obtained, 0);

        ch.close();
        const std::vector<uint8_t> all = ch.writes_to(kMaster, OUTPUT);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_FALSE(sets_bit(all[1], ch));
        EXPECT_EQ(ch.level(kMaster, OUTPUT), 0);
    }
}

// The pin reads 1 already: nothing is written or remembered, so the close gives nothing back.
TEST(ChassisMasterMode, ManagementBoardThatIsMasterAlready) {
    for (uint32_t system : {kZm167, kZm182}) {
        SCOPED_TRACE(system);
        CpldChassis ch(system, "CPLD1_MGMT");
        ch.drive(kMaster, OUTPUT, true);
        ASSERT_EQ(ch.open(), TAVIK_OK);
        EXPECT_EQ(ch.root()->status.master_mode_obtained, 0);
        ch.close();
        EXPECT_TRUE(ch.writes_to(kMaster, OUTPUT).empty());
        EXPECT_EQ(ch.level(kMaster, OUTPUT), 1);
    }
}

// A spine card opened under a root that did not take the tree sets its parent's pin; neither
// the card's close nor the root's gives it back, and the other board's client stays.
TEST(ChassisMasterMode, LineCardTakesItOnTheParent) {
    CpldChassis ch(kZm167, "CPLD1_MGMT");
    ASSERT_EQ(ch.open(MI_OPEN_NO_FRU_DETECT | MI_OPEN_WITHOUT_MODULES), TAVIK_OK);
    subsystem* root = ch.root();
    ASSERT_EQ(root->status.master_mode_obtained, 0);
    ASSERT_EQ(ch.level(kMaster, OUTPUT), 0);

    system_extra_info sys{};
    ASSERT_EQ(get_system_extra_info(kZm167, &sys), TAVIK_OK);
    const subsystem_slot& slot = sys.slots[2];
    ASSERT_EQ(slot.subsystem_type, uint32_t(SUBSYS_ZM162));
    subsystem_devs_info card_board{};
    board_settings card_settings{};
    ASSERT_EQ(st_lookup_subsystem_devs_info(slot.subsystem_type, ch.mgmt, &card_board, &card_settings),
              TAVIK_OK);
    auto card_cpld =
        tavik::test::place_cpld(ch.s.sim, card_board, *card_board.cpld_map1, "CPLD_MODULE", slot.bus_id);

    subsystem_status status{};
    st_init_subsystem_status(&status, 1, 1, 0, 0, 0, 2, 0, SYS_UNKNOWN, 1, 1, 0, 0, 0, 1, 0, 0,
                             root->status.open_flags);
    subsystem* card = nullptr;
    ASSERT_EQ(st_open(&card, &slot, root->mfile, nullptr, root->hier_name, root, status, 0, 0, nullptr),
              TAVIK_OK);
    EXPECT_EQ(card->status.is_fatal, 0);
    EXPECT_EQ(card->status.master_mode_obtained, 1);
    EXPECT_EQ(root->status.master_mode_obtained, 0);
    EXPECT_EQ(ch.level(kMaster, OUTPUT), 1);
    EXPECT_TRUE(ch.kernel.has_client(2, 0x48));
    EXPECT_TRUE(ch.kernel.requests().empty());

    ASSERT_EQ(st_close(card, 0), TAVIK_OK);
    ch.close();
    EXPECT_EQ(ch.writes_to(kMaster, OUTPUT).size(), 1u);
    EXPECT_EQ(ch.level(kMaster, OUTPUT), 1);
}

// Boards other than the management boards and line cards touch nothing, even where the pin
// is at hand.
TEST(ChassisMasterMode, OtherBoardsTouchNothing) {
    CpldChassis ch(kZm167, "CPLD1_MGMT");
    ASSERT_EQ(ch.open(MI_OPEN_NO_FRU_DETECT | MI_OPEN_WITHOUT_MODULES), TAVIK_OK);
    subsystem* root = ch.root();
    ch.cpld->clear_log();
    root->slot.subsystem_type = SUBSYS_ZM153;
    EXPECT_EQ(obtain_i2c_chassis_master_mode(root), TAVIK_OK);
    EXPECT_EQ(release_i2c_chassis_master_mode(root), TAVIK_OK);
    root->slot.subsystem_type = ch.mgmt;
    EXPECT_EQ(root->status.master_mode_obtained, 0);
    EXPECT_TRUE(ch.cpld->log().empty());
    EXPECT_TRUE(ch.kernel.has_client(2, 0x48));
    EXPECT_TRUE(ch.kernel.requests().empty());
}

// The children's step fails after the root took the tree: the failed open gives it back.
TEST(ChassisMasterMode, FailedRootOpenGivesTheTreeBack) {
    for (uint32_t system : {kZm167, kZm182}) {
        SCOPED_TRACE(system);
        CpldChassis ch(system, "CPLD1_MGMT");
        char name[] = "S77";
        char* ignore[] = {name};
        EXPECT_EQ(ch.open(MI_OPEN_NO_FRU_DETECT, ignore, 1), TAVIK_NOT_EXIST_SUBSYS);
        EXPECT_EQ(ch.handle, nullptr);
        const std::vector<uint8_t> writes = ch.writes_to(kMaster, OUTPUT);
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_TRUE(sets_bit(writes[0], ch));
        EXPECT_FALSE(sets_bit(writes[1], ch));
        EXPECT_EQ(ch.level(kMaster, OUTPUT), 0);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
