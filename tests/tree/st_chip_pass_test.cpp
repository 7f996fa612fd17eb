// The tree's chip pass-throughs: the queries check subsystem, device and record before the
// device layer's query; the microcontroller transactions hold the handle's mutex for one call
// (two threads never interleave a request and its answer, a failure leaves it free); and a
// blade's bay id from its chassis CPLD.

#include "tree/st_chip_pass.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/cpld.h"
#include "power/prellix.h"
#include "power/quenta.h"
#include "sim/chips/cpld.h"
#include "sim/chips/prellix.h"
#include "sim/chips/psu_monitors.h"
#include "sim/chips/quenta.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

// The port model's pins are set to 0xA5 and must come back unchanged through the tree. The same
// good arguments are then spoiled one at a time, so each refusal has a single cause.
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
    // Only the type changes on a device that has just answered, so the refusal comes from the type
    // check and not from the address or the stream.
    dev.dev_info.type = LM75;
    EXPECT_EQ(st_query_pcf8574(&tree.module, &dev, &byte), TAVIK_UNSUPPORTED_DEV);
}

// ---- Microcontroller transactions under the mutex ----

struct Microcontrollers : ::testing::Test {
    // The chip models have default member initialisers, so they already exist when this body
    // registers them, although they are declared further down.
    Microcontrollers() {
        s.sim.add_chip(9, 0x7f, prellix_chip);
        s.sim.add_chip(9, 0x7e, quenta_chip);
        place(prellix, PRELLIX, 0x7f);
        place(quenta, QUENTA, 0x7e);
    }
    // Both controllers sit on bus 9 and share one stream; only the address and the type tell them
    // apart.
    void place(i2c_dev& dev, uint32_t type, uint8_t addr) {
        tree.place_i2c(dev, 9, addr);
        dev.dev_info.type = type;
        dev.width = 1;
        dev.mfile = &stream;
    }
    // Declared first, so it is destroyed last, after the tree and the device records.
    tavik::sim::SimScope s;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    std::shared_ptr<tavik::sim::PrellixChip> prellix_chip = std::make_shared<tavik::sim::PrellixChip>();
    std::shared_ptr<tavik::sim::QuentaChip> quenta_chip = std::make_shared<tavik::sim::QuentaChip>();
    i2c_dev prellix, quenta;
    std::mutex mutex;
};

TEST_F(Microcontrollers, AFailureLeavesTheMutexFree) {
    // From here each transfer to the Prellix address fails, so the read takes its lock and then
    // leaves by the error path.
    s.sim.fail_forever(9, 0x7f);
    uint8_t data[64] = {};
    int32_t count = 0;
    EXPECT_EQ(st_prellix_read(&tree.module, &prellix, 1, 64, &count, data, &mutex), TAVIK_CR_ERROR);
    // The lock can be taken only if the failed read released it. It is given back at once, because
    // the calls below are handed the same mutex.
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
    // The chip is still failing, yet the status is the one for bad parameters: the null last
    // argument is refused before a bus error can be reported.
    EXPECT_EQ(st_prellix_startinit(&tree.module, &prellix, nullptr), TAVIK_BAD_PARAMS);
    // Another type is refused by the device layer, under the lock as well.
    EXPECT_EQ(st_quenta_read(&tree.module, &prellix, 1, 4, &count, data, &mutex), TAVIK_UNSUPPORTED_DEV);
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
}

