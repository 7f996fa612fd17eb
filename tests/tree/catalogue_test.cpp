// The hardware catalogue: system and board tables, counts, names, attribute and CPLD tables, look-ups.
#include "tree/catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "access/bus/com.h"
#include "access/bus/id_maps.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/driver_records.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue/filled.h"
#include "tree/st_devices.h"
#include "tree/st_records.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::DebugLevel;

// The tests hold the hardware catalogue against expected tables written here, and check that a
// name or key in one catalogue table reaches a row in another. Most of them start from a type
// number: lookup() returns a board's descriptor, settings and status together as a Board, and
// system_of() returns a system's slots. buildable_systems() and board_uses() turn these into
// sweeps over the boards a system can open, each looked up with the parent it sits on. Later tests
// work on subsystem records and TreeContext objects instead, where a look-up also writes to the
// record and its tree.
struct Board {
    subsystem_devs_info d{};
    board_settings s{};
    tavik_status rc = TAVIK_OK;
};

// The status is stored and not asserted, so a caller can also test types that must fail. The
// parent matters because some boards answer differently by where they sit: type 97 has 3 hosted
// slots on its own or on board 101, 8 on board 102 and 12 on board 100. The default parent stands
// for a board looked up alone.
Board lookup(uint32_t type, uint32_t parent = SUBSYS_UNKNOWN) {
    Board b;
    b.rc = st_lookup_subsystem_devs_info(type, parent, &b.d, &b.s);
    return b;
}

// An EXPECT is used because a fatal assertion cannot return a value. After a failed look-up the
// test goes on with a record that has no slots, so a caller's loop over them does nothing, and the
// type number in the message names the system.
system_extra_info system_of(uint32_t type) {
    system_extra_info d{};
    EXPECT_EQ(get_system_extra_info(type, &d), TAVIK_OK) << type;
    return d;
}

// The systems the catalogue has a case for, with the number of their slot rows.
const std::map<uint32_t, uint32_t> k_slot_counts = {
    {19, 73}, {20, 38}, {21, 27}, {22, 17}, {29, 9}, {32, 5}, {33, 5}, {36, 7}, {37, 9}, {39, 7}, {40, 68},
    {41, 38}, {42, 26}, {43, 18}, {44, 7},  {45, 0}, {46, 7}, {47, 7}, {49, 7}, {50, 7}, {51, 7}, {52, 1},
    {54, 1},  {55, 1},  {56, 58}, {57, 16}, {58, 7}, {59, 9}, {60, 9}, {61, 1}, {62, 9}, {63, 6}, {64, 7},
};
// Systems whose management board has no case.
const std::set<uint32_t> k_unsupported_systems = {19, 20, 21, 22, 29};

// The boards with a case and the number of their device rows.
const std::map<uint32_t, uint32_t> k_dev_counts = {
    {32, 3},  {36, 21}, {45, 2},  {49, 15}, {50, 16}, {51, 3},  {52, 3},   {56, 13},  {57, 13},  {58, 3},
    {59, 1},  {60, 3},  {62, 14}, {63, 22}, {64, 0},  {65, 14}, {66, 21},  {67, 2},   {68, 4},   {69, 4},
    {70, 2},  {71, 14}, {72, 13}, {73, 13}, {74, 13}, {76, 14}, {77, 13},  {78, 13},  {79, 19},  {81, 14},
    {82, 21}, {83, 2},  {84, 14}, {85, 2},  {86, 9},  {87, 29}, {88, 0},   {89, 10},  {90, 13},  {91, 2},
    {94, 14}, {95, 13}, {96, 19}, {97, 1},  {98, 6},  {99, 3},  {100, 13}, {101, 17}, {102, 13}, {103, 0},
};

// Leaves out the systems whose management board cannot be looked up, since a sweep would have no
// root to start from. Of the 33 systems in the table 5 are left out, so 28 remain, in ascending
// order because the table is a std::map. A new system joins the sweeps once it has a row there.
std::vector<uint32_t> buildable_systems() {
    std::vector<uint32_t> v;
    for (const auto& [type, count] : k_slot_counts) {
        if (!k_unsupported_systems.count(type))
            v.push_back(type);
    }
    return v;
}

// Gives the root board type of a system. The result is preset to 0, so when the mapping fails the
// expectation reports the system and the caller goes on to look up board 0, which has no case.
uint32_t mgmt_of(uint32_t system) {
    uint32_t mgmt = 0;
    EXPECT_EQ(com_get_mgmt_by_sys_type(system, &mgmt), TAVIK_OK) << system;
    return mgmt;
}

// Every (board, parent) pair that a buildable system opens, plus each board on its own.
std::vector<std::pair<uint32_t, uint32_t>> board_uses() {
    // A set, because many slots of a chassis hold the same board type on the same root and one
    // check of the pair is enough. Its order also keeps the sweep the same from run to run.
    std::set<std::pair<uint32_t, uint32_t>> uses;
    for (uint32_t sys : buildable_systems()) {
        uint32_t root = mgmt_of(sys);
        uses.insert({root, SUBSYS_UNKNOWN});
        system_extra_info d = system_of(sys);
        // Each slot's board is paired with the root it sits on, since a descriptor may depend on
        // the parent. Looking these boards up alone would test other hosted-slot rows than the
        // ones a real chassis gets.
        for (uint32_t i = 0; i < d.num_of_slots; ++i)
            uses.insert({d.slots[i].subsystem_type, root});
    }
    // Boards are added on their own as well, so that a type which no buildable system carries is
    // still swept.
    for (const auto& [type, count] : k_dev_counts)
        uses.insert({type, SUBSYS_UNKNOWN});
    return {uses.begin(), uses.end()};
}

// Folds every failure of the finder into a null pointer. The row returned lies in the board's
// device table and not in the descriptor passed in, so it can still be read after a temporary
// Board has gone, as the fan checks on the spine and leaf cards do.
const i2c_dev_desc* find_dev(const subsystem_devs_info& d, const char* name) {
    const i2c_dev_desc* row = nullptr;
    return st_find_i2c_dev_info(d.devs, d.num_of_devs, name, &row) == TAVIK_OK ? row : nullptr;
}

// The device a name reaches on a board: on a CPLD-managed board the name goes through the
// board's GPIO-group map first (the first group that begins with it).
const i2c_dev_desc* resolve(const Board& b, const char* name) {
    // Without CPLD management the map is skipped, and the name has to be a device name itself.
    if (b.s.has_cpld_mgmt) {
        for (uint32_t i = 0; i < b.s.num_of_gpio_grp; ++i) {
            // The comparison length is that of the name, so the name must be a prefix of the group
            // and not the reverse. A group "FAN10" would therefore answer for "FAN1" if it came
            // first in the map, which makes the order of the map's rows part of its meaning.
            if (std::strncmp(b.s.gpio_grp_map[i].group, name, std::strlen(name)) == 0) {
                // The first matching group decides. If the device it names is not on the board the
                // result is null, with no second try under the plain name, so a wrong map row
                // shows up as a miss.
                return find_dev(b.d, b.s.gpio_grp_map[i].dev);
            }
        }
    }
    // Reached when no group begins with the name, which is how a card with a real FAN1 device
    // still gets that device although its names go through the map.
    return find_dev(b.d, name);
}

// The CPLD device types whose pins are taken from the component pin table of their register map.
// pins_of() skips a CPLD type missing here without a word, so its pins would look absent to the
// tests that call it.
bool is_pin_cpld(uint32_t type) {
    return type == 35 || type == 37 || type == 38 || type == 40 || type == 42;
}
// The GPIO expander types, given as a range. Their pins come from a topology row found by device
// name, and not from a CPLD map.
bool is_gpio(uint32_t type) {
    return type >= 5 && type <= 7;
}

// The CPLD map a device gets at creation.
const cpld_reg_map* map_of(const subsystem_devs_info& d, const i2c_dev_desc& row) {
    // The choice goes by the device's name and not by its type. A CPLD device under a new name
    // gets null here until the name is added to one of the two lists, and
    // EveryDeviceFindsItsDriverData then reports it as a CPLD without a map.
    std::string n = row.name;
    if (n == "CPLD_TOR" || n == "CPLD1_MGMT" || n == "CPLD_MODULE")
        return d.cpld_map1;
    if (n == "CPLD2_MGMT" || n == "CPLD_MEZZ" || n == "CPLD_SWITCH_BRD" || n == "CPLD_SWITCH_BRD2" ||
        n == "CPLD_SWB_BUFFER" || n == "CPLD_SWB_UNIFIED") {
        return d.cpld_map2;
    }
    return nullptr;
}

// The pin rows (component, role) that a board's pin-carrying devices hold.
std::vector<std::pair<std::string, uint32_t>> pins_of(const subsystem_devs_info& d,
                                                      const i2c_dev_desc* only = nullptr) {
    std::vector<std::pair<std::string, uint32_t>> pins;
    for (uint32_t i = 0; i < d.num_of_devs; ++i) {
        const i2c_dev_desc& row = d.devs[i];
        // The filter compares addresses, so the row must come from the device table of this same
        // descriptor. A row of another table, even with equal content, would yield an empty list.
        if (only && &row != only)
            continue;
        if (is_pin_cpld(row.type)) {
            const cpld_reg_map* m = map_of(d, row);
            if (!m || !m->cmp_pins)
                continue;
            // A component pin table has no stored length: any row with a type above 40 ends it.
            // The same test ends each walk over such a table here, so a pin role above 40 would
            // cut the table short.
            for (const gpio_pin_info* p = m->cmp_pins; p->type <= 40; ++p)
                pins.push_back({p->cmp_name, p->type});
        } else if (is_gpio(row.type)) {
            const gpio_topology* t = nullptr;
            if (st_find_gpio_info(row.name, d.gpio_info, d.num_of_gpio_info, &t) != TAVIK_OK)
                continue;
            for (uint32_t k = 0; k < t->num_pins; ++k)
                pins.push_back({t->pins[k].comp, t->pins[k].role});
        }
    }
    return pins;
}

// A negative role accepts any role. A component can hold several pins under one name with
// different roles, such as the SELECT and RESET pins of a port cage, so a caller that cares which
// pin it gets has to pass the role.
bool has_pin(const std::vector<std::pair<std::string, uint32_t>>& pins, const std::string& comp,
             int role = -1) {
    for (const auto& [c, r] : pins) {
        if (c == comp && (role < 0 || r == uint32_t(role)))
            return true;
    }
    return false;
}

// A group row keeps its key in the min column, which is a double, so it is rounded before it is
// compared. The key is the low byte of a device id: a battery unit whose id ends in 0x38 needs a
// group row with min 56. The walk relies on the table having an end row.
bool has_group(const sysfs_attr_row* table, uint8_t key) {
    for (const sysfs_attr_row* r = table; r->attr_id != SYSFS_ATTR_END; ++r) {
        if (r->attr_id == SYSFS_ATTR_GROUP && std::lround(r->min) == key)
            return true;
    }
    return false;
}

// Null has two meanings here: the type takes no attribute table, or it takes one and the board has
// none. The caller has to list the types that need a table to tell the two apart.
const sysfs_attr_row* attr_table_for(const subsystem_devs_info& d, uint32_t type) {
    switch (type) {
    case UCD9224:
        return d.ucd9224_attrs;
    case LM87:
        return d.lm87_attrs;
    // The three supply types share one table, so a change to its rows reaches all of them.
    case PMBUS_PS:
    case PMBUS_PS_VPD:
    case PMBUS_PS_TOLV_VPD:
        return d.pmbus_ps_attrs;
    case SBS_BBU_VPD:
        return d.sbs_bbu_attrs;
    case LM5066:
        return d.lm5066_attrs;
    case DC_DC_48_12_BRICK:
        return d.brick_attrs;
    case LM90:
        return d.lm90_attrs;
    case TPS53679:
        return d.tps53679_attrs;
    default:
        return nullptr;
    }
}

// ---- Look-ups ----

TEST(Catalogue, EverySystemTypeAnswersItsStatusAndSlotCount) {
    // The range runs past 64, the highest system in the table, so a number just above the known
    // ones is shown to be refused as well.
    for (uint32_t type = 0; type <= 70; ++type) {
        system_extra_info d{};
        // The record is filled with a non-zero pattern first, so the null pointer and zero count
        // expected below for an unsupported type can only come from the call itself clearing them.
        std::memset(&d, 0x5A, sizeof(d));
        tavik_status rc = get_system_extra_info(type, &d);
        auto it = k_slot_counts.find(type);
        if (it == k_slot_counts.end()) {
            EXPECT_EQ(rc, TAVIK_UNSUPPORTED_SYS) << type;
            EXPECT_EQ(d.slots, nullptr) << type;
            EXPECT_EQ(d.num_of_slots, 0u) << type;
            EXPECT_FALSE(catalogue_has_system(type));
        } else {
            EXPECT_EQ(rc, TAVIK_OK) << type;
            EXPECT_EQ(d.num_of_slots, it->second) << type;
            EXPECT_TRUE(catalogue_has_system(type));
        }
    }
    // A std::map drops a repeated key in its initialiser without notice. The count shows that none
    // of the 33 expected rows was lost that way.
    EXPECT_EQ(k_slot_counts.size(), 33u);

    DebugLevel dbg(1);
    system_extra_info d{};
    tavik::sim::CapturedOutput cap;
    // The capture begins after the sweep, so the text holds the message of this one call and can
    // be compared whole. The null-pointer call follows the comparison, so nothing it prints can
    // disturb it.
    EXPECT_EQ(get_system_extra_info(18, &d), TAVIK_UNSUPPORTED_SYS);
    EXPECT_EQ(cap.out(), "-E- tavik: Unsupported system type 18\n");
    EXPECT_EQ(get_system_extra_info(40, nullptr), TAVIK_BAD_PARAMS);
}

TEST(Catalogue, EveryBoardTypeAnswersItsStatusAndDeviceCount) {
    // The upper bound lies above 103, the highest board type in the table, so the numbers after
    // the last case are tried too.
    for (uint32_t type = 0; type <= 110; ++type) {
        Board b = lookup(type);
        auto it = k_dev_counts.find(type);
        if (it == k_dev_counts.end()) {
            EXPECT_EQ(b.rc, TAVIK_UNSUPPORTED_SUBSYS) << type;
            EXPECT_EQ(b.d.devs, nullptr) << type;
        } else {
            EXPECT_EQ(b.rc, TAVIK_OK) << type;
            EXPECT_EQ(b.d.num_of_devs, it->second) << type;
        }
    }
    // Type 103 is a board not detected yet: no rows at all.
    Board unknown = lookup(SUBSYS_UNKNOWN);
    // The answer for the unknown board must equal an empty record byte for byte. A pointer or
    // count given to that type later would fail here even if no other expectation names the field.
    subsystem_devs_info empty{};
    EXPECT_EQ(std::memcmp(&unknown.d, &empty, sizeof(empty)), 0);
}

