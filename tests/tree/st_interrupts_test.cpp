// The interrupt poll on a small chassis: a management board whose first-level PCA9505
// latches a second-level PCA9505 and two module slots, each module with its own first-level
// PCA9505 in front of an ADT7470.
#include "tree/st_interrupts.h"

#include <gtest/gtest.h>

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
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tests/tree/expander_board.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"

// Found by the vector comparison: the record lives in the global namespace.
static bool operator==(const st_int_info& a, const st_int_info& b) {
    return a.mask == b.mask && a.shndl == b.shndl;
}

namespace {

using tavik::test::kNoRecoveryProbe;
using tavik::test::PinExpander;

constexpr uint16_t kRootBus = 6;
constexpr uint8_t kFanFaults = 0x1;  // fan 1 of the ADT7470 left its speed window

// Interrupt rows are "name" only: active low.
struct Board {
    Board(tavik::sim::SimHost& host, subsystem* owner, uint16_t bus_num)
        : sim(host), rec(owner), bus(bus_num) {}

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
            adt = std::make_shared<tavik::sim::Adt7470>();
            sim.add_chip(bus, addr, adt);
        }
        place(dev, addr, ADT7470, name);
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(adt_open(&st, &dev, &fans), TAVIK_OK);
        dev.extra_info.set_state(std::move(st));
        return dev;
    }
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

struct Chassis {
    Chassis() : mgmt(s.sim, &root, kRootBus) {
        root.shndl = ROOT_SHNDL;
        root.status.is_present = 1;
        root.slot.name = "";
        root.hier_name = const_cast<char*>("");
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
            boards[i] = std::make_unique<Board>(s.sim, &m, uint16_t(kRootBus + 1 + i));
            auto& gp = boards[i]->expander("MOD_GP", 0x22, {{"0.0", INT_INFO, 0x10, "FAN_CTRL"}});
            m.first_int_gp = &gp.dev;
            boards[i]->fan_controller("FAN_CTRL", 0x2E, true);
            children.push_back(&m);
            second->drive(i == 0 ? "0.0" : "0.1", false);  // present
        }
        root.subsystems_list = children.data();
        root.num_of_subsystems = 2;
    }
    // The module's fan controller flags its fan, and the management board's GPIO shows a
    // fan-speed interrupt of that module.
    void fan_interrupt(int i) {
        first->drive(i == 0 ? "0.1" : "0.2", false);
        boards[i]->adt->set_fan_faults(kFanFaults);
    }
    tavik_status poll(uint32_t max = 8, uint32_t mode = ST_INT_MODE_READ) {
        out.assign(max ? max : 1, {0xEE, 0xEE});
        count = -1;
        return st_get_interrupts(&root, out.data(), max, &count, mode);
    }
    std::vector<st_int_info> listed() const { return {out.begin(), out.begin() + std::max(count, 0)}; }

    tavik::sim::SimScope s;
    subsystem root;
    subsystem modules[2];
    std::vector<subsystem*> children;
    Board mgmt;
    std::unique_ptr<Board> boards[2];
    PinExpander* first = nullptr;
    PinExpander* second = nullptr;
    std::vector<st_int_info> out;
    int32_t count = 0;
};

std::vector<uint64_t> fan_waits(const tavik::sim::SimHost& sim) {
    std::vector<uint64_t> waits;
    for (uint64_t us : sim.sleeps_us())
        if (us == 50000)
            waits.push_back(us);
    return waits;
}

