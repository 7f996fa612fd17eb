#pragma once

// Records whose named pins sit on simulated GPIO expanders (PCA9555 unless said otherwise,
// PCA9505 or MCP23017): each expander is a chip model on the simulated bus and a device
// record in its record's device list, with a pin table in which the pins not given are
// unconnected inputs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/gpio_expander.h"
#include "sim/chips/mcp23017.h"
#include "sim/chips/pca95xx.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"

namespace tavik::test {

constexpr uint16_t kPinBus = 6;

struct PinRow {
    std::string pin;  // "p.b"
    uint32_t role;
    uint32_t value;  // level at initialisation
    std::string comp;
};

struct PinExpander {
    PinExpander(const std::string& dev_name, const std::vector<PinRow>& given, uint32_t dev_type = PCA9555)
        : name(dev_name), type(dev_type) {
        const int ports = type == PCA9505 ? 5 : 2;
        for (int p = 0; p < ports; ++p)
            for (int b = 0; b < 8; ++b)
                rows.push_back({std::to_string(p) + "." + std::to_string(b), NC, 0, ""});
        for (const PinRow& g : given)
            for (PinRow& r : rows)
                if (r.pin == g.pin)
                    r = g;
        for (const PinRow& r : rows)
            table.push_back({r.pin.c_str(), r.role, r.value, r.comp.c_str(), "NET"});
        topo = {name.c_str(), static_cast<uint32_t>(table.size()), table.data()};
        if (type == PCA9505)
            chip = std::make_shared<sim::Pca9505>();
        else if (type == MCP23017)
            chip = std::make_shared<sim::Mcp23017>();
        else
            chip = std::make_shared<sim::Pca9555>();
    }
    // Drives an input pin "p.b" from outside.
    void drive(const std::string& pin, bool level) { chip->drive_pin(pin[0] - '0', pin[2] - '0', level); }
    // The chip's output latch of pin "p.b".
    int latch(const std::string& pin) const { return bit_of(output_reg(), pin); }
    // The chip's direction bit of pin "p.b" (1 input).
    int direction(const std::string& pin) const { return bit_of(config_reg(), pin); }

    std::string name;
    uint32_t type;
    std::vector<PinRow> rows;
    std::vector<gpio_pin_row> table;
    gpio_topology topo{};
    std::shared_ptr<sim::GpioExpanderChip> chip;
    i2c_dev dev;

private:
    uint8_t output_reg() const {
        return type == PCA9505    ? sim::Pca9505::kOutput
               : type == MCP23017 ? sim::Mcp23017::kOlat
                                  : sim::Pca9555::kOutput;
    }
    uint8_t config_reg() const {
        return type == PCA9505    ? sim::Pca9505::kConfig
               : type == MCP23017 ? sim::Mcp23017::kIodir
                                  : sim::Pca9555::kConfig;
    }
    int bit_of(uint8_t base, const std::string& pin) const {
        return (chip->reg(static_cast<uint8_t>(base + (pin[0] - '0'))) >> (pin[2] - '0')) & 1;
    }
};

// The other management board's presence line "MGMT2" on an expander of a hand-built root:
// the other CPU is there while the line is low. The root's device list becomes this one.
struct OtherCpuLine {
    OtherCpuLine(sim::SimHost& host, subsystem& root, bool present)
        : exp("HA_GP", {{"0.0", PRESENT, 0, "MGMT2"}}) {
        host.add_chip(kPinBus, kAddr, exp.chip);
        exp.dev.bus_type = BUS_TYPE_I2C;
        exp.dev.bus = kPinBus;
        exp.dev.dev_info.slave_addr = kAddr;
        exp.dev.dev_info.type = PCA9555;
        exp.dev.dev_info.name = exp.name.c_str();
        exp.dev.parent_subsystem = &root;
        exp.dev.hndl = kNoRecoveryProbe;
        exp.dev.mfile = &stream;
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(gp9505_create(&st, &exp.dev, &stream, kAddr, &exp.topo, PCA9555), TAVIK_OK);
        exp.dev.extra_info.set_state(std::move(st));
        list.push_back(&exp.dev);
        root.i2c_devs_list = list.data();
        root.num_of_i2c_devs = 1;
        set(present);
    }
    void set(bool present) { exp.drive("0.0", !present); }

    static constexpr uint8_t kAddr = 0x27;
    PinExpander exp;
    bus_stream stream{-1};
    std::vector<i2c_dev*> list;
};

struct PinBoard {
    PinBoard() {
        tree.root.slot.name = "";
        tree.module.slot.name = "PS1";
    }
    // An expander of `type` at `addr` on `owner` (the module unless said otherwise), after the
    // ones added before it. Its pins get the table's levels and directions when `init` is set.
    PinExpander& add(uint8_t addr, const std::vector<PinRow>& rows, subsystem* owner = nullptr,
                     bool init = true, uint32_t type = PCA9555) {
        subsystem* rec = owner ? owner : &tree.module;
        auto e = std::make_unique<PinExpander>("GP" + std::to_string(addr), rows, type);
        s.sim.add_chip(kPinBus, addr, e->chip);
        tree.place_i2c(e->dev, kPinBus, addr, rec);
        e->dev.dev_info.type = type;
        e->dev.dev_info.name = e->name.c_str();
        e->dev.mfile = &stream;
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(gp9505_create(&st, &e->dev, &stream, addr, &e->topo, type), TAVIK_OK);
        e->dev.extra_info.set_state(std::move(st));
        if (init) {
            EXPECT_EQ(gp9505_init(e->dev.extra_info.state_as<gpio_state>()), TAVIK_OK);
        }
        e->chip->clear_log();
        add_dev(&e->dev, rec);
        exps.push_back(std::move(e));
        return *exps.back();
    }
    // Any other device record into `owner`'s list.
    void add_dev(i2c_dev* dev, subsystem* owner = nullptr) {
        subsystem* rec = owner ? owner : &tree.module;
        auto& list = rec == &tree.root ? root_list : module_list;
        list.push_back(dev);
        rec->i2c_devs_list = list.data();
        rec->num_of_i2c_devs = static_cast<int32_t>(list.size());
    }
    // The module as part of a dry-run tree.
    void dry_run() { tree.root.status.no_hw = 1; }

    sim::SimScope s;
    SmallTree tree;
    bus_stream stream{-1};
    std::vector<std::unique_ptr<PinExpander>> exps;
    std::vector<i2c_dev*> root_list;
    std::vector<i2c_dev*> module_list;
};

}  // namespace tavik::test
