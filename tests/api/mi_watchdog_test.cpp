// The watchdog operations of the management interface: argument checks, and the forward to
// the tree's root.
#include "api/mi_watchdog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "api/mi_handle.h"
#include "api/mi_interrupts.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "sim/watchdogs.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

// Calls the watchdog and interrupt operations one after another with a null handle and expects
// TAVIK_BAD_PARAMS from each. The output variables are shared between the calls because their
// contents are not checked.
TEST(MiWatchdog, EveryOperationRefusesANullHandle) {
    tavik::sim::SimScope s;
    wd_config cfg[4] = {};
    uint8_t count = 0;
    int32_t c = 0;
    uint32_t mask = 0;
    st_int_info ints[2] = {};
    uint8_t buf[16] = {};
    irq_signal_event events[2] = {};
    const uint8_t vector[3] = {1, 1, 0};
    subsystem_irq_signal out[8] = {};
    // The calls sit in a table so that one loop can check them and print the index of the one that
    // failed. get_system_class does not return a tavik_status, so its result is cast to fit.
    const std::function<tavik_status()> calls[] = {
        [&] { return mi_watchdog_config(nullptr, cfg); },
        [&] { return mi_watchdog_enable(nullptr, 0xF, 1, 0); },
        [&] { return mi_watchdog_disable(nullptr, 0xF); },
        [&] { return mi_get_watchdogs_capability(nullptr, &count, &c, &c, &c, &c); },
        [&] { return mi_clear_watchdog(nullptr, 0, 0); },
        [&] { return mi_get_watchdog_counter(nullptr, 0, &count); },
        [&] { return mi_modify_watchdog_timer(nullptr, 0, 10); },
        [&] { return mi_kick_gpio_wd_pin(nullptr, 0, 0); },
        [&] { return mi_subscribe_interrupts(nullptr, 255, 0, 1); },
        [&] { return mi_subscribe_ha_interrupts(nullptr, 0); },
        [&] { return mi_subsystem_presence_force(nullptr, 0); },
        [&] { return mi_interrupts_rx_handler(nullptr, nullptr, buf); },
        [&] { return mi_get_all_irq_signals(nullptr, buf, events); },
        [&] { return mi_get_subsystem_irq_signals(nullptr, 255, 0, vector, out, &count); },
        [&] { return mi_enable_interrupts(nullptr, 0); },
        [&] { return mi_interrupts_register_process(nullptr); },
        [&] { return mi_interrupts_unregister_process(nullptr); },
        [&] { return mi_connect_interrupts(nullptr, &c, &c); },
        [&] { return mi_disconnect_interrupts(nullptr, 3); },
        [&] { return mi_get_interrupts_digest(nullptr, 255, &mask, &mask); },
        [&] { return mi_get_interrupts_capability(nullptr, 255, &mask, &mask); },
        [&] { return mi_set_interrupts_capability(nullptr, 255, 0x8); },
        [&] { return mi_set_interrupts(nullptr, 255, 0x8); },
        [&] { return tavik_status(get_system_class(nullptr)); },
        [&] { return mi_get_interrupts(nullptr, ints, 2, &c, 0); },
    };
    for (size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(calls[i](), TAVIK_BAD_PARAMS) << i;
    // The refusal must come before any access: after the whole table the simulated host has
    // counted no hardware call.
    EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
}

// Uses a handle put together by hand, with nothing but a root, instead of an opened one. This
// shows that the operations need only the handle's root, and lets the test look at the root's
// wd_fd directly.
TEST(MiWatchdog, ForwardsToTheRoot) {
    tavik::sim::SimScope s;
    tavik::sim::SimWatchdogs dogs;
    dogs.install(s.sim, 1);
    subsystem root;
    root.shndl = ROOT_SHNDL;
    mi_handle handle;
    handle.root = &root;

    uint8_t count = 0;
    int32_t c = 0;
    // One missing output pointer is refused before the feature is looked at: the same call with
    // all pointers set gets as far as TAVIK_UNSUPPORTED_FEATURE on this bare root.
    EXPECT_EQ(mi_get_watchdogs_capability(&handle, &count, &c, &c, nullptr, &c), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_watchdogs_capability(&handle, &count, &c, &c, &c, &c), TAVIK_UNSUPPORTED_FEATURE);
    EXPECT_EQ(mi_watchdog_config(&handle, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_kick_gpio_wd_pin(&handle, 1, 1), TAVIK_OK);
    EXPECT_EQ(mi_subsystem_presence_force(&handle, 1), TAVIK_OK);
    // Index 0 of the interface is the simulated watchdog 1. The clear comes before any enable and
    // must still reach the device with exactly one write.
    EXPECT_EQ(mi_clear_watchdog(&handle, 0, 0), TAVIK_OK);
    EXPECT_EQ(dogs.watchdog(1).written.size(), 1u);
    // The indexes run from 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(mi_clear_watchdog(&handle, 4, 0), TAVIK_BAD_PARAMS);
    // The enable takes a bit mask, not an index: 0x1 selects watchdog 0, whose descriptor is then
    // kept in wd_fd[0]. The disable puts -1 back, the mark of a slot that is not open.
    EXPECT_EQ(mi_watchdog_enable(&handle, 0x1, 1, 0), TAVIK_OK);
    EXPECT_GE(root.wd_fd[0], 0);
    EXPECT_EQ(mi_watchdog_disable(&handle, 0x1), TAVIK_OK);
    EXPECT_EQ(root.wd_fd[0], -1);
}

// The management board of the simulated chassis carries the watchdogs its map names; the
// devices a handle keeps open close with the handle.
TEST(MiWatchdog, ChassisWatchdogsThroughAnOpenHandle) {
    tavik::sim::SimScope s;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(s.sim, SYS_ZM171, chassis));
    // The simulated watchdogs are numbered from 1, so number 5 would be one more than the four the
    // capability query reports below.
    EXPECT_FALSE(s.sim.exists(tavik::sim::watchdog_path(5)));
    mi_handle* handle = nullptr;
    {
        tavik::sim::CapturedOutput quiet;
        ASSERT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0), TAVIK_OK);
    }
    uint8_t count = 0;
    int32_t caps[4] = {};
    ASSERT_EQ(mi_get_watchdogs_capability(handle, &count, &caps[0], &caps[1], &caps[2], &caps[3]), TAVIK_OK);
    EXPECT_EQ(count, 4);
    for (int32_t cap : caps)
        EXPECT_EQ(cap, 0x83);

    // Mask 0xF has bits 0 to 3 set and so enables all four watchdogs in one call.
    ASSERT_EQ(mi_watchdog_enable(handle, 0xF, 1, 0), TAVIK_OK);
    // The descriptors are copied out because the handle and its root may not be used after
    // mi_close, and the last check needs the numbers.
    int kept[4];
    for (int i = 0; i < 4; ++i) {
        kept[i] = handle->root->wd_fd[i];
        // Each watchdog gets a different counter so that a mixed-up index shows: for i = 2,
        // watchdog 3 is set to 12 and index 2 must read 12 back.
        chassis.watchdogs->set_counter(i + 1, uint8_t(10 + i));
        EXPECT_EQ(mi_clear_watchdog(handle, uint32_t(i), 0), TAVIK_OK);
        uint8_t counter = 0;
        EXPECT_EQ(mi_get_watchdog_counter(handle, uint32_t(i), &counter), TAVIK_OK);
        EXPECT_EQ(counter, 10 + i);
        // The clear is a single byte of 0. Comparing the whole record also proves that neither the
        // enable nor the counter read wrote anything to the device.
        EXPECT_EQ(chassis.watchdogs->watchdog(i + 1).written, std::vector<uint8_t>{0});
    }
    EXPECT_EQ(mi_modify_watchdog_timer(handle, 2, 147), TAVIK_OK);
    // Index 2 is watchdog 3. One ioctl in its whole record means that the timer change made it,
    // and that the enable, the clear and the counter read before it added none.
    EXPECT_EQ(chassis.watchdogs->watchdog(3).ioctls.size(), 1u);
    mi_close(handle);
    struct stat st;
    // fstat on the simulated host fails for a descriptor that is no longer open, which shows that
    // mi_close released all four without a disable call.
    for (int fd : kept)
        EXPECT_NE(s.sim.fstat(fd, &st), 0) << fd;
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
