// The tree's chip queries: the subsystem, device and record checked, then the device layer's
// query on the device.

#include "tree/st_chip_pass.h"

#include <gtest/gtest.h>

#include <memory>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/chips/psu_monitors.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"

namespace {

TEST(StChipPass, Pcf8574PortThroughTheTree) {
    tavik::sim::SimScope s;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    auto port = std::make_shared<tavik::sim::Pcf8574>();
    port->pins = 0xA5;
    s.sim.add_chip(7, 0x20, port);
    i2c_dev dev;
    tree.place_i2c(dev, 7, 0x20);
    dev.dev_info.type = PCF8574;
    dev.dev_info.name = "status";
    dev.mfile = &stream;
    uint8_t byte = 0;
    ASSERT_EQ(st_query_pcf8574(&tree.module, &dev, &byte), TAVIK_OK);
    EXPECT_EQ(byte, 0xA5);

    EXPECT_EQ(st_query_pcf8574(nullptr, &dev, &byte), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_query_pcf8574(&tree.module, nullptr, &byte), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_query_pcf8574(&tree.module, &dev, nullptr), TAVIK_BAD_PARAMS);
    dev.dev_info.type = LM75;
    EXPECT_EQ(st_query_pcf8574(&tree.module, &dev, &byte), TAVIK_UNSUPPORTED_DEV);
}

}  // namespace
