// Modules pulled, seated and switched on a simulated chassis while the tree is open: the
// periodic scan, the refresh of one module and the module-power calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "access/bus/orvn_i2c.h"
#include "access/fru/fru_formats.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "common/enums.h"
#include "drivers/cpld.h"
#include "tests/common/opened_chassis.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"
#include "tree/st_module_power.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::OpenedChassis;

constexpr uint32_t k_capacity = 64;

struct Scan {
    tavik_status rc = TAVIK_ERROR;
    std::vector<uint32_t> changed, bad, good;
};

Scan scan(mi_handle* h, uint32_t capacity = k_capacity) {
    std::vector<uint32_t> changed(capacity), bad(capacity), good(capacity);
    int32_t nc = -1, nb = -1, ng = -1;
    Scan s;
    s.rc = mi_refresh_subsystems(h, changed.data(), capacity, &nc, bad.data(), &nb, good.data(), &ng);
    s.changed.assign(changed.begin(), changed.begin() + (nc > 0 ? nc : 0));
    s.bad.assign(bad.begin(), bad.begin() + (nb > 0 ? nb : 0));
    s.good.assign(good.begin(), good.begin() + (ng > 0 ? ng : 0));
    return s;
}

std::string serial_of(mi_handle* h, uint32_t shndl) {
    fru_field field{};
    std::snprintf(field.name, sizeof(field.name), "SN");
    if (mi_get_subsystem_fru_field(h, shndl, &field) != TAVIK_OK)
        return "<none>";
    return field.text;
}

// Writes to one address of the chassis since the log was cleared.
size_t transfers_to(const tavik::sim::SimHost& sim, int bus, uint8_t addr) {
    size_t n = 0;
    for (const tavik::sim::Transfer& t : sim.transfers())
        for (const tavik::sim::WireMsg& m : t.msgs)
            if (t.bus == bus && m.addr == addr)
                ++n;
    return n;
}

TEST(ModuleRefresh, PulledFanIsReopenedAbsentThenPresentWithItsNewFru) {
    OpenedChassis c(SYS_ZM171);
    ASSERT_EQ(c.rc, TAVIK_OK);
    const uint32_t fan = c.shndl("FAN2");
    const std::string serial = serial_of(c.handle, fan);
    ASSERT_NE(serial, "<none>");
    ASSERT_TRUE(c.chassis.frus.count("FAN2"));
    const auto& eeprom = c.chassis.frus.at("FAN2");

    // Nothing changed: a scan lists nothing.
    EXPECT_EQ(scan(c.handle).changed.size(), 0u);

    ASSERT_TRUE(tavik::sim::pull_module(c.scope.sim, c.chassis, "FAN2"));
    Scan s = scan(c.handle);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_EQ(s.changed, std::vector<uint32_t>{fan});
    subsystem* out = c.module("FAN2");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->status.is_present, 0);
    EXPECT_EQ(out->shndl, fan);
    EXPECT_STREQ(out->hier_name, "/FAN2");

    // Another fan with the same slot: a new serial while it is out.
    std::vector<uint8_t>& mem = eeprom.chip->mem();
    auto at = std::search(mem.begin(), mem.end(), serial.begin(), serial.end());
    ASSERT_NE(at, mem.end());
    *at = uint8_t(*at == 'X' ? 'Y' : 'X');
    const std::string fresh_serial = std::string(1, char(*at)) + serial.substr(1);

    ASSERT_TRUE(tavik::sim::seat_module(c.scope.sim, c.chassis, "FAN2"));
    s = scan(c.handle);
    EXPECT_EQ(s.changed, std::vector<uint32_t>{fan});
    ASSERT_NE(c.module("FAN2"), nullptr);
    EXPECT_EQ(c.module("FAN2")->status.is_present, 1);
    EXPECT_EQ(serial_of(c.handle, fan), fresh_serial);

    // Settled: the next scan reopens nothing and does not read the EEPROM.
    c.scope.sim.clear_transfers();
    s = scan(c.handle);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_TRUE(s.changed.empty());
    EXPECT_EQ(transfers_to(c.scope.sim, eeprom.bus, eeprom.addr), 0u);
}

TEST(ModuleRefresh, FullChangedListStopsTheScanAndTheNextOneGoesOn) {
    OpenedChassis c(SYS_ZM171);
    ASSERT_EQ(c.rc, TAVIK_OK);
    for (const char* slot : {"FAN1", "FAN2", "FAN3"})
        ASSERT_TRUE(tavik::sim::pull_module(c.scope.sim, c.chassis, slot)) << slot;
    Scan s = scan(c.handle, 2);
    EXPECT_EQ(s.rc, TAVIK_BAD_NUM_OF_SUBSYSTEMS);
    EXPECT_EQ(s.changed.size(), 2u);
    s = scan(c.handle, 2);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_EQ(s.changed, std::vector<uint32_t>{c.shndl("FAN3")});
    for (const char* slot : {"FAN1", "FAN2", "FAN3"})
        EXPECT_EQ(c.module(slot)->status.is_present, 0) << slot;
}

