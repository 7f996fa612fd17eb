/*
 * Builds a simulated device tree, raises fan interrupts in it and collects what an interrupt poll
 * reports. The chassis constructor creates one board per subsystem; each board puts its chip
 * models on one bus and registers their device records with its subsystem. A test then calls
 * fan_interrupt to change the chip models, poll to run the query over the tree, and listed to read
 * the entries found. The records hold raw pointers into the boards and the chassis, so these must
 * stay in place while the tree is used.
 */
#pragma once

// A small chassis for polled interrupts: a management board whose first-level PCA9505
// latches a second-level PCA9505 and two module slots, each module with its own first-level
// PCA9505 in front of an ADT7470.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/adt7470.h"
#include "drivers/gpio_expander.h"
#include "sim/chips/adt7470.h"
#include "sim/chips/pca95xx.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tests/tree/expander_board.h"
#include "tree/catalogue.h"
#include "tree/st_interrupts.h"
#include "tree/subsystem.h"

namespace tavik::test {

// The modules take the buses after this one, 7 and 8, so both can reuse the addresses 0x22 and
// 0x2E without a clash.
constexpr uint16_t kIntRootBus = 6;
constexpr uint8_t kFanFaults = 0x1;  // fan 1 of the ADT7470 left its speed window

// Interrupt rows are "name" only: active low.
struct IntBoard {
    IntBoard(tavik::sim::SimHost& host, subsystem* owner, uint16_t bus_num)
        : sim(host), rec(owner), bus(bus_num) {}

