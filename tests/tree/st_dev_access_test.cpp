// One device reached through the tree (the generic getter call and its wrappers), fan directions, alarms,
// the count of system FRUs by kind, the module VPD field and the subsystem record's field getters.
#include "tree/st_dev_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "access/fru/fru.h"
#include "access/fru/fru_formats.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/common/dry_tree.h"
#include "tests/common/small_tree.h"
#include "tree/st_device_services.h"
#include "tree/st_queries.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::DryTree;
using tavik::test::SmallTree;

// System numbers handed to DryTree. This one opens a modular chassis with spines, leaves, fans and
// power supplies under the root; the next opens a fixed box whose single counted FRU is its board.
constexpr uint32_t kTolvek648 = 40;
constexpr uint32_t kTrillo = 61;

// Shared by the two fake getters below and not reset between tests, so a test that checks the
// count must zero it first.
int g_getter_calls = 0;
void* g_getter_output = nullptr;

// Answers an error rather than TAVIK_OK, so a caller that swallowed the getter's status and
// reported its own success would be noticed.
tavik_status counting_getter(i2c_dev*, void* output) {
    ++g_getter_calls;
    g_getter_output = output;
    return TAVIK_CR_ERROR;
}

// Writes through count with no null check, so it may only be reached with a real pointer.
tavik_status counting_fan_getter(i2c_dev*, i2c_dev*, uint32_t* count) {
    ++g_getter_calls;
    *count = 3;
    return TAVIK_OK;
}