// Calls the record form of the look-up directly, because only this way can the subsystem be
// inspected afterwards. A refused type must leave the CPLD management flag at 0 and the descriptor
// without devices, so a caller does not go on with a half-set board.
TEST(Catalogue, UnsupportedBoardLogsItsNameAndLeavesTheRecordAlone) {
    DebugLevel dbg(1);
    subsystem s;
    s.slot.subsystem_type = SUBSYS_ZM114;
    subsystem_devs_info d{};
    tavik::sim::CapturedOutput cap;
    EXPECT_EQ(get_subsystem_devs_info(&s, &d), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(cap.out(), "-E- tavik: get_subsystem_devs_info: unsupported subsystem ZM114 (17)\n");
    EXPECT_EQ(d.devs, nullptr);
    EXPECT_EQ(s.has_cpld_mgmt, 0);
    EXPECT_EQ(get_subsystem_devs_info(nullptr, &d), TAVIK_BAD_PARAMS);
}

// The reason these systems are kept out of buildable_systems(): the system table knows them, but
// the board their type maps to is refused. Once such a board gets a case this fails, and the
// system should leave the unsupported set so that the sweeps take it in.
TEST(Catalogue, SystemsWithoutManagementBoardCaseAreUnsupported) {
    for (uint32_t sys : k_unsupported_systems) {
        EXPECT_TRUE(catalogue_has_system(sys));
        EXPECT_EQ(lookup(mgmt_of(sys)).rc, TAVIK_UNSUPPORTED_SUBSYS) << sys;
    }
    // Their line cards have no case either.
    EXPECT_EQ(lookup(SUBSYS_QD_LEAF).rc, TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(lookup(SUBSYS_QD_SPINE).rc, TAVIK_UNSUPPORTED_SUBSYS);
}

TEST(Catalogue, EverySlotOfABuildableSystemHasABoardCase) {
    for (uint32_t sys : buildable_systems()) {
        uint32_t root = mgmt_of(sys);
        EXPECT_EQ(lookup(root).rc, TAVIK_OK) << "system " << sys << " root " << root;
        system_extra_info d = system_of(sys);
        for (uint32_t i = 0; i < d.num_of_slots; ++i) {
            // The slot's board is looked up on its root, as when the chassis is opened. A type
            // with no case here would leave a slot that the system table lists but the board
            // look-up refuses.
            EXPECT_EQ(lookup(d.slots[i].subsystem_type, root).rc, TAVIK_OK)
                << "system " << sys << " slot " << d.slots[i].name;
        }
    }
}

TEST(Catalogue, EveryIndexedSlotHasAPowerSupplyIndexRow) {
    // Module types that take a power-supply index. For these a missing index row matters, because
    // the index shifts the module's bus addresses and two equal modules would otherwise claim the
    // same ones.
    const std::set<uint32_t> indexed = {8,  20, 21, 31, 32, 41, 45, 46, 51, 55,
                                        58, 59, 67, 69, 70, 85, 91, 97, 99};
    for (const auto& [sys, count] : k_slot_counts) {
        system_extra_info d = system_of(sys);
        for (uint32_t i = 0; i < d.num_of_slots; ++i) {
            if (!indexed.count(d.slots[i].subsystem_type))
                continue;
            // These two chassis are left out here and checked below instead: their index tables
            // must stay empty. If rows are added to them, both places need changing.
            if (sys == 20 || sys == 21)
                continue;  // these chassis come without index rows
            // Preset to a value above the allowed 5, so a look-up that reports success without
            // writing the index also fails.
            uint8_t index = 0xFF;
            EXPECT_EQ(st_find_ps_index(d.slots[i].name, d.ps_index, d.num_of_ps_index, &index), TAVIK_OK)
                << sys << " " << d.slots[i].name;
            EXPECT_LE(index, 5) << sys << " " << d.slots[i].name;
        }
    }
    EXPECT_EQ(system_of(20).num_of_ps_index, 0u);
    EXPECT_EQ(system_of(21).num_of_ps_index, 0u);
}

TEST(Catalogue, ChassisTableCounts) {
    struct Expect {
        // The columns follow the order of the checks in the loop below, with system_class as cls
        // and the presence of an interrupt map as irq. The rows are positional, so a new column
        // has to be added at the same place in each of them.
        uint32_t sys, ps_index, groups, pairs, cls, leaves, spines, batteries;
        bool irq;
    };
    const Expect expect[] = {
        {19, 18, 14, 2, 2, 0, 0, 0, true},   {20, 0, 14, 2, 2, 0, 0, 0, true},
        {21, 0, 14, 2, 2, 0, 0, 0, true},    {22, 7, 14, 2, 2, 0, 0, 0, true},
        {29, 3, 14, 2, 2, 0, 0, 0, false},   {32, 4, 6, 1, 0, 0, 0, 0, false},
        {33, 4, 6, 1, 0, 0, 0, 0, false},    {36, 6, 7, 1, 0, 0, 0, 0, false},
        {37, 8, 7, 1, 0, 0, 0, 2, false},    {40, 30, 13, 1, 2, 18, 18, 0, true},
        {41, 18, 13, 1, 2, 9, 9, 0, true},   {42, 12, 13, 1, 2, 6, 6, 0, true},
        {43, 10, 13, 1, 2, 3, 3, 0, true},   {45, 0, 0, 0, 0, 0, 0, 0, false},
        {51, 6, 7, 1, 0, 0, 0, 0, false},    {52, 6, 7, 1, 3, 0, 0, 0, false},
        {54, 0, 0, 0, 1, 0, 0, 0, false},    {55, 0, 0, 0, 0, 0, 0, 0, false},
        {56, 16, 14, 1, 2, 20, 20, 0, true}, {57, 4, 14, 1, 2, 5, 5, 0, true},
        {58, 6, 7, 1, 0, 0, 0, 0, false},    {59, 8, 7, 1, 0, 0, 0, 0, false},
        {60, 8, 7, 1, 0, 0, 0, 0, false},    {61, 6, 7, 1, 3, 0, 0, 0, false},
        {62, 8, 7, 1, 0, 0, 0, 0, false},    {63, 5, 7, 1, 4, 0, 0, 0, false},
        {64, 6, 7, 1, 0, 0, 0, 0, false},
    };
    // Expectations are used throughout instead of assertions, so one wrong system does not hide
    // the others, and each message carries the system number.
    for (const Expect& e : expect) {
        system_extra_info d = system_of(e.sys);
        EXPECT_EQ(d.num_of_ps_index, e.ps_index) << e.sys;
        EXPECT_EQ(d.num_of_gpio_grp, e.groups) << e.sys;
        EXPECT_EQ(d.num_of_cpld_pairs, e.pairs) << e.sys;
        EXPECT_EQ(d.system_class, e.cls) << e.sys;
        EXPECT_EQ(d.num_of_leaf_slots, e.leaves) << e.sys;
        EXPECT_EQ(d.num_of_spine_slots, e.spines) << e.sys;
        EXPECT_EQ(d.num_of_battery_pairs, e.batteries) << e.sys;
        EXPECT_EQ(d.irq_map_sys != nullptr, e.irq) << e.sys;
        for (uint32_t i = 0; i < d.num_of_cpld_pairs; ++i) {
            // The count of CPLD pairs is only useful if each pair can be followed, so both its
            // register map and its pin list must be there.
            EXPECT_NE(d.cpld_pairs[i].map, nullptr);
            EXPECT_NE(d.cpld_pairs[i].pins, nullptr);
        }
    }
    system_extra_info d = system_of(37);
    // A battery pair ties a device in a battery slot to a device in a supply slot, each given as
    // slot name and device name. Both are plain strings, so a renamed slot or device would break
    // the link without a compile error.
    EXPECT_STREQ(d.battery_pairs[0].bbu_slot, "BBU1");
    EXPECT_STREQ(d.battery_pairs[0].bbu_dev, "controller");
    EXPECT_STREQ(d.battery_pairs[0].ps_slot, "PS1");
    EXPECT_STREQ(d.battery_pairs[0].ps_dev, "power-mon");
}

// ---- Given rows ----

TEST(Catalogue, GivenManagementSlotRows) {
    Board qd = lookup(SUBSYS_QD_X86_MGMT);
    // The row count is asserted before the rows are bound to references, since reading a second
    // row that is not there would be out of bounds.
    ASSERT_EQ(qd.d.num_of_mgmt_slots, 2u);
    const mgmt_slot_row& a = qd.d.mgmt_slots[0];
    const mgmt_slot_row& b = qd.d.mgmt_slots[1];
    EXPECT_EQ(a.cpld_addr, 0x77);
    EXPECT_STREQ(a.display_name, "MGMT1");
    EXPECT_STREQ(a.main_spine, "S01");
    EXPECT_EQ(a.side, 2u);
    EXPECT_EQ(a.geo_addr, 0x25);
    EXPECT_EQ(b.cpld_addr, 0x76);
    EXPECT_STREQ(b.display_name, "MGMT2");
    EXPECT_STREQ(b.main_spine, "S02");
    EXPECT_EQ(b.side, 3u);
    EXPECT_EQ(b.geo_addr, 0x26);
    // These two boards keep the same geographic addresses as the board above, 0x25 and 0x26, but
    // hold 0xFF as CPLD address in both rows, so their rows cannot be told apart by that column.
    for (uint32_t t : {63u, 87u}) {
        Board m = lookup(t);
        ASSERT_EQ(m.d.num_of_mgmt_slots, 2u);
        EXPECT_EQ(m.d.mgmt_slots[0].cpld_addr, 0xFF);
        EXPECT_EQ(m.d.mgmt_slots[1].cpld_addr, 0xFF);
        EXPECT_EQ(m.d.mgmt_slots[0].geo_addr, 0x25);
        EXPECT_EQ(m.d.mgmt_slots[1].geo_addr, 0x26);
    }
}

TEST(Catalogue, GivenPmbusSupplyAttributeTable) {
    // A short name for the value that fills the numeric columns of most rows. It is 2 to the power
    // 20 less 1, which a double holds exactly, so the comparisons below do not depend on rounding.
    constexpr double N = 1048575.0;
    struct Row {
        uint32_t id, acc;
        uint8_t off, len;
        double expect, min, max, scale;
        const char* alias;
        uint32_t show;
    };
    // The full table in order, from its group row with key 119 to its end row, 22 rows in all. The
    // driver finds rows by attribute id within a group, but this test goes by position, so an
    // inserted or swapped row shows up from that index on.
    const Row rows[] = {
        {0x7fff, 0x0, 0, 0, 0, 119, 10, 1, "", 0x8000},
        {0x2f, 0x1001, 139, 2, 12, 11.4, 12.6, 1, "vout 12V", 0x1},
        {0x22, 0x1001, 140, 2, N, N, N, 1, "READ_IOUT", 0x1},
        {0x12, 0x1001, 151, 2, N, N, N, 1, "READ_PIN", 0x1},
        {0x1, 0x1001, 136, 2, N, N, N, 1, "READ_VIN", 0x1},
        {0xb, 0x1001, 137, 2, N, N, N, 1, "READ_IIN", 0x1},
        {0x29, 0x1001, 150, 2, N, N, N, 1, "READ_POUT", 0x1},
        {0x45, 0x1001, 141, 2, N, N, N, 1, "PS-Temp", 0x1},
        {0x47, 0x1, 0, 0, N, N, N, 1, "PS-Temp-max", 0x1},
        {0x49, 0x1, 0, 0, N, N, N, 1, "PS-Temp-crit", 0x1},
        {0x4b, 0x1, 0, 0, N, N, N, 1, "PS-High-Alarm", 0x1},
        {0x4d, 0x1, 0, 0, N, N, N, 1, "PS-Crit-Alarm", 0x1},
        {0x4e, 0x1, 0, 0, N, N, N, 1, "PS-FAN-RPM", 0x1},
        {0x4f, 0x4003, 59, 2, N, N, N, 1, "PS-FAN-RPM", 0x1},
        {0x50, 0x1, 0, 0, N, N, N, 1, "PS-FAN-alarm", 0x1},
        {0x51, 0x1, 0, 0, N, N, N, 1, "PS-FAN-fault", 0x1},
        {0x52, 0x41, 0, 0, N, N, N, 1, "PS-Manufacturer", 0x8000},
        {0x53, 0x41, 0, 0, N, N, N, 1, "PS-PN", 0x8000},
        {0x54, 0x41, 0, 0, N, N, N, 1, "PS-SN", 0x8000},
        {0x55, 0x41, 0, 0, N, N, N, 1, "PS-Rev", 0x8000},
        {0x56, 0x41, 0, 0, N, N, N, 1, "PS-Date", 0x8000},
        {0xffff, 0x0, 0, 0, 0, N, N, 1, "", 0x8000},
    };
    // The table of the power-supply module on its main boards.
    const sysfs_attr_row* t = lookup(SUBSYS_PS_58, SUBSYS_ZM153).d.pmbus_ps_attrs;
    ASSERT_NE(t, nullptr);
    // The loop runs over the expected rows and not to the table's own end. Since the last expected
    // row is the end row, a table with an extra row still fails at that index.
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const Row& e = rows[i];
        EXPECT_EQ(t[i].attr_id, e.id) << i;
        EXPECT_EQ(t[i].attr_acc, e.acc) << i;
        EXPECT_EQ(t[i].offset, e.off) << i;
        EXPECT_EQ(t[i].length, e.len) << i;
        EXPECT_DOUBLE_EQ(t[i].expect, e.expect) << i;
        EXPECT_DOUBLE_EQ(t[i].min, e.min) << i;
        EXPECT_DOUBLE_EQ(t[i].max, e.max) << i;
        EXPECT_DOUBLE_EQ(t[i].scale, e.scale) << i;
        EXPECT_STREQ(t[i].alias, e.alias) << i;
        EXPECT_EQ(t[i].show, e.show) << i;
        EXPECT_EQ(t[i].param1, 0u) << i;
        EXPECT_EQ(t[i].param2, 0u) << i;
    }
}

// Goes through the seven stages in order, first the fields they share and then chosen fields of
// single stages. The order is part of the data: a discharge is enabled before its test-done stage,
// and charging is enabled before the stage that waits for the charge.
TEST(Catalogue, GivenBatteryTestStages) {
    Board b = lookup(SUBSYS_BBU_SBS);
    ASSERT_EQ(b.d.num_of_bbu_stages, 7u);
    const bbu_test_stage* s = b.d.bbu_stages;
    const char* banners[] = {"BBU set Enhanced Mode to 1",  "BBU set self-test time to 0",
                             "BBU config enable discharge", "BBU config discharge test done",
                             "BBU mask enable charge",      "BBU config enable charge",
                             "BBU config charge test done"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(s[i].banner, banners[i]);
        EXPECT_EQ(s[i].bus_type, 3);
        EXPECT_EQ(s[i].cond.dev_type, 130);
        EXPECT_EQ(s[i].cond.word1, 1u);
        EXPECT_EQ(s[i].cond.word2, 0x20u);
        EXPECT_EQ(s[i].cond.status, 0);
        EXPECT_EQ(s[i].cond.fault_status, 0x20);
        // Only the two "test done" stages carry a handler. The other five depend on their write,
        // read-back and fault conditions alone.
        EXPECT_EQ(s[i].handler != nullptr, i == 3 || i == 6) << i;
    }
    EXPECT_EQ(s[0].cond.write.offset, 0xD2);
    EXPECT_EQ(s[0].cond.write.mask, 0x7FFF);
    EXPECT_EQ(s[0].cond.write.length, 2);
    EXPECT_EQ(s[0].cond.write.pattern, 0x8000);
    EXPECT_EQ(s[0].cond.write.attr, 0x49);
    EXPECT_EQ(s[0].cond.readback.attr, 0xFF);
    // The wait of a stage is its period times its polls. Here 50000 microseconds times 5 gives a
    // quarter of a second.
    EXPECT_EQ(s[0].cond.period_us, 50000u);
    EXPECT_EQ(s[0].cond.polls, 5u);
    EXPECT_EQ(s[1].cond.write.length, 1);
    EXPECT_EQ(s[1].cond.write.attr, 0x4C);
    EXPECT_EQ(s[2].cond.readback.offset, 0xD3);
    EXPECT_EQ(s[2].cond.readback.mask, 0x0082);
    EXPECT_EQ(s[2].cond.readback.pattern, 0x0082);
    EXPECT_EQ(s[3].cond.write.length, 0);
    EXPECT_EQ(s[3].cond.write.attr, 0xFF);
    EXPECT_EQ(s[3].cond.fault.mask, 0x0008);
    EXPECT_EQ(s[3].cond.fault.pattern, 0x0008);
    // The same product for the discharge test is 60 seconds times 180 polls, so three hours. A
    // change to either number changes how long a battery test may run.
    EXPECT_EQ(s[3].cond.period_us, 60000000u);
    EXPECT_EQ(s[3].cond.polls, 180u);
    EXPECT_EQ(s[4].cond.write.offset, 0xD8);
    EXPECT_EQ(s[4].cond.write.attr, 0x4F);
    EXPECT_EQ(s[4].cond.period_us, 0u);
    EXPECT_EQ(s[5].cond.readback.pattern, 0x0081);
    EXPECT_EQ(s[6].cond.readback.mask, 0xFFEF);
}

// A read-back or fault pattern with a bit outside its mask can never match, and the stage
// would end by its poll budget with a timeout. Only the "test done" read-backs are left so on
// purpose: those stages end by their handler or their fault pattern.
TEST(Catalogue, BatteryStagePatternsFitTheirMasks) {
    Board b = lookup(SUBSYS_BBU_SBS);
    ASSERT_EQ(b.d.num_of_bbu_stages, 7u);
    for (uint32_t i = 0; i < b.d.num_of_bbu_stages; ++i) {
        const bbu_stage_cond& c = b.d.bbu_stages[i].cond;
        const bool test_done = i == 3 || i == 6;
        // A length of 0 means that the stage has no such condition, so its mask and pattern are
        // not looked at.
        if (c.readback.length != 0) {
            // The bits of the pattern outside the mask must be none, except in the two "test done"
            // stages. With mask 0x0081 and pattern 0x0081 nothing is left over; a mask of 0x0080
            // would leave 0x0001, and the masked register value could then never equal the
            // pattern. The comparison with the flag also fails if a "test done" pattern is made to
            // fit.
            EXPECT_EQ((c.readback.pattern & ~c.readback.mask) != 0, test_done) << b.d.bbu_stages[i].banner;
        }
        if (c.fault.length != 0) {
            EXPECT_EQ(c.fault.pattern & ~c.fault.mask, 0) << b.d.bbu_stages[i].banner;
        }
    }
    EXPECT_EQ(b.d.bbu_stages[5].cond.readback.mask, 0x0081);
}

// The battery unit's rows as its driver reads them: the SBS register and the row length
// (a block's count byte included) of each attribute, in row order.
TEST(Catalogue, BatteryUnitRows) {
    // The unit column is compared with param2 of the catalogue row. The expect, min and max values
    // are left out of the struct because only two rows differ in them, and the loop works those
    // out from the id.
    struct Row {
        uint32_t id, acc;
        uint8_t reg, len;
        const char* alias;
        uint32_t show, unit;
    };
    // clang-format off
    const Row want[] = {
        {6, 0x0001, 0x00, 0, "BBU-Technology", 1, 0},            {0, 0x1001, 0x16, 2, "BBU-Status", 1, 0},
        {2, 0x1001, 0x77, 2, "BBU-Health", 1, 0},                {3, 0x1001, 0x00, 2, "BBU-Present", 1, 0},
        {7, 0x1001, 0x17, 2, "BBU-Cycle-Count", 1, 0},           {10, 0x1001, 0x19, 2, "BBU-Volt-Max-Design", 1, 2},
        {13, 0x1001, 0x09, 2, "BBU Volt pack sensor", 1, 1},     {12, 0x1001, 0x09, 2, "BBU Volt sensor", 1, 1},
        {17, 0x1001, 0x0a, 2, "BBU Current pack sensor", 1, 3},  {18, 0x1001, 0x0a, 2, "BBU Current sensor", 1, 3},
        {23, 0x1001, 0x18, 2, "BBU-Charge-Full-Design", 1, 7},   {25, 0x1001, 0x10, 2, "BBU-Charge-Full", 1, 7},
        {22, 0x1001, 0x0c, 2, "BBU-Max-Error", 1, 0},            {27, 0x1001, 0x0f, 2, "BBU-Charge-Now", 1, 7},
        {36, 0x1001, 0x18, 2, "BBU-Energy-Full-Design", 1, 7},   {38, 0x1001, 0x10, 2, "BBU-Energy-Full", 1, 7},
        {42, 0x1001, 0x0d, 2, "BBU-Capacity", 1, 14},            {46, 0x1001, 0x08, 2, "BBU-Temp", 1, 11},
        {53, 0x1001, 0x12, 2, "BBU-Time-To-Empty-Avg", 1, 13},   {55, 0x1001, 0x13, 2, "BBU-Time-To-Full-Avg", 1, 13},
        {56, 0x1001, 0x16, 2, "BBU-Battery-Status-GG", 1, 0},    {57, 0x1001, 0x06, 2, "BBU-Rate-Time-To-Empty", 1, 13},
        {58, 0x1001, 0x05, 2, "BBU-Rate-Time-To-Empty", 1, 13},  {59, 0x1001, 0x0b, 2, "BBU-Avg-Current", 1, 4},
        {60, 0x1001, 0x0e, 2, "BBU-Absol-State-of-Charge", 1, 14}, {65, 0x1041, 0x9e, 7, "BBU-SN", 0x8000, 0},
        {66, 0x1001, 0x50, 5, "BBU-Safety-Alert", 1, 0},         {67, 0x1001, 0x51, 5, "BBU-Safety-Status", 1, 0},
        {68, 0x1001, 0x55, 4, "BBU-Charging-Status", 1, 0},      {69, 0x1001, 0x56, 4, "BBU-Gauging-Status", 1, 0},
        {70, 0x1001, 0x77, 5, "BBU-State-Of-Health", 1, 0},      {71, 0x4003, 0xd0, 2, "BBU-LED-Control", 1, 0},
        {72, 0x1001, 0xd1, 2, "BBU-GPIO-Register", 1, 0},        {73, 0x4003, 0xd2, 2, "BBU-Battery-Config", 1, 0},
        {74, 0x1001, 0xd3, 2, "BBU-Battery-Status", 1, 0},       {75, 0x1003, 0xd4, 2, "BBU-Battery-Status-Mask", 1, 0},
        {76, 0x4003, 0xd5, 1, "BBU-Self-Test-Time", 1, 0},       {77, 0x4003, 0xd6, 6, "BBU-Current-Time", 1, 12},
        {78, 0x1001, 0xd7, 6, "BBU-Last-Charge-Time", 1, 12},    {79, 0x4003, 0xd8, 2, "BBU-Gauge-Access", 1, 0},
        {80, 0x1001, 0x3f, 2, "BBU-Cell-Volt1", 1, 2},           {81, 0x1001, 0x3e, 2, "BBU-Cell-Volt2", 1, 2},
        {82, 0x1001, 0x3d, 2, "BBU-Cell-Volt3", 1, 2},           {83, 0x1001, 0x3c, 2, "BBU-Cell-Volt4", 1, 2},
        {84, 0x1041, 0x99, 6, "BBU-MFR-Id", 0x8000, 0},          {85, 0x1041, 0x9a, 12, "BBU-MFR-Model", 0x8000, 0},
        {86, 0x1041, 0x9b, 2, "BBU-MFR-Vendor-Rev", 0x8000, 0},  {90, 0x1041, 0x9d, 3, "PS-Date", 0x8000, 0},
        {88, 0x1041, 0x9e, 7, "BBU-MFR-SN", 0x8000, 0},          {89, 0x1041, 0x9f, 3, "BBU-MFR-Cell-Data", 0x8000, 0},
        {91, 0x1001, 0xf0, 11, "BBU-FW-PN", 1, 0},               {92, 0x1001, 0xf1, 2, "BBU-FW-Version", 1, 0},
        {93, 0x4003, 0xf2, 2, "BBU-FW-Dwnd-Prm", 1, 0},          {94, 0x4003, 0xfa, 1, "BBU-FW-UPD-Cmd", 1, 0},
        {95, 0x1001, 0xfc, 1, "BBU-FW-UPD-Stat", 1, 0},          {96, 0x1001, 0xa0, 6, "BBU-ORVN-sanity-field", 1, 0},
        {97, 0x1001, 0xa1, 14, "BBU-ORVN-SN-field", 1, 0},       {98, 0x1001, 0xa3, 16, "BBU-ORVN-PN-field", 1, 0},
        {99, 0x1001, 0xa5, 6, "BBU-ORVN-REV-field", 1, 0},       {100, 0x1001, 0xa6, 8, "BBU-ORVN-MFG-field", 1, 0},
        {101, 0x1001, 0xa7, 3, "BBU-ORVN-CS-field", 1, 0},       {102, 0x1001, 0xa2, 14, "BBU-ORVN-SN-Ext-field", 1, 0},
        {103, 0x1001, 0xa4, 10, "BBU-ORVN-PN-Ext-field", 1, 0},
    };
    // clang-format on
    Board b = lookup(SUBSYS_BBU_SBS);
    const sysfs_attr_row* t = b.d.sbs_bbu_attrs;
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t[0].attr_id, SYSFS_ATTR_GROUP);
    // A driver finds its group by this key, so it has to stay equal to the low byte of the device
    // id in the board's device table.
    EXPECT_EQ(t[0].min, 0x38);  // the low byte of the unit's VPD device id
    size_t i = 0;
    // The table is read one row ahead of the expected list, because row 0 is the group row. The
    // walk ends at a second group row too, so only the first group is compared.
    for (; t[i + 1].attr_id != SYSFS_ATTR_END && t[i + 1].attr_id != SYSFS_ATTR_GROUP; ++i) {
        // Checked before the expected row is read, so a table with more rows than the list stops
        // the test and does not read past the array.
        ASSERT_LT(i, std::size(want));
        const sysfs_attr_row& r = t[i + 1];
        const Row& w = want[i];
        EXPECT_EQ(r.attr_id, w.id) << i;
        EXPECT_EQ(r.attr_acc, w.acc) << w.alias;
        EXPECT_EQ(r.offset, w.reg) << w.alias;
        EXPECT_EQ(r.length, w.len) << w.alias;
        EXPECT_STREQ(r.alias, w.alias);
        EXPECT_EQ(r.show, w.show) << w.alias;
        EXPECT_EQ(r.param2, w.unit) << w.alias;
        EXPECT_EQ(r.scale, 1.0) << w.alias;
        // The two voltage rows, ids 12 and 13, are the ones with real limits: 12 V expected, from
        // 11.4 to 12.6, which is 5 percent to each side.
        const bool volts = w.id == 12 || w.id == 13;
        EXPECT_EQ(r.expect, volts ? 12.0 : 1048575.0) << w.alias;
        EXPECT_EQ(r.min, volts ? 11.4 : 1048575.0) << w.alias;
        EXPECT_EQ(r.max, volts ? 12.6 : 1048575.0) << w.alias;
    }
    // Catches the other case, a table that ends early. The 63 expected rows with the group and end
    // rows make 65, the row count that AttributeTables asks of the battery table.
    EXPECT_EQ(i, std::size(want));
}

