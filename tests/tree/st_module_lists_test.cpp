// The root's module lists on a simulated chassis: the power states and fatal reasons of its
// modules into caller arrays, the list that drives the cards' power pins, and the presence an
// application sets.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/opened_chassis.h"
#include "tests/sim/write_back_faults.h"
#include "tree/st_inventory.h"
#include "tree/st_module_power.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::OpenedChassis;

constexpr unsigned char k_garbage = 0xAB;

// Runs one of the list getters with `room` records of garbage and one guard record after
// them (room < 0: without an array).
template <class Rec, class Getter>
tavik_status run_list(Getter getter, subsystem* root, int32_t room, int32_t* count, std::vector<Rec>* out) {
    if (room < 0) {
        *count = 12345;
        return getter(root, nullptr, count);
    }
    out->assign(size_t(room) + 1, Rec{});
    std::memset(out->data(), k_garbage, out->size() * sizeof(Rec));
    *count = room;
    return getter(root, out->data(), count);
}

template <class Rec>
bool untouched(const Rec& rec) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
    for (size_t i = 0; i < sizeof(rec); ++i)
        if (bytes[i] != k_garbage)
            return false;
    return true;
}

// Each written record is cleared whole before its name and value go in.
template <class Rec>
bool cleared_but_name(const Rec& rec) {
    const size_t len = std::strlen(rec.name);
    for (size_t i = len; i < sizeof(rec.name); ++i)
        if (rec.name[i] != 0)
            return false;
    return len > 0;
}

// Both lists bound by the caller's room: a full array answers TAVIK_ERROR with what it holds,
// and the record after the room stays as it was. The power states list the 36 line cards of
// TOLVEK_648, the fatal reasons every module.
TEST(ModuleLists, FillTheCallersRoomAndCountWithoutAnArray) {
    OpenedChassis c(SYS_ZM165);
    ASSERT_EQ(c.rc, TAVIK_OK);
    subsystem* root = c.root();
    const int32_t cards = 36;
    const int32_t modules = root->num_of_subsystems;
    ASSERT_GT(modules, cards);
    ASSERT_EQ(mi_set_module_power_state(c.handle, c.shndl("L02"), 0), TAVIK_OK);

    struct Case {
        int32_t room;  // < 0: no array
        bool fatal_list;
        tavik_status rc;
        int32_t count;
    };
    const Case cases[] = {
        {-1, false, TAVIK_OK, cards},
        {cards + 1, false, TAVIK_OK, cards},
        {cards, false, TAVIK_OK, cards},
        {cards - 1, false, TAVIK_ERROR, cards - 1},
        {0, false, TAVIK_ERROR, 0},
        {-1, true, TAVIK_OK, modules},
        {modules, true, TAVIK_OK, modules},
        {modules - 1, true, TAVIK_ERROR, modules - 1},
        {modules + 3, true, TAVIK_OK, modules},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "room " << k.room << (k.fatal_list ? " fatal" : " power"));
        int32_t count = 0;
        if (!k.fatal_list) {
            std::vector<st_module_pwr_rec> recs;
            EXPECT_EQ(run_list<st_module_pwr_rec>(st_get_modules_power_state, root, k.room, &count, &recs),
                      k.rc);
            EXPECT_EQ(count, k.count);
            if (k.room < 0)
                continue;
            EXPECT_TRUE(untouched(recs[size_t(count)]));
            int found = 0;
            for (int32_t i = 0; i < count; ++i) {
                const st_module_pwr_rec& rec = recs[size_t(i)];
                EXPECT_TRUE(cleared_but_name(rec)) << i;
                EXPECT_TRUE(rec.name[0] == 'L' || rec.name[0] == 'S') << rec.name;
                if (std::strcmp(rec.name, "L01") == 0 || std::strcmp(rec.name, "L02") == 0) {
                    EXPECT_EQ(rec.powered, rec.name[2] == '1' ? 1 : 0) << rec.name;
                    ++found;
                }
            }
            if (k.rc == TAVIK_OK) {
                EXPECT_EQ(found, 2);
            }
        } else {
            std::vector<st_module_fatal_rec> recs;
            EXPECT_EQ(run_list<st_module_fatal_rec>(st_get_modules_fatal_reason, root, k.room, &count, &recs),
                      k.rc);
            EXPECT_EQ(count, k.count);
            if (k.room < 0)
                continue;
            EXPECT_TRUE(untouched(recs[size_t(count)]));
            for (int32_t i = 0; i < count; ++i) {
                EXPECT_TRUE(cleared_but_name(recs[size_t(i)])) << i;
                EXPECT_STREQ(recs[size_t(i)].name, root->subsystems_list[i]->slot.name);
                // No firmware status word reads other than 0 on the simulated cards.
                EXPECT_EQ(recs[size_t(i)].reason, 0u) << recs[size_t(i)].name;
            }
        }
    }
    int32_t count = 1;
    EXPECT_EQ(st_get_modules_power_state(root, nullptr, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_modules_fatal_reason(nullptr, nullptr, &count), TAVIK_BAD_PARAMS);
}

