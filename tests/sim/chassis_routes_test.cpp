// The multiplexers of the simulated chassis: a chip behind a channel answers only while its
// channel is selected, the kernel's drivers select a channel for each transfer on its bus and
// let it go afterwards, and the kernel-driven chips are bound the way the platform binds them.

#include "sim/chassis_routes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "api/mi_readings.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chassis_models.h"
#include "sim/chips/cpld.h"
#include "sim/chips/lm75.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tests/common/debug_level.h"
#include "tests/sim/i2c_xfer.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Chassis;
using tavik::sim::CpldChip;
using tavik::sim::k_cpld_mux_select;
using tavik::sim::MuxChip;
using tavik::sim::MuxRoute;
using tavik::sim::RoutedChip;
using tavik::sim::SimScope;
using tavik::sim::Xfer;

// A chip that notes, at each read, what the multiplexers above it hold.
struct Witness : tavik::sim::I2cChip {
    std::vector<std::function<int()>> watch;
    std::vector<std::vector<int>> seen;
    bool on_write(const uint8_t*, size_t) override { return true; }
    bool on_read(uint8_t* data, size_t len) override {
        std::vector<int> now;
        for (auto& w : watch)
            now.push_back(w());
        seen.push_back(now);
        for (size_t i = 0; i < len; ++i)
            data[i] = 0x5A;
        return true;
    }
};

int read_byte(int bus, uint8_t addr) {
    Xfer x;
    x.write(addr, {0x00}).read(addr, 1);
    return x.run(bus) == 2 ? x.bufs[1][0] : -1;
}

// A card behind the management board's CPLD multiplexer, its chip behind the card's own CPLD
// multiplexer: during the transfer both select registers hold their channel's bus number,
// afterwards both read 0; a chip whose channel the drivers never select does not answer.
TEST(MuxRoutes, NestedCpldChannelsHoldTheirSelectOnlyDuringTheTransfer) {
    SimScope s;
    cpld_reg_map none{};
    auto mgmt = std::make_shared<CpldChip>(none);
    auto card = std::make_shared<CpldChip>(none);
    mgmt->add_register(k_cpld_mux_select, 0);
    card->add_register(k_cpld_mux_select, 0);
    auto slot = MuxRoute::cpld_channel(nullptr, mgmt, k_cpld_mux_select, 0x3b);
    auto leg = MuxRoute::cpld_channel(slot, card, k_cpld_mux_select, 5);
    auto chip = std::make_shared<Witness>();
    chip->watch = {[&] { return mgmt->reg(k_cpld_mux_select); },
                   [&] { return card->reg(k_cpld_mux_select); }};
    const int bus = (0x3b << 8) | 5;
    s.sim.add_chip(bus, 0x49, std::make_shared<RoutedChip>(leg, chip));

    EXPECT_EQ(read_byte(bus, 0x49), 0x5A);
    ASSERT_EQ(chip->seen.size(), 1u);
    EXPECT_EQ(chip->seen[0], (std::vector<int>{0x3b, 5}));
    EXPECT_EQ(mgmt->reg(k_cpld_mux_select), 0);
    EXPECT_EQ(card->reg(k_cpld_mux_select), 0);
    EXPECT_TRUE(mgmt->log().empty()) << "the drivers' selects are not accesses of the code under test";

    // Seen from elsewhere, the chip answers only while the code itself holds both selects.
    s.sim.add_chip(1, 0x49, std::make_shared<tavik::sim::ChannelAlias>(leg, chip));
    EXPECT_EQ(read_byte(1, 0x49), -1);
    mgmt->set_reg(k_cpld_mux_select, 0x3b);
    EXPECT_EQ(read_byte(1, 0x49), -1);
    card->set_reg(k_cpld_mux_select, 5);
    EXPECT_EQ(read_byte(1, 0x49), 0x5A);
}