TEST(Catalogue, GivenWatchdogMapsAndPowerMonitor) {
    // Boards whose watchdog row has four watchdogs. Board 50 has a single one and is handled
    // apart; a board in neither case must have no row at all, so a new board with watchdogs has to
    // be entered here.
    const std::set<uint32_t> quad = {49, 56, 57, 62, 63, 71, 72, 73,  74,  76,
                                     77, 78, 79, 87, 94, 95, 96, 100, 101, 102};
    for (const auto& [type, count] : k_dev_counts) {
        Board b = lookup(type);
        const wd_map* wd = b.s.wd_map_row;
        if (type == 50) {
            ASSERT_NE(wd, nullptr);
            EXPECT_EQ(wd->wd_num, 1);
            EXPECT_EQ(wd->cap_avail, 0x00008311u);
        } else if (quad.count(type)) {
            ASSERT_NE(wd, nullptr) << type;
            EXPECT_EQ(wd->wd_num, 4);
            EXPECT_EQ(wd->cap_avail, 0x000083FFu);
        } else {
            EXPECT_EQ(wd, nullptr) << type;
            continue;
        }
        EXPECT_EQ(wd->bus_type, 1);
        EXPECT_EQ(wd->card_type, 3);
        EXPECT_EQ(wd->dev_id[0], 0x2B);
        // The device holding the watchdogs is on the board.
        bool found = false;
        // Device ids are compared by their low byte, since the upper bits may differ from board to
        // board. Without such a device the watchdog row would point to nothing the board can
        // reach.
        for (uint32_t i = 0; i < b.d.num_of_devs; ++i)
            found |= (b.d.devs[i].id & 0xFF) == 0x2B;
        EXPECT_TRUE(found) << type;
    }
    const adm1191_info* p = lookup(SUBSYS_HOSKETX).d.adm1191;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->slave, 0x3F);
    EXPECT_EQ(p->cmd, 0x05);
    EXPECT_EQ(p->alert_en, 0x06);
    EXPECT_EQ(p->alert_th, 0x3E);
    EXPECT_EQ(p->ctrl, 0x00);
    EXPECT_DOUBLE_EQ(p->nominal_volt, 12.0);
    EXPECT_DOUBLE_EQ(p->rsense, 0.001);
    EXPECT_EQ(p->num_rows, 1u);
}

// ---- Board tables ----