TEST(ModuleRefresh, ModuleUnderInterruptHandlingIsLeftToIt) {
    OpenedChassis c(SYS_ZM171);
    ASSERT_EQ(c.rc, TAVIK_OK);
    subsystem* fan = c.module("FAN2");
    fan->status.pair_busy = 1;
    ASSERT_TRUE(tavik::sim::pull_module(c.scope.sim, c.chassis, "FAN2"));
    Scan s;
    std::string text;
    {
        tavik::test::DebugLevel notices(1);
        tavik::sim::CapturedOutput out;
        s = scan(c.handle);
        text = out.out();
    }
    EXPECT_NE(text.find("subsystem FAN2 under irq thread handling"), std::string::npos) << text;
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_TRUE(s.changed.empty());
    EXPECT_EQ(c.module("FAN2"), fan);
    EXPECT_EQ(fan->status.is_present, 1);
}

TEST(ModuleRefresh, PulledSupplyAfterItsInterruptPausesOnceAndKeepsItsHandle) {
    OpenedChassis c(SYS_ZM171);
    ASSERT_EQ(c.rc, TAVIK_OK);
    const uint32_t ps = c.shndl("PS1");
    ASSERT_EQ(c.module("PS1")->slot.subsystem_type, uint32_t(SUBSYS_PS_58));
    ASSERT_TRUE(tavik::sim::pull_module(c.scope.sim, c.chassis, "PS1"));
    c.scope.sim.clear_sleeps();
    uint8_t changed = 7;
    EXPECT_EQ(mi_refresh_one_subsystem_presence_change(c.handle, ps, 0, &changed), TAVIK_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(c.scope.sim.sleeps_us(), std::vector<uint64_t>{175000});
    ASSERT_NE(c.module("PS1"), nullptr);
    EXPECT_EQ(c.module("PS1")->shndl, ps);
    EXPECT_EQ(c.module("PS1")->status.is_present, 0);
    // Asked again, nothing changed.
    EXPECT_EQ(mi_refresh_one_subsystem_presence_change(c.handle, ps, 0, &changed), TAVIK_OK);
    EXPECT_EQ(changed, 0);
}

TEST(ModuleRefresh, ReprobeKeepsTheRecord) {
    OpenedChassis c(SYS_ZM182);
    ASSERT_EQ(c.rc, TAVIK_OK);
    subsystem* card = c.module("S03");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(mi_refresh_one_subsystem_force(c.handle, card->shndl, 1), TAVIK_OK);
    EXPECT_EQ(c.module("S03"), card);
}

// A dry-run tree opened its modules absent: a scan, a power change and a list touch nothing.
TEST(ModuleRefresh, DryRunTreeIsLeftAlone) {
    tavik::sim::SimScope scope;
    mi_handle* h = nullptr;
    bus_stream stream{-1};
    ASSERT_EQ(
        mi_opend(&h, SYS_ZM165, &stream, nullptr, 0, MI_OPEN_DRY_RUN | MI_OPEN_NO_FRU_DETECT, nullptr, 0, 0),
        TAVIK_OK);
    scope.sim.reset_calls();
    Scan s = scan(h);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_TRUE(s.changed.empty());
    subsystem* card = nullptr;
    for (int32_t i = 0; i < h->root->num_of_subsystems; ++i)
        if (h->root->subsystems_list[i]->slot.name &&
            std::string(h->root->subsystems_list[i]->slot.name) == "L01")
            card = h->root->subsystems_list[i];
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(mi_set_module_power_state(h, card->shndl, 1), TAVIK_OK);
    const uint32_t list[] = {card->shndl};
    EXPECT_EQ(mi_pwr_on_modules(h, list, 1), TAVIK_OK);
    EXPECT_EQ(scope.sim.total_hardware_calls(), 0u);
    mi_close(h);
}

// A two-ASIC card watched by the scan: the second ASIC answers on the "_2" pins of the card's
// health register (bits 2 and 3), the first on the plain ones (bits 0 and 1). 2 is the good
// health; the card is listed once when it turns bad and once when it turns good again.
// The CPLD register of a ZM163 card's first ASIC health pins, -1 if its map has none.
int zm163_health_register(OpenedChassis& c) {
    subsystem_devs_info desc{};
    board_settings settings{};
    if (st_lookup_subsystem_devs_info(SUBSYS_ZM163, c.root()->slot.subsystem_type, &desc, &settings) !=
        TAVIK_OK)
        return -1;
    for (const gpio_pin_info* p = desc.cpld_map1->cmp_pins; p->type != CPLD_PIN_END; ++p)
        if (std::strcmp(p->cmp_name, "SW_HEALTH0") == 0)
            return desc.cpld_map1->regs[p->pin_ind].addr;
    return -1;
}

TEST(ModuleRefresh, HealthWatchReadsTheSecondAsicsOwnPins) {
    OpenedChassis c(SYS_ZM165);
    ASSERT_EQ(c.rc, TAVIK_OK);
    ASSERT_EQ(c.module("L01")->slot.subsystem_type, uint32_t(SUBSYS_ZM163));
    const uint32_t card = c.shndl("L01");
    auto cpld = std::dynamic_pointer_cast<tavik::sim::CpldChip>(c.chassis.chips["/L01/MODULE_I2C_MUX"]);
    ASSERT_NE(cpld, nullptr);
    const int reg = zm163_health_register(c);
    ASSERT_GE(reg, 0);
    Scan s = scan(c.handle);
    ASSERT_EQ(s.rc, TAVIK_OK);
    ASSERT_TRUE(s.bad.empty());

    cpld->set_reg(uint8_t(reg), uint8_t(2 | (3 << 2)));
    s = scan(c.handle);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_EQ(s.bad, std::vector<uint32_t>{card});
    EXPECT_TRUE(s.good.empty());
    EXPECT_TRUE(s.changed.empty());
    EXPECT_EQ(c.module("L01")->status.health, 1);
    EXPECT_EQ(c.module("L01")->status.fatal_reason, ASIC_BAD_HEALTH);
    // Still bad: nothing new to tell.
    s = scan(c.handle);
    EXPECT_TRUE(s.bad.empty());
    EXPECT_TRUE(s.good.empty());

    cpld->set_reg(uint8_t(reg), uint8_t(2 | (2 << 2)));
    s = scan(c.handle);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_TRUE(s.bad.empty());
    EXPECT_EQ(s.good, std::vector<uint32_t>{card});
    EXPECT_EQ(c.module("L01")->status.health, 0);
    EXPECT_EQ(c.module("L01")->status.fatal_reason, MODULE_OK);
    EXPECT_EQ(c.module("L01")->shndl, card);
}

// Two cards come back to good health in one scan whose good list holds one: the scan answers
// 24 after the first, and the second stays bad in its record, so the next scan lists it.
TEST(ModuleRefresh, CardBackToGoodIsNotLostToAFullList) {
    OpenedChassis c(SYS_ZM165);
    ASSERT_EQ(c.rc, TAVIK_OK);
    const int reg = zm163_health_register(c);
    ASSERT_GE(reg, 0);
    auto set_health = [&](uint8_t value) {
        for (const char* slot : {"L01", "L02"}) {
            ASSERT_EQ(c.module(slot)->slot.subsystem_type, uint32_t(SUBSYS_ZM163)) << slot;
            auto cpld = std::dynamic_pointer_cast<tavik::sim::CpldChip>(
                c.chassis.chips[std::string("/") + slot + "/MODULE_I2C_MUX"]);
            ASSERT_NE(cpld, nullptr) << slot;
            cpld->set_reg(uint8_t(reg), value);
        }
    };
    const std::vector<uint32_t> cards = {c.shndl("L01"), c.shndl("L02")};
    set_health(uint8_t(3 | (3 << 2)));
    Scan s = scan(c.handle);
    ASSERT_EQ(s.rc, TAVIK_OK);
    ASSERT_EQ(s.bad, cards);

    set_health(uint8_t(2 | (2 << 2)));
    s = scan(c.handle, 1);
    EXPECT_EQ(s.rc, TAVIK_BAD_NUM_OF_SUBSYSTEMS);
    EXPECT_EQ(s.good, std::vector<uint32_t>{cards[0]});
    EXPECT_EQ(c.module("L01")->status.health, 0);
    EXPECT_EQ(c.module("L02")->status.health, 1);
    EXPECT_EQ(c.module("L02")->status.fatal_reason, ASIC_BAD_HEALTH);
    s = scan(c.handle, 1);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_EQ(s.good, std::vector<uint32_t>{cards[1]});
    EXPECT_EQ(c.module("L02")->status.health, 0);
    EXPECT_EQ(c.module("L02")->status.fatal_reason, MODULE_OK);
    s = scan(c.handle, 1);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_TRUE(s.good.empty());
}

// ---- Power ----

TEST(ModulePower, CardSwitchedOffAndOnThroughBothPins) {
    OpenedChassis c(SYS_ZM182);
    ASSERT_EQ(c.rc, TAVIK_OK);
    const uint32_t card = c.shndl("S03");
    ASSERT_EQ(c.module("S03")->status.is_powered_on, 1);
    auto seat = c.chassis.seats.at("S03");

    c.scope.sim.clear_sleeps();
    EXPECT_EQ(mi_set_module_power_state(c.handle, card, 0), TAVIK_OK);
    EXPECT_TRUE(c.scope.sim.sleeps_us().empty());
    EXPECT_FALSE(seat->pin_on);
    ASSERT_NE(c.module("S03"), nullptr);
    EXPECT_EQ(c.module("S03")->shndl, card);
    EXPECT_EQ(c.module("S03")->status.is_powered_on, 0);

    EXPECT_EQ(mi_set_module_power_state(c.handle, card, 1), TAVIK_OK);
    EXPECT_EQ(c.scope.sim.sleeps_us(), std::vector<uint64_t>{12000000});
    EXPECT_TRUE(seat->pin_on);
    EXPECT_EQ(c.module("S03")->status.is_powered_on, 1);
    EXPECT_EQ(c.module("S03")->shndl, card);

    // Already on: nothing to do.
    c.scope.sim.clear_sleeps();
    c.scope.sim.clear_transfers();
    const size_t ports = c.scope.sim.port_access_count();
    EXPECT_EQ(mi_set_module_power_state(c.handle, card, 1), TAVIK_OK);
    EXPECT_TRUE(c.scope.sim.sleeps_us().empty());
    EXPECT_EQ(c.scope.sim.transfer_count(), 0u);
    EXPECT_EQ(c.scope.sim.port_access_count(), ports);
    EXPECT_EQ(c.module("S03")->last_pwr_status, 1);
}

TEST(ModulePower, ListOfCardsWaitsOnceByTheParentsType) {
    OpenedChassis c(SYS_ZM182);
    ASSERT_EQ(c.rc, TAVIK_OK);
    const uint32_t cards[] = {c.shndl("S03"), c.shndl("S04")};
    ASSERT_EQ(mi_set_module_power_state(c.handle, cards[0], 0), TAVIK_OK);
    ASSERT_EQ(mi_set_module_power_state(c.handle, cards[1], 0), TAVIK_OK);
    c.scope.sim.clear_sleeps();
    EXPECT_EQ(mi_pwr_on_modules(c.handle, cards, 2), TAVIK_OK);
    EXPECT_EQ(c.scope.sim.sleeps_us(), std::vector<uint64_t>{9000000});
    EXPECT_EQ(c.module("S03")->status.is_powered_on, 1);
    EXPECT_EQ(c.module("S04")->status.is_powered_on, 1);
    // A count of 0 switches nothing and still waits once.
    c.scope.sim.clear_sleeps();
    EXPECT_EQ(mi_pwr_on_modules(c.handle, cards, 0), TAVIK_OK);
    EXPECT_EQ(c.scope.sim.sleeps_us().size(), 1u);
}

TEST(ModulePower, SupplySwitchedByItsWholeNamedPin) {
    OpenedChassis c(SYS_ZM165);
    ASSERT_EQ(c.rc, TAVIK_OK);
    auto seat = c.chassis.seats.at("PS2");
    EXPECT_EQ(mi_power_ps_module(c.handle, c.shndl("PS2"), 0), TAVIK_OK);
    EXPECT_FALSE(seat->pin_on);
    EXPECT_EQ(mi_power_ps_module(c.handle, c.shndl("PS2"), 1), TAVIK_OK);
    EXPECT_TRUE(seat->pin_on);

    // PS10's pin is not PS1's: the board has no "PS10_OFF", so nothing is written.
    ASSERT_NE(c.module("PS10"), nullptr);
    c.mgmt_cpld().clear_log();
    EXPECT_NE(mi_power_ps_module(c.handle, c.shndl("PS10"), 0), TAVIK_OK);
    EXPECT_TRUE(c.mgmt_cpld().writes().empty());
    EXPECT_TRUE(c.chassis.seats.at("PS1")->pin_on);

    // A fan module is neither a card nor a supply.
    int32_t index = -1;
    EXPECT_EQ(check_support_and_get_index(c.root(), c.module("FAN1"), &index), TAVIK_UNSUPPORTED_SUBSYS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace

namespace {
namespace TAVIK_UNITY_ID {

// ---- Bus reset and reopen ----

TEST(ModuleRefresh, FourthBusResetBlamingAModuleMakesItABadFru) {
    OpenedChassis c(SYS_ZM182);
    ASSERT_EQ(c.rc, TAVIK_OK);
    subsystem* root = c.root();
    for (int reset = 1; reset <= 4; ++reset) {
        std::snprintf(root->last_pointed_module, sizeof(root->last_pointed_module), "S03");
        ASSERT_EQ(mi_reset_i2c_bus(c.handle), TAVIK_OK) << reset;
        EXPECT_EQ(c.module("S03")->status.is_bad_fru, reset == 4 ? 1 : 0) << reset;
    }
    // A full tree blames no one in the handle's own list.
    EXPECT_EQ(c.handle->num_of_bad_modules, 0);
    // The usable children were marked: the next scan reopens each of them once.
    int32_t usable = 0;
    for (int32_t i = 0; i < root->num_of_subsystems; ++i)
        usable += root->subsystems_list[i]->reset ? 1 : 0;
    EXPECT_GT(usable, 0);
    Scan s = scan(c.handle);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_EQ(int32_t(s.changed.size()), usable);
    EXPECT_TRUE(scan(c.handle).changed.empty());
}

TEST(ModuleRefresh, ReopenLeavesOutAModuleBlamedByThreePartialOpens) {
    tavik::sim::SimScope scope;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
    mi_handle* h = nullptr;
    {
        tavik::test::DebugLevel quiet(0);
        ASSERT_EQ(mi_open(&h, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", MI_OPEN_WITHOUT_MODULES | MI_OPEN_HA,
                          nullptr, 0, 0),
                  TAVIK_OK);
    }
    ASSERT_EQ(h->root->num_of_subsystems, 0);
    for (int open = 0; open < 3; ++open) {
        std::snprintf(h->root->last_pointed_module, sizeof(h->root->last_pointed_module), "FAN2");
        ASSERT_EQ(copy_last_pointed_subsystem_in_partial_open(h, h->root), TAVIK_OK);
    }
    ASSERT_EQ(h->num_of_bad_modules, 1);
    EXPECT_EQ(h->bad_modules[0].count, 3);
    {
        tavik::test::DebugLevel quiet(0);
        ASSERT_EQ(mi_reopen(h, nullptr, 0), TAVIK_OK);
    }
    EXPECT_EQ(h->root->status.full_open, 1);
    subsystem* fan2 = nullptr;
    subsystem* fan1 = nullptr;
    for (int32_t i = 0; i < h->root->num_of_subsystems; ++i) {
        subsystem* s = h->root->subsystems_list[i];
        if (s->slot.name && std::string(s->slot.name) == "FAN2")
            fan2 = s;
        if (s->slot.name && std::string(s->slot.name) == "FAN1")
            fan1 = s;
    }
    ASSERT_NE(fan2, nullptr);
    ASSERT_NE(fan1, nullptr);
    EXPECT_EQ(fan2->status.is_bad_fru, 1);
    EXPECT_EQ(fan1->status.is_bad_fru, 0);
    // An ignore list is refused.
    char name[] = "FAN1";
    char* ignore[] = {name};
    EXPECT_EQ(mi_reopen_int(h, ignore, 1), TAVIK_UNSUPPORTED_FEATURE);

    // Room for 64 blamed modules: the 65th is only logged.
    h->root->status.full_open = 0;
    for (int i = 1; i <= 64; ++i) {
        std::snprintf(h->root->last_pointed_module, sizeof(h->root->last_pointed_module), "M%d", i);
        EXPECT_EQ(copy_last_pointed_subsystem_in_partial_open(h, h->root), TAVIK_OK);
    }
    EXPECT_EQ(h->num_of_bad_modules, 64);
    mi_close(h);
}

TEST(ModuleRefresh, SupplyAndItsBatteryReopenAsAPair) {
    OpenedChassis c(SYS_ZM154);
    ASSERT_EQ(c.rc, TAVIK_OK);
    subsystem* ps = c.module("PS1");
    ASSERT_NE(ps, nullptr);
    subsystem* battery = ps->dependent;
    ASSERT_NE(battery, nullptr);
    ASSERT_EQ(battery->depended_on, ps);
    ASSERT_TRUE(tavik::sim::pull_module(c.scope.sim, c.chassis, "PS1"));
    uint8_t changed = 0;
    EXPECT_EQ(mi_refresh_one_subsystem_presence_change(c.handle, ps->shndl, 0, &changed), TAVIK_OK);
    EXPECT_EQ(changed, 1);
    subsystem* new_ps = c.module("PS1");
    ASSERT_NE(new_ps, nullptr);
    ASSERT_NE(new_ps->dependent, nullptr);
    EXPECT_EQ(new_ps->dependent->depended_on, new_ps);
    EXPECT_EQ(new_ps->status.pair_busy, 0);
    EXPECT_EQ(new_ps->dependent->status.pair_busy, 0);
    // Both records in the list are the live ones.
    EXPECT_EQ(c.module(new_ps->dependent->slot.name), new_ps->dependent);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace

namespace {
namespace TAVIK_UNITY_ID {

// ---- Power budget ----

TEST(ModulePower, ConsumedPowerFollowsThePoweredCards) {
    OpenedChassis c(SYS_ZM165);
    ASSERT_EQ(c.rc, TAVIK_OK);
    uint32_t all_on = 0;
    ASSERT_EQ(mi_get_system_consumed_power(c.handle, &all_on), TAVIK_OK);
    const uint32_t l01 = c.shndl("L01");
    int32_t delta = -1;
    EXPECT_EQ(mi_get_subsystem_delta_power_consumption(c.handle, c.shndl("L02"), &delta), TAVIK_OK);
    EXPECT_EQ(delta, 0);

    ASSERT_EQ(mi_set_module_power_state(c.handle, l01, 0), TAVIK_OK);
    uint32_t watts = 0;
    ASSERT_EQ(mi_get_system_consumed_power(c.handle, &watts), TAVIK_OK);
    EXPECT_EQ(all_on - watts, 456u);
    EXPECT_EQ(mi_get_subsystem_delta_power_consumption(c.handle, l01, &delta), TAVIK_OK);
    EXPECT_EQ(delta, 456);

    // A card requested on is counted before it is powered, and is not marked powered.
    c.root()->leaf_pwr_bits[0] = 0x01;
    ASSERT_EQ(mi_get_system_consumed_power(c.handle, &watts), TAVIK_OK);
    EXPECT_EQ(watts, all_on);
    EXPECT_EQ(c.module("L01")->status.is_powered_on, 0);
}

TEST(ModulePower, UnpoweredCardOfZm182WouldAdd710) {
    OpenedChassis c(SYS_ZM182);
    ASSERT_EQ(c.rc, TAVIK_OK);
    ASSERT_EQ(mi_set_module_power_state(c.handle, c.shndl("L01"), 0), TAVIK_OK);
    int32_t delta = -1;
    EXPECT_EQ(mi_get_subsystem_delta_power_consumption(c.handle, c.shndl("L01"), &delta), TAVIK_OK);
    EXPECT_EQ(delta, 710);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace

namespace {
namespace TAVIK_UNITY_ID {

// ---- Reopens that fail ----

// The board look-up hides one board type, as a catalogue without that board would.
std::atomic<uint32_t> g_hidden_type{~0u};
tavik_status hide_board(uint32_t type, uint32_t) {
    return type == g_hidden_type.load() ? TAVIK_UNSUPPORTED_SUBSYS : TAVIK_OK;
}
struct HiddenBoard {
    explicit HiddenBoard(uint32_t type) {
        g_hidden_type = type;
        st_set_board_lookup_hook(hide_board);
    }
    ~HiddenBoard() {
        st_set_board_lookup_hook(nullptr);
        g_hidden_type = ~0u;
    }
};

// A supply and its battery unit whose reopen fails: both old records stay in their slots with
// their handles and links, neither is left busy, and the failure is the answer.
TEST(ModuleRefresh, FailedReopenKeepsTheOldRecordAndItsLinks) {
    OpenedChassis c(SYS_ZM154);
    ASSERT_EQ(c.rc, TAVIK_OK);
    subsystem* ps = c.module("PS1");
    ASSERT_NE(ps, nullptr);
    subsystem* battery = ps->dependent;
    ASSERT_NE(battery, nullptr);
    const uint32_t handle = ps->shndl;
    ASSERT_TRUE(tavik::sim::pull_module(c.scope.sim, c.chassis, "PS1"));
    uint8_t changed = 0;
    {
        HiddenBoard hidden(ps->slot.subsystem_type);
        tavik::test::DebugLevel quiet(0);
        EXPECT_EQ(mi_refresh_one_subsystem_presence_change(c.handle, handle, 0, &changed),
                  TAVIK_AUTO_DETECT_FAILED);
    }
    EXPECT_EQ(c.module("PS1"), ps);
    EXPECT_EQ(ps->shndl, handle);
    EXPECT_EQ(ps->status.is_present, 1);
    EXPECT_EQ(ps->dependent, battery);
    EXPECT_EQ(battery->depended_on, ps);
    EXPECT_EQ(c.module(battery->slot.name), battery);
    EXPECT_EQ(ps->status.pair_busy, 0);
    EXPECT_EQ(battery->status.pair_busy, 0);
    // With the board known again the same change goes through.
    EXPECT_EQ(mi_refresh_one_subsystem_presence_change(c.handle, handle, 0, &changed), TAVIK_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(c.module("PS1")->status.is_present, 0);
    EXPECT_EQ(c.module("PS1")->shndl, handle);
}

// The periodic scan stops at a module it cannot reopen and leaves its record; the next scan,
// with the board known again, reopens it.
TEST(ModuleRefresh, ScanThatCannotReopenAModuleKeepsItsRecord) {
    OpenedChassis c(SYS_ZM171);
    ASSERT_EQ(c.rc, TAVIK_OK);
    subsystem* fan = c.module("FAN2");
    ASSERT_NE(fan, nullptr);
    const uint32_t handle = fan->shndl;
    ASSERT_TRUE(tavik::sim::pull_module(c.scope.sim, c.chassis, "FAN2"));
    {
        HiddenBoard hidden(fan->slot.subsystem_type);
        tavik::test::DebugLevel quiet(0);
        Scan s = scan(c.handle);
        EXPECT_EQ(s.rc, TAVIK_AUTO_DETECT_FAILED);
        EXPECT_TRUE(s.changed.empty());
    }
    EXPECT_EQ(c.module("FAN2"), fan);
    EXPECT_EQ(fan->status.is_present, 1);
    Scan s = scan(c.handle);
    EXPECT_EQ(s.rc, TAVIK_OK);
    EXPECT_EQ(s.changed, std::vector<uint32_t>{handle});
    EXPECT_EQ(c.module("FAN2")->status.is_present, 0);
}

// ---- Lists and the other main spine ----

// The wire of a card's "MONITOR" CPLD, from the seat that carries its chips, and the register
// of its SW_PWR_ON pin.
struct MonitorWire {
    int bus = -1;
    uint8_t addr = 0;
    int sw_pwr_on_reg = -1;
};
MonitorWire monitor_wire(OpenedChassis& c, const std::string& slot) {
    MonitorWire w;
    i2c_dev* monitor = nullptr;
    if (st_db_find_int_dev(c.module(slot), "MONITOR", &monitor) != TAVIK_OK || !monitor)
        return w;
    const cpld_state* st = monitor->extra_info.state_as<cpld_state>();
    if (!st || !st->map || !st->map->cmp_pins)
        return w;
    for (const gpio_pin_info* p = st->map->cmp_pins; p->type != CPLD_PIN_END; ++p)
        if (p->cmp_name && std::strcmp(p->cmp_name, "SW_PWR_ON") == 0)
            w.sw_pwr_on_reg = st->map->regs[p->pin_ind].addr;
    int found = 0;
    for (const auto& placed : c.chassis.seats.at(slot)->chips)
        if (placed.addr == monitor->dev_info.slave_addr) {
            w.bus = placed.bus;
            w.addr = placed.addr;
            ++found;
        }
    if (found != 1)
        w.bus = -1;
    return w;
}

// A card whose own power pin cannot be written is reported and skipped: the others of the
// list are still reopened, and the list answers that it is incomplete.
TEST(ModulePower, ListGoesOnPastACardWhosePinFails) {
    OpenedChassis c(SYS_ZM165);
    ASSERT_EQ(c.rc, TAVIK_OK);
    const uint32_t cards[] = {c.shndl("L01"), c.shndl("L02")};
    ASSERT_EQ(mi_set_module_power_state(c.handle, cards[0], 0), TAVIK_OK);
    ASSERT_EQ(mi_set_module_power_state(c.handle, cards[1], 0), TAVIK_OK);
    const MonitorWire wire = monitor_wire(c, "L02");
    ASSERT_GE(wire.bus, 0);
    ASSERT_GE(wire.sw_pwr_on_reg, 0);
    tavik::sim::I2cFault fault;
    fault.reg = wire.sw_pwr_on_reg;
    c.scope.sim.add_fault(wire.bus, wire.addr, fault);
    subsystem* l01 = c.module("L01");
    subsystem* l02 = c.module("L02");
    std::string out;
    tavik_status rc = TAVIK_ERROR;
    {
        tavik::test::DebugLevel errors(1);
        tavik::sim::CapturedOutput capture;
        rc = mi_pwr_on_modules(c.handle, cards, 2);
        out = capture.out();
    }
    EXPECT_EQ(rc, TAVIK_INCOMPLETE_MISSION);
    EXPECT_NE(out.find("-E- tavik: st_set_module_list_state: Failed on set power of the module \"/L02\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(c.module("L01"), l01);
    EXPECT_EQ(c.module("L01")->shndl, cards[0]);
    EXPECT_EQ(c.module("L01")->status.is_powered_on, 1);
    EXPECT_EQ(c.module("L02"), l02);
    EXPECT_EQ(l02->status.is_powered_on, 0);
}

// The other management board's main spine is switched on even when its record says it is on
// already: a full power-on with its wait and a new record.
TEST(ModulePower, OtherMainSpineIsSwitchedEvenWhenOn) {
    OpenedChassis c(SYS_ZM182);
    ASSERT_EQ(c.rc, TAVIK_OK);
    ASSERT_NE(c.root()->other_main_spine, nullptr);
    const std::string spine = c.root()->other_main_spine;
    ASSERT_EQ(spine, "S02");
    subsystem* before = c.module(spine);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->status.is_powered_on, 1);
    const uint32_t handle = before->shndl;
    c.scope.sim.clear_sleeps();
    c.mgmt_cpld().clear_log();
    EXPECT_EQ(mi_set_module_power_state(c.handle, handle, 1), TAVIK_OK);
    EXPECT_EQ(c.scope.sim.sleeps_us().size(), 1u);
    EXPECT_FALSE(c.mgmt_cpld().writes().empty());
    ASSERT_NE(c.module(spine), nullptr);
    EXPECT_NE(c.module(spine), before);
    EXPECT_EQ(c.module(spine)->shndl, handle);
    EXPECT_EQ(c.module(spine)->status.is_powered_on, 1);
    EXPECT_EQ(c.module(spine)->last_pwr_status, 1);
}

// ---- Power budget of fixed and hand-built chassis ----

// A fixed chassis draws its one figure whatever its modules do.
TEST(ModulePower, FixedChassisConsumesItsFigure) {
    OpenedChassis c(SYS_QD_HOSKETX);
    ASSERT_EQ(c.rc, TAVIK_OK);
    ASSERT_EQ(c.root()->slot.subsystem_type, uint32_t(SUBSYS_HOSKETX));
    uint32_t watts = 0;
    EXPECT_EQ(mi_get_system_consumed_power(c.handle, &watts), TAVIK_OK);
    EXPECT_EQ(watts, 354u);
    ASSERT_GT(c.root()->num_of_subsystems, 0);
    subsystem* first = c.root()->subsystems_list[0];
    ASSERT_TRUE(tavik::sim::pull_module(c.scope.sim, c.chassis, first->slot.name));
    ASSERT_EQ(scan(c.handle).rc, TAVIK_OK);
    EXPECT_EQ(c.root()->subsystems_list[0]->status.is_present, 0);
    EXPECT_EQ(mi_get_system_consumed_power(c.handle, &watts), TAVIK_OK);
    EXPECT_EQ(watts, 354u);
}

// A modular root adds what its present, powered modules draw to its base.
TEST(ModulePower, ModularRootAddsItsPoweredModules) {
    struct Kid {
        const char* name;
        uint8_t present, powered;
    };
    struct Case {
        std::vector<Kid> kids;
        uint32_t watts;
    };
    const Case cases[] = {
        {{{"L01", 1, 1}, {"L02", 1, 1}}, 200 + 2 * 456},
        {{{"L01", 1, 1}, {"L02", 1, 1}, {"L03", 1, 0}, {"L04", 0, 1}}, 200 + 2 * 456},
        {{}, 200},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.kids.size() << " modules");
        subsystem root;
        root.slot.subsystem_type = SUBSYS_ZM164;
        std::vector<subsystem> kids(k.kids.size());
        std::vector<subsystem*> list;
        for (size_t i = 0; i < kids.size(); ++i) {
            kids[i].slot.name = k.kids[i].name;
            kids[i].slot.subsystem_type = SUBSYS_ZM161;
            kids[i].status.is_present = k.kids[i].present;
            kids[i].status.is_powered_on = k.kids[i].powered;
            kids[i].parent = &root;
            list.push_back(&kids[i]);
        }
        root.subsystems_list = list.data();
        root.num_of_subsystems = int32_t(list.size());
        uint32_t watts = 0;
        EXPECT_EQ(st_get_system_consumed_power(&root, &watts), TAVIK_OK);
        EXPECT_EQ(watts, k.watts);
    }
}

// ---- Cost of a quiet scan ----

// A scan where nothing changed on TOLVEK_648: the presence of each slot and the health of
// each supply over the management CPLD's ports, and on each of the 36 cards one I2C read of
// the register that holds every ASIC's health pins; a card that carries fans reads their
// presence register too. A second scan costs the same.
TEST(ModuleRefresh, QuietScanCostsPresenceAndHealthReadsOnly) {
    OpenedChassis c(SYS_ZM165);
    ASSERT_EQ(c.rc, TAVIK_OK);
    ASSERT_EQ(scan(c.handle).rc, TAVIK_OK);
    size_t ports[2] = {};
    size_t transfers[2] = {};
    for (int round = 0; round < 2; ++round) {
        c.scope.sim.clear_transfers();
        const size_t before = c.scope.sim.port_access_count();
        Scan s = scan(c.handle);
        ports[round] = c.scope.sim.port_access_count() - before;
        transfers[round] = c.scope.sim.transfer_count();
        ASSERT_EQ(s.rc, TAVIK_OK);
        EXPECT_TRUE(s.changed.empty());
        EXPECT_TRUE(s.bad.empty());
        EXPECT_TRUE(s.good.empty());
    }
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_EQ(transfers[1], transfers[0]);
    size_t slots = 0, supplies = 0, cards = 0, fan_cards = 0;
    for (int32_t i = 0; i < c.root()->num_of_subsystems; ++i) {
        const subsystem* kid = c.root()->subsystems_list[i];
        ++slots;
        const uint32_t type = kid->slot.subsystem_type;
        if (!kid->status.is_present)
            continue;
        if (st_is_sw_pwr_blade_type(type) == TAVIK_OK) {
            ++cards;
            fan_cards += type == 65 || type == 81 || type == 89;
        } else if (type == 58 || type == 67 || type == 69 || type == 91 || type == 99)
            ++supplies;
    }
    ASSERT_EQ(cards, 36u);
    EXPECT_LE(ports[0], slots + supplies);
    EXPECT_EQ(ports[0], 77u);
    EXPECT_EQ(transfers[0], cards + fan_cards);
    EXPECT_EQ(transfers[0], 54u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
