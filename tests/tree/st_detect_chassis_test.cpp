// Detection on whole simulated chassis: older and unknown management FRUs, a supply slot that is
// never read, line cards and their kernel FRU clients, a card of another type in a slot, and the
// multiplexer route to the CPU board's FRU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "access/fru/fru.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/fru_builder.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tree/catalogue.h"
#include "tree/st_detect.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Chassis;
using tavik::sim::ChassisOptions;
using tavik::sim::SimScope;

struct Handle {
    Handle() {
        tavik::sim::CapturedOutput quiet;
        rc = mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0);
    }
    ~Handle() {
        if (handle)
            mi_close(handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    subsystem* module(const std::string& slot) const {
        for (int32_t i = 0; handle && i < handle->root->num_of_subsystems; ++i) {
            subsystem* child = handle->root->subsystems_list[i];
            if (child && child->slot.name && slot == child->slot.name)
                return child;
        }
        return nullptr;
    }
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
};

uint16_t slot_bus(int32_t system, const std::string& slot) {
    system_extra_info sys{};
    EXPECT_EQ(get_system_extra_info(uint32_t(system), &sys), TAVIK_OK);
    for (uint32_t i = 0; i < sys.num_of_slots; ++i)
        if (slot == sys.slots[i].name)
            return sys.slots[i].bus_id;
    ADD_FAILURE() << "no slot " << slot;
    return 0;
}

// A management board FRU written before the identifiers existed: a board block of version 0.1.
tavik::sim::FruBytes older_board_fru() {
    tavik::sim::FruBlock b(1, 1, 124);
    b.text(8, 24, "OLD0001").text(32, 20, "OLD-PN").text(52, 4, "A0");
    return tavik::sim::fru_own_image({b});
}

// ZM171's management board with an older FRU becomes type 17, which the catalogue does not
// build; with an identifier no map knows it is not found at all. Either way the open fails with
// 21 and leaves nothing behind.
TEST(DetectChassis, ManagementBoardNotKnown) {
    {
        SimScope scope;
        Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
        auto eeprom = chassis.frus.at("").chip;
        ASSERT_TRUE(eeprom);
        std::fill(eeprom->mem().begin(), eeprom->mem().end(), 0xFF);
        eeprom->set(0, older_board_fru());

        TreeContext ctx;
        bus_stream stream{-1};
        subsystem root;
        root.tree = &ctx;
        root.shndl = ROOT_SHNDL;
        root.mfile = &stream;
        root.slot = {"", "", SUBSYS_UNKNOWN, 0, 0, 0};
        subsystem_devs_info desc{};
        {
            tavik::sim::CapturedOutput quiet;
            EXPECT_EQ(st_detect_current_module(&root, 1, 0, &desc), TAVIK_UNSUPPORTED_SUBSYS);
        }
        EXPECT_EQ(root.slot.subsystem_type, uint32_t(SUBSYS_ZM114));
        EXPECT_EQ(root.hw_rev, 0);
        EXPECT_EQ(root.fru_fields, nullptr);

        Handle h;
        EXPECT_EQ(h.rc, TAVIK_AUTO_DETECT_FAILED);
        EXPECT_EQ(h.handle, nullptr);
    }
    SimScope scope;
    Chassis chassis;
    ChassisOptions options;
    options.hw_mgt_id[""] = 0x56;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis, options));
    Handle h;
    EXPECT_EQ(h.rc, TAVIK_AUTO_DETECT_FAILED);
    EXPECT_EQ(h.handle, nullptr);
}

// A supply slot keeps its catalogue type: its EEPROM is read only through the supply's map,
// never from offset 0 where a FRU read starts.
TEST(DetectChassis, SupplySlotIsNeverReadForDetection) {
    SimScope scope;
    Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
    Handle h;
    ASSERT_EQ(h.rc, TAVIK_OK);
    subsystem* ps1 = h.module("PS1");
    ASSERT_NE(ps1, nullptr);
    EXPECT_EQ(ps1->slot.subsystem_type, uint32_t(SUBSYS_PS_58));
    const auto& fru = chassis.frus.at("PS1");
    size_t reads = 0;
    for (const auto& t : scope.sim.transfers()) {
        if (t.bus != fru.bus || t.msgs.front().addr != fru.addr)
            continue;
        ++reads;
        ASSERT_FALSE(t.msgs.front().bytes.empty());
        EXPECT_NE(t.msgs.front().bytes[0], 0x00) << "a read from offset 0";
    }
    EXPECT_GT(reads, 0u);
}