    // Returns a reference that stays valid as more expanders are added, because each sits in its
    // own heap allocation. The chip joins the bus before the driver is created and initialised, so
    // that the driver has something to talk to.
    PinExpander& expander(const std::string& name, uint8_t addr,
                          const std::vector<tavik::test::PinRow>& rows) {
        auto e = std::make_unique<PinExpander>(name, rows, PCA9505);
        sim.add_chip(bus, addr, e->chip);
        place(e->dev, addr, PCA9505, e->name.c_str());
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(gp9505_create(&st, &e->dev, &stream, addr, &e->topo, PCA9505), TAVIK_OK);
        e->dev.extra_info.set_state(std::move(st));
        EXPECT_EQ(gp9505_init(e->dev.extra_info.state_as<gpio_state>()), TAVIK_OK);
        exps.push_back(std::move(e));
        return *exps.back();
    }
    // An ADT7470 record; `with_chip` puts a model behind it.
    i2c_dev& fan_controller(const char* name, uint8_t addr, bool with_chip) {
        devs.push_back(std::make_unique<i2c_dev>());
        i2c_dev& dev = *devs.back();
        if (with_chip) {
            // The board remembers one model: a second call with a chip replaces it, and without a
            // chip it stays null, which fan_interrupt must not meet.
            adt = std::make_shared<tavik::sim::Adt7470>();
            sim.add_chip(bus, addr, adt);
        }
        place(dev, addr, ADT7470, name);
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(adt_open(&st, &dev, &fans), TAVIK_OK);
        dev.extra_info.set_state(std::move(st));
        return dev;
    }
    // Keeps the name as a bare pointer, so the string must outlive the record.
    void place(i2c_dev& dev, uint8_t addr, uint32_t type, const char* name) {
        dev.bus_type = BUS_TYPE_I2C;
        dev.bus = bus;
        dev.dev_info.slave_addr = addr;
        dev.dev_info.type = type;
        dev.dev_info.name = name;
        dev.parent_subsystem = rec;
        dev.hndl = kNoRecoveryProbe;
        dev.mfile = &stream;
        dev.present = 1;
        list.push_back(&dev);
        // Set again after each addition, since push_back may move the array and leave the old
        // pointer dangling.
        rec->i2c_devs_list = list.data();
        rec->num_of_i2c_devs = int32_t(list.size());
    }
    tavik::sim::SimHost& sim;
    subsystem* rec;
    uint16_t bus;
    bus_stream stream{-1};
    std::vector<std::unique_ptr<PinExpander>> exps;
    std::vector<std::unique_ptr<i2c_dev>> devs;
    std::vector<i2c_dev*> list;
    std::shared_ptr<tavik::sim::Adt7470> adt;
    const fan_info fans = {"FAN1", 0, 1, {{1, 2, 24000.0, 20}}};
};

struct PolledIntChassis {
    PolledIntChassis() : mgmt(s.sim, &root, kIntRootBus) {
        root.shndl = ROOT_SHNDL;
        root.status.is_present = 1;
        root.slot.name = "";
        root.hier_name = const_cast<char*>("");
        // In the INT_MOD_INFO rows the value column carries the interrupt kind, not a pin level.
        first = &mgmt.expander("INT_GP", 0x20,
                               {{"0.0", INT_COMP, 0, "GP2"},
                                {"0.1", INT_MOD_INFO, ST_INT_FAN_SPEED, "M1"},
                                {"0.2", INT_MOD_INFO, ST_INT_FAN_SPEED, "M2"}});
        second = &mgmt.expander("GP2", 0x21, {{"0.0", PRESENT, 0, "M1"}, {"0.1", PRESENT, 0, "M2"}});
        root.first_int_gp = &first->dev;
        for (int i = 0; i < 2; ++i) {
            subsystem& m = modules[i];
            m.shndl = uint8_t(i + 1);
            m.parent = &root;
            m.status.is_present = 1;
            m.slot.name = i == 0 ? "M1" : "M2";
            m.slot.is_detachable = SLOT_PLUGGABLE;
            m.hier_name = const_cast<char*>(i == 0 ? "/M1" : "/M2");
            boards[i] = std::make_unique<IntBoard>(s.sim, &m, uint16_t(kIntRootBus + 1 + i));
            auto& gp = boards[i]->expander("MOD_GP", 0x22, {{"0.0", INT_INFO, 0x10, "FAN_CTRL"}});
            m.first_int_gp = &gp.dev;
            boards[i]->fan_controller("FAN_CTRL", 0x2E, true);
            children.push_back(&m);
            second->drive(i == 0 ? "0.0" : "0.1", false);  // present
        }
        // Taken after the loop, when the array no longer grows.
        root.subsystems_list = children.data();
        root.num_of_subsystems = 2;
    }
    // The module's fan controller flags its fan, and the management board's GPIO shows a
    // fan-speed interrupt of that module.
    void fan_interrupt(int i) {
        // Pin 0.0 belongs to GP2, so module 0 pulls 0.1 low and module 1 pulls 0.2. Nothing here
        // releases the line or clears the fault again.
        first->drive(i == 0 ? "0.1" : "0.2", false);
        boards[i]->adt->set_fan_faults(kFanFaults);
    }
    tavik_status poll(uint32_t max = 8, uint32_t mode = ST_INT_MODE_READ) {
        // At least one entry is allocated, so that a poll with max 0 still passes a real buffer.
        // The 0xEE fill shows which entries the call left alone.
        out.assign(max ? max : 1, {0xEE, 0xEE});
        // Stays negative if the call never writes a count.
        count = -1;
        return st_get_interrupts(&root, out.data(), max, &count, mode);
    }
    // A negative count gives an empty list; with max 8 and count 2 the first two entries are
    // returned. The count must not exceed the buffer's size.
    std::vector<st_int_info> listed() const { return {out.begin(), out.begin() + std::max(count, 0)}; }

    // Declared before mgmt, as is root: members are built in this order, and mgmt's constructor
    // takes both.
    tavik::sim::SimScope s;
    subsystem root;
    subsystem modules[2];
    std::vector<subsystem*> children;
    IntBoard mgmt;
    std::unique_ptr<IntBoard> boards[2];
    PinExpander* first = nullptr;
    PinExpander* second = nullptr;
    std::vector<st_int_info> out;
    int32_t count = 0;
};

// Keeps the sleeps of exactly 50 ms, so the size of the result is the number of such waits.
inline std::vector<uint64_t> fan_waits(const tavik::sim::SimHost& sim) {
    std::vector<uint64_t> waits;
    for (uint64_t us : sim.sleeps_us())
        if (us == 50000)
            waits.push_back(us);
    return waits;
}

}  // namespace tavik::test