TEST(Catalogue, BoardTableCounts) {
    // The counts of the smaller tables of a board. A count is worth checking by itself because the
    // code walks each table by its count, so a table that grows without it would have rows that
    // are never read.
    struct Expect {
        uint32_t board;
        uint32_t leds, switches, cpld_names, adc, bus_resets, int_src, pwr, fans, fan_ctrls;
    };
    const Expect expect[] = {
        {36, 5, 12, 2, 0, 0, 1, 1, 0, 0},  {49, 6, 2, 3, 1, 0, 1, 0, 0, 0},  {50, 6, 2, 4, 1, 0, 1, 0, 0, 0},
        {56, 9, 2, 3, 1, 2, 1, 0, 0, 0},   {57, 9, 2, 3, 1, 2, 1, 0, 0, 0},  {62, 9, 2, 3, 2, 2, 1, 0, 0, 0},
        {73, 9, 2, 3, 2, 2, 1, 0, 0, 0},   {63, 5, 6, 4, 1, 4, 1, 1, 0, 0},  {65, 4, 1, 1, 1, 0, 0, 0, 2, 2},
        {66, 2, 1, 2, 1, 0, 0, 0, 0, 0},   {68, 1, 0, 0, 0, 0, 0, 0, 1, 0},  {77, 9, 2, 2, 2, 2, 1, 0, 0, 0},
        {79, 5, 2, 2, 2, 2, 1, 0, 4, 4},   {84, 0, 2, 2, 0, 0, 0, 0, 0, 0},  {86, 0, 2, 2, 1, 0, 0, 0, 0, 0},
        {87, 5, 6, 3, 2, 4, 1, 1, 5, 5},   {89, 2, 1, 1, 1, 0, 0, 0, 0, 0},  {90, 2, 1, 1, 1, 0, 0, 0, 0, 0},
        {94, 11, 2, 3, 2, 2, 1, 0, 0, 0},  {95, 11, 2, 3, 2, 2, 1, 0, 0, 0}, {96, 5, 2, 2, 2, 2, 1, 0, 4, 4},
        {100, 11, 2, 3, 2, 2, 1, 0, 0, 0}, {101, 8, 2, 4, 2, 2, 1, 0, 0, 0}, {102, 9, 2, 3, 2, 2, 1, 0, 0, 0},
        {32, 0, 0, 0, 0, 0, 0, 0, 1, 1},   {45, 0, 0, 0, 0, 0, 0, 0, 1, 1},  {97, 0, 0, 0, 0, 0, 0, 0, 1, 1},
    };
    for (const Expect& e : expect) {
        Board b = lookup(e.board);
        EXPECT_EQ(b.d.num_of_leds, e.leds) << e.board;
        EXPECT_EQ(b.d.num_of_switches, e.switches) << e.board;
        EXPECT_EQ(b.d.num_of_cpld_names, e.cpld_names) << e.board;
        EXPECT_EQ(b.d.num_of_max_adc, e.adc) << e.board;
        EXPECT_EQ(b.d.num_of_bus_reset_devs, e.bus_resets) << e.board;
        EXPECT_EQ(b.d.num_of_int_src_gpios, e.int_src) << e.board;
        EXPECT_EQ(b.d.num_of_pwr_gpios, e.pwr) << e.board;
        EXPECT_EQ(b.d.num_of_fans, e.fans) << e.board;
        EXPECT_EQ(b.d.num_of_fan_ctrls, e.fan_ctrls) << e.board;
    }
    // Hosted-slot rows by the board the module sits in.
    EXPECT_EQ(lookup(32).d.num_of_hosted_slots, 2u);
    EXPECT_EQ(lookup(45).d.num_of_hosted_slots, 4u);
    EXPECT_EQ(lookup(59, 56).d.num_of_hosted_slots, 4u);
    EXPECT_EQ(lookup(85, 78).d.num_of_hosted_slots, 8u);
    EXPECT_EQ(lookup(85, 94).d.num_of_hosted_slots, 12u);
    EXPECT_EQ(lookup(97, 101).d.num_of_hosted_slots, 3u);
    EXPECT_EQ(lookup(97, 102).d.num_of_hosted_slots, 8u);
    EXPECT_EQ(lookup(97, 100).d.num_of_hosted_slots, 12u);
    EXPECT_EQ(lookup(97).d.num_of_hosted_slots, 3u);  // on its own: the first table
    // Second maps: the first again, or a map without rows on the line cards.
    for (uint32_t t : {49u, 56u, 77u, 84u, 94u, 101u})
        EXPECT_EQ(lookup(t).d.cpld_map2, lookup(t).d.cpld_map1) << t;
    for (uint32_t t : {65u, 66u, 81u, 82u, 89u, 90u}) {
        ASSERT_NE(lookup(t).d.cpld_map2, nullptr);
        // The second map of these cards exists but has no registers. It is not null, so a device
        // that takes its second map still gets one, and code that walks the registers simply finds
        // none.
        EXPECT_EQ(lookup(t).d.cpld_map2->num_regs, 0) << t;
    }
    EXPECT_EQ(lookup(66).d.num_of_qsfp_temps, 6u);
    EXPECT_NE(lookup(65).d.qsfp_temps, nullptr);  // an empty table
    EXPECT_EQ(lookup(65).d.num_of_qsfp_temps, 0u);
    EXPECT_EQ(lookup(68).d.num_of_slave_addrs, 2u);
    EXPECT_EQ(lookup(68).d.num_of_gpio_info, 1u);
}

// Look-ups by name take the first match, so a second device of the same name on a board could
// never be reached. insert() answers false for a value already in the set, which marks the
// repeated row. Ids are held to the same rule.
TEST(Catalogue, DeviceNamesAndIdsUniquePerBoard) {
    for (const auto& [type, parent] : board_uses()) {
        Board b = lookup(type, parent);
        std::set<std::string> names;
        std::set<uint32_t> ids;
        for (uint32_t i = 0; i < b.d.num_of_devs; ++i) {
            EXPECT_TRUE(names.insert(b.d.devs[i].name).second) << type << " " << b.d.devs[i].name;
            EXPECT_TRUE(ids.insert(b.d.devs[i].id).second) << type << " " << b.d.devs[i].name;
        }
    }
}

// Every name that a board's lists carry reaches a device or a pin of that board (or of the
// board it sits in, for controllers there).
TEST(Catalogue, EveryListedNameReachesADeviceOrPin) {
    for (const auto& [type, parent] : board_uses()) {
        Board b = lookup(type, parent);
        const subsystem_devs_info& d = b.d;
        std::string where = "board " + std::to_string(type) + " on " + std::to_string(parent);
        // The pins of all devices of the board together, for names that may sit on any of them.
        // Where one device must carry the pin, the checks below gather that device's pins alone.
        auto pins = pins_of(d);

        for (uint32_t i = 0; i < d.num_of_pwr_gpios; ++i) {
            // Resolved and not merely found, because on a CPLD-managed board the list holds group
            // names that the map turns into device names.
            const i2c_dev_desc* dev = resolve(b, d.pwr_gpios[i]);
            ASSERT_NE(dev, nullptr) << where << " power GPIO " << d.pwr_gpios[i];
            // The first carries the power pins of the line cards.
            if (i == 0) {
                // Slot L01 stands for the line cards: if its power pin is on this device the list
                // starts with the right one. RootBoardsCarryTheirSlotsPins checks the other cards
                // slot by slot.
                EXPECT_TRUE(has_pin(pins_of(d, dev), "L01", PWR_ON)) << where;
            }
        }
        for (uint32_t i = 0; i < d.num_of_int_src_gpios; ++i) {
            EXPECT_NE(resolve(b, d.int_src_gpios[i]), nullptr) << where << " " << d.int_src_gpios[i];
        }
        EXPECT_LE(d.num_of_bus_reset_devs, 4u);
        for (uint32_t i = 0; i < d.num_of_bus_reset_devs; ++i) {
            const i2c_dev_desc* dev = resolve(b, d.bus_reset_devs[i]);
            ASSERT_NE(dev, nullptr) << where << " " << d.bus_reset_devs[i];
            // The device must be a kind that can reset the bus: one of three CPLD types or a type
            // from 49 to 51. A name that reaches some other device would pass the look-up and
            // still be wrong.
            EXPECT_TRUE(dev->type == 38 || dev->type == 42 || dev->type == 55 ||
                        (dev->type >= 49 && dev->type <= 51))
                << where << " " << dev->name;
        }
        for (uint32_t i = 0; i < d.num_of_leds; ++i) {
            // The colon is added to the name so that a short LED name cannot match a longer one:
            // "PS:" is no prefix of "PSU:GREEN:H", while "PS" would be.
            std::string prefix = std::string(d.leds[i]) + ":";
            EXPECT_GE(std::strlen(d.leds[i]), 3u) << where;
            bool found = false;
            for (const auto& [comp, role] : pins) {
                found |= comp.compare(0, prefix.size(), prefix) == 0 && (role == LED_OUT || role == LED_IN);
            }
            EXPECT_TRUE(found) << where << " LED " << d.leds[i];
        }
        for (uint32_t i = 0; i < d.num_of_fan_ctrls; ++i) {
            const fan_ctrl_info& c = d.fan_ctrls[i];
            EXPECT_NE(find_dev(d, c.fan_name), nullptr) << where << " fan " << c.fan_name;
            const fan_info* f = nullptr;
            EXPECT_EQ(st_find_fan_info(c.fan_name, d.fans, d.num_of_fans, &f), TAVIK_OK)
                << where << c.fan_name;
            // The in_parent flag of the row is not taken as it stands. For types 48, 79 and 96 it
            // is overruled and the controller is looked for on the board itself.
            bool in_parent = c.in_parent && type != 48 && type != 79 && type != 96;
            if (!in_parent) {
                EXPECT_NE(find_dev(d, c.ctrl_name), nullptr) << where << " controller " << c.ctrl_name;
            } else if (parent != SUBSYS_UNKNOWN) {
                EXPECT_NE(find_dev(lookup(parent).d, c.ctrl_name), nullptr)
                    << where << " controller " << c.ctrl_name;
            }
        }
        for (uint32_t i = 0; i < d.num_of_fans; ++i) {
            EXPECT_NE(find_dev(d, d.fans[i].name), nullptr) << where << " fan row " << d.fans[i].name;
            EXPECT_LE(d.fans[i].num_fans, FAN_INFO_MAX_FANS);
        }
        for (uint32_t i = 0; i < d.num_of_qsfp_temps; ++i) {
            EXPECT_NE(find_dev(d, d.qsfp_temps[i].name), nullptr) << where << d.qsfp_temps[i].name;
            EXPECT_DOUBLE_EQ(d.qsfp_temps[i].warn, 70.0);
            EXPECT_DOUBLE_EQ(d.qsfp_temps[i].crit, 75.0);
        }
        for (uint32_t i = 0; i < b.s.num_of_ports; ++i) {
            const char* cage = b.s.qsfp_ports[i].name;
            // A port needs more than a device for its cage name. It also needs a pin to select it
            // and one to reset it, both under the cage's own name.
            EXPECT_NE(resolve(b, cage), nullptr) << where << " cage " << cage;
            EXPECT_TRUE(has_pin(pins, cage, SELECT)) << where << cage;
            EXPECT_TRUE(has_pin(pins, cage, RESET)) << where << cage;
        }
        for (uint32_t i = 0; i < d.num_of_slave_addrs; ++i) {
            const i2c_dev_desc* dev = find_dev(d, d.slave_addrs[i].name);
            ASSERT_NE(dev, nullptr) << where << d.slave_addrs[i].name;
            // The first address of a list belongs to index 0 and must equal the address in the
            // device row, so a module with no shift has one address whichever table is read.
            EXPECT_EQ(d.slave_addrs[i].addrs[0], dev->slave_addr) << where;
            EXPECT_LE(d.slave_addrs[i].count, uint32_t(SLAVE_ADDR_MAX));
        }
        for (uint32_t i = 0; i < d.num_of_gpio_info; ++i) {
            const i2c_dev_desc* dev = find_dev(d, d.gpio_info[i].name);
            ASSERT_NE(dev, nullptr) << where;
            EXPECT_TRUE(is_gpio(dev->type));
            // The pin count follows from the chip: 40 for a PCA9505 and 16 for the other expander
            // types. A topology of another length would leave pins without a row or describe pins
            // the chip does not have.
            EXPECT_EQ(d.gpio_info[i].num_pins, dev->type == PCA9505 ? 40u : 16u);
            for (uint32_t k = 0; k < d.gpio_info[i].num_pins; ++k) {
                const gpio_pin_row& p = d.gpio_info[i].pins[k];
                ASSERT_TRUE(p.pin && p.comp && p.desc) << where;
                EXPECT_EQ(std::strlen(p.pin), 3u);
            }
        }
        EXPECT_TRUE(d.num_of_mgmt_slots == 0 || d.num_of_mgmt_slots == 2) << where;
        EXPECT_LE(d.num_of_cpld_names, 4u) << where;
    }
}

// What the device creation takes from the descriptor for each device type is there.
TEST(Catalogue, EveryDeviceFindsItsDriverData) {
    for (const auto& [type, parent] : board_uses()) {
        Board b = lookup(type, parent);
        const subsystem_devs_info& d = b.d;
        std::string where = "board " + std::to_string(type);
        int asics = 0;
        for (uint32_t i = 0; i < d.num_of_devs; ++i) {
            const i2c_dev_desc& r = d.devs[i];
            std::string dev = where + " " + r.name;
            // Types that must not stand in a device table at all. They are ruled out first because
            // the switch below would let them pass through its default.
            EXPECT_FALSE(r.type == 0 || r.type == 1 || r.type == 13 || r.type == 14 || r.type == 22 ||
                         r.type == 23 || r.type == 24 || r.type == 28 || r.type > 90 ||
                         (r.type >= 83 && r.type <= 85))
                << dev;
            switch (r.type) {
            case ADM1024: {
                ASSERT_NE(d.adm_info, nullptr) << dev;
                // The record marks the device it belongs to by a key of bus and address: the low
                // byte of the bus id shifted up by 8 bits, with the slave address below. Bus 2 and
                // address 0x2C would give 0x022C, which is 556. It is kept as a double in the
                // expected column of the BUSDEV row.
                double key = double(((r.bus_id & 0xFF) << 8) | r.slave_addr);
                EXPECT_DOUBLE_EQ(d.adm_info[0].rows[9].expected, key) << dev;
                EXPECT_STREQ(d.adm_info[0].rows[8].reg_name, "AR_SZ");
                EXPECT_STREQ(d.adm_info[0].rows[9].reg_name, "BUSDEV");
                break;
            }
            case PCA9505:
            case PCA9555:
            case MCP23017: {
                const gpio_topology* t = nullptr;
                EXPECT_EQ(st_find_gpio_info(r.name, d.gpio_info, d.num_of_gpio_info, &t), TAVIK_OK) << dev;
                break;
            }
            case ADT7470: {
                const fan_info* f = nullptr;
                ASSERT_EQ(st_find_fan_info(r.name, d.fans, d.num_of_fans, &f), TAVIK_OK) << dev;
                EXPECT_LE(f->num_fans, 4) << dev;
                break;
            }
            case ADM1191:
                EXPECT_NE(d.adm1191, nullptr) << dev;
                break;
            case LTC4151:
                // The monitor record is required only for rows that apply from hardware revision 0
                // or 1. A row for a later revision may stand without one.
                if (r.min_hw_rev <= 1) {
                    ASSERT_NE(d.ltc4151, nullptr) << dev;
                    EXPECT_STREQ(d.ltc4151->name, r.name) << dev;
                }
                break;
            case QUENTA:
                EXPECT_EQ(type, SUBSYS_Lunkett) << dev;
                break;
            case QD:
            case HD:
            case VLM:
            case FTN:
            case QD_INTER:
            case QD_THERM:
                ++asics;
                break;
            case MAX11603:
            case MAX11603_NP: {
                bool found = false;
                // An ADC row belongs to a device by its bus id and not by name, so two converters
                // on one bus would share the first row that fits.
                for (uint32_t k = 0; k < d.num_of_max_adc; ++k)
                    found |= d.max_adc[k].bus_id == r.bus_id;
                EXPECT_TRUE(found) << dev;
                if (d.num_of_max_adc) {
                    // The first row repeats the length of the table, so a row added to the table
                    // must be counted there as well as in num_of_max_adc.
                    EXPECT_EQ(d.max_adc[0].num_entries, d.num_of_max_adc) << dev;
                }
                break;
            }
            default:
                break;
            }
            if (const sysfs_attr_row* t = attr_table_for(d, r.type)) {
                // Having the table is not enough: it must hold a group with the low byte of this
                // device's id, or the device would find none of its attributes.
                EXPECT_TRUE(has_group(t, r.id & 0xFF)) << dev;
            } else if (r.type == UCD9224 || r.type == LM87 || r.type == PMBUS_PS || r.type == PMBUS_PS_VPD ||
                       r.type == PMBUS_PS_TOLV_VPD || r.type == SBS_BBU_VPD || r.type == LM5066 ||
                       r.type == DC_DC_48_12_BRICK || r.type == LM90 || r.type == TPS53679) {
                ADD_FAILURE() << dev << " has no attribute table";
            }
            // The CPLD types that read a register map. Their map is chosen by device name in
            // map_of(), so this also catches a device whose type is right but whose name is in
            // neither list.
            bool cpld_with_map = r.type == 30 || r.type == 35 || r.type == 37 || r.type == 38 ||
                                 r.type == 39 || r.type == 40 || r.type == 42 || r.type == 55 ||
                                 r.type == 71 || r.type == 74 || r.type == 75;
            if (cpld_with_map) {
                EXPECT_NE(map_of(d, r), nullptr) << dev;
            }
        }
        // A board may list four switch ASICs at most, counted over the six types that fall through
        // above.
        EXPECT_LE(asics, 4) << where;
    }
}

