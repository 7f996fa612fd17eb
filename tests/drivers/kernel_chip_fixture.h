#pragma once

// A kernel-driven chip on the simulated host for the driver tests: a module under a master
// root, the chip's kernel driver with its hwmon files, and its PMBus side on the bus, so a
// raw row and a file row of one chip can be read side by side.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "access/bus/sysfs_dev.h"
#include "sim/chips/pmbus_rail.h"
#include "sim/sim_kernel.h"
#include "tests/common/small_tree.h"
#include "tree/subsystem.h"

namespace tavik::test {

constexpr int kChipBus = 4;
constexpr uint8_t kChipAddr = 0x40;
constexpr uint8_t kChipGroup = 7;  // low byte of the device id: the catalogue group
constexpr double kNA = 1048575.0;

inline sysfs_attr_row group_row(uint8_t key = kChipGroup) {
    return {SYSFS_ATTR_GROUP, 0, 0, 0, kNA, double(key), kNA, 1, 0, nullptr, 0, 0};
}
inline sysfs_attr_row end_row() {
    return {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0};
}
// A raw PMBus read of `cmd`, `len` bytes.
inline sysfs_attr_row raw_row(uint32_t id, uint8_t cmd, uint8_t len, double expect, double scale,
                              const char* alias, uint32_t mode = 0, uint32_t unit = 0) {
    return {id, SYSFS_ACC_RAW | 0x1, cmd, len, expect, kNA, kNA, scale, mode, alias, 1, unit};
}
// The attribute's hwmon file.
inline sysfs_attr_row file_row(uint32_t id, double expect, double scale, const char* alias, uint32_t mode = 0,
                               uint32_t unit = 0) {
    return {id, 0x1, 0, 0, expect, kNA, kNA, scale, mode, alias, 1, unit};
}

class KernelChip : public ::testing::Test, protected SmallTree {
protected:
    KernelChip() : SmallTree(4) {}
    void SetUp() override {
        root.status.master_mode = 1;
        kernel.add_bus(kChipBus);
        dev.dev_info.name = "chip";
        dev.dev_info.id = 0x100 | kChipGroup;
        dev.dev_info.slave_addr = kChipAddr;
        dev.dev_info.bus_id = kChipBus;
        dev.parent_subsystem = &module;
        chip = std::make_shared<sim::PmbusRail>(3);
        s.sim.add_chip(kChipBus, kChipAddr, chip);
    }
    void TearDown() override {
        if (state)
            sysfs_dev_free(std::move(state), &dev);
    }

    // The platform made the client before the open, as for the chips whose driver does not
    // bind them.
    void platform_binds(const char* driver, const char* const* names) {
        kernel.add_hwmon_driver(driver, names);
        kernel.add_client(kChipBus, kChipAddr, driver);
    }
    void set_file(const std::string& attr, const std::string& text) {
        kernel.set_hwmon(kChipBus, kChipAddr, attr, text);
    }
    void fail_file(const std::string& attr, int err = EIO) {
        kernel.fail_hwmon(kChipBus, kChipAddr, attr, err);
    }

    // The transfers to the chip, one word each: "P=n" a page write, "R8B" a read of command
    // 0x8B, "W20:..." another write.
    std::vector<std::string> wire() const {
        std::vector<std::string> out;
        for (const sim::Transfer& t : s.sim.transfers()) {
            if (t.msgs.empty() || t.msgs[0].bytes.empty())
                continue;
            const sim::WireMsg& m = t.msgs[0];
            char text[32];
            if (t.msgs.size() > 1) {
                snprintf(text, sizeof(text), "R%02X", m.bytes[0]);
            } else if (m.bytes[0] == 0 && m.bytes.size() == 2) {
                snprintf(text, sizeof(text), "P=%d", m.bytes[1]);
            } else {
                snprintf(text, sizeof(text), "W%02X", m.bytes[0]);
            }
            out.push_back(text);
        }
        return out;
    }
    size_t reads_of(uint8_t cmd) const {
        size_t n = 0;
        char want[8];
        snprintf(want, sizeof(want), "R%02X", cmd);
        for (const std::string& w : wire())
            n += w == want;
        return n;
    }

    sim::SimScope s;
    sim::SimKernel kernel{s.sim};
    i2c_dev dev;
    std::unique_ptr<driver_state> state;
    std::shared_ptr<sim::PmbusRail> chip;
};

}  // namespace tavik::test