TEST(StInterrupts, RefusesBeforeReadingAnything) {
    Chassis c;
    st_int_info one[2];
    int32_t count = 0;
    c.s.sim.reset_calls();
    EXPECT_EQ(st_get_interrupts(&c.root, one, 1, &count, 0), TAVIK_BAD_PARAMS);  // room for one of two
    EXPECT_EQ(st_get_interrupts(&c.root, nullptr, 2, &count, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_interrupts(&c.root, one, 2, nullptr, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_interrupts(nullptr, one, 2, &count, 0), TAVIK_BAD_PARAMS);
    c.root.first_int_gp = nullptr;
    EXPECT_EQ(st_get_interrupts(&c.root, one, 2, &count, 0), TAVIK_UNSUPPORTED_INT);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(c.s.sim.total_hardware_calls(), 0u);
}

TEST(StInterrupts, AQuietChassisListsNothing) {
    Chassis c;
    for (uint32_t mode : {ST_INT_MODE_READ, ST_INT_MODE_CACHED, ST_INT_MODE_READ_ALL}) {
        EXPECT_EQ(c.poll(2, mode), TAVIK_OK) << mode;
        EXPECT_EQ(c.count, 0) << mode;
    }
    EXPECT_TRUE(fan_waits(c.s.sim).empty());
}

TEST(StInterrupts, APresenceChangeIsListedOnceUntilTheModuleIsBuiltAgain) {
    Chassis c;
    c.second->drive("0.1", true);  // M2 pulled
    ASSERT_EQ(c.poll(), TAVIK_OK);
    EXPECT_EQ(c.listed(), (std::vector<st_int_info>{{ST_INT_MODULE_PRESENCE, 2}}));
    EXPECT_EQ(c.modules[1].presence_collected, 1);
    ASSERT_EQ(c.poll(), TAVIK_OK);
    EXPECT_TRUE(c.listed().empty());

    // The refresh builds the record anew: absent, nothing collected yet.
    c.modules[1].status.is_present = 0;
    c.modules[1].presence_collected = 0;
    ASSERT_EQ(c.poll(), TAVIK_OK);
    EXPECT_TRUE(c.listed().empty());
    c.second->drive("0.1", false);  // back in
    ASSERT_EQ(c.poll(), TAVIK_OK);
    EXPECT_EQ(c.listed(), (std::vector<st_int_info>{{ST_INT_MODULE_PRESENCE, 2}}));
}

TEST(StInterrupts, FanSpeedInterruptsOfTwoModulesWaitOnceAndMoveTheWindows) {
    Chassis c;
    c.fan_interrupt(0);
    c.fan_interrupt(1);
    size_t before[2] = {c.boards[0]->adt->writes().size(), c.boards[1]->adt->writes().size()};
    c.s.sim.clear_sleeps();
    // Every child interrupting fills an array of exactly one entry per child; the lines
    // stay low, so interrupts are still pending.
    EXPECT_EQ(c.poll(2), TAVIK_MORE_INTS);
    EXPECT_EQ(c.listed(), (std::vector<st_int_info>{{ST_INT_FAN_SPEED, 1}, {ST_INT_FAN_SPEED, 2}}));
    EXPECT_EQ(fan_waits(c.s.sim).size(), 1u);
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(c.boards[i]->adt->writes().size(), before[i]);  // the fan's speed window moved

    // Once the lines are released the next poll finds nothing.
    for (const char* pin : {"0.1", "0.2"})
        c.first->drive(pin, true);
    EXPECT_EQ(c.poll(2), TAVIK_OK);
    EXPECT_EQ(c.count, 0);
}

TEST(StInterrupts, AModuleWithTooManyFansIsListedWithoutTheCleanUp) {
    Chassis c;
    Board& b = *c.boards[0];
    for (int i = 0; i < 15; ++i)
        b.fan_controller("FAN_EXTRA", uint8_t(0x40 + i), false);  // 16 fan readings
    c.fan_interrupt(0);
    size_t before = b.adt->writes().size();
    tavik::test::DebugLevel level(1);
    tavik::sim::CapturedOutput cap;
    tavik_status rc = c.poll(2);
    std::string out = cap.out();
    EXPECT_EQ(rc, TAVIK_MORE_INTS);
    EXPECT_EQ(c.listed(), (std::vector<st_int_info>{{ST_INT_FAN_SPEED, 1}}));
    EXPECT_NE(out.find("-D- Too much fans on subsystem \"/M1\" (16), maximum supported number is 15\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(b.adt->writes().size(), before);
    EXPECT_EQ(fan_waits(c.s.sim).size(), 1u);
}

// A second-level GPIO whose line is idle is read in full only when the mode asks for it.
TEST(StInterrupts, SecondLevelGpioIsReadAsTheModeSays) {
    Chassis c;
    ASSERT_EQ(init_interrupts_gpio(&c.root), TAVIK_OK);
    auto full_reads = [&] {
        size_t n = 0;
        for (const auto& a : c.second->chip->log())
            n += !a.write && a.data.size() == 5;
        return n;
    };
    struct Case {
        uint32_t mode;
        bool idle;
        size_t reads;
    };
    const Case cases[] = {
        {ST_INT_MODE_CACHED, true, 0},
        {ST_INT_MODE_READ, true, 0},
        {ST_INT_MODE_READ_ALL, true, 1},
        {ST_INT_MODE_CACHED, false, 1},
    };
    for (const auto& k : cases) {
        c.first->drive("0.0", k.idle);
        c.second->chip->clear_log();
        c.poll(2, k.mode);
        EXPECT_EQ(full_reads(), k.reads) << k.mode << " " << k.idle;
    }
}

TEST(StInterrupts, InterruptMasksAreArmedOnlyWithAFirstLevelGpio) {
    Chassis c;
    for (auto& e : c.mgmt.exps)
        e->chip->clear_log();
    EXPECT_EQ(set_int_masks(&c.root), TAVIK_OK);
    for (auto& e : c.mgmt.exps)
        EXPECT_FALSE(e->chip->writes().empty()) << e->name;
    c.boards[0]->exps[0]->chip->clear_log();
    c.modules[0].first_int_gp = nullptr;
    EXPECT_EQ(set_int_masks(&c.modules[0]), TAVIK_OK);
    EXPECT_TRUE(c.boards[0]->exps[0]->chip->log().empty());
}

TEST(StInterrupts, OpenReadsTheFirstLevelGpioAndTheOnesItNames) {
    Chassis c;
    for (auto& e : c.mgmt.exps)
        e->chip->clear_log();
    ASSERT_EQ(init_interrupts_gpio(&c.root), TAVIK_OK);
    uint8_t cached = 0;
    for (auto& e : c.mgmt.exps) {
        ASSERT_EQ(gpio_input_is_cached(e->dev.extra_info.state_as<gpio_state>(), &cached), TAVIK_OK);
        EXPECT_EQ(cached, 1) << e->name;
    }
    c.modules[0].first_int_gp = nullptr;
    c.s.sim.reset_calls();
    EXPECT_EQ(init_interrupts_gpio(&c.modules[0]), TAVIK_OK);
    EXPECT_EQ(c.s.sim.total_hardware_calls(), 0u);
}

}  // namespace