// The list drives only the management board's pins that differ from it: no software pin, no
// wait, no reopen. The other management board's main spine is never switched this way.
TEST(ModuleLists, SetterDrivesThePinsThatDifferAndSparesTheOtherMainSpine) {
    OpenedChassis c(SYS_ZM165);
    ASSERT_EQ(c.rc, TAVIK_OK);
    subsystem* root = c.root();
    ASSERT_NE(root->other_main_spine, nullptr);
    const std::string spine = root->other_main_spine;
    ASSERT_TRUE(c.chassis.seats.count(spine)) << spine;
    subsystem* l01 = c.module("L01");

    st_module_pwr_rec recs[3] = {};
    std::snprintf(recs[0].name, sizeof(recs[0].name), "L01");
    recs[0].powered = 0;
    std::snprintf(recs[1].name, sizeof(recs[1].name), "L02");
    recs[1].powered = 1;
    std::snprintf(recs[2].name, sizeof(recs[2].name), "%s", spine.c_str());
    recs[2].powered = 0;

    c.scope.sim.clear_sleeps();
    EXPECT_EQ(st_set_modules_power_state(root, recs, 3), TAVIK_OK);
    EXPECT_FALSE(c.chassis.seats.at("L01")->pin_on);
    EXPECT_TRUE(c.chassis.seats.at("L02")->pin_on);
    EXPECT_TRUE(c.chassis.seats.at(spine)->pin_on);
    EXPECT_TRUE(c.scope.sim.sleeps_us().empty());
    // The record is the one the open made until a scan notices.
    EXPECT_EQ(c.module("L01"), l01);
    EXPECT_EQ(l01->status.is_powered_on, 1);

    // The same list again finds every pin as asked: it reads and writes nothing else.
    std::vector<std::shared_ptr<tavik::sim::CpldChip>> cplds;
    for (const auto& line : c.chassis.seats.at("L01")->lines)
        if (line.cpld) {
            line.cpld->clear_log();
            cplds.push_back(line.cpld);
        }
    ASSERT_FALSE(cplds.empty());
    EXPECT_EQ(st_set_modules_power_state(root, recs, 3), TAVIK_OK);
    for (const auto& cpld : cplds)
        EXPECT_TRUE(cpld->writes().empty());

    EXPECT_EQ(st_set_modules_power_state(root, nullptr, 1), TAVIK_BAD_PARAMS);
}

