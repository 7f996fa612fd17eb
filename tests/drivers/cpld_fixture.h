/*
 * Builds a ready-to-use CPLD for driver tests, with the driver and the simulated chip reading the
 * same register map. RegMapFixture owns the tables; RegCpld attaches a chip model to the bus
 * chosen by CpldVia, fills the device record and moves the driver state into it. Driver calls on
 * the record then reach the model, whose registers and access log a test can inspect.
 */
#pragma once

// A CPLD record with its driver state over a small register map (versions, part numbers, the
// upgrade and keep-alive registers), and the CPLD model behind it on an I2C bus or in the LPC
// window.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/cpld.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"

namespace tavik::test {

constexpr int kCpldBus = 6;
constexpr uint8_t kCpldAddr = 0x60;
constexpr uint8_t kVer1 = 0x10, kVer2 = 0x11, kPn1Lo = 0x04, kPn1Hi = 0x05, kUpgrade = 0x34,
                  kKeepAlive = 0x41;

enum class CpldVia { i2c, lpc };

struct RegMapFixture {
    RegMapFixture() {
        // Lookup by name prefix takes the first match, so row order matters: "CPLD1" finds the
        // version row at 0x10, not a part-number row.
        regs = {
            reg("CPLD1_VER_REG", kVer1, 0x23),
            reg("CPLD2_VER_REG", kVer2, 0x45),
            reg("CPLD1_PN_REG_1", kPn1Lo, 0x7A),
            reg("CPLD1_PN_REG_2", kPn1Hi, 0x01),
            reg("Field_Upgrade_REG", kUpgrade, 0x00, REG_FIELD_UPGRADE, 1),
            reg("KEEPALIVE", kKeepAlive, 0x00, REG_GEN_PURPOSE, 1),
        };
        pins = {gpio_pin_info{"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE}};
        // The map holds raw pointers into both vectors, so it is built after they are filled;
        // resizing them later or copying the fixture would leave it pointing at the wrong storage.
        map = cpld_reg_map{"CPLD_TEST", static_cast<uint8_t>(regs.size()), 0, pins.data(), nullptr, nullptr,
                           regs.data()};
    }
    static cpld_reg_info reg(const char* name, uint8_t addr, uint8_t def, uint32_t type = INFO,
                             uint8_t rw = 0) {
        return cpld_reg_info{name, 0, 0, 0, addr, type, rw, def, {}, "GRP"};
    }
    std::vector<cpld_reg_info> regs;
    std::vector<gpio_pin_info> pins;
    cpld_reg_map map{};
};

struct RegCpld {
    explicit RegCpld(CpldVia via, uint32_t type = CPLD_TOR_42) {
        chip = std::make_shared<sim::CpldChip>(fx.map);
        if (via == CpldVia::i2c) {
            s.sim.add_chip(kCpldBus, kCpldAddr, chip);
            tree.place_i2c(dev, kCpldBus, kCpldAddr);
            dev.width = 1;
        } else {
            dev.bus_type = BUS_TYPE_LPC;
            dev.bus = LPC_CPLD_BASE;
            dev.lpc_size = LPC_WINDOW_SIZE;
            dev.parent_subsystem = &tree.module;
            sim::attach_cpld_lpc(s.sim, LPC_CPLD_BASE, chip);
        }
        dev.dev_info.type = type;
        dev.dev_info.name = "CPLD_TEST";
        std::unique_ptr<driver_state> st;
        // EXPECT is used because a constructor cannot contain gtest's ASSERT macros.
        EXPECT_EQ(cpld_create(&dev, &fx.map, type, 3, kCpldAddr, &st), TAVIK_OK);
        dev.extra_info.set_state(std::move(st));
    }
    // Counts both buses, so zero proves that a refused call reached neither.
    size_t accesses() const { return s.sim.transfer_count() + s.sim.port_access_count(); }

    // Members are destroyed in reverse order, so the record and its state go before the map they
    // point to.
    sim::SimScope s;
    RegMapFixture fx;
    SmallTree tree;
    i2c_dev dev;
    std::shared_ptr<sim::CpldChip> chip;
};

}  // namespace tavik::test
