// Building and closing trees: every buildable system in a dry run, two trees at once, failure unwinding,
// children, device rows and buses.
#include "tree/st_open.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/bus/id_maps.h"
#include "access/fru/fru.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/dry_tree.h"
#include "tree/catalogue.h"
#include "tree/st_detect.h"
#include "tree/st_device_services.h"
#include "tree/st_devices.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimScope;
using tavik::test::DryTree;

// The systems whose management board the catalogue can build (45 has no slot rows).
const std::vector<uint32_t> k_buildable = {32, 33, 36, 37, 39, 40, 41, 42, 43, 44, 45, 46, 47, 49,
                                           50, 51, 52, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};

// System 42 has spine cards of type SUBSYS_ZM162, the type the look-up hooks below make fail, so
// the unwinding and rebuild tests open this one.
constexpr uint32_t kTolvek216 = 42;
constexpr uint32_t kZm171 = 51;

// A failed look-up is recorded but does not stop the caller, which then works on with the zeroed
// description or whatever the call left in it.
system_extra_info system_of(uint32_t system) {
    system_extra_info d{};
    EXPECT_EQ(get_system_extra_info(system, &d), TAVIK_OK) << system;
    return d;
}

// A device handle is the subsystem's handle shifted up by eight bits with the device's index in
// the low byte: device 2 of subsystem 3 is 0x0302. An ASSERT here leaves just this helper, so the
// calling test goes on.
void expect_device_handles(subsystem* s, const std::string& where) {
    for (int32_t i = 0; i < s->num_of_i2c_devs; ++i) {
        uint32_t hndl = 0;
        ASSERT_EQ(id_get_dev_hndl(s->i2c_devs_list[i], &hndl), TAVIK_OK);
        EXPECT_EQ(hndl, (uint32_t(s->shndl) << 8) | uint32_t(i)) << where;
        i2c_dev* found = nullptr;
        // The look-up starts from the root. The children have no subsystems of their own, so one
        // step up through the parent reaches it.
        EXPECT_EQ(st_get_global_i2c_dev_by_hndl(s->parent ? s->parent : s, hndl, &found), TAVIK_OK) << where;
        EXPECT_EQ(found, s->i2c_devs_list[i]) << where;
    }
}

// Each system gets a fresh count of hardware calls. The tree lives in an inner block so that the
// count is read after it is gone and covers the teardown as well as the open.
TEST(TreeOpen, EveryBuildableSystemOpensAndClosesInDryRun) {
    SimScope scope;
    for (uint32_t system : k_buildable) {
        std::string where = "system " + std::to_string(system);
        system_extra_info d = system_of(system);
        scope.sim.reset_calls();
        {
            DryTree t(system);
            ASSERT_EQ(t.open(), TAVIK_OK) << where;
            subsystem* root = t.root;
            EXPECT_EQ(root->shndl, ROOT_SHNDL) << where;
            EXPECT_STREQ(root->hier_name, "") << where;
            EXPECT_STREQ(root->display_name, "MGMT") << where;
            EXPECT_EQ(root->side, 4u) << where;
            ASSERT_NE(root->tree, nullptr);
            EXPECT_TRUE(root->tree->dry_run);
            // The children took the handles from 1 upwards, yet the counter reads ROOT_SHNDL again
            // once the open is done.
            EXPECT_EQ(root->tree->next_shndl, ROOT_SHNDL) << where;
            EXPECT_GT(root->num_of_i2c_devs, 0) << where;
            expect_device_handles(root, where);

            EXPECT_EQ(root->num_of_subsystems, int32_t(d.num_of_slots)) << where;
            std::vector<subsystem*> kids = t.children();
            // The loop below indexes the children by slot number, so a wrong count has to stop the
            // test here.
            ASSERT_EQ(kids.size(), d.num_of_slots) << where;
            for (uint32_t i = 0; i < d.num_of_slots; ++i) {
                subsystem* kid = kids[i];
                std::string at = where + " slot " + d.slots[i].name;
                // Handles follow the slot order and start at 1: slot 0 gets 1, slot 1 gets 2. The
                // look-up by handle below relies on the same numbering.
                EXPECT_EQ(kid->shndl, i + 1) << at;
                EXPECT_EQ(kid->parent, root) << at;
                EXPECT_EQ(kid->tree, root->tree) << at;
                EXPECT_EQ(std::string(kid->hier_name), std::string("/") + d.slots[i].name) << at;
                // Without its side the management board counts as the second one.
                const bool other_mgmt = root->two_mgmt && std::string(d.slots[i].name) == "MGMT2";
                EXPECT_STREQ(kid->display_name, other_mgmt ? "MGMT1" : kid->hier_name) << at;
                EXPECT_EQ(kid->status.system_type, int32_t(SYS_UNKNOWN)) << at;
                EXPECT_EQ(kid->status.is_present, 0) << at;
                EXPECT_EQ(kid->num_of_subsystems, 0) << at;
                subsystem* found = nullptr;
                EXPECT_EQ(st_get_global_subsystem_by_hndl(root, i + 1, &found), TAVIK_OK) << at;
                EXPECT_EQ(found, kid) << at;
                expect_device_handles(kid, at);
            }
        }
        EXPECT_EQ(scope.sim.total_hardware_calls(), 0u) << where;
    }
}