// A card's power-on line is active low, so its register read as 0xFF, as a CPLD that stops
// driving the bus answers, says the card is off: the list then leaves out the write of a card
// asked off. The byte stands only when the chip says so again; three different reads switch
// nothing and answer TAVIK_CR_ERROR.
TEST(ModuleLists, SetterTakesAPowerPinReadAs0xFFOnlyWhenTheChipSaysSoAgain) {
    const struct {
        const char* what;
        bool third_short;  // the reads: 0xFF, the register, then 0xFF again or the register
        tavik_status rc;
        bool on_after;
    } cases[] = {
        {"a short read, then the register twice", false, TAVIK_OK, false},
        {"0xFF, the register, 0xFF", true, TAVIK_CR_ERROR, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        OpenedChassis c(SYS_ZM165);
        ASSERT_EQ(c.rc, TAVIK_OK);
        const tavik::sim::ModuleSeat& l01 = *c.chassis.seats.at("L01");
        ASSERT_TRUE(l01.pin_on);
        const tavik::sim::ModuleSeat::Line* pin = nullptr;
        for (const auto& line : l01.lines)
            if (line.role == tavik::sim::ModuleSeat::Role::power_on)
                pin = &line;
        ASSERT_NE(pin, nullptr);
        ASSERT_EQ(pin->cpld.get(), &c.mgmt_cpld());  // in the LPC window
        const uint8_t held = pin->cpld->reg(pin->where);
        ASSERT_NE(held, 0xFF);
        std::vector<uint8_t> answers = {0xFF, held};
        if (k.third_short)
            answers.push_back(0xFF);
        tavik::sim::answer_port_reads(c.scope.sim, pin->cpld, pin->where, answers);
        pin->cpld->clear_log();

        st_module_pwr_rec rec = {};
        std::snprintf(rec.name, sizeof(rec.name), "L01");
        rec.powered = 0;
        EXPECT_EQ(st_set_modules_power_state(c.root(), &rec, 1), k.rc);
        EXPECT_EQ(l01.pin_on, k.on_after);
        EXPECT_EQ(pin->cpld->writes().empty(), k.on_after);
    }
}

// A ZM180 management board may switch the other board's main spine through the list.
TEST(ModuleLists, SetterOfAZm180ChassisSwitchesTheOtherMainSpine) {
    OpenedChassis c(SYS_ZM182);
    ASSERT_EQ(c.rc, TAVIK_OK);
    subsystem* root = c.root();
    ASSERT_EQ(root->slot.subsystem_type, uint32_t(SUBSYS_ZM180));
    ASSERT_NE(root->other_main_spine, nullptr);
    const std::string spine = root->other_main_spine;
    ASSERT_TRUE(c.chassis.seats.at(spine)->pin_on);
    st_module_pwr_rec rec = {};
    std::snprintf(rec.name, sizeof(rec.name), "%s", spine.c_str());
    rec.powered = 0;
    EXPECT_EQ(st_set_modules_power_state(root, &rec, 1), TAVIK_OK);
    EXPECT_FALSE(c.chassis.seats.at(spine)->pin_on);
    rec.powered = 1;
    EXPECT_EQ(st_set_modules_power_state(root, &rec, 1), TAVIK_OK);
    EXPECT_TRUE(c.chassis.seats.at(spine)->pin_on);
}

// A chassis without another management board names no spine: nothing is skipped, so a name
// without a pin fails its look-up.
TEST(ModuleLists, SetterWithoutAnOtherMainSpineSkipsNothing) {
    OpenedChassis c(SYS_ZM171);
    ASSERT_EQ(c.rc, TAVIK_OK);
    ASSERT_EQ(c.root()->other_main_spine, nullptr);
    st_module_pwr_rec rec = {};
    EXPECT_EQ(st_set_modules_power_state(c.root(), &rec, 1), TAVIK_UNKNOWN_SUBSYSTEM_NAME);
}

TEST(ModuleLists, PresenceSetByTheApplicationExceptOnAWardelBbuSupply) {
    struct Case {
        uint32_t type;
        uint8_t before, set, after;
    };
    for (const Case& k : {Case{SUBSYS_ZM163, 1, 0, 0}, Case{SUBSYS_ZM163, 0, 1, 1}, Case{58, 1, 0, 0},
                          Case{SUBSYS_WARDEL_BBU_PS, 1, 0, 1}, Case{SUBSYS_WARDEL_BBU_PS, 0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " set " << int(k.set));
        subsystem s;
        s.slot.name = "PS3";
        s.slot.subsystem_type = k.type;
        s.shndl = 0x2a;
        s.status.is_present = k.before;
        std::string out;
        {
            tavik::test::DebugLevel level(2);
            tavik::sim::CapturedOutput captured;
            EXPECT_EQ(st_set_presence_status(&s, k.set), TAVIK_OK);
            out = captured.out();
        }
        EXPECT_EQ(s.status.is_present, k.after);
        EXPECT_EQ(out, "-D- tavik: SW presence status for PS3 (0x2a) changed by application from " +
                           std::to_string(k.before) + " to " + std::to_string(k.set) + "\n");
    }
    EXPECT_EQ(st_set_presence_status(nullptr, 1), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
