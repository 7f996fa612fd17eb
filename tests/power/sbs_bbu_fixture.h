#pragma once

// A battery unit on the simulated host for the battery tests: its gauge model on a bus, the
// module's VPD device made by the driver from the catalogue's rows, and the smart-battery
// device whose companion it is.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "access/bus/sysfs_dev.h"
#include "common/enums.h"
#include "power/sbs_bbu.h"
#include "sim/chips/sbs_battery.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue/filled.h"
#include "tree/subsystem.h"

namespace tavik::test {

constexpr int kUnitBus = 10;
constexpr uint8_t kUnitAddr = 0x38;

class SbsUnit : public ::testing::Test, protected SmallTree {
protected:
    void SetUp() override {
        module.slot.name = "BBU1";
        unit = std::make_shared<sim::SbsBattery>([this] { return s.sim.now_ns(); }, "SIMBBU1SN0001");
        s.sim.add_chip(kUnitBus, kUnitAddr, unit);
        place(vpd, "FRU_EEPROM", 0x138, SBS_BBU_VPD);
        place(ctrl, "controller", 0x2, SBS_BBU);
        ctrl.companion = &vpd;
    }

    void place(i2c_dev& dev, const char* name, uint32_t id, uint32_t type) {
        dev.dev_info.name = name;
        dev.dev_info.id = id;
        dev.dev_info.type = type;
        dev.dev_info.slave_addr = kUnitAddr;
        dev.dev_info.bus_id = kUnitBus;
        dev.bus_type = BUS_TYPE_FS;
        dev.parent_subsystem = &module;
        dev.hndl = kNoRecoveryProbe;
    }

    // The driver's state on the VPD device, from `rows` (the catalogue's by default).
    void create(const sysfs_attr_row* rows = g_sbs_bbu_attrs_1) {
        std::unique_ptr<driver_state> state;
        ASSERT_EQ(sbs_bbu_create(&state, &vpd, rows), TAVIK_OK);
        vpd.extra_info.set_state(std::move(state));
        s.sim.clear_transfers();
        s.sim.clear_sleeps();
    }
    sysfs_dev* state() { return vpd.extra_info.state_as<sysfs_dev>(); }

    // The values written to one register of the unit, as the unit took them.
    std::vector<std::vector<uint8_t>> writes_to(uint8_t cmd) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& w : unit->writes())
            if (w.cmd == cmd)
                out.push_back(w.value);
        return out;
    }
    void set_word(uint8_t cmd, uint16_t value) { unit->set(cmd, value); }
    // Every transfer to the unit fails from the next one on, or works again.
    void unit_fails(bool on = true) { s.sim.fail_forever(kUnitBus, kUnitAddr, on); }
    // Reads of one register fail (the attribute layer retries each read five times).
    void register_fails(uint8_t cmd, int times = -1) {
        sim::I2cFault f;
        f.reg = cmd;
        f.times = times;
        s.sim.add_fault(kUnitBus, kUnitAddr, f);
    }

    sim::SimScope s;
    std::shared_ptr<sim::SbsBattery> unit;
    i2c_dev vpd;
    i2c_dev ctrl;
};

}  // namespace tavik::test