// The management board of a type-63 or type-87 root numbers its own ASICs apart; the spine
// cards count from 1 in fours, and the first card after them starts at the board's fixed
// base (73 or 81) whatever the number of spines.
TEST(TreeOpen, AsicIndexBasesOfTheChassisWithTwoManagementBoards) {
    SimScope scope;
    struct Case {
        uint32_t system;
        uint32_t spines;
        uint8_t first_leaf;
    };
    // With 18 spines the last one starts at 1 + 4 * 17 = 69 and ends at 72, so leaf base 73
    // follows directly. System 41 has 9 spines, the last starting at 33, and its leaves still
    // start at 73. The same holds for 81: 20 spines end at 80, while system 57 with 5 spines
    // leaves a gap.
    for (const Case& c :
         {Case{40, 18, 73}, Case{41, 9, 73}, Case{43, 3, 73}, Case{56, 20, 81}, Case{57, 5, 81}}) {
        std::string where = "system " + std::to_string(c.system);
        DryTree t(c.system);
        ASSERT_EQ(t.open(), TAVIK_OK) << where;
        std::vector<uint8_t> spines;
        // No base can equal -1, so a chassis without an L01 fails the comparison instead of
        // passing unnoticed.
        int first_leaf = -1;
        for (subsystem* kid : t.children()) {
            uint32_t type = kid->slot.subsystem_type;
            if (type == 63 || type == 87) {
                EXPECT_EQ(kid->status.asic_index_base, 254) << where << " " << kid->slot.name;
            }
            if (type == 64 || type == 88) {
                EXPECT_EQ(kid->status.asic_index_base, 253) << where << " " << kid->slot.name;
            }
            // Names that start with SW also begin with an S but are not counted among the spine
            // cards, and would break the sequence of fours.
            if (kid->slot.name[0] == 'S' && kid->slot.name[1] != 'W')
                spines.push_back(kid->status.asic_index_base);
            if (std::strcmp(kid->slot.name, "L01") == 0)
                first_leaf = kid->status.asic_index_base;
        }
        std::vector<uint8_t> expect;
        // The first spine starts at 1, the second at 5, the third at 9.
        for (uint32_t k = 0; k < c.spines; ++k)
            expect.push_back(static_cast<uint8_t>(1 + 4 * k));
        EXPECT_EQ(spines, expect) << where;
        if (c.first_leaf) {
            EXPECT_EQ(first_leaf, c.first_leaf) << where;
        }
    }
}

// The watchdog command keeps one tree open while it builds another on another thread.
TEST(TreeOpen, TwoTreesAtOnceKeepTheirOwnRecords) {
    SimScope scope;
    // Both closing orders are run, since the tree that stays open must not depend on the one
    // closed first. The pointer reset below picks which goes first, and the other is destroyed at
    // the end of the pass.
    for (bool close_first_first : {true, false}) {
        auto a = std::make_unique<DryTree>(kTolvek216);
        ASSERT_EQ(a->open(), TAVIK_OK);
        auto b = std::make_unique<DryTree>(kZm171);
        ASSERT_EQ(b->open(), TAVIK_OK);
        EXPECT_EQ(b->root->shndl, ROOT_SHNDL);
        // Separate contexts keep the handle counters apart: the second root also gets ROOT_SHNDL,
        // and handle 1 means a different module in each tree.
        EXPECT_NE(a->root->tree, b->root->tree);
        EXPECT_EQ(b->root->num_of_subsystems, int32_t(system_of(kZm171).num_of_slots));
        for (DryTree* t : {a.get(), b.get()}) {
            subsystem* first = nullptr;
            ASSERT_EQ(st_get_global_subsystem_by_hndl(t->root, 1, &first), TAVIK_OK);
            EXPECT_EQ(first->parent, t->root);
            EXPECT_EQ(first->tree, t->root->tree);
            i2c_dev* dev = nullptr;
            // The root's handle 0xFF in the high byte and index 0 give its first device. In the
            // same way 0x0100 below is the first device of the first child.
            ASSERT_EQ(st_get_global_i2c_dev_by_hndl(t->root, 0xFF00, &dev), TAVIK_OK);
            EXPECT_EQ(dev->parent_subsystem, t->root);
            if (first->num_of_i2c_devs > 0) {
                ASSERT_EQ(st_get_global_i2c_dev_by_hndl(t->root, 0x0100, &dev), TAVIK_OK);
                EXPECT_EQ(dev->parent_subsystem, first);
            }
        }
        if (close_first_first)
            a.reset();
        else
            b.reset();
    }
    EXPECT_EQ(scope.sim.total_hardware_calls(), 0u);
}