// The chassis' own pins answer for its slots: presence, health and line-card power.
TEST(Catalogue, RootBoardsCarryTheirSlotsPins) {
    const std::set<uint32_t> supplies = {58, 67, 69, 91, 99};
    const std::set<uint32_t> cards = {65, 66, 81, 82, 89, 90};
    for (uint32_t sys : buildable_systems()) {
        uint32_t root = mgmt_of(sys);
        Board b = lookup(root);
        auto pins = pins_of(b.d);
        std::vector<std::pair<std::string, uint32_t>> pwr_pins;
        // The set stays empty when a root lists no power GPIO. A line card in one of its slots
        // then fails below, as it should, because nothing could switch it on.
        if (b.d.num_of_pwr_gpios)
            pwr_pins = pins_of(b.d, resolve(b, b.d.pwr_gpios[0]));
        system_extra_info d = system_of(sys);
        for (uint32_t i = 0; i < d.num_of_slots; ++i) {
            const subsystem_slot& slot = d.slots[i];
            std::string where = "system " + std::to_string(sys) + " slot " + slot.name;
            // Only the low byte holds the kind of the slot. Kinds 1 and 128 need a presence pin;
            // kind 128 needs a health pin as well, even when the slot does not take a power
            // supply.
            uint8_t kind = slot.is_detachable & 0xFF;
            EXPECT_TRUE(kind == 0 || kind == 1 || kind == 64 || kind == 128) << where;
            if (kind == 1 || kind == 128) {
                EXPECT_TRUE(has_pin(pins, slot.name, PRESENT)) << where;
            }
            if (supplies.count(slot.subsystem_type) || kind == 128) {
                EXPECT_TRUE(has_pin(pins, std::string(slot.name) + ":HEALTH")) << where;
            }
            if (cards.count(slot.subsystem_type)) {
                // Looked for among the pins of the first power GPIO alone. A power pin for the
                // card on another device would not do.
                EXPECT_TRUE(has_pin(pwr_pins, slot.name, PWR_ON)) << where;
            }
        }
    }
}

// No two modules of a fully populated chassis share a bus address once each takes its index.
TEST(Catalogue, ModuleAddressesUniqueAfterIndexShift) {
    for (uint32_t sys : buildable_systems()) {
        uint32_t root = mgmt_of(sys);
        system_extra_info d = system_of(sys);
        // Maps each used pair of bus and address to the slot that claimed it first, so that a
        // clash can be reported with both slot names.
        std::map<std::pair<uint32_t, uint32_t>, std::string> owner;
        for (uint32_t i = 0; i < d.num_of_slots; ++i) {
            const subsystem_slot& slot = d.slots[i];
            Board b = lookup(slot.subsystem_type, root);
            // Preset to 0 because slots without an index row take part as well, at their unshifted
            // addresses. The status of the call is not used for that reason.
            uint8_t index = 0;
            st_find_ps_index(slot.name, d.ps_index, d.num_of_ps_index, &index);
            // The addresses of one module are gathered in a set first. Two of its own rows at the
            // same place are therefore merged and not reported; the test is about clashes between
            // different modules.
            std::set<std::pair<uint32_t, uint32_t>> mine;
            for (uint32_t k = 0; k < b.d.num_of_devs; ++k) {
                const i2c_dev_desc& r = b.d.devs[k];
                if (r.bus_type != BUS_TYPE_I2C && r.bus_type != BUS_TYPE_FS)
                    continue;
                if (r.slave_addr == 0)
                    continue;  // devices reached through another one
                // The usual shift adds the index to the base address, so address 0x58 becomes 0x59
                // for index 1. A device with an address list does not follow this: its entry at
                // the index replaces the sum.
                uint32_t addr = r.slave_addr + index;
                for (uint32_t a = 0; a < b.d.num_of_slave_addrs; ++a) {
                    if (std::strcmp(b.d.slave_addrs[a].name, r.name) == 0)
                        addr = b.d.slave_addrs[a].addrs[index];
                }
                // The bus is worked out from the slot and the row together, so equal addresses
                // behind different slot buses do not count as a clash.
                uint32_t bus = st_dev_bus(slot.bus_id, slot.bus_id, r);
                mine.insert({bus, addr});
            }
            for (const auto& key : mine) {
                auto [it, fresh] = owner.insert({key, slot.name});
                EXPECT_TRUE(fresh) << "system " << sys << ": " << slot.name << " and " << it->second
                                   << " at bus " << key.first << " address " << key.second;
            }
        }
    }
}

// ---- Named look-ups of the tree code ----

// The records that the tree marks CPLD-managed at detection, besides the boards whose
// look-up marks them; a device name goes through the record's GPIO-group map on these.
const std::set<uint32_t> k_cpld_managed_types = {36, 42, 48, 49, 50, 56, 57, 61, 62,  63,  65,
                                                 66, 71, 72, 73, 74, 76, 77, 78, 79,  81,  82,
                                                 84, 86, 87, 89, 90, 94, 95, 96, 100, 101, 102};

// The device a name reaches on a record of `type`, as the tree's internal device search
// finds it.
const i2c_dev_desc* find_int_dev(const Board& b, uint32_t type, const char* name) {
    // Unlike resolve(), this also goes through the map for types that the tree marks as
    // CPLD-managed at detection, even when the look-up left the flag at 0. With the flag alone
    // such a root would be searched by plain device name and could give another answer than the
    // running tree.
    if (b.s.has_cpld_mgmt || k_cpld_managed_types.count(type)) {
        for (uint32_t i = 0; i < b.s.num_of_gpio_grp; ++i) {
            if (std::strncmp(b.s.gpio_grp_map[i].group, name, std::strlen(name)) == 0)
                return find_dev(b.d, b.s.gpio_grp_map[i].dev);
        }
    }
    return find_dev(b.d, name);
}

// The component names that the pin operations find on one device: the component pin table
// of a CPLD's register map, or the pin table of a GPIO expander.
std::set<std::string> components_of(const subsystem_devs_info& d, const i2c_dev_desc* dev) {
    // Collects names only, without roles, for one device. A null device gives an empty set, so a
    // caller can record a missing device and then its missing pin without testing the pointer in
    // between.
    std::set<std::string> names;
    if (!dev)
        return names;
    // The map is asked for first, by device name. The expander table is used only when there is no
    // map.
    if (const cpld_reg_map* m = map_of(d, *dev)) {
        for (const gpio_pin_info* p = m->cmp_pins; p && p->type <= 40; ++p)
            names.insert(p->cmp_name);
    } else if (is_gpio(dev->type)) {
        const gpio_topology* t = nullptr;
        if (st_find_gpio_info(dev->name, d.gpio_info, d.num_of_gpio_info, &t) == TAVIK_OK) {
            for (uint32_t k = 0; k < t->num_pins; ++k)
                names.insert(t->pins[k].comp);
        }
    }
    return names;
}