// ZM181's spine cards are read through the kernel FRU client at 0x61 of their bus. A client
// that was there before the open is used and stays, even when the card's FRU does not answer;
// a client the open made for a card whose FRU does not answer is removed again.
TEST(DetectChassis, LineCardsThroughTheirKernelFruClients) {
    SimScope scope;
    Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM181, chassis));
    ASSERT_TRUE(chassis.kernel);
    struct Card {
        const char* slot;
        bool client_before;
        bool fru_answers;
    };
    const Card cards[] = {
        {"S01", true, true}, {"S02", true, false}, {"S03", false, false}, {"S04", false, true}};
    for (const Card& c : cards) {
        const int bus = slot_bus(SYS_ZM181, c.slot);
        if (c.client_before)
            chassis.kernel->add_client(bus, 0x61, "orvreg_fru_fab200");
        if (!c.fru_answers)
            scope.sim.fail_forever((bus << 8) | 8, 0x51);
    }
    Handle h;
    ASSERT_EQ(h.rc, TAVIK_OK);
    for (const Card& c : cards) {
        const int bus = slot_bus(SYS_ZM181, c.slot);
        subsystem* card = h.module(c.slot);
        ASSERT_NE(card, nullptr) << c.slot;
        EXPECT_EQ(card->status.is_fatal, c.fru_answers ? 0 : 1) << c.slot;
        EXPECT_EQ(card->fru_fields != nullptr, c.fru_answers) << c.slot;
        EXPECT_EQ(chassis.kernel->has_client(bus, 0x61), c.client_before || c.fru_answers) << c.slot;
        const std::string made = std::to_string(bus) + " new_device orvreg_fru_fab200 0x61";
        const std::string removed = std::to_string(bus) + " delete_device 0x61";
        const auto& requests = chassis.kernel->requests();
        // An existing client is found and not asked for again.
        const bool was_made = std::find(requests.begin(), requests.end(), made) != requests.end();
        EXPECT_EQ(was_made, !c.client_before) << c.slot;
        const bool was_removed = std::find(requests.begin(), requests.end(), removed) != requests.end();
        EXPECT_EQ(was_removed, !c.client_before && !c.fru_answers) << c.slot;
    }
}

// A spine slot holding a card whose FRU names the leaf type opens with the leaf's descriptor.
TEST(DetectChassis, CardOfAnotherTypeInASlot) {
    SimScope scope;
    Chassis chassis;
    ChassisOptions options;
    options.hw_mgt_id["S01"] = 0x5D;  // the identifier of the line card type 82
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM181, chassis, options));
    Handle h;
    ASSERT_EQ(h.rc, TAVIK_OK);
    subsystem* card = h.module("S01");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->slot.subsystem_type, 82u);
    EXPECT_EQ(card->status.is_fatal, 0);
    subsystem_devs_info leaf{};
    board_settings settings{};
    ASSERT_EQ(st_lookup_subsystem_devs_info(82, 87, &leaf, &settings), TAVIK_OK);
    ASSERT_EQ(card->num_of_i2c_devs, int32_t(leaf.num_of_devs));
    for (int32_t i = 0; i < card->num_of_i2c_devs; ++i)
        EXPECT_STREQ(card->i2c_devs_list[i]->dev_info.name, leaf.devs[i].name);
    EXPECT_EQ(h.module("S02")->slot.subsystem_type, 89u) << "the next spine slot holds its own card";
}

std::string wire(const tavik::sim::Transfer& t) {
    std::string s;
    char buf[16];
    for (const auto& m : t.msgs) {
        std::snprintf(buf, sizeof(buf), "%s%02x %s", s.empty() ? "" : " | ", m.addr,
                      (m.flags & 1) ? "r" : "w");
        s += buf;
        if (m.flags & 1) {
            s += std::to_string(m.len);
            continue;
        }
        for (uint8_t byte : m.bytes) {
            std::snprintf(buf, sizeof(buf), " %02x", byte);
            s += buf;
        }
    }
    return s;
}

// HOSKETX's CPU board FRU answers behind channel 6 of the multiplexer at 0x77 of bus 1. Without
// it the route is tried five times, each failed read closing the channels again.
TEST(DetectChassis, CpuFruBehindTheChassisMultiplexer) {
    for (bool eeprom : {true, false}) {
        SimScope scope;
        Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_QD_HOSKETX, chassis));
        if (!eeprom)
            scope.sim.remove_chip(1, 0x51);
        EXPECT_EQ(st_open_fru_mux_path(1, 0x77), eeprom ? TAVIK_OK : TAVIK_AUTO_DETECT_FAILED);
        const std::vector<std::string> round = {"77 w 00 00", "77 w 00 40", "51 w 00 00 | 51 r1"};
        std::vector<std::string> expected = round;
        if (!eeprom) {
            expected.clear();
            for (int i = 0; i < 5; ++i) {
                expected.insert(expected.end(), round.begin(), round.end());
                expected.push_back("77 w 00 00");
            }
        }
        std::vector<std::string> seen;
        for (const auto& t : scope.sim.transfers()) {
            EXPECT_EQ(t.bus, 1);
            seen.push_back(wire(t));
        }
        EXPECT_EQ(seen, expected) << (eeprom ? "answering" : "absent");
        uint8_t channels = 0xAA;
        EXPECT_TRUE(scope.sim.chip(1, 0x77)->on_read(&channels, 1));
        EXPECT_EQ(channels, eeprom ? 0x40 : 0x00);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