// A test's stand-in for the catalogue: type 81 (the spine cards) has no board.
std::atomic<int> g_spine_lookups{0};
// A hook that answers TAVIK_OK leaves the look-up to go on as usual, so the other module types
// still open. The counter counts spine cards alone.
tavik_status spine_board_missing(uint32_t type, uint32_t) {
    if (type != SUBSYS_ZM162)
        return TAVIK_OK;
    ++g_spine_lookups;
    return TAVIK_UNSUPPORTED_SUBSYS;
}

// Only the first look-up of a spine card finds an unreadable FRU.
tavik_status spine_fru_corrupt_once(uint32_t type, uint32_t) {
    if (type != SUBSYS_ZM162)
        return TAVIK_OK;
    // The old value of the counter decides: 0 on the first spine look-up gives the error, and 1 or
    // more lets the reopen of that card and the later spines through.
    return g_spine_lookups++ == 0 ? TAVIK_BAD_FRU_FORMAT : TAVIK_OK;
}

// The hook is global, so the guard takes it off at the end of its scope and later opens are not
// affected. The counter is cleared before the hook goes in, so each test counts from zero. Two
// guards must not overlap: the inner one would remove the hook of the outer one on its way out.
struct LookupHook {
    explicit LookupHook(st_board_lookup_hook_fn fn) {
        g_spine_lookups = 0;
        st_set_board_lookup_hook(fn);
    }
    ~LookupHook() { st_set_board_lookup_hook(nullptr); }
};

TEST(TreeOpen, FailingChildUnwindsTheWholeOpen) {
    SimScope scope;
    system_extra_info d = system_of(kTolvek216);
    // The look-up count below holds only if the third slot is a spine card; this pins the
    // catalogue row it depends on.
    ASSERT_EQ(d.slots[2].subsystem_type, uint32_t(SUBSYS_ZM162));
    {
        LookupHook hook(spine_board_missing);
        DryTree t(kTolvek216);
        // 0xEE is a marker: MODULE_OK afterwards proves that the open wrote the reason even though
        // it failed. The failure belongs to a child, whose TAVIK_UNSUPPORTED_SUBSYS reaches the
        // caller as TAVIK_AUTO_DETECT_FAILED.
        uint8_t reason = 0xEE;
        EXPECT_EQ(t.open(&reason), TAVIK_AUTO_DETECT_FAILED);
        EXPECT_EQ(t.root, nullptr);
        EXPECT_EQ(reason, MODULE_OK);
        // The open and the fatal reopen of the third slot, and no slot after it.
        EXPECT_EQ(g_spine_lookups.load(), 2);
    }
    // With the hook gone the same system opens in full and its handles start at 1 again, so the
    // failed open left nothing behind that a later one trips over.
    DryTree again(kTolvek216);
    ASSERT_EQ(again.open(), TAVIK_OK);
    std::vector<subsystem*> kids = again.children();
    ASSERT_EQ(kids.size(), d.num_of_slots);
    for (size_t i = 0; i < kids.size(); ++i)
        EXPECT_EQ(kids[i]->shndl, i + 1);
    EXPECT_EQ(scope.sim.total_hardware_calls(), 0u);
}

TEST(TreeOpen, FatalReopenKeepsTheReasonOfTheFailedAttempt) {
    SimScope scope;
    LookupHook hook(spine_fru_corrupt_once);
    DryTree t(kTolvek216);
    ASSERT_EQ(t.open(), TAVIK_OK);
    // S01 fails its first look-up with TAVIK_BAD_FRU_FORMAT and then opens as fatal. The second
    // attempt succeeds but must not overwrite VPD_CORRUPT with its own MODULE_OK. The other spines
    // see no error and stay non-fatal.
    for (subsystem* kid : t.children()) {
        bool first_spine = std::strcmp(kid->slot.name, "S01") == 0;
        EXPECT_EQ(kid->status.is_fatal, first_spine ? 1 : 0) << kid->slot.name;
        EXPECT_EQ(kid->status.fatal_reason, first_spine ? VPD_CORRUPT : MODULE_OK) << kid->slot.name;
    }
}