// Every name that the tree's open, close and status code asks the catalogue for, repeated
// over every buildable system: its root board and every board in its slots. The look-ups:
//  presence     a pluggable slot: a PRESENT pin named after the slot on the root
//  health       a power-supply slot or a slot with health: "<slot>:HEALTH" on the root
//  card power   a line card: a PWR_ON pin named after the slot on the root's first set-up
//               device; "SW_PWR_ON" on the card's own "MONITOR" device
//  supply power a supply on a root that switches its supplies: "%.3s_OFF" of the slot name
//               in the first CPLD map of the root
//  reset cause  a CPLD-managed root: "Reset_Cause_REG_1", "Reset_Cause_REG_2" (and
//               "Reset_Cause_REG_3" on type 87) on each CPLD1_MGMT device;
//               "Reset_Cause_REG_1" on each top-of-rack or mezzanine CPLD
//  power good   a line card: "PG_Status_REG_1" and "PG_Status_REG_2" on each CPLD_MODULE
//  ASIC health  "INT_GP" on a root, "INT_MONITOR" on a card: "SW_HEALTH0", "SW_HEALTH1"
//               (and their "_2" pins on types 66 and 90)
//  regulators   a module of a type with regulator status that carries TPS53679s: the pin
//               "TPS_STATUS" ("TPS_STATUS:<slot>" on a CPU module) on its "INT_MONITOR", or
//               on its parent's when it has none
//  bus reset    the device "RESET_SYS_GP" with its pin "I2C_RESET"; "I2C_RESET" as a RESET
//               pin on each listed top-of-rack or switch-board CPLD
//  LEDs         "<LED>:<colour>:H" pins for each LED name of a board
//  interrupts   each interrupt-source device name reaches a device
//  system reset "PIN_HW_RESET" on some pin-carrying device of the root
//  fan direction "FAN_DIRECTION" on the first top-of-rack or unified switch-board CPLD of the
//               roots that report it (78, 94, 95, 100, 101, 102)
TEST(Catalogue, EveryNamedLookUpOfTheTreeFindsItsRow) {
    // Fixed roots with a switch ASIC that neither carry a device "INT_GP" nor a GPIO-group map
    // to translate the name (their boards' settings list none): their ASIC-health query
    // answers its look-up failure.
    const std::set<uint32_t> k_roots_without_int_gp = {49, 50, 56, 57, 62, 71, 72, 73, 74,
                                                       76, 77, 78, 79, 84, 86, 94, 96};
    const std::set<uint32_t> supplies = {58, 67, 69, 91, 99};
    const std::set<uint32_t> cards = {65, 66, 81, 82, 89, 90};
    const std::set<uint32_t> switch_supplies = {56, 57, 62, 63, 71, 73, 74,  76,  77,
                                                78, 79, 87, 94, 95, 96, 100, 101, 102};
    // A set, because one board type sits in many slots and would report the same missing name each
    // time.
    std::set<std::string> misses;
    // Notes a miss and goes on, where an assertion would stop at the first. All gaps of the
    // catalogue appear in one message at the end of the test.
    auto need = [&](bool ok, const std::string& what) {
        if (!ok)
            misses.insert(what);
    };
    // The checks that need only the board itself, used for roots and slot boards alike. It runs
    // again for each slot, so its messages should name the board type and not the slot, or the
    // same miss would be listed once per slot.
    auto check_board = [&](uint32_t type, const Board& b, const std::string& where) {
        const subsystem_devs_info& d = b.d;
        // Power good and health of the switch ASICs.
        if (cards.count(type)) {
            for (uint32_t i = 0; i < d.num_of_devs; ++i) {
                if (d.devs[i].type != CPLD_MODULE)
                    continue;
                auto comps = components_of(d, &d.devs[i]);
                need(comps.count("PG_Status_REG_1"), where + " CPLD_MODULE PG_Status_REG_1");
                need(comps.count("PG_Status_REG_2"), where + " CPLD_MODULE PG_Status_REG_2");
            }
            const i2c_dev_desc* monitor = find_int_dev(b, type, "MONITOR");
            need(monitor, where + " MONITOR");
            need(components_of(d, monitor).count("SW_PWR_ON"), where + " MONITOR SW_PWR_ON");
        }
        // Health pins are asked for only where the board type has a switch ASIC. A line card looks
        // for them on its own monitor device, any other board on its general GPIO device.
        if (com_subsys_has_asic(type) == TAVIK_OK) {
            const char* int_dev = cards.count(type) ? "INT_MONITOR" : "INT_GP";
            const i2c_dev_desc* dev = find_int_dev(b, type, int_dev);
            std::vector<std::string> pins = {"SW_HEALTH0", "SW_HEALTH1"};
            if (type == 66 || type == 90) {
                pins.push_back("SW_HEALTH0_2");
                pins.push_back("SW_HEALTH1_2");
            }
            if (k_roots_without_int_gp.count(type)) {
                // For the listed roots the device must be absent. This keeps the exception list
                // honest: when such a board gains the device the expectation fails and asks for
                // the entry to be taken out, after which the pins are checked as on other roots.
                EXPECT_EQ(dev, nullptr) << where << ": INT_GP found, take the root off the list";
            } else {
                need(dev, where + " " + int_dev);
                auto comps = components_of(d, dev);
                for (const std::string& pin : pins)
                    need(comps.count(pin), where + " " + int_dev + " " + pin);
            }
        }
        // Bus reset. A root without a group map may lack the GPIO; one with a map names it.
        const i2c_dev_desc* bus_reset_gpio = find_int_dev(b, type, "RESET_SYS_GP");
        // A board whose map has groups must name the reset device, because its names go through
        // the map. On other boards it may be missing, but when it is there its pin is still
        // checked.
        if (!cards.count(type) && b.s.num_of_gpio_grp)
            need(bus_reset_gpio, where + " RESET_SYS_GP");
        if (const i2c_dev_desc* gpio = bus_reset_gpio) {
            need(components_of(d, gpio).count("I2C_RESET"), where + " RESET_SYS_GP I2C_RESET");
        }
        for (uint32_t i = 0; i < d.num_of_bus_reset_devs; ++i) {
            const i2c_dev_desc* dev = find_dev(d, d.bus_reset_devs[i]);
            // Only the three CPLD types are tested for the pin. Types 49 to 51, which may also
            // stand in the bus-reset list, are passed over here.
            if (dev && (dev->type == 38 || dev->type == 42 || dev->type == 55)) {
                const cpld_reg_map* m = map_of(d, *dev);
                bool found = false;
                for (const gpio_pin_info* p = m ? m->cmp_pins : nullptr; p && p->type <= 40; ++p)
                    found |= std::string(p->cmp_name) == "I2C_RESET" && p->type == RESET;
                need(found, where + " " + dev->name + " I2C_RESET");
            }
        }
        // LEDs: the colour pins of each LED the board names.
        std::set<std::string> all;
        for (uint32_t i = 0; i < d.num_of_devs; ++i) {
            auto c = components_of(d, &d.devs[i]);
            all.insert(c.begin(), c.end());
        }
        for (uint32_t i = 0; i < d.num_of_leds; ++i) {
            std::string led = d.leds[i];
            bool any = false;
            // One colour pin is enough, because not every LED has all the colours. The whole name
            // is compared, down to the ":H" at the end, which is stricter than the prefix test on
            // the LED list.
            for (const char* colour : {"GREEN", "RED", "YELLOW", "BLUE", "GBLINK"})
                any |= all.count(led + ":" + colour + ":H") > 0;
            need(any, where + " LED " + led);
        }
        // Interrupt sources.
        for (uint32_t i = 0; i < d.num_of_int_src_gpios; ++i)
            need(find_int_dev(b, type, d.int_src_gpios[i]),
                 where + " interrupt source " + d.int_src_gpios[i]);
    };

    const std::set<uint32_t> with_tps_status = {87, 89, 90, 95, 98, 100, 101, 102};
    // The regulator check takes the parent as well, because a module without a monitor device of
    // its own has its status pin on the board it sits in. A root passes null for the parent and
    // must therefore carry the pin itself.
    auto check_tps_pin = [&](uint32_t type, const Board& b, const Board* parent, uint32_t parent_type,
                             const std::string& slot, const std::string& where) {
        bool regulators = false;
        for (uint32_t i = 0; i < b.d.num_of_devs; ++i)
            regulators |= b.d.devs[i].type == TPS53679;
        // Both conditions are needed. A listed type whose rows hold no TPS53679 has nothing to
        // report on, and a board with the regulators whose type is not listed is never asked for
        // their status.
        if (!regulators || !with_tps_status.count(type))
            return;
        // On a CPU module the pin name ends in the slot name, so modules that share one monitor
        // device on the parent each have a pin of their own.
        const std::string pin = type == SUBSYS_CPU_X86_COMEX ? "TPS_STATUS:" + slot : "TPS_STATUS";
        // The owner is kept beside the device and must change with it. components_of() takes maps
        // and topologies from the descriptor it is given, so a parent's device searched in the
        // module's descriptor would use the wrong tables.
        const Board* owner = &b;
        const i2c_dev_desc* monitor = find_int_dev(b, type, "INT_MONITOR");
        if (!monitor && parent) {
            owner = parent;
            monitor = find_int_dev(*parent, parent_type, "INT_MONITOR");
        }
        need(monitor, where + " INT_MONITOR");
        need(components_of(owner->d, monitor).count(pin), where + " INT_MONITOR " + pin);
    };

    for (uint32_t sys : buildable_systems()) {
        uint32_t root_type = mgmt_of(sys);
        Board root = lookup(root_type);
        std::string root_where = "root " + std::to_string(root_type);
        check_board(root_type, root, root_where);
        check_tps_pin(root_type, root, nullptr, SUBSYS_UNKNOWN, "", root_where);
        auto root_pins = pins_of(root.d);
        const i2c_dev_desc* pwr_dev = root.d.num_of_pwr_gpios ? resolve(root, root.d.pwr_gpios[0]) : nullptr;
        auto pwr_pins = components_of(root.d, pwr_dev);

        std::set<std::string> root_components;
        for (uint32_t i = 0; i < root.d.num_of_devs; ++i) {
            auto c = components_of(root.d, &root.d.devs[i]);
            root_components.insert(c.begin(), c.end());
        }
        need(root_components.count("PIN_HW_RESET"), root_where + " PIN_HW_RESET");
        if (std::set<uint32_t>{78, 94, 95, 100, 101, 102}.count(root_type)) {
            const i2c_dev_desc* cpld = nullptr;
            // Ends at the first CPLD of either type, because the direction is read from that one.
            // A pin on a second such CPLD would not help.
            for (uint32_t i = 0; i < root.d.num_of_devs && !cpld; ++i) {
                if (root.d.devs[i].type == CPLD_TOR_42 || root.d.devs[i].type == CPLD_SWB_UNIFIED)
                    cpld = &root.d.devs[i];
            }
            need(components_of(root.d, cpld).count("FAN_DIRECTION"), root_where + " FAN_DIRECTION");
        }

        // Reset cause.
        if (root.s.has_cpld_mgmt || k_cpld_managed_types.count(root_type)) {
            for (uint32_t i = 0; i < root.d.num_of_devs; ++i) {
                const i2c_dev_desc& r = root.d.devs[i];
                std::vector<std::string> regs;
                // Type and name are both tested: the register names are expected on the CPLD1_MGMT
                // device only, and a second management CPLD of the same type is left with an empty
                // list.
                if ((r.type == 35 || r.type == 40) && std::string(r.name) == "CPLD1_MGMT") {
                    regs = {"Reset_Cause_REG_1", "Reset_Cause_REG_2"};
                    if (root_type == 87)
                        regs.push_back("Reset_Cause_REG_3");
                } else if (r.type == 38 || r.type == 39 || r.type == 42) {
                    regs = {"Reset_Cause_REG_1"};
                }
                auto comps = components_of(root.d, &r);
                for (const std::string& reg : regs)
                    need(comps.count(reg), root_where + " " + r.name + " " + reg);
            }
        }

        system_extra_info sd = system_of(sys);
        for (uint32_t i = 0; i < sd.num_of_slots; ++i) {
            const subsystem_slot& slot = sd.slots[i];
            std::string name = slot.name;
            std::string where = "system " + std::to_string(sys) + " slot " + name;
            uint8_t kind = slot.is_detachable & 0xFF;
            if (kind == SLOT_PLUGGABLE || kind == SLOT_PLUGGABLE_HEALTH)
                need(has_pin(root_pins, name, PRESENT), where + " presence");
            if (supplies.count(slot.subsystem_type) || kind == SLOT_PLUGGABLE_HEALTH)
                need(has_pin(root_pins, name + ":HEALTH"), where + " health");
            if (cards.count(slot.subsystem_type))
                need(pwr_pins.count(name), where + " power pin");
            if (supplies.count(slot.subsystem_type) && switch_supplies.count(root_type) &&
                name.compare(0, 2, "PS") == 0) {
                // The pin name takes the first three characters of the slot name, so "PS2" gives
                // "PS2_OFF". A slot name with two digits, such as "PS10", would be cut to
                // "PS1_OFF" and share the pin of PS1.
                std::string pin = name.substr(0, 3) + "_OFF";
                bool found = false;
                // Only the first register map of the root is searched. The same pin in the second
                // map would not be found by the tree and does not count here.
                for (const gpio_pin_info* p = root.d.cpld_map1 ? root.d.cpld_map1->cmp_pins : nullptr;
                     p && p->type <= 40; ++p)
                    found |= pin == p->cmp_name;
                need(found, where + " " + pin);
            }
            const Board board = lookup(slot.subsystem_type, root_type);
            check_board(slot.subsystem_type, board, "board " + std::to_string(slot.subsystem_type));
            check_tps_pin(slot.subsystem_type, board, &root, root_type, name, where);
        }
    }
    std::string list;
    for (const std::string& m : misses)
        list += "\n  " + m;
    EXPECT_TRUE(misses.empty()) << misses.size() << " look-ups miss:" << list;
}

TEST(Catalogue, AttributeTables) {
    std::map<std::string, std::pair<int, int>> per_kind;  // tables, rows
    int total = 0;
    // Walks the list of all attribute tables, not those that some board uses, so a table no
    // descriptor points to is held to the same rules.
    for (const attr_table_ref& ref : g_attr_tables) {
        ASSERT_NE(ref.rows, nullptr);
        // Row 0 must open a group, because a device finds its attributes through the group key.
        // Rows in front of the first group would belong to none.
        EXPECT_EQ(ref.rows[0].attr_id, SYSFS_ATTR_GROUP) << ref.kind;
        int n = 0;
        while (ref.rows[n].attr_id != SYSFS_ATTR_END) {
            const sysfs_attr_row& r = ref.rows[n];
            ASSERT_NE(r.alias, nullptr);
            if (r.attr_id != SYSFS_ATTR_GROUP) {
                const uint32_t acc = r.attr_acc;
                // The access word is tested against whole values and not bit by bit, so a new
                // combination of flags fails until it is added here on purpose.
                EXPECT_TRUE(acc == 0 || acc == 0x1 || acc == 0x3 || acc == 0x41 || acc == 0x1001 ||
                            acc == 0x1003 || acc == 0x1041 || acc == 0x4002 || acc == 0x4003 || acc == 0xC003)
                    << ref.kind << " row " << n;
                EXPECT_TRUE(r.show == 0x1 || r.show == 0x2 || r.show == 0x8000) << ref.kind << " row " << n;
            }
            ++n;
        }
        // From here on the end row is counted too, so the limits and totals below are table
        // lengths with the group and end rows. The battery table's 65 is thus 63 attributes and
        // two framing rows.
        ++n;  // the end row
        per_kind[ref.kind].first++;
        per_kind[ref.kind].second += n;
        total += n;
        auto in = [&](int lo, int hi) { return n >= lo && n <= hi; };
        std::string k = ref.kind;
        if (k == "UCD9224") {
            EXPECT_TRUE(in(9, 47)) << n;
        }
        if (k == "TPS53679") {
            EXPECT_TRUE(in(12, 45)) << n;
        }
        if (k == "PMBUS_PS") {
            EXPECT_TRUE(in(22, 37)) << n;
        }
        if (k == "SBS_BBU") {
            EXPECT_EQ(n, 65);
        }
        if (k == "LM5066") {
            EXPECT_TRUE(in(22, 53)) << n;
        }
        if (k == "BRICK") {
            EXPECT_TRUE(in(6, 13)) << n;
        }
        if (k == "LM90") {
            EXPECT_EQ(n, 10);
        }
    }
    // The total over all the tables changes with any added or removed row, including changes that
    // stay within the wide limits of a kind. It has to be updated together with the table.
    EXPECT_EQ(total, 810);
    EXPECT_EQ(per_kind["UCD9224"].first, 7);
    EXPECT_EQ(per_kind["TPS53679"].first, 9);
    EXPECT_EQ(per_kind["PMBUS_PS"].first, 4);
    EXPECT_EQ(per_kind["SBS_BBU"].first, 1);
    EXPECT_EQ(per_kind["LM5066"].first, 7);
    EXPECT_EQ(per_kind["BRICK"].first, 3);
    EXPECT_EQ(per_kind["LM90"].first, 1);

    // The aliases the power-supply tables use together.
    std::set<std::string> ps_aliases;
    // The aliases are gathered over all supply tables before they are tested, so each one must
    // stand in at least one table, not in every one.
    for (const attr_table_ref& ref : g_attr_tables) {
        if (std::string(ref.kind) != "PMBUS_PS")
            continue;
        for (const sysfs_attr_row* r = ref.rows; r->attr_id != SYSFS_ATTR_END; ++r)
            ps_aliases.insert(r->alias);
    }
    for (const char* a : {"vout 12V",
                          "READ_IOUT",
                          "READ_PIN",
                          "READ_VIN",
                          "READ_IIN",
                          "READ_POUT",
                          "PS-Temp",
                          "PS-Temp-max",
                          "PS-Temp-crit",
                          "PS-High-Alarm",
                          "PS-Crit-Alarm",
                          "PS-FAN-RPM",
                          "PS-FAN-alarm",
                          "PS-FAN-fault",
                          "PS-Manufacturer",
                          "PS-PN",
                          "PS-SN",
                          "PS-Rev",
                          "PS-Date",
                          "PS-Page",
                          "PS-Page-Plus-Read",
                          "PS-SMBALERT-MASK",
                          "PS-Status-BBU",
                          "PS-LED-Control",
                          "PS-GPIO-Register",
                          "PS-PSU-Config",
                          "PS-FAN-targ-speed",
                          "PS-Status-Word",
                          "PS-FW-Version",
                          "PS-FW-Dwnd-Prm",
                          "PS-FW-UPD-Cmd",
                          "BBU-FW-UPD-Stat",
                          "48V",
                          "PS-Status-Byte",
                          "PS-Volt-Mon",
                          "PS-Curr-Mon",
                          "PS-Temp-Mon",
                          "PS-Volt-Prog",
                          "PS-Curr-Prog",
                          "PS-Enable-Mon",
                          "PS-ORVN-sanity-field",
                          "PS-ORVN-SN-field",
                          "PS-ORVN-PN-field",
                          "PS-ORVN-REV-field",
                          "PS-ORVN-MFG-field",
                          "PS-ORVN-CS-field",
                          "PS-ORVN-Custom_EEPROM"}) {
        EXPECT_TRUE(ps_aliases.count(a)) << a;
    }
}

// The supply driver reaches these attributes by id in every variant: each group of every
// supply table names them at their PMBus commands, raw, and carries a fan command, so a
// supply's fan power reaches its unit. PAGE_PLUS_READ writes its byte count, page and command.
TEST(Catalogue, SupplyGroupsNameTheCommandsTheDriverUses) {
    // Attribute id to PMBus command code. Id 79, for one, must be at 0x3B, the fan command; in the
    // table listed row by row above this is the row with id 0x4f and offset 59.
    const std::map<uint32_t, uint8_t> commands = {
        {79, 0x3B}, {87, 0x7F},  {89, 0xD1},  {93, 0x00},  {94, 0x06},
        {95, 0x79}, {103, 0xF1}, {105, 0xFA}, {106, 0xFC},
    };
    int groups = 0;
    for (const attr_table_ref& ref : g_attr_tables) {
        if (std::string(ref.kind) != "PMBUS_PS")
            continue;
        // The loop header has no step. The inner loop leaves the pointer on the next group row or
        // on the end row, so a step here would skip a group row and fail the assertion that
        // follows.
        for (const sysfs_attr_row* r = ref.rows; r->attr_id != SYSFS_ATTR_END;) {
            ASSERT_EQ(r->attr_id, SYSFS_ATTR_GROUP);
            const std::string group = "group " + std::to_string(std::lround(r->min));
            ++groups;
            bool fan_command = false;
            for (++r; r->attr_id != SYSFS_ATTR_GROUP && r->attr_id != SYSFS_ATTR_END; ++r) {
                auto it = commands.find(r->attr_id);
                if (it == commands.end())
                    continue;
                SCOPED_TRACE(group + " " + r->alias);
                // Either raw access flag will do, with or without packet error checking. Without
                // one of them the driver's direct command would not go out through this row.
                EXPECT_NE(r->attr_acc & (SYSFS_ACC_RAW | SYSFS_ACC_RAW_PEC), 0u);
                EXPECT_EQ(r->offset, it->second);
                fan_command |= r->attr_id == 79;
                if (r->attr_id == 94) {
                    // A PAGE_PLUS_READ request sends three bytes: the count of what follows, the
                    // page and the command to read there.
                    EXPECT_EQ(r->length, 3);
                }
            }
            EXPECT_TRUE(fan_command) << group;
        }
    }
    // Five groups in four supply tables, so one table holds two. The count also shows that the
    // walk did reach the groups and did not pass for lack of rows.
    EXPECT_EQ(groups, 5);
}