// The generic calls take the getter as a parameter, which lets a fake stand in for the device
// layer and show what reaches it and what comes back.
TEST(TreeDevAccess, GenericCallChecksEveryArgumentAndPassesTheGettersAnswer) {
    SmallTree t;
    i2c_dev dev;
    dev.parent_subsystem = &t.module;
    int output = 0;
    g_getter_calls = 0;
    // Each of these four calls spoils one argument and keeps the other three valid, so a wrong
    // answer points straight at the check that is missing.
    EXPECT_EQ(st_get_i2c_dev_info(nullptr, &dev, &output, counting_getter), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_i2c_dev_info(&t.module, nullptr, &output, counting_getter), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_i2c_dev_info(&t.module, &dev, &output, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_i2c_dev_info(&t.module, &dev, nullptr, counting_getter), TAVIK_BAD_PARAMS);
    // Still zero after four refusals: the arguments are checked before the getter is called, not
    // after.
    EXPECT_EQ(g_getter_calls, 0);
    EXPECT_EQ(st_get_i2c_dev_info(&t.module, &dev, &output, counting_getter), TAVIK_CR_ERROR);
    EXPECT_EQ(g_getter_calls, 1);
    // Compares addresses, not contents: the getter must write straight into the caller's buffer,
    // with no temporary in between.
    EXPECT_EQ(g_getter_output, &output);

    uint32_t fans = 0;
    EXPECT_EQ(st_get_i2c_dev_number_of_fans(&dev, nullptr, &fans, counting_fan_getter), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_i2c_dev_number_of_fans(&dev, &dev, &fans, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_i2c_dev_number_of_fans(&dev, &dev, &fans, counting_fan_getter), TAVIK_OK);
    EXPECT_EQ(fans, 3u);
}

// Every wrapper reaches the device layer; the readings not built yet leave the record as the
// caller set it.
TEST(TreeDevAccess, WrappersReachTheDeviceLayer) {
    // Declared before the tree so that it is destroyed after it; closing the tree still runs
    // inside the simulated host.
    tavik::sim::SimScope scope;
    DryTree t(kTrillo);
    ASSERT_EQ(t.open(), TAVIK_OK);
    i2c_dev* dev = nullptr;
    ASSERT_EQ(st_db_find_dev(t.root, "/Board AMB temp", &dev), TAVIK_OK);
    // The LM75's driver is built: in a dry run it reads what a silent bus answers.
    temp_info temps{};
    // A value the read must replace: the check for 0 below would pass on an untouched zeroed
    // record otherwise.
    temps.query_status = 77;
    EXPECT_EQ(st_get_i2c_dev_temp(t.root, dev, &temps), TAVIK_OK);
    EXPECT_EQ(temps.query_status, 0u);
    EXPECT_EQ(temps.dev, dev);
    EXPECT_EQ(temps.count, 1u);
    volt_info volts{};
    EXPECT_EQ(st_get_i2c_dev_voltage(t.root, dev, &volts), TAVIK_UNSUPPORTED_DEV);
    power_info power{};
    EXPECT_EQ(st_get_i2c_dev_power(t.root, dev, &power), TAVIK_UNSUPPORTED_DEV);
    // The same call with a null record answers TAVIK_BAD_PARAMS instead of TAVIK_UNSUPPORTED_DEV,
    // so the argument check comes before the device layer's verdict.
    EXPECT_EQ(st_get_i2c_dev_power(t.root, dev, nullptr), TAVIK_BAD_PARAMS);
    // A recognisable pattern: the failed read has to leave the caller's word as it was, neither
    // cleared nor half written.
    uint16_t config = 0x1234;
    EXPECT_EQ(st_get_i2c_dev_battery_config(t.root, dev, &config), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(config, 0x1234);
    uint32_t fans = 0;
    // The null first argument is accepted here: the answer is TAVIK_UNSUPPORTED_DEV, not
    // TAVIK_BAD_PARAMS.
    EXPECT_EQ(st_get_i2c_dev_fan_count(nullptr, dev, dev, &fans), TAVIK_UNSUPPORTED_DEV);
    alarm_info alarms{};
    alarms.module_name = "stale";
    EXPECT_EQ(st_get_i2c_dev_alarms(t.root, dev, &alarms), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(alarms.module_name, nullptr);  // zeroed, not filled after a failed read
}

TEST(TreeDevAccess, FanDirectionsOfAChassisWithoutDirectionPinsAreUnknown) {
    tavik::sim::SimScope scope;
    DryTree t(kTolvek648);
    ASSERT_EQ(t.open(), TAVIK_OK);
    subsystem* fan1 = nullptr;
    ASSERT_EQ(st_find_subsystem(t.root, "FAN1", &fan1), TAVIK_OK);
    i2c_dev* fan = nullptr;
    ASSERT_EQ(st_db_find_dev(t.root, "/FAN1/FAN", &fan), TAVIK_OK);
    fan_direction_info dirs;
    // Fills the record with non-zero bytes, so each zero expected below must have been written by
    // the call.
    std::memset(&dirs, 0xA5, sizeof dirs);
    // Opening the tree may have counted calls of its own; clearing them here makes the total below
    // belong to the direction query alone.
    scope.sim.reset_calls();
    ASSERT_EQ(st_get_fan_direction(fan1, fan, 6, &dirs), TAVIK_OK);
    // 2 is the value for an unknown direction. It is given to the two fans of this device, while
    // the unused entries after them are 0, so 0 must not be read as "unknown".
    EXPECT_EQ(dirs.direction[0], 2u);
    EXPECT_EQ(dirs.direction[1], 2u);
    for (int j = 2; j < FAN_INFO_FANS; ++j)
        EXPECT_EQ(dirs.direction[j], 0u) << j;
    // Device, fan count and query status come back zeroed even on success, so a caller cannot
    // learn from this record how many entries are meaningful.
    EXPECT_EQ(dirs.dev, nullptr);
    EXPECT_EQ(dirs.num_of_fans, 0u);
    EXPECT_EQ(dirs.query_status, 0u);
    // The unknown answer is reached without touching the bus.
    EXPECT_EQ(scope.sim.total_hardware_calls(), 0u);
    // The root has no parent to ask.
    EXPECT_EQ(st_get_fan_direction(t.root, fan, 6, &dirs), TAVIK_BAD_PARAMS);
}

// One subsystem of each type: the kind it is counted as (-1 not counted).
TEST(TreeDevAccess, SystemFrusCountEachKind) {
    struct Case {
        uint32_t type;
        int kind;  // 0 boards .. 6 the six other boards
    } cases[] = {
        {7, -1},  {8, 4},   {9, -1},  {13, -1}, {14, 3},  {16, -1},  {17, 0},   {33, 6}, {34, 2},
        {35, 1},  {36, -1}, {63, 0},  {65, 1},  {67, 4},  {68, 3},   {70, 5},   {81, 1}, {82, 2},
        {83, -1}, {86, 6},  {98, -1}, {99, 4},  {101, 0}, {102, -1}, {103, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The record passed in is itself counted, not just what hangs below it: type 17 alone
        // gives a count of 1 and one board.
        subsystem s;
        s.slot.subsystem_type = c.type;
        // Non-zero start values for the count and the record: a type that is not counted must
        // still have 0 written to both.
        uint8_t count = 0xEE;
        system_frus_info frus;
        std::memset(&frus, 0xA5, sizeof frus);
        ASSERT_EQ(st_get_system_frus(&s, &count, &frus), TAVIK_OK);
        // The order here is what Case::kind indexes, so the two must change together. Type 14 has
        // kind 3, so counters[3], the fans, must be 1 and the other six 0.
        const uint64_t counters[] = {frus.boards,         frus.spines,    frus.leaves,      frus.fans,
                                     frus.power_supplies, frus.batteries, frus.other_boards};
        EXPECT_EQ(count, c.kind < 0 ? 0 : 1);
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(counters[k], k == c.kind ? 1u : 0u) << k;
    }
}

TEST(TreeDevAccess, SystemFrusOfDryTrees) {
    tavik::sim::SimScope scope;
    DryTree modular(kTolvek648);
    ASSERT_EQ(modular.open(), TAVIK_OK);
    uint8_t count = 0;
    system_frus_info frus{};
    ASSERT_EQ(st_get_system_frus(modular.root, &count, &frus), TAVIK_OK);
    // The board (63) and MGMT2 (64); "CPU Brd" (60) carries no FRU of its own.
    EXPECT_EQ(count, 2 + 18 + 18 + 20 + 10);
    EXPECT_EQ(frus.boards, 2u);
    EXPECT_EQ(frus.spines, 18u);
    EXPECT_EQ(frus.leaves, 18u);
    EXPECT_EQ(frus.fans, 20u);
    EXPECT_EQ(frus.power_supplies, 10u);
    EXPECT_EQ(frus.batteries + frus.other_boards, 0u);

    DryTree fixed(kTrillo);
    ASSERT_EQ(fixed.open(), TAVIK_OK);
    // Reuses count and frus still holding the modular chassis' totals (68 FRUs, 2 boards). Getting
    // 1 and 1 shows that each call starts from zero instead of adding up.
    ASSERT_EQ(st_get_system_frus(fixed.root, &count, &frus), TAVIK_OK);
    EXPECT_EQ(count, 1);  // the board (96); "CPU Brd" (83) is not counted
    EXPECT_EQ(frus.boards, 1u);
    EXPECT_EQ(st_get_system_frus(fixed.root, nullptr, &frus), TAVIK_BAD_PARAMS);
}

TEST(TreeDevAccess, ModuleVpdField) {
    SmallTree t;
    fru_block_fields block{};
    block.num_of_fields = 2;
    std::strcpy(block.fields[0].name, "PN");
    std::strcpy(block.fields[0].text, "MSX6000");
    std::strcpy(block.fields[1].name, "SN");
    std::strcpy(block.fields[1].text, "MT1234");
    t.module.fru_fields = &block;
    // Counts blocks, not fields: this is one block, and the two fields inside it are counted by
    // its own num_of_fields.
    t.module.num_of_fru_fields = 1;

    // The record works both ways: the caller puts the name in, and the text comes back in the same
    // record.
    fru_field field{};
    std::strcpy(field.name, "SN");
    ASSERT_EQ(st_get_subsystem_vpd_field(&t.module, &field), TAVIK_OK);
    EXPECT_STREQ(field.text, "MT1234");
    std::strcpy(field.name, "XX");
    EXPECT_EQ(st_get_subsystem_vpd_field(&t.module, &field), TAVIK_NOT_EXIST_FRU_INFO_FIELD);

    // A fatal module is refused only while nothing explains its state: a non-zero health or
    // fw_stuck lets the look-up go on. A failed FRU read is handed back as its own status.
    struct Case {
        const char* what;
        uint8_t present, fatal, health, fw_stuck;
        int32_t fru_status;
        tavik_status rc;
    } cases[] = {
        {"absent", 0, 0, 0, 0, 0, TAVIK_FATAL_SUBSYSTEM},
        {"fatal, nothing known", 1, 1, 0, 0, 0, TAVIK_FATAL_SUBSYSTEM},
        {"fatal with a health verdict", 1, 1, 1, 0, 0, TAVIK_OK},
        {"fatal with stuck firmware", 1, 1, 0, 1, 0, TAVIK_OK},
        {"unread FRU", 1, 0, 0, 0, TAVIK_CR_ERROR, TAVIK_CR_ERROR},
    };
    // The name was last "XX", which is not in the block; without this the rows expecting TAVIK_OK
    // would fail on the missing field.
    std::strcpy(field.name, "PN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.module.status.is_present = c.present;
        t.module.status.is_fatal = c.fatal;
        t.module.status.health = c.health;
        t.module.status.fw_stuck = c.fw_stuck;
        t.module.fru_status = c.fru_status;
        EXPECT_EQ(st_get_subsystem_vpd_field(&t.module, &field), c.rc);
    }
    // The block is declared after the tree and so is destroyed before it; the module must not
    // still point at it when the tree is torn down.
    t.module.fru_fields = nullptr;
}

// All blocks of a module's FRU come out as a copy the caller owns, unless the module cannot
// give them: fatal, powered off, unread, or a power supply or battery whose identity is
// read over PMBus.
TEST(TreeDevAccess, ModuleAllVpdFields) {
    SmallTree t;
    // The first block stays empty and SN sits in the second, so a copy of just the first block
    // would fail the look-up below.
    fru_block_fields blocks[2] = {};
    blocks[1].num_of_fields = 1;
    std::strcpy(blocks[1].fields[0].name, "SN");
    std::strcpy(blocks[1].fields[0].text, "MT1234");
    t.module.fru_fields = blocks;
    t.module.num_of_fru_fields = 2;

    // Rows with two obstacles fix the order of the checks: fatal wins over powered off, and a
    // failed FRU read wins over the PMBus refusal. Of the powered values 0, 1 and 2, only 0
    // refuses.
    struct Case {
        const char* what;
        uint8_t fatal, powered;
        int32_t fru_status;
        uint32_t type;
        tavik_status rc;
    } cases[] = {
        {"a powered board", 0, 1, 0, SUBSYS_ZM163, TAVIK_OK},
        {"a board without power control", 0, 2, 0, SUBSYS_ZM163, TAVIK_OK},
        {"fatal", 1, 1, 0, SUBSYS_ZM163, TAVIK_FATAL_SUBSYSTEM},
        {"powered off", 0, 0, 0, SUBSYS_ZM163, TAVIK_POWERED_OFF_SUBSYS},
        {"fatal and off", 1, 0, 0, SUBSYS_ZM163, TAVIK_FATAL_SUBSYSTEM},
        {"unread FRU", 0, 1, TAVIK_CR_ERROR, SUBSYS_ZM163, TAVIK_CR_ERROR},
        {"unread FRU of a power supply", 0, 1, TAVIK_CR_ERROR, SUBSYS_TOLVEK_PS, TAVIK_CR_ERROR},
        {"power supply 58", 0, 1, 0, SUBSYS_PS_58, TAVIK_UNSUPPORTED_PMBUS_FRU_REQUEST},
        {"power supply 67", 0, 1, 0, SUBSYS_TOLVEK_PS, TAVIK_UNSUPPORTED_PMBUS_FRU_REQUEST},
        {"battery power supply 69", 0, 1, 0, SUBSYS_WARDEL_BBU_PS, TAVIK_UNSUPPORTED_PMBUS_FRU_REQUEST},
        {"battery 70", 0, 1, 0, SUBSYS_BBU_SBS, TAVIK_UNSUPPORTED_PMBUS_FRU_REQUEST},
        {"power supply 91", 0, 1, 0, SUBSYS_ZM186, TAVIK_UNSUPPORTED_PMBUS_FRU_REQUEST},
        {"power supply 99", 0, 1, 0, SUBSYS_SYS_200G_PS, TAVIK_UNSUPPORTED_PMBUS_FRU_REQUEST},
        {"the fan of a tolvek chassis", 0, 1, 0, SUBSYS_TOLVEK_FAN, TAVIK_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.module.status.is_fatal = c.fatal;
        t.module.status.is_powered_on = c.powered;
        t.module.fru_status = c.fru_status;
        t.module.slot.subsystem_type = c.type;
        fru_block_fields* out = nullptr;
        int32_t count = -1;
        ASSERT_EQ(st_get_subsystem_all_vpd_field(&t.module, &out, &count), c.rc);
        // A refusal leaves both outputs as the caller set them, so there is nothing to free on
        // this path.
        if (c.rc != TAVIK_OK) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(count, -1);
            continue;
        }
        ASSERT_EQ(count, 2);
        ASSERT_NE(out, nullptr);
        // A pointer to the module's own array would break the free at the end of the loop, which
        // would then release blocks on this test's stack.
        EXPECT_NE(out, blocks);
        fru_field sn{};
        std::strcpy(sn.name, "SN");
        EXPECT_EQ(com_get_fru_field(&sn, out, uint32_t(count)), TAVIK_OK);
        EXPECT_STREQ(sn.text, "MT1234");
        // Each successful call hands out a new copy, so it is freed on each pass.
        fru_free_fields(&out);
    }

    // A board whose FRU gave no blocks answers an empty list.
    t.module.slot.subsystem_type = SUBSYS_ZM163;
    t.module.status.is_fatal = 0;
    t.module.status.is_powered_on = 1;
    t.module.fru_status = 0;
    // Besides setting up the empty case, this drops the module's pointer to the local blocks,
    // which are destroyed before the tree.
    t.module.fru_fields = nullptr;
    t.module.num_of_fru_fields = 0;
    // Never dereferenced: a non-null start value shows that an empty list writes null and 0,
    // unlike a refusal, which writes nothing.
    fru_block_fields* out = reinterpret_cast<fru_block_fields*>(0x1);
    int32_t count = -1;
    EXPECT_EQ(st_get_subsystem_all_vpd_field(&t.module, &out, &count), TAVIK_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(st_get_subsystem_all_vpd_field(&t.module, nullptr, &count), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_subsystem_all_vpd_field(&t.module, &out, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_subsystem_all_vpd_field(nullptr, &out, &count), TAVIK_BAD_PARAMS);
}

TEST(TreeDevAccess, FieldGettersCopyTheRecord) {
    SmallTree t;
    subsystem& s = t.module;
    s.shndl = 7;
    // The flags get values beyond 0 and 1, such as 2 for ignored and 3 for fatal, so a getter that
    // reduced them to yes or no would be caught.
    s.status.is_present = 1;
    s.status.is_ignored = 2;
    s.status.is_fatal = 3;
    s.status.fatal_reason = 4;
    s.status.is_powered_on = 2;
    s.status.master_mode = 5;
    s.status.post_switch_mode = 6;
    s.status.health = 8;
    s.slot.subsystem_type = 82;
    // Wider than the getter's one-byte output: 0x181 loses its high bits and comes back as 0x81.
    s.slot.is_detachable = 0x181;
    s.hw_rev = 9;
    s.fru_status = -3;
    uint8_t b = 0;
    uint32_t w = 0;
    int32_t i = 0;
    struct Case {
        const char* what;
        // The getters in this table share one signature, so the loop can put each through the same
        // copy and null checks; those with a 32-bit output follow it.
        tavik_status (*get)(subsystem*, uint8_t*);
        uint8_t expected;
    } bytes[] = {
        {"present", st_get_is_present, 1},
        {"ignored", st_get_is_ignored, 2},
        {"fatal", st_get_is_fatal, 3},
        {"fatal reason", st_get_fatal_reason, 4},
        {"powered", st_get_is_powered_on, 2},
        {"master mode", st_get_i2c_master_mode, 5},
        {"post-switch", st_get_i2c_post_switch_mode, 6},
        {"health", st_get_i2c_health_status, 8},
        {"hardware revision", st_get_hw_rev, 9},
        {"detachable (low byte)", st_get_is_detachable, 0x81},
    };
    for (const Case& c : bytes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.get(&s, &b), TAVIK_OK);
        EXPECT_EQ(b, c.expected);
        EXPECT_EQ(c.get(nullptr, &b), TAVIK_BAD_PARAMS);
        EXPECT_EQ(c.get(&s, nullptr), TAVIK_BAD_PARAMS);
    }
    EXPECT_EQ(st_get_subsystem_hndl(&s, &w), TAVIK_OK);
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(st_get_type(&s, &w), TAVIK_OK);
    EXPECT_EQ(w, 82u);
    // The status is signed, so a negative code has to come through unchanged.
    EXPECT_EQ(st_get_fru_status(&s, &i), TAVIK_OK);
    EXPECT_EQ(i, -3);

    // No slot-number GPIO: the subsystem cannot say its slot.
    EXPECT_EQ(st_get_slot_num_wv(&s, &b), TAVIK_UNSUPPORTED_SUBSYS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
