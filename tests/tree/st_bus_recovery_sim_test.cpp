// Stuck-bus recovery through a real bus-reset expander on the simulated host: the reset line
// is pulsed on the chip, a bus that the pulse frees answers 44, one that stays stuck 43.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/gpio_expander.h"
#include "sim/chips/pca95xx.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Pca9555;
using tavik::sim::SimScope;
using tavik::test::SmallTree;

// The stuck-bus probe reads the EEPROM at 0x51 on bus 8.
constexpr int kProbeBus = 8;
constexpr uint8_t kProbeSlave = 0x51;
constexpr uint16_t kGpBus = 3;
constexpr uint8_t kGpAddr = 0x21;
constexpr uint16_t kDevBus = 5;
constexpr uint8_t kChip = 0x48;
constexpr uint8_t kOutputPort0 = 2;  // PCA9555 output register of port 0

// A PCA9555 that calls back whenever its output latch of port 0 changes: the board wires
// its bit 0 to the reset input of the bus's multiplexers.
class ResetExpander : public Pca9555 {
public:
    std::function<void(uint8_t)> on_output;

protected:
    void write_reg(uint8_t r, uint8_t v) override {
        Pca9555::write_reg(r, v);
        if (r == kOutputPort0 && on_output)
            on_output(v);
    }
};

// Pin 0.0 is the bus-reset line, high while the bus runs; the other pins are unconnected.
std::vector<gpio_pin_row> reset_pins() {
    static const char* const names[16] = {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7",
                                          "1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"};
    std::vector<gpio_pin_row> rows;
    for (const char* name : names)
        rows.push_back({name, NC, 0, "", "NC"});
    rows[0] = {"0.0", RESET, 1, "I2C_RESET", "I2C_RST_N"};
    return rows;
}

struct Board {
    // The reset expander on `gp_bus`: its own bus, or the stuck one.
    explicit Board(uint16_t gp_bus = kGpBus) : pins(reset_pins()) {
        topo = {"RESET_SYS_GP", static_cast<uint32_t>(pins.size()), pins.data()};
        s.sim.add_chip(gp_bus, kGpAddr, chip);
        s.sim.add_register_file(kProbeBus, kProbeSlave, 2, 4096);
        s.sim.stick_bus(kProbeBus);

        tree.root.tree = &ctx;
        tree.module.tree = &ctx;
        tree.place_i2c(reset_gp, gp_bus, kGpAddr, &tree.root);
        reset_gp.dev_info.type = PCA9555;
        reset_gp.dev_info.name = "RESET_SYS_GP";
        reset_gp.present = 1;
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(gp9505_create(&st, &reset_gp, nullptr, kGpAddr, &topo, PCA9555), TAVIK_OK);
        reset_gp.extra_info.set_state(std::move(st));
        tree.root.bus_reset_gp = &reset_gp;

        tree.place_i2c(dev, kDevBus, kChip);
        dev.hndl = 0x0101;
    }
    SimScope s;
    std::shared_ptr<ResetExpander> chip = std::make_shared<ResetExpander>();
    std::vector<gpio_pin_row> pins;
    gpio_topology topo{};
    TreeContext ctx;
    SmallTree tree;
    i2c_dev reset_gp;
    i2c_dev dev;
};

TEST(BusRecoveryOnChips, PulseOnTheResetLineFreesTheBus) {
    Board b;
    std::vector<int> levels;
    b.chip->on_output = [&](uint8_t v) {
        levels.push_back(v & 1);
        // The multiplexers come out of reset on the rising edge.
        if (levels.size() >= 2 && levels[levels.size() - 2] == 0 && levels.back() == 1)
            b.s.sim.stick_bus(kProbeBus, false);
    };

    EXPECT_EQ(st_i2c_test_and_recover(&b.tree.module, &b.dev, b.dev.hndl), TAVIK_I2C_RECOVERED_AFTER_HANG);
    EXPECT_EQ(levels, (std::vector<int>{0, 1}));
    EXPECT_EQ(b.tree.module.bus_fail_count, 1u);
    EXPECT_EQ(b.dev.bus_fail_count, 1u);
    EXPECT_FALSE(b.ctx.bus_recovery_running);

    // Five probe reads on the stuck bus, the pulse on the expander's bus, then one probe read
    // that the freed bus answers.
    std::vector<int> buses;
    for (const auto& x : b.s.sim.transfers())
        if (buses.empty() || buses.back() != x.bus)
            buses.push_back(x.bus);
    EXPECT_EQ(buses, (std::vector<int>{kProbeBus, kGpBus, kProbeBus}));
    size_t probes = 0;
    for (const auto& x : b.s.sim.transfers())
        probes += x.bus == kProbeBus;
    EXPECT_EQ(probes, 6u);
}

TEST(BusRecoveryOnChips, BusThatStaysStuckAnswers43) {
    Board b;
    std::vector<int> levels;
    b.chip->on_output = [&](uint8_t v) { levels.push_back(v & 1); };

    EXPECT_EQ(st_i2c_test_and_recover(&b.tree.module, &b.dev, b.dev.hndl), TAVIK_I2C_BUS_IS_STUCK);
    EXPECT_EQ(levels, (std::vector<int>{0, 1}));
    EXPECT_EQ(b.tree.module.bus_fail_count, 1u);
    EXPECT_EQ(b.dev.bus_fail_count, 1u);

    // The failed transfer of a device hands the recovery's answer up.
    b.s.sim.add_bus(kDevBus);
    uint8_t byte = 0;
    EXPECT_EQ(com_bus_read(&b.dev, nullptr, 0, &byte, 1, kChip, 1), TAVIK_I2C_BUS_IS_STUCK);
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(b.tree.module.bus_fail_count, 2u);
}

// The reset expander behind the stuck bus: its pin access fails like any transfer there, and
// that failure starts no recovery inside the running one. The probe runs once, the expander
// is tried five times and never driven, and the recovery answers the pin access's failure.
TEST(BusRecoveryOnChips, ResetPinBehindTheStuckBusStartsNoSecondRecovery) {
    Board b(kProbeBus);
    std::vector<int> levels;
    b.chip->on_output = [&](uint8_t v) { levels.push_back(v & 1); };

    EXPECT_EQ(st_i2c_test_and_recover(&b.tree.module, &b.dev, b.dev.hndl), TAVIK_CR_ERROR);
    EXPECT_TRUE(levels.empty());
    EXPECT_FALSE(b.ctx.bus_recovery_running);
    EXPECT_EQ(b.tree.module.bus_fail_count, 1u);
    EXPECT_EQ(b.tree.root.bus_fail_count, 0u);
    EXPECT_EQ(b.reset_gp.bus_fail_count, 0u);
    size_t probes = 0, expander = 0;
    for (const auto& x : b.s.sim.transfers()) {
        EXPECT_EQ(x.bus, kProbeBus);
        probes += x.msgs.at(0).addr == kProbeSlave;
        expander += x.msgs.at(0).addr == kGpAddr;
    }
    EXPECT_EQ(probes, 5u);
    EXPECT_EQ(expander, 5u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
