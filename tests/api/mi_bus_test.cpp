// The bus calls of the management interface on simulated chassis: the stuck-bus probe, the
// resets, the device address, the ASIC count and the reset cause.
#include "api/mi_bus.h"

#include <gtest/gtest.h>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/api/sim_handle.h"

namespace {

using tavik::sim::SimScope;
using tavik::test::SimHandle;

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

}  // namespace