// Two threads on one handle, one reading blocks and one writing them: each request is
// answered before the other thread's request goes out.
TEST_F(Microcontrollers, TwoThreadsNeverInterleave) {
    // The reader uses block 4 and the writer block 5, so the threads share the chip and the mutex
    // but no data.
    prellix_chip->blocks[4].data = {1, 2, 3, 4};
    constexpr int kTransactions = 1000;
    std::vector<tavik_status> failures;
    // This guards only the failure list. It is separate from the handle's mutex and taken only on
    // a failure, so it adds no ordering between successful transactions.
    std::mutex failures_mutex;
    auto note = [&](tavik_status rc) {
        if (rc != TAVIK_OK) {
            std::lock_guard lock(failures_mutex);
            failures.push_back(rc);
        }
    };
    std::thread reader([&] {
        for (int i = 0; i < kTransactions; ++i) {
            uint8_t data[64] = {};
            int32_t count = 0;
            note(st_prellix_read(&tree.module, &prellix, 4, 64, &count, data, &mutex));
        }
    });
    std::thread writer([&] {
        for (int i = 0; i < kTransactions; ++i) {
            // The counter goes out low byte first, so the last value written tells which iteration
            // finished last.
            const uint8_t data[2] = {uint8_t(i), uint8_t(i >> 8)};
            note(st_prellix_write(&tree.module, &prellix, 5, 2, data, &mutex));
        }
    });
    // Both threads must have ended before the list and the chip's records are read, since the
    // checks below take no lock.
    reader.join();
    writer.join();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first " << failures.front();
    EXPECT_EQ(prellix_chip->interleaves(), 0);
    EXPECT_EQ(prellix_chip->requests().size(), size_t(2 * kTransactions));
    // The last iteration is 999, which is 0x03E7: low byte 0xE7, then high byte 0x03.
    EXPECT_EQ(prellix_chip->blocks[5].data, (std::vector<uint8_t>{0xE7, 0x03}));
}

// Block 7 and command 0x80 reach the same text. It is planted by block and read by command, then
// set by command and read back by block.
TEST_F(Microcontrollers, QuentaForwardersReachTheChip) {
    quenta_chip->set_text(7, "sw1");
    uint8_t out[QUENTA_BUFFER] = {};
    EXPECT_EQ(st_get_quenta(&tree.module, &quenta, 0x80, out), TAVIK_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "sw1");
    EXPECT_EQ(st_set_quenta(&tree.module, &quenta, 0x80, "sw2"), TAVIK_OK);
    int32_t count = 0;
    uint8_t block[QUENTA_BUFFER] = {};
    EXPECT_EQ(st_quenta_read(&tree.module, &quenta, 7, 33, &count, block, &mutex), TAVIK_OK);
    // The count is the 33 bytes asked for, not the length of the three-character text.
    EXPECT_EQ(count, 33);
    EXPECT_STREQ(reinterpret_cast<char*>(block), "sw2");
    EXPECT_EQ(st_get_quenta(&tree.module, &prellix, 0x80, out), TAVIK_UNSUPPORTED_DEV);
}

// ---- Bay id ----