// HOSKETX: the CPU board's FRU sits behind channel 6 of the switch at 0x77 of bus 1. On the
// channel's own bus 16 the switch's driver selects it for the transfer and lets it go; from bus
// 1 it answers only after the code selected channel 6 itself, and not on a wrong select.
TEST(MuxRoutes, SwitchChannelFromItsBusAndFromTheSwitchsBus) {
    SimScope s;
    Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(s.sim, SYS_QD_HOSKETX, chassis));
    auto eeprom = chassis.frus.at("CPU_X86");
    ASSERT_EQ(eeprom.bus, 16);
    eeprom.chip->set(0, {0xC3});
    auto sw = std::dynamic_pointer_cast<MuxChip>(s.sim.chip(1, 0x77));
    ASSERT_TRUE(sw);

    auto read_eeprom = [](int bus) {
        Xfer x;
        x.write(0x51, {0x00, 0x00}).read(0x51, 1);
        return x.run(bus) == 2 ? x.bufs[1][0] : -1;
    };
    EXPECT_EQ(read_eeprom(16), 0xC3);
    EXPECT_EQ(sw->channels(), 0) << "the driver lets the channel go after the transfer";
    EXPECT_EQ(read_eeprom(1), -1) << "no channel selected on bus 1";
    struct Select {
        uint8_t channels;
        int answer;
    };
    for (const Select& c : {Select{0x20, -1}, Select{0x40, 0xC3}, Select{0x00, -1}}) {
        Xfer sel;
        sel.write(0x77, {0x00, c.channels});
        ASSERT_EQ(sel.run(1), 1);
        EXPECT_EQ(read_eeprom(1), c.answer) << int(c.channels);
    }
}

// Every chip of a line card sits behind a channel: nothing answers on the card's bus but its
// CPLD, and its temperature sensors read through their channel's bus.
TEST(MuxRoutes, LineCardChipsOnlyOnTheirChannels) {
    SimScope s;
    Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(s.sim, SYS_ZM165, chassis));
    const int card = 0x3b;  // L01
    std::vector<int> on_card_bus;
    for (int addr = 0; addr < 0x80; ++addr)
        if (s.sim.chip(card, uint8_t(addr)))
            on_card_bus.push_back(addr);
    EXPECT_EQ(on_card_bus, std::vector<int>{0x61});
    auto sensor = std::dynamic_pointer_cast<tavik::sim::Lm75>(chassis.chips.at("/L01/QSFP-ASIC1-1"));
    ASSERT_TRUE(sensor);
    sensor->set_temperature_mc(36500);
    Xfer x;
    x.write(0x49, {tavik::sim::Lm75::kTemp}).read(0x49, 2);
    ASSERT_EQ(x.run((card << 8) | 5), 2);
    EXPECT_EQ(x.bufs[1], (std::vector<uint8_t>{36, 0x80}));
}

// Kernel-driven chips: the platform instantiates the regulators of ZM171's board before the
// code runs; TALVORN's board leaves its regulator to the code, which binds it in master mode
// only. Its rails read in master mode, and fail without it.
TEST(KernelChips, BoundAsThePlatformBindsThem) {
    struct Case {
        int32_t system;
        int32_t flags;
        bool platform;          // the client exists before the open
        const char* requested;  // the new_device line the open writes, or none
        uint32_t status;        // of the regulator's voltage reading
    };
    const Case cases[] = {
        {SYS_ZM171, 0, true, nullptr, 0},
        {SYS_ZM185, MI_OPEN_MASTER_MODE, false, "5 new_device ucd9224 0x27", 0},
        {SYS_ZM185, 0, false, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        SimScope s;
        Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(s.sim, c.system, chassis));
        const uint8_t addr = 0x27;
        EXPECT_EQ(chassis.kernel->has_client(5, addr), c.platform);
        mi_handle* handle = nullptr;
        {
            tavik::test::DebugLevel quiet(0);
            ASSERT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", c.flags, nullptr, 0, 0),
                      TAVIK_OK);
        }
        std::vector<std::string> ucd;
        for (const std::string& r : chassis.kernel->requests())
            if (r.find("ucd9224 0x27") != std::string::npos)
                ucd.push_back(r);
        EXPECT_EQ(ucd, c.requested ? std::vector<std::string>{c.requested} : std::vector<std::string>{});
        std::vector<volt_info> volts(64);
        int32_t count = int32_t(volts.size());
        ASSERT_EQ(mi_get_all_voltage(handle, nullptr, volts.data(), &count, 1), TAVIK_OK);
        bool seen = false;
        for (int32_t i = 0; i < count; ++i) {
            const volt_info& v = volts[size_t(i)];
            if (!v.dev || v.dev->dev_info.type != UCD9224 || v.dev->dev_info.slave_addr != addr)
                continue;
            seen = true;
            EXPECT_EQ(v.query_status, c.status);
            if (c.status == 0) {
                ASSERT_GT(v.count, 0u);
                EXPECT_NEAR(v.sensors[0].measured, v.sensors[0].expected, 0.02 * v.sensors[0].expected);
            }
        }
        EXPECT_TRUE(seen);
        EXPECT_EQ(mi_close(handle), TAVIK_OK);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
