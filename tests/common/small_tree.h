#pragma once

// A small hand-built tree for tests of the device layer: a present root and one present
// module, as the tree's open leaves them, with device records placed on the module.

#include <cstddef>
#include <cstdint>

#include "access/record/i2c_dev.h"
#include "tree/subsystem.h"

namespace tavik::test {

// The tree's bus recovery answers "bus healthy" without touching the bus for a device handle
// above 0xFFFF, so a failed transfer of such a device ends without recovery transfers.
constexpr uint32_t kNoRecoveryProbe = 0x10001;

struct SmallTree {
    explicit SmallTree(uint8_t module_shndl = 1) {
        root.shndl = ROOT_SHNDL;
        root.status.is_present = 1;
        module.shndl = module_shndl;
        module.parent = &root;
        module.status.is_present = 1;
    }
    SmallTree(const SmallTree&) = delete;
    SmallTree& operator=(const SmallTree&) = delete;

    // The module's catalogue device rows (the rows its LPC CPLDs are bound through).
    template <size_t N>
    void set_rows(const i2c_dev_desc (&rows)[N]) {
        module.dev_rows = rows;
        module.num_of_dev_rows = N;
    }

    // An I2C device record on `bus` of `owner` (the module unless said otherwise).
    void place_i2c(i2c_dev& dev, uint16_t bus, uint8_t slave = 0, subsystem* owner = nullptr) {
        dev.bus_type = BUS_TYPE_I2C;
        dev.bus = bus;
        dev.dev_info.slave_addr = slave;
        dev.parent_subsystem = owner ? owner : &module;
        dev.hndl = kNoRecoveryProbe;
    }

    subsystem root;
    subsystem module;
};

}  // namespace tavik::test
