// The bus calls of the management interface on simulated chassis: the stuck-bus probe, the
// resets, the device address, the ASIC count and the reset cause.
#include "api/mi_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/api/sim_handle.h"
#include "tests/common/debug_level.h"
#include "tests/tree/cpld_chassis.h"
#include "tree/catalogue.h"
#include "tree/st_devices.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimScope;
using tavik::test::DebugLevel;
using tavik::test::SimHandle;
using Bytes = std::vector<uint8_t>;

// A handle on a chassis without hardware.
struct DryHandle {
    explicit DryHandle(int32_t system) {
        rc = mi_opend(&handle, system, &stream, nullptr, 0, MI_OPEN_DRY_RUN | MI_OPEN_NO_FRU_DETECT, nullptr,
                      0, 0);
    }
    ~DryHandle() {
        if (handle)
            mi_close(handle);
    }
    SimScope s;
    bus_stream stream{-1};
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
};

// Each attempt of the interface is a full probe of the management board's EEPROM (five reads):
// a free bus costs one transfer, a stuck one all twenty-five.
TEST(MainBusStuck, OneProbeWhenFreeAllFiveAttemptsWhenStuck) {
    struct Case {
        bool stuck;
        int failures;  // transfers that fail before the bus answers
        tavik_status rc;
        size_t transfers;
    } cases[] = {
        {false, 0, TAVIK_OK, 1},
        {false, 7, TAVIK_OK, 8},  // the second attempt gets an answer at its third read
        {true, 0, TAVIK_I2C_BUS_IS_STUCK, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transfers);
        SimHandle h(SYS_ZM171);
        ASSERT_NE(h.handle, nullptr);
        h.s.sim.stick_bus(8, c.stuck);
        h.s.sim.fail_bus_next(8, c.failures);
        h.s.sim.clear_transfers();
        EXPECT_EQ(mi_is_main_bus_stuck(h.handle), c.rc);
        EXPECT_EQ(h.s.sim.transfer_count(), c.transfers);
        for (const auto& t : h.s.sim.transfers())
            EXPECT_EQ(t.bus, 8);
    }
    EXPECT_EQ(mi_is_main_bus_stuck(nullptr), TAVIK_BAD_PARAMS);
}

TEST(MainBusStuck, DryRunHandleTouchesNoBus) {
    SimScope s;
    s.sim.stick_bus(8);
    mi_handle* h = nullptr;
    bus_stream stream{-1};
    ASSERT_EQ(
        mi_opend(&h, SYS_ZM171, &stream, nullptr, 0, MI_OPEN_DRY_RUN | MI_OPEN_NO_FRU_DETECT, nullptr, 0, 0),
        TAVIK_OK);
    s.sim.reset_calls();
    EXPECT_EQ(mi_is_main_bus_stuck(h), TAVIK_OK);
    EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
    mi_close(h);
}