// The readers of these rows decode raw PMBus bytes: the supply of the TOLVEK chassis reads
// its readings at their PMBus commands, and a brick's current (id 30) is always linear11.
TEST(Catalogue, AttributeRowsTheReadersTakeRaw) {
    const sysfs_attr_row* ps = lookup(SUBSYS_TOLVEK_PS).d.pmbus_ps_attrs;
    ASSERT_NE(ps, nullptr);
    const std::map<std::string, uint8_t> commands = {
        {"READ_VIN", 0x88},       {"READ_IIN", 0x89},        {"vout 12V", 0x8B},
        {"READ_IOUT", 0x8C},      {"PS-Temp", 0x8D},         {"READ_POUT", 0x96},
        {"READ_PIN", 0x97},       {"PS-Page", 0x00},         {"PS-Page-Plus-Read", 0x06},
        {"PS-Status-Word", 0x79}, {"PS-Manufacturer", 0x99}, {"PS-PN", 0x9A},
        {"PS-Rev", 0x9B},         {"PS-SN", 0x9E},           {"PS-FW-Version", 0xF1},
    };
    std::set<std::string> seen;
    for (const sysfs_attr_row* r = ps; r->attr_id != SYSFS_ATTR_END; ++r) {
        // Rows are matched by alias here, where the test before goes by attribute id. Aliases
        // outside the list, and the group rows, are passed over.
        auto it = commands.find(r->alias);
        if (it == commands.end())
            continue;
        seen.insert(r->alias);
        EXPECT_NE(r->attr_acc & (SYSFS_ACC_RAW | SYSFS_ACC_RAW_PEC), 0u) << r->alias;
        EXPECT_EQ(r->offset, it->second) << r->alias;
    }
    // At least 12 of the 15 listed aliases must have been met, so the test cannot pass on a table
    // in which the names were changed and nothing was compared.
    EXPECT_GE(seen.size(), 12u);

    int bricks = 0;
    for (const attr_table_ref& ref : g_attr_tables) {
        if (std::string(ref.kind) != "BRICK")
            continue;
        ++bricks;
        int currents = 0;
        for (const sysfs_attr_row* r = ref.rows; r->attr_id != SYSFS_ATTR_END; ++r) {
            if (r->attr_id != 30)
                continue;
            ++currents;
            EXPECT_NE(r->attr_acc & SYSFS_ACC_RAW, 0u);
            // A linear11 value is one 16-bit word, so the row has to read two bytes; a reader that
            // decodes raw data has no other length to go by.
            EXPECT_EQ(r->length, 2);
        }
        EXPECT_GE(currents, 1);
    }
    EXPECT_EQ(bricks, 3);
}

TEST(Catalogue, CpldRegisterMapsAndPins) {
    // Holds pointers, so a map shared by many boards is checked once. The loop below it adds the
    // maps of the systems' CPLD pairs, for every system type with a case, buildable or not.
    std::set<const cpld_reg_map*> maps;
    for (const auto& [type, parent] : board_uses()) {
        Board b = lookup(type, parent);
        for (const cpld_reg_map* m : {b.d.cpld_map1, b.d.cpld_map2}) {
            if (m)
                maps.insert(m);
        }
    }
    for (uint32_t sys = 0; sys < SYSTEM_TYPE_COUNT; ++sys) {
        system_extra_info d{};
        if (get_system_extra_info(sys, &d) != TAVIK_OK)
            continue;
        for (uint32_t i = 0; i < d.num_of_cpld_pairs; ++i)
            maps.insert(d.cpld_pairs[i].map);
    }
    for (const cpld_reg_map* m : maps) {
        std::string map = m->name;
        EXPECT_TRUE(m->num_regs == 255 || m->num_regs == 84 || m->num_regs == 0) << map;
        if (m->num_regs == 0)
            continue;
        std::set<std::string> names;
        for (int i = 0; i < m->num_regs; ++i) {
            const cpld_reg_info& r = m->regs[i];
            // The position of a row is its register address, which is what lets code index the
            // table directly, as with regs[0x34] further down. A missing or swapped row would
            // shift each register after it.
            EXPECT_EQ(r.addr, i) << map;
            ASSERT_NE(r.name, nullptr);
            // Reserved registers all carry the same name, so they are left out of the uniqueness
            // and prefix checks.
            if (std::string(r.name) == "RSVD")
                continue;
            EXPECT_TRUE(names.insert(r.name).second) << map << " " << r.name;
            // The prefix look-up of a register name lands on that register.
            for (int k = 0; k < i; ++k) {
                // A prefix search from the top takes the first register whose name begins with the
                // wanted one. "PG_Status_REG_10" in front of "PG_Status_REG_1" would be found in
                // its place, while the other order is fine, so only the earlier rows are compared.
                EXPECT_NE(std::strncmp(m->regs[k].name, r.name, std::strlen(r.name)), 0)
                    << map << ": " << r.name << " is shadowed by " << m->regs[k].name;
            }
        }
        EXPECT_TRUE(names.count("CPLD1_VER_REG") || names.count("CPLD2_VER_REG")) << map;
        for (const gpio_pin_info* table : {m->cmp_pins, m->gp_pins}) {
            if (!table)
                continue;
            int rows = 0;
            // A component is found by its name and role: a second such row is never read.
            std::set<std::pair<std::string, uint32_t>> pin_names;
            for (const gpio_pin_info* p = table; p->type <= 40; ++p, ++rows) {
                EXPECT_TRUE(pin_names.insert({p->cmp_name, p->type}).second) << map << " " << p->cmp_name;
                // Bounds the walk. A table without an end row would otherwise go on into whatever
                // memory follows it.
                ASSERT_LT(rows, 400) << map << " table has no end row";
                EXPECT_LT(p->pin_ind, m->num_regs) << map << " " << p->cmp_name;
                // A pin may not sit on a reserved register, which would mean that its index is
                // wrong or that the register lacks its name.
                EXPECT_STRNE(m->regs[p->pin_ind].name, "RSVD") << map << " " << p->cmp_name;
                // For a single-bit pin bit_num is a bit position, so 0 to 7 in an 8-bit register.
                // Component pins with another value may hold only 0, 4 or 8 there.
                if (p->value == CPLD_PIN_BIT) {
                    EXPECT_LE(p->bit_num, 7) << map << " " << p->cmp_name;
                } else if (table == m->cmp_pins) {
                    EXPECT_TRUE(p->bit_num == 0 || p->bit_num == 4 || p->bit_num == 8);
                }
                if (table == m->gp_pins) {
                    EXPECT_LE(p->value, 1) << map;
                }
            }
        }
    }
    // The top-of-rack map names the registers that the version, upgrade and keep-alive
    // operations ask for.
    cpld_reg_map const* tor = lookup(SUBSYS_ZM153).d.cpld_map1;
    std::set<std::string> tor_regs;
    for (int i = 0; i < tor->num_regs; ++i)
        tor_regs.insert(tor->regs[i].name);
    for (const char* r : {"CPLD1_VER_REG", "CPLD1_PN_REG_1", "Field_Upgrade_REG", "KEEPALIVE",
                          "Reset_Cause_REG_1", "Reset_Cause_REG_2", "PG_Status_REG_1", "PG_Status_REG_2"}) {
        EXPECT_TRUE(tor_regs.count(r)) << r;
    }
    // The CPLD select of a field upgrade writes to 0x34 by address; the upgrade-mode write
    // finds the same register by name.
    EXPECT_EQ(tor->regs[0x34].addr, 0x34);
    EXPECT_STREQ(tor->regs[0x34].name, "Field_Upgrade_REG");
    EXPECT_EQ(tor->regs[0x34].reg_type, uint32_t{REG_FIELD_UPGRADE});
    int upgrade_regs = 0;
    // Counts by full name. With exactly one match the write by address and the write by name are
    // sure to reach the same register.
    for (int i = 0; i < tor->num_regs; ++i)
        upgrade_regs += std::string(tor->regs[i].name) == "Field_Upgrade_REG";
    EXPECT_EQ(upgrade_regs, 1);
    ASSERT_NE(tor->reset_cause_masks, nullptr);
    EXPECT_EQ(tor->reset_cause_masks[0], 0x57u);
}

TEST(Catalogue, ManagementBoardPins) {
    for (uint32_t t : {63u, 87u}) {
        Board b = lookup(t);
        auto pins = pins_of(b.d);
        // The pins by which the two management boards see and control each other, with their
        // address pins. They are looked for on any device of the board and with any role, so
        // moving one to another device does not fail here.
        for (const char* p : {"I_AM_MASTER", "MGMT2", "MASTER_PRESENT_IN", "MASTER_PRESENT_OUT",
                              "HA_SUPPORT_IND1_OUT", "HA_RESET_IND2_OUT", "RESET_TO_OTHER_CPU",
                              "PWR_ON_TO_OTHER_CPU", "GEO_ADDR", "GEO_ADDR0", "GEO_ADDR5", "PIN_HW_RESET"}) {
            EXPECT_TRUE(has_pin(pins, p)) << t << " " << p;
        }
        // The name "PS" of an LED stands for the board's third LED.
        EXPECT_STREQ(b.d.leds[2], "PSU");
        EXPECT_TRUE(b.s.has_cpld_mgmt);
        EXPECT_EQ(b.s.asic_count, 1);
        EXPECT_TRUE(b.s.reset_cpld_mux);
        // Whatever the bus-reset step looks for: the switch board carries the bus reset.
        const cpld_reg_map* swb = map_of(b.d, *find_dev(b.d, "CPLD_SWITCH_BRD"));
        ASSERT_NE(swb, nullptr);
        bool reset = false;
        for (const gpio_pin_info* p = swb->cmp_pins; p && p->type <= 40; ++p) {
            reset |= std::string(p->cmp_name) == "I2C_RESET" && p->type == RESET;
        }
        EXPECT_TRUE(reset) << t;
    }
    Board qd = lookup(SUBSYS_QD_X86_MGMT);
    auto pins = pins_of(qd.d);
    for (const char* p :
         {"MASTER_PRESENT", "MASTER_INDICATION", "HA_SUPPORT_IND1", "L36", "S18", "FAN8", "PS10:HEALTH"}) {
        EXPECT_TRUE(has_pin(pins, p)) << p;
    }
    for (uint32_t t : {65u, 66u, 81u, 82u, 89u, 90u}) {
        Board c = lookup(t);
        const i2c_dev_desc* monitor = resolve(c, "MONITOR");
        const i2c_dev_desc* int_monitor = resolve(c, "INT_MONITOR");
        ASSERT_NE(monitor, nullptr) << t;
        ASSERT_NE(int_monitor, nullptr) << t;
        // Only the pins of the device that "MONITOR" resolves to are gathered. The second pair of
        // health pins is expected on each card type here, also on those that
        // EveryNamedLookUpOfTheTreeFindsItsRow does not ask for it.
        auto card = pins_of(c.d, monitor);
        for (const char* p : {"SW_PWR_ON", "SW_HEALTH0", "SW_HEALTH1", "SW_HEALTH0_2", "SW_HEALTH1_2"}) {
            EXPECT_TRUE(has_pin(card, p)) << t << " " << p;
        }
        auto intr = pins_of(c.d, int_monitor);
        EXPECT_TRUE(has_pin(intr, "FAN_S_PRSNT", PRESENT));
        EXPECT_TRUE(has_pin(intr, "FAN_S_PRSNT_2", PRESENT));
    }
    // The embedded fans of the ZM178 spine are reached through its CPLD.
    EXPECT_NE(resolve(lookup(89), "FAN1"), nullptr);
    EXPECT_NE(resolve(lookup(89), "FAN2"), nullptr);
    // A real FAN1 device stays itself on the cards that have one.
    EXPECT_STREQ(resolve(lookup(65), "FAN1")->name, "FAN1");
}

TEST(Catalogue, FanModulePinsSuitTheRedToYellowRule) {
    Board b = lookup(SUBSYS_TOLVEK_FAN);
    const gpio_topology* t = nullptr;
    ASSERT_EQ(st_find_gpio_info("LEDS_GP", b.d.gpio_info, b.d.num_of_gpio_info, &t), TAVIK_OK);
    std::set<std::string> colours;
    for (uint32_t i = 0; i < t->num_pins; ++i) {
        std::string comp = t->pins[i].comp;
        // Cuts the colour out of "FAN:colour:...". In "FAN:YELLOW:H" the second colon is at
        // position 10, so six characters from position 4 give "YELLOW". The colours go into a set,
        // since one colour may have several pins.
        if (comp.rfind("FAN:", 0) == 0)
            colours.insert(comp.substr(4, comp.find(':', 4) - 4));
    }
    // A requested red becomes yellow before the pins are matched: no red pin, a yellow one.
    EXPECT_TRUE(colours.count("YELLOW"));
    EXPECT_FALSE(colours.count("RED"));
    EXPECT_TRUE(colours.count("GREEN"));
}

// ---- Settings of a board on its record ----

TEST(Catalogue, LookUpSetsTheBoardOnItsRecordAndTree) {
    tavik::sim::SimScope s;
    TreeContext ctx;
    tavik::test::SmallTree t;
    subsystem& root = t.root;
    root.tree = &ctx;
    root.slot.subsystem_type = SUBSYS_ZM153;
    root.status.no_hw = 1;
    subsystem_devs_info d{};
    ASSERT_EQ(get_subsystem_devs_info(&root, &d), TAVIK_OK);
    EXPECT_EQ(d.num_of_devs, 13u);
    EXPECT_STREQ(root.irq_lines[0], "/dev/cpld/cpld0");
    // An unused interrupt line holds the text "__empty__" and not an empty string, so code that
    // walks the lines has to compare with it.
    EXPECT_STREQ(root.irq_lines[1], "__empty__");
    EXPECT_STREQ(root.irq_lines[2], "__empty__");
    EXPECT_NE(root.irq_map_sys, nullptr);
    EXPECT_EQ(root.irq_bus_type, 1);
    EXPECT_EQ(root.irq_card_type, 3);
    ASSERT_NE(root.wd_map_row, nullptr);
    EXPECT_EQ(root.wd_map_row->wd_num, 4);
    // The look-up of a top-of-rack board also records its first CPLD map in the tree context,
    // where other code of that tree can use it. The last part of this test shows that the record
    // is kept per tree.
    EXPECT_EQ(ctx.cpld_tor_map, d.cpld_map1);
    EXPECT_EQ(root.has_cpld_mgmt, 0);

    // A line card: CPLD management, GPIO groups, QSFP ports; the ports are cleared first.
    subsystem& card = t.module;
    card.tree = &ctx;
    card.slot.subsystem_type = SUBSYS_ZM163;
    ASSERT_EQ(get_subsystem_devs_info(&card, &d), TAVIK_OK);
    EXPECT_EQ(card.has_cpld_mgmt, 1);
    EXPECT_EQ(card.num_of_ports, 6u);
    EXPECT_GT(card.num_of_gpio_grp, 0u);
    // The same record is given another type and looked up again, without being reset. The second
    // card has no QSFP ports, so the pointer and count left by the first must be gone, or the
    // record would list ports the card lacks.
    card.slot.subsystem_type = SUBSYS_ZM162;
    ASSERT_EQ(get_subsystem_devs_info(&card, &d), TAVIK_OK);
    EXPECT_EQ(card.qsfp_ports, nullptr);
    EXPECT_EQ(card.num_of_ports, 0u);
    // A later board of another tree leaves this tree's CPLD_TOR map alone.
    TreeContext other;
    subsystem other_root;
    other_root.tree = &other;
    other_root.slot.subsystem_type = SUBSYS_ZM177;
    ASSERT_EQ(get_subsystem_devs_info(&other_root, &d), TAVIK_OK);
    // Trees must not share the map through a global: opening a second tree with another board
    // would otherwise make the first read registers by the wrong table.
    EXPECT_EQ(ctx.cpld_tor_map, lookup(SUBSYS_ZM153).d.cpld_map1);
    EXPECT_EQ(other.cpld_tor_map, d.cpld_map1);
}