TEST(TreeOpen, IgnoredModuleThatIsNoSlotFailsTheOpen) {
    SimScope scope;
    char name[] = "S77";
    char* ignore[] = {name};
    DryTree t(kTolvek216, 0, ignore, 1);
    EXPECT_EQ(t.open(), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(t.root, nullptr);

    char known[] = "L02";
    char* ignore_known[] = {known};
    DryTree ok(kTolvek216, 0, ignore_known, 1);
    ASSERT_EQ(ok.open(), TAVIK_OK);
    // An ignored module keeps its place among the children and is just flagged; it is not left out
    // of the tree.
    for (subsystem* kid : ok.children())
        EXPECT_EQ(kid->status.is_ignored, std::strcmp(kid->slot.name, "L02") == 0 ? 1 : 0) << kid->slot.name;
}

// Building the children again on the same root (a reopen) counts the leaves afresh.
TEST(TreeOpen, RebuiltChildrenCountTheLeavesOnce) {
    SimScope scope;
    DryTree t(kTolvek216);
    ASSERT_EQ(t.open(), TAVIK_OK);
    subsystem* root = t.root;
    EXPECT_EQ(root->leaf_count, root->num_of_leaf_slots);
    // The partial close drops the children but keeps the root record, which is what lets
    // st_create_subsystems run on it a second time. A leaf count that survived this step would
    // come out doubled after the rebuild.
    ASSERT_EQ(st_partial_close(root), TAVIK_OK);
    EXPECT_EQ(root->subsystems_map, nullptr);
    EXPECT_EQ(root->num_of_subsystems, 0);

    char bad[] = "S02";
    char* bad_list[] = {bad};
    // The bad FRU list names S02, so the rebuilt card of that name alone carries is_bad_fru.
    ASSERT_EQ(st_create_subsystems(root, nullptr, 0, 1, 0, 0, 1, bad_list, 1, 0), TAVIK_OK);
    EXPECT_EQ(root->leaf_count, root->num_of_leaf_slots);
    EXPECT_EQ(root->num_of_subsystems, int32_t(system_of(kTolvek216).num_of_slots));
    for (subsystem* kid : t.children())
        EXPECT_EQ(kid->status.is_bad_fru, std::strcmp(kid->slot.name, "S02") == 0 ? 1 : 0) << kid->slot.name;
}

// The system FRU blocks have one owner: a failing child frees them once and clears the field.
TEST(TreeOpen, FailingChildrenFreeTheSystemFruOnce) {
    SimScope scope;
    DryTree t(kTolvek216);
    ASSERT_EQ(t.open(), TAVIK_OK);
    subsystem* root = t.root;
    ASSERT_EQ(st_partial_close(root), TAVIK_OK);
    // The root takes ownership of these two blocks. The test does not free them itself: the
    // failing st_create_subsystems below does.
    root->sys_fru_fields = fru_alloc_fields(2);
    ASSERT_NE(root->sys_fru_fields, nullptr);
    root->num_of_sys_fru_fields = 2;
    {
        LookupHook hook(spine_board_missing);
        EXPECT_EQ(st_create_subsystems(root, nullptr, 0, 1, 0, 0, 1, nullptr, 0, 0),
                  TAVIK_AUTO_DETECT_FAILED);
    }
    // The pointer has to be null here, because the root outlives the failure and its own close
    // would otherwise free the same blocks again.
    EXPECT_EQ(root->sys_fru_fields, nullptr);
    EXPECT_EQ(root->subsystems_map, nullptr);
    EXPECT_EQ(root->num_of_subsystems, 0);
}

TEST(TreeOpen, DryRunInMasterModeTouchesNothing) {
    SimScope scope;
    for (uint32_t system : {kZm171, kTolvek216, uint32_t(56)}) {
        scope.sim.reset_calls();
        {
            DryTree t(system, 1);
            ASSERT_EQ(t.open(), TAVIK_OK) << system;
            // The requested master mode is recorded in the status, but it is not marked as
            // obtained, since a dry run does not go out to the bus for it.
            EXPECT_EQ(t.root->status.master_mode, 1);
            EXPECT_EQ(t.root->status.master_mode_obtained, 0);
        }
        // Read after the inner block, so that giving up master mode during the close would be
        // counted too.
        tavik::sim::HostCallCounts calls = scope.sim.calls();
        EXPECT_EQ(calls.files, 0u) << system;
        EXPECT_EQ(calls.ports, 0u) << system;
        EXPECT_EQ(calls.programs, 0u) << system;
    }
}

TEST(TreeOpen, RootOptionsThatEndTheOpenEarly) {
    SimScope scope;
    DryTree without_modules(kTolvek216);
    // Two separate settings lead to a root without children: full_open cleared here, and the
    // ST_OPEN_NO_CHILDREN flag below. Both still answer TAVIK_OK.
    without_modules.status.full_open = 0;
    ASSERT_EQ(without_modules.open(), TAVIK_OK);
    EXPECT_EQ(without_modules.root->num_of_subsystems, 0);

    DryTree prod(kTolvek216);
    prod.status.open_flags |= ST_OPEN_NO_CHILDREN;
    ASSERT_EQ(prod.open(), TAVIK_OK);
    EXPECT_EQ(prod.root->num_of_subsystems, 0);

    // A dry run reaches no EEPROM: the system and board FRUs read as empty ones, whose
    // content the reader refuses.
    DryTree detect(kTolvek216);
    // An undefined system type makes the open find the system from its FRU instead of taking the
    // number it was given.
    detect.status.system_type = SYS_UNDEFINED;
    EXPECT_EQ(detect.open(), TAVIK_UNSUPPORTED_FRU_INFO_VER);

    // Without -ignore_fru the root's board is identified from its FRU.
    DryTree reads_fru(kTolvek216);
    reads_fru.status.ignore_fru = 0;
    uint8_t reason = 0xEE;
    EXPECT_EQ(reads_fru.open(&reason), TAVIK_AUTO_DETECT_FAILED);
    // Here the root itself is at fault, so the reason reaches the caller, unlike the failure of a
    // child, which leaves MODULE_OK.
    EXPECT_EQ(reason, VPD_CORRUPT);
    EXPECT_EQ(scope.sim.total_hardware_calls(), 0u);
}

TEST(TreeOpen, MissingArguments) {
    subsystem_slot slot{};
    subsystem_status status{};
    bus_stream stream{-1};
    subsystem* out = reinterpret_cast<subsystem*>(1);
    EXPECT_EQ(st_open(nullptr, &slot, &stream, nullptr, "", nullptr, status, 0, 0, nullptr),
              TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_open(&out, &slot, nullptr, nullptr, "", nullptr, status, 0, 0, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_open(&out, &slot, &stream, nullptr, nullptr, nullptr, status, 0, 0, nullptr),
              TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_close(nullptr, 0), TAVIK_BAD_PARAMS);
}

// Outside a dry run a failing child open is tried four times, the bus probed before each
// retry; a stuck bus ends the retries.
TEST(TreeOpen, RetriesOfAChildOpen) {
    for (bool stuck : {false, true}) {
        SimScope scope;
        // The simulated chip has to exist on bus 8: without it the probe would get no answer even
        // when the bus is not stuck.
        scope.sim.add_register_file(8, 0x51, 2, 4096);  // the chip the bus probe reads
        scope.sim.stick_bus(8, stuck);
        LookupHook hook(spine_board_missing);
        TreeContext ctx;
        bus_stream stream{-1};
        // The parent is built by hand with just the handle, context and presence set, so the retry
        // logic runs without opening a whole chassis.
        subsystem parent;
        parent.shndl = ROOT_SHNDL;
        parent.tree = &ctx;
        parent.status.is_present = 1;
        subsystem_slot slot{"S01", "", SUBSYS_ZM162, 1, 0x2f, 0};
        subsystem_status status{};
        st_init_subsystem_status(&status, 1, 1, 0, 0, 0, 2, 0, SYS_UNKNOWN, 1, 1, 0, 0, 0, 1, 0, 0, 0);
        st_set_next_shndl(&ctx, 1);
        subsystem* child = nullptr;
        tavik_status rc = retry_st_open(&child, &slot, &stream, nullptr, "", &parent, status, 0, 0, nullptr);
        EXPECT_EQ(child, nullptr);
        EXPECT_EQ(rc, stuck ? TAVIK_I2C_BUS_IS_STUCK : TAVIK_AUTO_DETECT_FAILED);
        // On a working bus there are four attempts with a probe before the second, third and
        // fourth, hence 4 look-ups and 3 transfers. On a stuck bus the first attempt fails, the
        // probe before the second uses up 5 transfers, and no further look-up follows.
        EXPECT_EQ(g_spine_lookups.load(), stuck ? 1 : 4);
        size_t probes = 0;
        for (const auto& t : scope.sim.transfers())
            probes += t.bus == 8;
        EXPECT_EQ(probes, stuck ? 5u : 3u);
    }
}

// Of two management boards, this one is the board whose main switch alone answers, twice.
TEST(TreeDevices, ManagementBoardFromItsMainSwitch) {
    const mgmt_slot_row mgmt[] = {{0x77, "MGMT1", "S01", 2, 1}, {0x76, "MGMT2", "S02", 3, 2}};
    struct Case {
        std::vector<uint8_t> answering;
        tavik_status rc;
        uint32_t side;
        uint8_t slave;
    };
    // One answering switch decides the side. Both or none is ambiguous: the call fails, the side
    // stays 4 and the row keeps its starting address 0x70.
    const Case cases[] = {
        {{0x77}, TAVIK_OK, 2, 0x77},
        {{0x76}, TAVIK_OK, 3, 0x76},
        {{0x76, 0x77}, TAVIK_ERROR, 4, 0x70},
        {{}, TAVIK_ERROR, 4, 0x70},
    };
    for (const Case& c : cases) {
        // A new host for each case, so that a switch added for one case does not answer in the
        // next.
        SimScope scope;
        for (uint8_t addr : c.answering)
            scope.sim.add_register_file(1, addr, 1, 256);
        bus_stream stream{-1};
        subsystem s;
        s.mfile = &stream;
        i2c_dev_desc row{"MAIN_SW", 0, PCA9548, 0, 0x70, 0, 1, NO_MUX_BUS, BUS_TYPE_I2C};
        EXPECT_EQ(update_extraordinary_info(&s, &row, mgmt, 2), c.rc) << c.answering.size();
        EXPECT_EQ(s.side, c.side) << c.answering.size();
        EXPECT_EQ(row.slave_addr, c.slave) << c.answering.size();
        if (c.rc == TAVIK_OK) {
            EXPECT_STREQ(s.display_name, mgmt[c.side - 2].display_name);
            // Side 2 is table row 0 and side 3 is row 1, so 3 - side picks the opposite row: on
            // side 2 the other board's spine is that of row 1, S02.
            EXPECT_STREQ(s.other_main_spine, mgmt[3 - c.side].main_spine);
        }
    }
    subsystem s;
    i2c_dev_desc row{"MAIN_SW", 0, PCA9548, 0, 0x70, 0, 1, NO_MUX_BUS, BUS_TYPE_I2C};
    // With a single table row there is no other board to tell apart, and the call is refused. This
    // record has no stream and no simulated host around it.
    EXPECT_EQ(update_extraordinary_info(&s, &row, mgmt, 1), TAVIK_INT_ERROR);
}

TEST(TreeOpen, TreeKeepsTheIgnorePoweredSettingOfItsOpen) {
    SimScope scope;
    tavik::test::DebugLevel guard(0);
    g_tavik_dbg.ignore_powered = 1;
    DryTree t(kTolvek216);
    ASSERT_EQ(t.open(), TAVIK_OK);
    // Clearing the global setting after the open must not reach the first tree, which took its
    // value while it was opened. The second tree, opened afterwards, sees the cleared value.
    g_tavik_dbg.ignore_powered = 0;
    EXPECT_TRUE(t.root->tree->ignore_powered);
    DryTree other(kZm171);
    ASSERT_EQ(other.open(), TAVIK_OK);
    EXPECT_FALSE(other.root->tree->ignore_powered);
}

// ---- Device rows ----

TEST(TreeDevices, BusOfADeviceRow) {
    struct Case {
        uint16_t slot_bus, bus_num, parent_bus;
        uint8_t bus_type;
        uint16_t expect;
    };
    // clang-format off
    const Case cases[] = {
        {0x00, 0x00, 0x05,   BUS_TYPE_I2C, 0x0005},  // root: the row's own bus
        {0x00, 0x00, 0x00,   BUS_TYPE_I2C, 0x0000},
        {0x2f, 0x2f, 0x03,   BUS_TYPE_I2C, 0x2f03},  // a channel behind the module's multiplexer
        {0x2f, 0x2f, 0x00,   BUS_TYPE_I2C, 0x002f},  // on the module's own bus, not 0x2f2f
        {0x2f, 0x2f, 0x04,   BUS_TYPE_FS,  0x2f04},
        {0x2f, 0x2f, 0x00,   BUS_TYPE_FS,  0x002f},
        {0x2f, 0x00, 0x00,   BUS_TYPE_I2C, 0x2f00},  // while the record has no bus number
        {0x2f, 0x2f, 0x2500, BUS_TYPE_LPC, 0x2500},  // an LPC row keeps its window base
        {0x2f, 0x2f, 0x00,   BUS_TYPE_FW,  0x0000},
        {0x2f, 0x2f, 0x00,   BUS_TYPE_NONE, 0x0000},
    };
    // clang-format on
    for (const Case& c : cases) {
        i2c_dev_desc row{};
        row.bus_id = c.parent_bus;
        row.bus_type = c.bus_type;
        // For an I2C row the module's bus number goes into the high byte and the row's bus into
        // the low one: 0x2f and 0x03 give 0x2f03. Row bus 0 gives plain 0x2f once the record has
        // its bus number, and 0x2f00 before that.
        EXPECT_EQ(st_dev_bus(c.slot_bus, c.bus_num, row), c.expect)
            << c.slot_bus << " " << c.bus_num << " " << c.parent_bus << " " << int(c.bus_type);
        // st_get_i2c_bus_num is not told the bus type, so the comparison makes sense for I2C rows
        // alone.
        if (c.bus_type != BUS_TYPE_I2C)
            continue;
        // The device layer asks the tree with the row's catalogue bus and gets the same answer.
        subsystem s;
        s.slot.bus_id = c.slot_bus;
        s.bus_num = c.bus_num;
        uint16_t bus = 0xFFFF;
        EXPECT_EQ(st_get_i2c_bus_num(&s, c.parent_bus, 0, &bus), TAVIK_OK);
        EXPECT_EQ(bus, c.expect);
        // A third argument of 2 puts the device on bus 0 whatever the other numbers are; the next
        // test finds the same for rows whose detachable field is 2.
        EXPECT_EQ(st_get_i2c_bus_num(&s, c.parent_bus, 2, &bus), TAVIK_OK);
        EXPECT_EQ(bus, 0);
    }
}

// Every device of an opened chassis sits on the bus of the one rule, and a driver that binds
// its record to its bus later (id_init_parent_bus_num) keeps it: a row on the module's own
// bus (a line card's fans on bus 0x2f) stays on 0x2f, not 0x2f2f.
TEST(TreeDevices, OpenedDevicesUseTheComputedBus) {
    SimScope scope;
    DryTree t(kTolvek216);
    ASSERT_EQ(t.open(), TAVIK_OK);
    // Counts the rows on a module's own bus. If the catalogue had none, the loop would pass
    // without touching the case this test is about, so the count must end above zero.
    int own_bus_rows = 0;
    for (subsystem* s : t.children()) {
        for (int32_t i = 0; i < s->num_of_i2c_devs; ++i) {
            i2c_dev* dev = s->i2c_devs_list[i];
            const i2c_dev_desc* row = nullptr;
            ASSERT_EQ(st_find_i2c_dev_info(s->dev_rows, s->num_of_dev_rows, dev->dev_info.name, &row),
                      TAVIK_OK);
            const uint16_t bus = st_dev_bus(s->slot.bus_id, s->bus_num, *row);
            EXPECT_EQ(dev->dev_info.bus_id, bus) << s->slot.name << " " << dev->dev_info.name;
            if (row->bus_type != BUS_TYPE_I2C && row->bus_type != BUS_TYPE_FS)
                continue;
            own_bus_rows += row->bus_id == 0;
            // An impossible bus number, so that a match afterwards shows id_init_parent_bus_num
            // really set the field and did not just leave what the open had put there.
            dev->bus = 0xFFFF;
            ASSERT_EQ(id_init_parent_bus_num(dev), TAVIK_OK);
            EXPECT_EQ(dev->bus, row->detachable == 2 ? 0 : bus) << s->slot.name << " " << dev->dev_info.name;
        }
    }
    EXPECT_GT(own_bus_rows, 0);
}

TEST(TreeDevices, SlaveAddressFromTheIndexArrays) {
    const slave_addr_array arrays[] = {{"FRU_EEPROM", 3, {0x50, 0x52, 0x56}}};
    struct Case {
        const char* name;
        uint8_t base, index;
        tavik_status rc;
        uint8_t expect;
    };
    const Case cases[] = {
        {"FRU_EEPROM", 0x51, 0, TAVIK_OK, 0x50},        {"FRU_EEPROM", 0x51, 2, TAVIK_OK, 0x56},
        {"FRU_EEPROM", 0x51, 3, TAVIK_INT_ERROR, 0xAA}, {"power-mon", 0x58, 0, TAVIK_OK, 0x58},
        {"power-mon", 0x58, 3, TAVIK_OK, 0x5b},
    };
    // A name found in the arrays takes its address by index and ignores the base: index 2 gives
    // 0x56. Index 3 is past the three entries, so the call fails and leaves the output at 0xAA. A
    // name not listed gets base plus index: 0x58 + 3 = 0x5b.
    for (const Case& c : cases) {
        uint8_t out = 0xAA;
        EXPECT_EQ(get_new_slv(c.name, arrays, 1, c.base, &out, c.index), c.rc)
            << c.name << " " << int(c.index);
        EXPECT_EQ(out, c.expect) << c.name << " " << int(c.index);
    }
}

// A board whose rows name more switch ASICs than the record can number.
TEST(TreeDevices, FifthAsicRowIsRefused) {
    SimScope scope;
    TreeContext ctx;
    ctx.dry_run = true;
    bus_stream stream{-1};
    for (uint32_t rows : {4u, 5u}) {
        std::vector<i2c_dev_desc> devs;
        for (uint32_t k = 0; k < rows; ++k)
            devs.push_back({"QD", 0, QD, 0, 0x48, 0, uint16_t(2 + k), NO_MUX_BUS, BUS_TYPE_I2C});
        subsystem_devs_info desc{};
        // The pointer is taken after the last push_back, since a growing vector moves its rows.
        desc.devs = devs.data();
        desc.num_of_devs = rows;
        subsystem s;
        s.shndl = 3;
        s.tree = &ctx;
        s.mfile = &stream;
        s.status.asic_index_base = 9;
        tavik_status rc = st_create_i2c_devs(&s, &desc, 1, 0);
        if (rows == 4) {
            ASSERT_EQ(rc, TAVIK_OK);
            // The ASICs are numbered upwards from the module's base in row order: base 9 gives 9,
            // 10, 11 and 12.
            for (int32_t i = 0; i < 4; ++i)
                EXPECT_EQ(s.i2c_devs_list[i]->qd_index, 9 + i);
            EXPECT_EQ(st_destroy_i2c_devs(&s, 0), TAVIK_OK);
        } else {
            EXPECT_EQ(rc, TAVIK_INT_ERROR);
        }
        // Both paths end with an empty record. After the refused fifth row no destroy call is
        // made, so st_create_i2c_devs has to release the devices it had already built.
        EXPECT_EQ(s.i2c_devs_map, nullptr);
        EXPECT_EQ(s.num_of_i2c_devs, 0);
    }
    EXPECT_EQ(scope.sim.total_hardware_calls(), 0u);
}

// ---- Slots ----

TEST(TreeSlots, PresenceOfASlot) {
    subsystem parent;
    subsystem child;
    struct Case {
        uint16_t kind;
        uint8_t simulated;
        bool with_child;
        tavik_status rc;
        uint8_t present;
    };
    // A simulated child overrides the slot: 2 reads as present, and 1 as absent even for kind 0,
    // which is otherwise always present. Kind 1 without a simulated child needs a GPIO row, which
    // this bare parent lacks. The two failing cases still write 0, so the 0xAA marker does not
    // survive.
    const Case cases[] = {
        {0, 0, false, TAVIK_OK, 1},
        {17, 0, false, TAVIK_OK, 1},
        {1, 2, true, TAVIK_OK, 1},
        {0, 1, true, TAVIK_OK, 0},
        {64, 0, false, TAVIK_OK, 0},
        {5, 0, false, TAVIK_INT_ERROR, 0},
        {1, 0, false, TAVIK_MISS_GPIO_INFO, 0},
    };
    for (const Case& c : cases) {
        subsystem_slot slot{"PS1", "", 58, c.kind, 5, 0};
        child.status.simulated = c.simulated;
        uint8_t present = 0xAA, reset_mode = 0xAA;
        EXPECT_EQ(
            st_check_subsys_pres(&parent, c.with_child ? &child : nullptr, &slot, 0, &present, &reset_mode),
            c.rc)
            << c.kind << " " << int(c.simulated);
        EXPECT_EQ(present, c.present) << c.kind << " " << int(c.simulated);
        EXPECT_EQ(reset_mode, 0);
    }
}

TEST(TreeSlots, PowerOfASlot) {
    subsystem parent;
    subsystem_slot fixed{"PS1", "", 58, 0, 5, 0};
    uint8_t powered = 0xAA;
    int32_t value = -7;
    // A slot of kind 0 has no power pin to read, and both outputs report 2 rather than 0 or 1.
    ASSERT_EQ(st_check_subsys_pwr_on(&parent, &fixed, &powered, &value), TAVIK_OK);
    EXPECT_EQ(powered, 2);
    EXPECT_EQ(value, 2);

    parent.shndl = ROOT_SHNDL;
    parent.status.no_hw = 1;
    powered = 0xAA;
    value = -7;
    // On a root with no_hw set the call answers TAVIK_OK but writes neither output, so a caller
    // must give both a value beforehand.
    ASSERT_EQ(st_check_subsys_pwr_on(&parent, &fixed, &powered, &value), TAVIK_OK);
    EXPECT_EQ(powered, 0xAA);
    EXPECT_EQ(value, -7);
}

TEST(TreeSlots, NamesOfModules) {
    const subsystem_slot slots[] = {{"S01", "", 81, 1, 2, 0}, {"L01", "", 82, 1, 3, 0}};
    char s01[] = "S01", l02[] = "L02";
    char* listed[] = {s01, l02};
    EXPECT_EQ(st_check_listed_modules_exist(nullptr, 0, slots, 2, 42), TAVIK_OK);
    // The count bounds the check: with 1 just S01 is looked at, and with 2 the unknown L02 makes
    // the whole list fail.
    EXPECT_EQ(st_check_listed_modules_exist(listed, 1, slots, 2, 42), TAVIK_OK);
    EXPECT_EQ(st_check_listed_modules_exist(listed, 2, slots, 2, 42), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(st_is_name_in_list(listed, 2, "L02"), TAVIK_OK);
    // Names are compared whole; L0 is the start of L02 but does not match it.
    EXPECT_EQ(st_is_name_in_list(listed, 2, "L0"), TAVIK_NOT_EXIST_SUBSYS);

    subsystem s;
    std::string long_name(60, 'x');
    ASSERT_EQ(update_last_pointed_module_from_name(&s, long_name.c_str()), TAVIK_OK);
    // A name that is too long is cut to 39 characters and still ends in a terminator, and the call
    // reports success.
    EXPECT_EQ(std::string(s.last_pointed_module), std::string(39, 'x'));
}

// ---- Detection ----

// The multiplexer reset after detection follows the record's own bus number.
TEST(TreeDetect, MultiplexerResetFollowsTheRecordBus) {
    struct Case {
        uint32_t type;
        uint16_t bus_num;
        bool resets;
    };
    for (const Case& c :
         {Case{SUBSYS_CPU_X86, 1, false}, Case{SUBSYS_ZM153, 1, true}, Case{SUBSYS_ZM153, 8, false}}) {
        // Resets show up as port accesses, so each case needs its own host with a count that
        // starts at zero.
        SimScope scope;
        subsystem s;
        s.slot.subsystem_type = c.type;
        s.bus_num = c.bus_num;
        subsystem_devs_info desc{};
        EXPECT_EQ(st_detect_current_module(&s, 0, 0, &desc), TAVIK_OK) << c.type;
        // The type and the bus both matter: SUBSYS_ZM153 resets on bus 1 but not on bus 8, and
        // SUBSYS_CPU_X86 does not reset even on bus 1.
        EXPECT_EQ(scope.sim.port_access_count() > 0, c.resets) << c.type << " " << c.bus_num;
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