// The bus number goes above the 7-bit address.
TEST(DeviceIdentity, AddressAndLocalPciAccess) {
    DryHandle t(SYS_ZM171);
    ASSERT_EQ(t.rc, TAVIK_OK);
    uint32_t dhndl = 0;
    ASSERT_EQ(mi_get_dev_by_name(t.handle, "/FRU_EEPROM", &dhndl), TAVIK_OK);
    uint32_t address = 0;
    EXPECT_EQ(mi_get_dev_address(t.handle, dhndl, &address), TAVIK_OK);
    EXPECT_EQ(address, 0x0851u);
    ASSERT_EQ(mi_get_dev_by_name(t.handle, "/FAN1/FRU_EEPROM", &dhndl), TAVIK_OK);
    i2c_dev* dev = nullptr;
    ASSERT_EQ(st_get_global_i2c_dev_by_hndl(t.handle->root, dhndl, &dev), TAVIK_OK);
    dev->dev_info.bus_id = 12;
    EXPECT_EQ(mi_get_dev_address(t.handle, dhndl, &address), TAVIK_OK);
    EXPECT_EQ(address, 0x0C50u);
    EXPECT_EQ(mi_get_dev_address(t.handle, dhndl, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_NE(mi_get_dev_address(t.handle, 0xFFFF, &address), TAVIK_OK);

    uint32_t pci = 0;
    EXPECT_EQ(mi_get_local_pci_access(t.handle, &pci), TAVIK_OK);
    EXPECT_EQ(pci, 18100u);
    EXPECT_EQ(t.s.sim.transfer_count(), 0u);
}

// The ASICs of the root and its cards on the chassis types that count them; the others are
// refused before anything is written.
TEST(DeviceIdentity, MaxNumberOfAsics) {
    mi_handle unsupported;
    unsupported.system_type = SYS_GEN_BOX;
    uint8_t count = 0xAB;
    EXPECT_EQ(mi_get_max_num_of_qd_devs(&unsupported, &count), TAVIK_UNSUPPORTED_SYS);
    EXPECT_EQ(count, 0xAB);

    SimHandle h(SYS_ZM169);
    ASSERT_NE(h.handle, nullptr);
    ASSERT_EQ(h.handle->system_type, SYS_ZM169);
    uint32_t expected = h.handle->root->num_of_asics;
    for (int32_t i = 0; i < h.handle->root->num_of_subsystems; ++i)
        expected += h.handle->root->subsystems_list[i]->num_of_asics;
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(mi_get_max_num_of_qd_devs(h.handle, &count), TAVIK_OK);
    EXPECT_EQ(count, expected);
    EXPECT_EQ(mi_get_max_num_of_qd_devs(h.handle, nullptr), TAVIK_BAD_PARAMS);
}

// The causes through the root CPLD's registers; notices only with the print flag and at
// TAVIK_DEBUG 1 or more (never without the flag, even at 2). No register gives the third cause.
TEST(ResetCause, NoticesOnlyWhenAsked) {
    SimHandle h(SYS_ZM165);
    ASSERT_NE(h.handle, nullptr);
    subsystem_devs_info desc{};
    ASSERT_EQ(get_subsystem_devs_info(h.handle->root, &desc), TAVIK_OK);
    ASSERT_NE(desc.cpld_map1, nullptr);
    const tavik::test::CpldPinAt reg1 = tavik::test::cpld_pin_at(*desc.cpld_map1, "Reset_Cause_REG_1", INFO);
    const tavik::test::CpldPinAt reg2 = tavik::test::cpld_pin_at(*desc.cpld_map1, "Reset_Cause_REG_2", INFO);
    struct Case {
        uint8_t reg1, reg2;
        uint8_t print;
        int debug;
        uint32_t main_cause, ha_cause;
        const char* out;
    };
    const Case cases[] = {
        {0x40, 5, 0, 2, 0x40, 0, ""},
        {0x40, 5, 1, 0, 0x40, 0, ""},
        {0x40, 5, 1, 1, 0x40, 0,
         "-N- tavik: Reset Cause: Watch Dog\n"
         "-N- tavik: Reset Cause HA: Clean Reset Cause Register reset_cause_ha\n"},
        // Two causes at once, and an HA cause other than 0 and 128: no notice.
        {0x41, 3, 1, 1, 0x41, 0x40, ""},
        {0x00, 5, 1, 1, 0, 0, "-N- tavik: Reset Cause HA: Clean Reset Cause Register reset_cause_ha\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.reg1) << "/" << int(c.reg2) << " print " << int(c.print)
                                        << " debug " << c.debug);
        for (const auto& cpld : h.chassis.cplds) {
            if (cpld->has_reg(reg1.addr) && cpld->has_reg(reg2.addr)) {
                cpld->set_reg(reg1.addr, c.reg1);
                cpld->set_reg(reg2.addr, c.reg2);
            }
        }
        uint32_t main_cause = 0, ha_cause = 0, third = 0;
        std::string out;
        {
            DebugLevel level(c.debug);
            tavik::sim::CapturedOutput capture;
            EXPECT_EQ(mi_get_system_reset_cause(h.handle, c.print, &main_cause, &ha_cause, &third), TAVIK_OK);
            // Only the notices: at debug level 2 the layers below trace their reads too.
            const std::string all = capture.out();
            size_t at = 0;
            while ((at = all.find("-N- ", at)) != std::string::npos) {
                const size_t end = all.find('\n', at);
                out += all.substr(at, end + 1 - at);
                at = end;
            }
        }
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(main_cause, c.main_cause);
        EXPECT_EQ(ha_cause, c.ha_cause);
        EXPECT_EQ(third, 0xFFFFFFFFu);
    }
    uint32_t cause = 0;
    EXPECT_EQ(mi_get_system_reset_cause(h.handle, 0, &cause, nullptr, nullptr), TAVIK_BAD_PARAMS);
}

// Pin 0 of the expander at 0x20 on raw bus 0: made an output, driven low, then high; the
// other pins untouched. A failing transfer ends the pulse with its result.
TEST(GpioResetPulse, OnTheExpanderOfBusZero) {
    {
        SimScope s;
        auto expander = s.sim.add_register_file(0, 0x20, 1, 8, 0xFF);
        expander->set(2, {0xA5});
        EXPECT_EQ(mi_pulse_gpio_reset(), 0);
        EXPECT_EQ(expander->get(6, 1), Bytes{0xFE});
        EXPECT_EQ(expander->get(2, 1), Bytes{0xA5});
        std::vector<Bytes> writes;
        for (const auto& t : s.sim.transfers()) {
            EXPECT_EQ(t.bus, 0);
            if (t.msgs.size() == 1)
                writes.push_back(t.msgs[0].bytes);
        }
        EXPECT_EQ(writes, (std::vector<Bytes>{{6, 0xFE}, {2, 0xA4}, {2, 0xA5}}));
    }
    {
        SCOPED_TRACE("a short read of the configuration is read again");
        SimScope s;
        auto expander = s.sim.add_register_file(0, 0x20, 1, 8, 0xFF);
        expander->set(6, {0x3D});
        s.sim.strike_transfer(0, {.kind = tavik::sim::I2cFault::short_read, .keep = 0});
        EXPECT_EQ(mi_pulse_gpio_reset(), 0);
        EXPECT_EQ(expander->get(6, 1), Bytes{0x3C});
    }
    {
        SCOPED_TRACE("reads of the configuration that do not settle");
        SimScope s;
        auto expander = s.sim.add_register_file(0, 0x20, 1, 8, 0xFF);
        expander->set(6, {0x3D});
        for (int k : {0, 2})
            s.sim.add_fault(0, 0x20,
                            {.kind = tavik::sim::I2cFault::short_read, .reg = 6, .after = k, .times = 1});
        EXPECT_LT(mi_pulse_gpio_reset(), 0);
        EXPECT_EQ(s.sim.transfer_count(), 3u);
        EXPECT_EQ(expander->get(6, 1), Bytes{0x3D});
    }
    for (int good : {0, 1, 3, 4}) {
        SCOPED_TRACE(good);
        SimScope s;
        s.sim.add_register_file(0, 0x20, 1, 8, 0xFF);
        tavik::sim::I2cFault fault;
        fault.after = good;
        s.sim.add_fault(0, 0x20, fault);
        EXPECT_LT(mi_pulse_gpio_reset(), 0);
        EXPECT_EQ(s.sim.transfer_count(), size_t(good + 1));
    }
}

// The override of the other spine's reset on a ZM180 board: nothing driven, the wait kept.
TEST(OtherSpine, ResetOverrideOnABoardWithoutThePin) {
    SimHandle h(SYS_ZM182);
    ASSERT_NE(h.handle, nullptr);
    ASSERT_EQ(h.handle->root->slot.subsystem_type, uint32_t(SUBSYS_ZM180));
    h.s.sim.reset_calls();
    h.s.sim.clear_sleeps();
    h.s.sim.clear_transfers();
    EXPECT_EQ(mi_assert_other_spine_reset_ovrd(h.handle), TAVIK_OK);
    EXPECT_EQ(h.s.sim.sleeps_us(), std::vector<uint64_t>{200});
    const tavik::sim::HostCallCounts calls = h.s.sim.calls();
    EXPECT_EQ(calls.ports, 0u);
    EXPECT_EQ(calls.files, 0u);
    EXPECT_EQ(h.s.sim.transfer_count(), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