TEST(Catalogue, ManagementBoardLookUpTouchesNoPortInDryRun) {
    for (uint32_t type : {SUBSYS_ZM164, SUBSYS_ZM180}) {
        // A new simulated host for each board type, so the counts of port accesses and iopl calls
        // start from nothing and the first expectations can ask for zero.
        tavik::sim::SimScope s;
        tavik::test::SmallTree t;
        subsystem& root = t.root;
        root.slot.subsystem_type = type;
        root.status.no_hw = 1;
        subsystem_devs_info d{};
        ASSERT_EQ(get_subsystem_devs_info(&root, &d), TAVIK_OK);
        EXPECT_TRUE(s.sim.port_accesses().empty()) << type;
        EXPECT_EQ(s.sim.iopl_calls(), 0) << type;
        EXPECT_EQ(root.has_cpld_mgmt, 1);
        EXPECT_EQ(root.num_of_asics, 1u);
        EXPECT_STREQ(root.irq_lines[2], "/dev/cpld/cpld2");

        // On hardware the look-up reads the multiplexer register once.
        root.status.no_hw = 0;
        ASSERT_EQ(get_subsystem_devs_info(&root, &d), TAVIK_OK);
        EXPECT_FALSE(s.sim.port_accesses().empty()) << type;
        // A child of a dry-run root is in dry run too.
        s.sim.clear_port_accesses();
        root.status.no_hw = 1;
        subsystem& child = t.module;
        child.slot.subsystem_type = type;
        ASSERT_EQ(get_subsystem_devs_info(&child, &d), TAVIK_OK);
        EXPECT_TRUE(s.sim.port_accesses().empty()) << type;
        // A temporary record of a dry-run tree, with neither the root's handle nor a parent.
        TreeContext ctx;
        ctx.dry_run = true;
        subsystem temp;
        temp.tree = &ctx;
        temp.slot.subsystem_type = type;
        // The iopl count has no reset here and the hardware look-up may have raised it, so the
        // value before the call is kept and compared.
        int iopl_before = s.sim.iopl_calls();
        ASSERT_EQ(get_subsystem_devs_info(&temp, &d), TAVIK_OK);
        EXPECT_TRUE(s.sim.port_accesses().empty()) << type;
        EXPECT_EQ(s.sim.iopl_calls(), iopl_before) << type;
    }
}

// ---- Setters and finders ----

TEST(Catalogue, InterruptLinesFromConfiguration) {
    subsystem s;
    const uint8_t three[] = {1, 0, 1, 255};
    EXPECT_EQ(set_subsystem_irq_lines(&s, three), TAVIK_OK);
    EXPECT_STREQ(s.irq_lines[0], "/dev/cpld/cpld0");
    EXPECT_STREQ(s.irq_lines[1], "__empty__");
    EXPECT_STREQ(s.irq_lines[2], "/dev/cpld/cpld2");
    // With the end byte in front no line is configured. All of them must be empty afterwards,
    // including the two set by the call before, so the setter clears the record before it reads.
    const uint8_t none[] = {255};
    EXPECT_EQ(set_subsystem_irq_lines(&s, none), TAVIK_OK);
    for (const auto& line : s.irq_lines)
        EXPECT_STREQ(line, "__empty__");
    // At most three bytes are read, even without an end byte.
    const uint8_t long_cfg[] = {0, 0, 1, 1, 7};
    EXPECT_EQ(set_subsystem_irq_lines(&s, long_cfg), TAVIK_OK);
    EXPECT_STREQ(s.irq_lines[2], "/dev/cpld/cpld2");
    const uint8_t bad[] = {1, 2, 255};
    // This switch is global, so it is put back by hand once the text is taken and before the
    // expectations run. Left on, it would add trace lines to the output of later tests.
    g_tavik_dbg.irq = 2;
    tavik::sim::CapturedOutput cap;
    EXPECT_EQ(set_subsystem_irq_lines(&s, bad), TAVIK_INT_ERROR);
    std::string out = cap.out();
    g_tavik_dbg.irq = 0;
    EXPECT_NE(out.find("Invalid configuration for interrupt line 1\n"), std::string::npos) << out;
    EXPECT_EQ(set_subsystem_irq_lines(nullptr, three), TAVIK_BAD_PARAMS);
}

TEST(Catalogue, IrqAndWatchdogMapSetters) {
    subsystem s;
    irq_map m{};
    m.int_cap_avail = 0x3;
    EXPECT_EQ(set_subsystem_irq_map(&s, &m, 1, 3), TAVIK_OK);
    EXPECT_EQ(s.irq_map_sys, &m);
    EXPECT_EQ(s.irq_map_def, nullptr);
    // The setter for the default map stores the bus and card type in the same two fields as the
    // setter for the system map, so the later call wins.
    EXPECT_EQ(set_subsystem_irq_map_def(&s, &m, 2, 4), TAVIK_OK);
    EXPECT_EQ(s.irq_map_def, &m);
    EXPECT_EQ(s.irq_bus_type, 2);
    EXPECT_EQ(s.irq_card_type, 4);
    EXPECT_EQ(set_subsystem_irq_map(&s, nullptr, 1, 3), TAVIK_BAD_PARAMS);
    EXPECT_EQ(set_subsystem_irq_map(nullptr, &m, 1, 3), TAVIK_BAD_PARAMS);
    wd_map w{};
    EXPECT_EQ(set_subsystem_wd_map(&s, &w), TAVIK_OK);
    EXPECT_EQ(s.wd_map_row, &w);
    EXPECT_EQ(set_subsystem_wd_map(&s, nullptr), TAVIK_BAD_PARAMS);

    // The trace lines, each under its own switch only.
    subsystem mgmt;
    mgmt.slot.name = "MGMT";
    mgmt.status.system_type = 40;
    m.int_id = 2;
    const wd_map quad = {1, 3, 4, 0x83FF, {}};
    const uint8_t lines[] = {1, 255};
    {
        // With all switches off the three setters must be silent, which shows that their trace
        // lines are not tied to plain errors. The scope ends the capture and the level before the
        // next case starts.
        DebugLevel dbg(0);
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(set_subsystem_irq_map(&mgmt, &m, 1, 3), TAVIK_OK);
        EXPECT_EQ(set_subsystem_irq_lines(&mgmt, lines), TAVIK_OK);
        EXPECT_EQ(set_subsystem_wd_map(&mgmt, &quad), TAVIK_OK);
        EXPECT_EQ(cap.out(), "");
    }
    {
        DebugLevel dbg(0);
        g_tavik_dbg.irq = 2;
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(set_subsystem_irq_map(&mgmt, &m, 1, 3), TAVIK_OK);
        EXPECT_EQ(set_subsystem_irq_lines(&mgmt, lines), TAVIK_OK);
        EXPECT_EQ(set_subsystem_wd_map(&mgmt, &quad), TAVIK_OK);
        std::string out = cap.out();
        // Position 0 is asked for, so this line must be the first output of the three calls; a
        // line from somewhere else in front of it fails the test.
        EXPECT_EQ(out.find("-IRQ- tavik: MGMT system_type=40 (name ZM165) int_id=2 bus_type=1 card_type=3 "
                           "cap_avail=0x3\n"),
                  0u)
            << out;
        EXPECT_NE(out.find("-IRQ- tavik: MGMT system_type=40 (name ZM165) *irq_map 1\n"), std::string::npos)
            << out;
        // The watchdog setter ran in this scope too, but its trace has a switch of its own and
        // must not answer to the interrupt one.
        EXPECT_EQ(out.find("-WD-"), std::string::npos) << out;
    }
    {
        DebugLevel dbg(2);
        g_tavik_dbg.wd = 1;
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(set_subsystem_wd_map(&mgmt, &quad), TAVIK_OK);
        // The capability word is printed with eight digits, so 0x83FF appears as 0x000083ff, while
        // the interrupt trace above prints its word without padding. The texts are compared
        // exactly, so both formats are fixed here.
        EXPECT_EQ(cap.out(), "-WD- tavik: MGMT bus_type=1 card_type=3 cap_avail=0x000083ff wd_num=4\n");
    }
}

TEST(Catalogue, Finders) {
    DebugLevel dbg(1);
    Board b = lookup(SUBSYS_ZM172);
    const i2c_dev_desc* row = nullptr;
    EXPECT_EQ(st_find_i2c_dev_info(b.d.devs, b.d.num_of_devs, "VLM", &row), TAVIK_OK);
    // The finder returns a pointer into the table and not a copy; the address comparison proves
    // it, and find_dev() and the filter of pins_of() depend on it.
    EXPECT_EQ(row, &b.d.devs[6]);
    EXPECT_EQ(st_find_i2c_dev_info(b.d.devs, b.d.num_of_devs, "VLM2", &row), TAVIK_ERROR);
    EXPECT_EQ(st_find_i2c_dev_info(b.d.devs, b.d.num_of_devs, nullptr, &row), TAVIK_BAD_PARAMS);

    const fan_info* fan = nullptr;
    EXPECT_EQ(st_find_fan_info("MGMT/FAN3", b.d.fans, b.d.num_of_fans, &fan), TAVIK_OK);
    EXPECT_EQ(fan, &b.d.fans[2]);
    // The fan is in the table, so the status comes from the missing output pointer alone. It is an
    // internal error and not a missing-info status, which tells a caller's mistake from a gap in
    // the data.
    EXPECT_EQ(st_find_fan_info("MGMT/FAN1", b.d.fans, b.d.num_of_fans, nullptr), TAVIK_INT_ERROR);
    {
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(st_find_fan_info("FAN9", b.d.fans, b.d.num_of_fans, &fan), TAVIK_MISS_FAN_INFO);
        EXPECT_EQ(cap.out(), "-E- tavik: miss info for Fan FAN9\n");
    }
    const gpio_topology* gpio = nullptr;
    {
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(st_find_gpio_info("INT_GP", b.d.gpio_info, b.d.num_of_gpio_info, &gpio),
                  TAVIK_MISS_GPIO_INFO);
        EXPECT_EQ(cap.out(), "-E- tavik: miss info for gpio INT_GP\n");
    }
    EXPECT_EQ(st_find_gpio_info("INT_GP", nullptr, 0, nullptr), TAVIK_INT_ERROR);

    system_extra_info sys = system_of(40);
    uint8_t index = 0xFF;
    // An index is not the number in the slot name: PS7 has index 1. It has to be looked up, and
    // two supplies can have the same index if other parts of their address differ.
    EXPECT_EQ(st_find_ps_index("PS7", sys.ps_index, sys.num_of_ps_index, &index), TAVIK_OK);
    EXPECT_EQ(index, 1);
    {
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(st_find_ps_index("PS11", sys.ps_index, sys.num_of_ps_index, &index), TAVIK_INT_ERROR);
        EXPECT_EQ(cap.out(),
                  "-E- tavik: The given PS \"PS11\" is not existing in the Power Supplies index array!!\n");
    }
    {
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(st_find_ps_index("PS1", nullptr, 0, &index), TAVIK_INT_ERROR);
        // The text is compared exactly and has no line end, unlike the other messages of the
        // finders.
        EXPECT_EQ(cap.out(), "-E- tavik: No PS indexes array on the subsystem");
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace

namespace {
namespace TAVIK_UNITY_ID {

// The catalogue's maps are shared constants, while the driver keeps cached register values in the
// rows. Each tree therefore gets a copy, made for it on the first request and returned again on
// later ones, so that two trees with the same board do not see each other's cached state.
TEST(Catalogue, EachTreeChangesItsOwnCopyOfACpldMap) {
    const cpld_reg_map* cat = lookup(SUBSYS_ZM164).d.cpld_map1;
    TreeContext first, second;
    cpld_reg_map* a = st_tree_cpld_map(&first, cat);
    cpld_reg_map* again = st_tree_cpld_map(&first, cat);
    cpld_reg_map* b = st_tree_cpld_map(&second, cat);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, again);  // devices of one tree share it
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->name, "CPLD1_MGMT");
    EXPECT_EQ(a->num_regs, cat->num_regs);
    // The register and pin arrays must be copies as well. With only the outer struct copied, both
    // trees would still write to the same rows.
    EXPECT_NE(a->regs, cat->regs);
    EXPECT_NE(a->cmp_pins, cat->cmp_pins);
    // Version registers come with their value preset.
    EXPECT_EQ(a->regs[0].work_val, cat->regs[0].reg_def);

    // The copy's rows are the tree's own objects, so the driver may write its cache there.
    auto* regs = const_cast<cpld_reg_info*>(a->regs);
    regs[0x13].last_val = 0x42;
    regs[0x13].is_upd = 1;
    EXPECT_EQ(b->regs[0x13].is_upd, 0);
    EXPECT_EQ(cat->regs[0x13].is_upd, 0);

    int rows = 0;
    while (a->cmp_pins[rows].type <= 40) {
        EXPECT_STREQ(a->cmp_pins[rows].cmp_name, cat->cmp_pins[rows].cmp_name);
        ++rows;
    }
    // The end row has to be copied too. It is what stops the walk just above, and every other walk
    // over the copied table.
    EXPECT_STREQ(a->cmp_pins[rows].obj_name, "END");
    EXPECT_EQ(st_tree_cpld_map(nullptr, cat), nullptr);
    EXPECT_EQ(st_tree_cpld_map(&first, nullptr), nullptr);

    // A map without registers or pins stays empty.
    cpld_reg_map* empty = st_tree_cpld_map(&first, lookup(SUBSYS_ZM160).d.cpld_map2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->regs, nullptr);
    EXPECT_EQ(empty->cmp_pins, nullptr);
}

// The same rule for the ADM records, whose expected values a tree may adjust: one copy per tree,
// and the same copy on each later request from that tree.
TEST(Catalogue, EachTreeAdjustsItsOwnAdmRecords) {
    const adm_regs_info* cat = lookup(SUBSYS_HOSKETX).d.adm_info;
    ASSERT_NE(cat, nullptr);
    TreeContext first, second;
    adm_regs_info* a = st_tree_adm_records(&first, cat);
    adm_regs_info* b = st_tree_adm_records(&second, cat);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, st_tree_adm_records(&first, cat));
    a[0].rows[4].expected = 0.85;
    // The value was changed in the first tree only, so the second tree must still agree with the
    // catalogue. The catalogue value is read again here and not written as a number, so a new
    // default needs no change in this test.
    EXPECT_DOUBLE_EQ(b[0].rows[4].expected, cat[0].rows[4].expected);
    EXPECT_STREQ(a[0].rows[9].reg_name, "BUSDEV");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
