// Regulator status on the simulated CPLD: the status nibble reduced to two bits, the pin of a
// CPU module named after its slot, the parent's monitoring device, the CPLD kinds read as
// nothing, and the regulator list of a module.

#include "drivers/tps_status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/cpld.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::DebugLevel;

constexpr int kBus = 9;
constexpr uint8_t kAddr = 0x61;
constexpr uint8_t kStatusReg = 0x50;

// The module's monitoring CPLD: the status nibble of the board in the high half of one
// register, that of the CPU module "CPU Brd" in the low half.
struct MonitorBoard {
    // Builds a complete, working monitor that belongs to no subsystem yet; a test attaches it with
    // put_on, or leaves it loose to check the answer when none is found.
    MonitorBoard() {
        regs = {cpld_reg_info{"TPS_STATUS_REG", 0, 0, 0, kStatusReg, INFO, 0, 0x00, {}, "TPS"}};
        // The CPLD_PIN_END row closes the table. It stays last even when a test removes the rows
        // before it.
        pins = {
            gpio_pin_info{"N/E", "N/E", "TPS_STATUS", INFO, 0, 4, 0, 1, CPLD_FIXUP_NONE},
            gpio_pin_info{"N/E", "N/E", "TPS_STATUS:CPU Brd", INFO, 0, 0, 0, 1, CPLD_FIXUP_NONE},
            gpio_pin_info{"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE},
        };
        // The map stores raw pointers into the two vectors, so neither may reallocate while the
        // map is in use, and a board must not be copied or moved: the copy's map would still point
        // into the original.
        map = cpld_reg_map{"INT_MONITOR", 1, 0, pins.data(), nullptr, nullptr, regs.data()};
        chip = std::make_shared<tavik::sim::CpldChip>(map);
        s.sim.add_chip(kBus, kAddr, chip);
        monitor.dev_info.name = "INT_MONITOR";
        monitor.dev_info.type = CPLD_MODULE;
        monitor.width = 1;
        std::unique_ptr<driver_state> st;
        // A constructor cannot use the ASSERT macros, which return from a void function, so a
        // failed create is recorded and construction goes on.
        EXPECT_EQ(cpld_create(&monitor, &map, CPLD_MODULE, 3, kAddr, &st), TAVIK_OK);
        monitor.extra_info.set_state(std::move(st));
        devs = {&monitor};
    }
    // The monitor on `owner`, which then lists it as its only device.
    void put_on(subsystem& owner) {
        // The owner borrows the storage of devs, so the board must outlive any use of the tree
        // through that list.
        tree.place_i2c(monitor, kBus, kAddr, &owner);
        owner.i2c_devs_list = devs.data();
        owner.num_of_i2c_devs = 1;
    }

    // Members are destroyed in reverse order: the monitor and its driver state go before the map
    // and tables they were created from, and the simulated host goes last.
    tavik::sim::SimScope s;
    tavik::test::SmallTree tree;
    std::vector<cpld_reg_info> regs;
    std::vector<gpio_pin_info> pins;
    cpld_reg_map map{};
    std::shared_ptr<tavik::sim::CpldChip> chip;
    i2c_dev monitor;
    std::vector<i2c_dev*> devs;
};

TEST(TpsStatus, StatusNibbleOfTheModule) {
    // Each row sets the whole register and expects the low two bits of one nibble. 0x60 has high
    // nibble 6, binary 0110, giving 2. In the last row 0x5E separates the two pins: the low nibble
    // 0xE gives 2, while the high nibble 5 would give 1.
    const struct {
        const char* what;
        bool on_parent;
        uint32_t module_type;
        const char* slot;
        uint8_t reg;
        uint8_t want;
    } cases[] = {
        {"nibble 0x6 is an I2C failure", false, SUBSYS_ZM180, "S01", 0x60, 2},
        {"nibble 0x3 is in progress", false, SUBSYS_ZM180, "S01", 0x3F, 3},
        {"the parent's monitor", true, SUBSYS_ZM180, "S01", 0x51, 1},
        {"a CPU module reads its slot's pin", true, SUBSYS_CPU_X86_COMEX, "CPU Brd", 0x5E, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorBoard b;
        b.tree.module.slot.subsystem_type = c.module_type;
        b.tree.module.slot.name = c.slot;
        b.put_on(c.on_parent ? b.tree.root : b.tree.module);
        b.chip->set_reg(kStatusReg, c.reg);
        uint8_t status = 0xFF;
        ASSERT_EQ(id_get_tps_status(&b.tree.module, &status), TAVIK_OK);
        EXPECT_EQ(status, c.want);
    }
    char pin[128];
    tavik::test::SmallTree tree;
    tree.module.slot.subsystem_type = SUBSYS_CPU_X86_COMEX;
    tree.module.slot.name = "CPU Brd";
    // The slot name stays "CPU Brd" for both calls, so the change of result comes from the
    // subsystem type alone.
    tps_status_pin_name(pin, sizeof(pin), &tree.module);
    EXPECT_STREQ(pin, "TPS_STATUS:CPU Brd");
    tree.module.slot.subsystem_type = SUBSYS_ZM180;
    tps_status_pin_name(pin, sizeof(pin), &tree.module);
    EXPECT_STREQ(pin, "TPS_STATUS");
}

TEST(TpsStatus, MissingMonitorPinOrKind) {
    {
        SCOPED_TRACE("no monitor in the module and no parent");
        MonitorBoard b;
        uint8_t status = 7;
        DebugLevel quiet(0);
        // The root has no parent to fall back on, which gives a different error from a module
        // whose parent was searched in vain.
        EXPECT_EQ(id_get_tps_status(&b.tree.root, &status), TAVIK_UNSUPPORTED_SUBSYS);
    }
    {
        SCOPED_TRACE("no monitor in the module nor in its parent");
        MonitorBoard b;
        uint8_t status = 7;
        DebugLevel quiet(0);
        EXPECT_EQ(id_get_tps_status(&b.tree.module, &status), TAVIK_NOT_EXIST_DEV);
    }
    {
        SCOPED_TRACE("a map without the status pin keeps the caller's byte, cut to two bits");
        MonitorBoard b;
        // Erasing from the front shifts the END row down without reallocating, so the pointer held
        // in the map stays good and now sees an empty table.
        b.pins.erase(b.pins.begin(), b.pins.begin() + 2);
        // The state made by the constructor dates from the full table, so it is dropped and a new
        // one created from the shortened table.
        b.monitor.extra_info.reset();
        std::unique_ptr<driver_state> st;
        ASSERT_EQ(cpld_create(&b.monitor, &b.map, CPLD_MODULE, 3, kAddr, &st), TAVIK_OK);
        b.monitor.extra_info.set_state(std::move(st));
        b.put_on(b.tree.module);
        // 0x0E is binary 1110, so its low two bits give 2. The call still succeeds, with no bus
        // transfer.
        uint8_t status = 0x0E;
        EXPECT_EQ(id_get_tps_status(&b.tree.module, &status), TAVIK_OK);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(b.s.sim.transfer_count(), 0u);
    }
    {
        SCOPED_TRACE("the CPLD kinds without status pins answer without reading");
        tavik::sim::SimScope s;
        i2c_dev port;
        port.dev_info.type = CPLD_PORT;
        port.bus_type = BUS_TYPE_FW;
        uint8_t value = 0;
        EXPECT_EQ(tps_get_input_val_by_comp(&port, "TPS_STATUS", &value), TAVIK_OK);
        EXPECT_EQ(value, 0);
        port.dev_info.type = LM75;
        EXPECT_EQ(tps_get_input_val_by_comp(&port, "TPS_STATUS", &value), TAVIK_UNSUPPORTED_DEV);
        // The device type is still LM75, so getting TAVIK_ERROR instead of TAVIK_UNSUPPORTED_DEV
        // shows that an unknown bus type decides the result first.
        port.bus_type = 7;
        EXPECT_EQ(tps_get_input_val_by_comp(&port, "TPS_STATUS", &value), TAVIK_ERROR);
        EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
    }
}

TEST(TpsStatus, RegulatorsOfAModule) {
    // The counts lie below, at and just above the limit of four regulators.
    for (int n : {2, 4, 5}) {
        SCOPED_TRACE(std::to_string(n) + " regulators");
        tavik::test::SmallTree tree;
        tree.module.display_name = "/S03";
        // One extra device makes room for the CPLD at index 1, leaving exactly n regulators. With
        // n = 2 the devices are regulator 0, CPLD 1 and regulator 2.
        std::vector<i2c_dev> devs(size_t(n) + 1);
        std::vector<std::string> names;
        std::vector<i2c_dev*> list;
        // All names are in place before any c_str() is taken below, because growing the vector
        // could move the strings and leave the devices with dangling pointers.
        for (int i = 0; i <= n; ++i)
            names.push_back("ASIC1 VoltMonitor" + std::to_string(i));
        for (size_t i = 0; i < devs.size(); ++i) {
            devs[i].dev_info.type = i == 1 ? CPLD_MODULE : TPS53679;
            devs[i].dev_info.name = names[i].c_str();
            list.push_back(&devs[i]);
        }
        tree.module.i2c_devs_list = list.data();
        tree.module.num_of_i2c_devs = int32_t(list.size());
        dev_name_list names_out;
        // The non-zero fill makes stale bytes visible: a zero count or an empty name afterwards
        // must have been written by the call, even when it fails.
        memset(&names_out, 0x5A, sizeof(names_out));
        DebugLevel errors(1);
        CapturedOutput capture;
        const tavik_status rc = get_all_tps(&tree.root, &tree.module, &names_out);
        const std::string out = capture.out();
        if (n > 4) {
            EXPECT_EQ(rc, TAVIK_BAD_SUBSYSTEM);
            EXPECT_EQ(names_out.count, 0u);
            EXPECT_EQ(out, "-E- tavik: get_all_tps tps_num 5 for subsystem /S03 greater 4\n");
            continue;
        }
        EXPECT_EQ(rc, TAVIK_OK);
        EXPECT_EQ(out, "");
        ASSERT_EQ(names_out.count, uint32_t(n));
        EXPECT_STREQ(names_out.names[0], "ASIC1 VoltMonitor0");
        EXPECT_STREQ(names_out.names[1], "ASIC1 VoltMonitor2") << "the CPLD is no regulator";
        // Only n = 2 gets here; entry 2 is the first one past the names found.
        if (n < 4) {
            EXPECT_EQ(names_out.names[n][0], '\0') << "the list was cleared first";
        }
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