// A chassis CPLD whose GEO_ADDR byte sits in one register.
struct BayCpld {
    // The LM75 goes first in the module's list and the CPLD second, so a search has to pass a
    // device of another type. The map points at this object's own pins and regs, which therefore
    // have to live as long as the driver state made from it.
    BayCpld(uint32_t module_type, uint32_t cpld_type) {
        tree.module.slot.subsystem_type = module_type;
        map = cpld_reg_map{"CPLD_TOR", 1, 7, pins, nullptr, nullptr, regs};
        chip = std::make_shared<tavik::sim::CpldChip>(map);
        s.sim.add_chip(6, 0x60, chip);
        lm75.dev_info.type = LM75;
        lm75.dev_info.name = "temp";
        tree.place_i2c(cpld, 6, 0x60);
        cpld.dev_info.type = cpld_type;
        cpld.dev_info.name = "CPLD_TOR";
        std::unique_ptr<driver_state> st;
        // A fatal ASSERT returns from the function, which a constructor does not allow, so a
        // failure here is recorded without stopping the test.
        EXPECT_EQ(cpld_create(&cpld, &map, cpld_type, 3, 0x60, &st), TAVIK_OK);
        cpld.extra_info.set_state(std::move(st));
        tree.module.i2c_devs_list = list;
        tree.module.num_of_i2c_devs = 2;
    }
    tavik::sim::SimScope s;
    tavik::test::SmallTree tree;
    cpld_reg_info regs[1] = {{"GEO_ADDR_REG", 0, 0, 0, 0x25, REG_GEO_ADDR, 0, 0x00, {}, "GEO"}};
    // Index 0 ties the pin to the only register, 0x25. The map carries a register count but no pin
    // count, so the END entry closes the pin table.
    gpio_pin_info pins[2] = {{"GEO", "N/E", "GEO_ADDR", INFO, 0, 8, 0, 1, CPLD_FIXUP_NONE},
                             {"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE}};
    cpld_reg_map map{};
    std::shared_ptr<tavik::sim::CpldChip> chip;
    i2c_dev lm75, cpld;
    // These point at members of this very object; a copy would still refer to the original's
    // devices.
    i2c_dev* list[2] = {&lm75, &cpld};
};

TEST(StBayId, LowBitsOfTheGeographicAddress) {
    BayCpld b(42, CPLD_TOR_42);
    // 0x0D is binary 1101. Its low three bits, 101, give bay 5, and the bit worth 8 must be
    // dropped.
    b.chip->set_reg(0x25, 0x0D);
    uint8_t bay = 0;
    // The device passed in is the LM75, so the CPLD has to be found through the module's device
    // list.
    ASSERT_EQ(st_get_blade_bayid(&b.tree.module, &b.lm75, &bay), TAVIK_OK);
    EXPECT_EQ(bay, 5);
}

TEST(StBayId, NoChassisCpldLeavesTheByteAlone) {
    // The module's only CPLD is of the older type 38.
    BayCpld older(42, CPLD_TOR);
    // 0xAB cannot come from three low bits, so finding it afterwards shows that the output was not
    // written.
    uint8_t bay = 0xAB;
    EXPECT_EQ(st_get_blade_bayid(&older.tree.module, &older.lm75, &bay), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(bay, 0xAB);
    // A board without CPLD management.
    BayCpld unmanaged(1, CPLD_TOR_42);
    // This CPLD is of the type that works above, so the refusal comes from the module's type
    // alone. The transfer count of zero shows that it happens before any bus access.
    EXPECT_EQ(st_get_blade_bayid(&unmanaged.tree.module, &unmanaged.lm75, &bay), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(bay, 0xAB);
    EXPECT_EQ(unmanaged.s.sim.transfer_count(), 0u);
    EXPECT_EQ(st_get_blade_bayid(&unmanaged.tree.module, &unmanaged.lm75, nullptr), TAVIK_BAD_PARAMS);
}

// The answer is given twice, as the return value and through the pointer, and the two must agree.
// The type is set on the tree's root, not on the module.
TEST(StChipPass, FixedSystems) {
    const struct {
        uint32_t type;
        int32_t fixed;
    } cases[] = {{SUBSYS_ZM127, 1}, {SUBSYS_ZM131, 1}, {SUBSYS_ZM172, 1}, {SUBSYS_ZM173, 1},
                 {SUBSYS_ZM171, 0}, {SUBSYS_ZM180, 0}, {SUBSYS_ZM164, 0}};
    for (const auto& c : cases) {
        tavik::test::SmallTree tree;
        tree.root.slot.subsystem_type = c.type;
        // The start value -1 is neither answer, so an output left unwritten is caught for the
        // types that expect 0 too.
        int32_t fixed = -1;
        EXPECT_EQ(st_is_fixed(&tree.root, &fixed), c.fixed) << c.type;
        EXPECT_EQ(fixed, c.fixed) << c.type;
    }
    tavik::test::SmallTree tree;
    int32_t fixed = -1;
    EXPECT_EQ(st_is_fixed(nullptr, &fixed), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_is_fixed(&tree.root, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(fixed, -1);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
