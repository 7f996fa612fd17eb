// The board's watchdogs on simulated watchdog devices: capabilities from the catalogue's
// maps, the set-up check, kept-open devices, kicks, counters and timeouts, and the board's
// LPC CPLD.
#include "tree/st_watchdogs.h"

#include <gtest/gtest.h>
#include <linux/watchdog.h>

#include <cerrno>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "sim/watchdogs.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::FileOp;
using tavik::sim::SimScope;
using tavik::sim::SimWatchdogs;
using tavik::sim::watchdog_path;

// The catalogue's watchdog map for a board that has no parent. The result is null both for a type
// the look-up refuses and for a known board whose settings name no map, so callers can assign it
// straight to wd_map_row.
const wd_map* board_wd_map(uint32_t board_type) {
    subsystem_devs_info desc{};
    board_settings settings{};
    if (st_lookup_subsystem_devs_info(board_type, SUBSYS_UNKNOWN, &desc, &settings) != TAVIK_OK)
        return nullptr;
    return settings.wd_map_row;
}

// A management board with four watchdog devices and the CPLD that holds them.
struct WdBoard : tavik::test::SmallTree {
    WdBoard() {
        cpld.dev_info.name = "CPLD_TOR";
        cpld.dev_info.id = 0x12B;  // only the low byte names it
        cpld.dev_info.type = CPLD_TOR;
        cpld.bus_type = BUS_TYPE_LPC;
        cpld.parent_subsystem = &module;
        list[0] = &cpld;
        module.i2c_devs_list = list;
        module.num_of_i2c_devs = 1;
        module.wd_map_row = board_wd_map(SUBSYS_ZM153);
        // The simulated devices are numbered from 1, while wd_fd, the enable mask and the calls
        // count from 0: index 0 is watchdog(1) and index 3 is watchdog_path(4).
        dogs.install(s.sim, 4);
    }
    // The destructor body runs before any member is destroyed, so the simulated host still exists
    // when the kept descriptors are released.
    ~WdBoard() { st_release_watchdogs(&module); }
    // Asks the simulated host whether a descriptor is still open. A slot that keeps no device
    // holds -1, which counts as closed without a call to fstat.
    bool is_open(int fd) {
        struct stat st;
        return fd >= 0 && s.sim.fstat(fd, &st) == 0;
    }
    // Declared before dogs, because the devices are installed on this scope's host and members are
    // destroyed in reverse order.
    SimScope s;
    SimWatchdogs dogs;
    i2c_dev cpld;
    i2c_dev* list[1] = {};
};

TEST(Watchdogs, CapabilitiesFollowTheBoardsMap) {
    const struct {
        uint32_t board;
        tavik_status rc;
        uint8_t count;
        int32_t caps[4];
    } cases[] = {
        {SUBSYS_ZM128, TAVIK_OK, 1, {0x83, 0, 0, 0}},
        {SUBSYS_ZM153, TAVIK_OK, 4, {0x83, 0x83, 0x83, 0x83}},
        {SUBSYS_ZM160, TAVIK_UNSUPPORTED_FEATURE, 0xEE, {-1, -1, -1, -1}},  // a spine card: no map
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.board);
        subsystem board;
        board.wd_map_row = board_wd_map(k.board);
        // 0xEE and -1 are marks that a real answer would not leave behind. SUBSYS_ZM160 must
        // return them unchanged, while SUBSYS_ZM128 with its single watchdog must overwrite the
        // three unused capabilities with 0.
        uint8_t count = 0xEE;
        int32_t caps[4] = {-1, -1, -1, -1};
        EXPECT_EQ(st_get_watchdogs_capability(&board, &count, &caps[0], &caps[1], &caps[2], &caps[3]), k.rc);
        EXPECT_EQ(count, k.count);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(caps[i], k.caps[i]) << i;
    }
    subsystem board;
    uint8_t count = 0;
    int32_t c = 0;
    // One null output among otherwise good ones is enough for a refusal.
    EXPECT_EQ(st_get_watchdogs_capability(&board, &count, &c, &c, nullptr, &c), TAVIK_BAD_PARAMS);
}

TEST(Watchdogs, ConfigurationStopsAtATimerAboveTheLimitAndForgetsWhatItPassed) {
    WdBoard b;
    ASSERT_EQ(st_watchdog_enable(&b.module, 0xF, 1, 0), TAVIK_OK);
    // The descriptors are copied first, because the set-up replaces entries of wd_fd with -1 and
    // the test must still ask whether the old ones were closed.
    int kept[4];
    for (int i = 0; i < 4; ++i)
        kept[i] = b.module.wd_fd[i];

    // The timers are 100, 147, 148 and 0. They straddle the limit of this board: 147 is accepted
    // and 148 is refused, so the set-up stops at index 2.
    wd_config cfg[4] = {{1, 2, 100, 3, 1, 0}, {1, 2, 147, 3, 1, 0}, {1, 2, 148, 3, 1, 0}, {0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(st_watchdog_config(&b.module, cfg), TAVIK_BAD_PARAMS);
    // Indexes 0 and 1 passed before the failure, and their descriptors stay forgotten: an error
    // does not restore them. Indexes 2 and 3 were not passed and keep theirs.
    EXPECT_EQ(b.module.wd_fd[0], -1);
    EXPECT_EQ(b.module.wd_fd[1], -1);
    EXPECT_FALSE(b.is_open(kept[0]));  // forgotten descriptors are closed
    EXPECT_FALSE(b.is_open(kept[1]));
    EXPECT_EQ(b.module.wd_fd[2], kept[2]);
    EXPECT_EQ(b.module.wd_fd[3], kept[3]);
    EXPECT_TRUE(b.is_open(kept[2]));

    cfg[2].timer_value = 147;
    // The second run starts with indexes 0 and 1 already at -1, so forgetting a watchdog that is
    // not kept must succeed too.
    EXPECT_EQ(st_watchdog_config(&b.module, cfg), TAVIK_OK);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.module.wd_fd[i], -1);
    EXPECT_FALSE(b.is_open(kept[3]));
    EXPECT_TRUE(b.dogs.watchdog(1).written.empty());  // the set-up reaches no device
}

TEST(Watchdogs, ConfigurationNeedsTheMapAndItsDevice) {
    WdBoard b;
    // All-zero settings are acceptable in themselves, as the successful call below shows, so the
    // refusals here come from the argument, the device or the map.
    wd_config cfg[4] = {};
    EXPECT_EQ(st_watchdog_config(&b.module, nullptr), TAVIK_BAD_PARAMS);
    b.cpld.bus_type = BUS_TYPE_FS;
    EXPECT_EQ(st_watchdog_config(&b.module, cfg), TAVIK_BAD_PARAMS);
    // The holding device may sit on I2C as well as on LPC; BUS_TYPE_FS is the kind refused here.
    b.cpld.bus_type = BUS_TYPE_I2C;
    EXPECT_EQ(st_watchdog_config(&b.module, cfg), TAVIK_OK);
    // The fixture's id 0x12B has the low byte 0x2B, so 0x2C no longer matches the map's device id.
    b.cpld.dev_info.id = 0x2C;
    EXPECT_EQ(st_watchdog_config(&b.module, cfg), TAVIK_BAD_PARAMS);
    // The device id is still the wrong one, yet the answer changes from TAVIK_BAD_PARAMS, which
    // shows that a missing map is noticed before the device is looked for.
    b.module.wd_map_row = nullptr;
    EXPECT_EQ(st_watchdog_config(&b.module, cfg), TAVIK_UNSUPPORTED_FEATURE);
}

TEST(Watchdogs, KeepOpenUndoesItselfWhenADeviceFails) {
    WdBoard b;
    // With 0 as the third argument the call succeeds but keeps no descriptor; 1 asks for the
    // devices to stay open.
    EXPECT_EQ(st_watchdog_enable(&b.module, 0xF, 0, 0), TAVIK_OK);
    for (int fd : b.module.wd_fd)
        EXPECT_EQ(fd, -1);

    b.s.sim.fail_file(watchdog_path(3), FileOp::open, ENOENT);
    // Mask 0x5 selects indexes 0 and 2, that is devices 1 and 3. Device 3 cannot be opened, so
    // index 0 must not be left with a descriptor either.
    EXPECT_EQ(st_watchdog_enable(&b.module, 0x5, 1, 0), TAVIK_ERROR);
    for (int fd : b.module.wd_fd)
        EXPECT_EQ(fd, -1);

    // Mask 0x2 selects only index 1, device 2, so the failure still set on device 3 does not
    // matter.
    ASSERT_EQ(st_watchdog_enable(&b.module, 0x2, 1, 0), TAVIK_OK);
    int first = b.module.wd_fd[1];
    ASSERT_EQ(st_watchdog_enable(&b.module, 0x2, 1, 0), TAVIK_OK);  // overwritten: the old one closes
    EXPECT_FALSE(b.is_open(first));
    EXPECT_TRUE(b.is_open(b.module.wd_fd[1]));
    int second = b.module.wd_fd[1];
    EXPECT_EQ(st_watchdog_disable(&b.module, 0), TAVIK_OK);
    EXPECT_FALSE(b.is_open(second));
    EXPECT_EQ(b.module.wd_fd[1], -1);
}

TEST(Watchdogs, KickWritesOneZeroByteAndCounterReadsOne) {
    WdBoard b;
    // Clears the calls made while the fixture was built, so that the count below belongs to this
    // one kick.
    b.s.sim.reset_calls();
    EXPECT_EQ(st_clear_watchdog(&b.module, 0, 0), TAVIK_OK);
    EXPECT_EQ(b.dogs.watchdog(1).written, std::vector<uint8_t>{0});
    EXPECT_EQ(b.s.sim.calls().files, 3u);  // open, write, close
    EXPECT_EQ(b.module.wd_fd[0], -1);
    // Valid indexes are 0 to 3 on this board, which makes 4 the first one out of range.
    EXPECT_EQ(st_clear_watchdog(&b.module, 4, 0), TAVIK_BAD_PARAMS);

    b.dogs.set_counter(2, 0x37);
    uint8_t counter = 0;
    EXPECT_EQ(st_get_watchdog_counter(&b.module, 1, &counter), TAVIK_OK);
    EXPECT_EQ(counter, 0x37);
    EXPECT_EQ(st_get_watchdog_counter(&b.module, 1, nullptr), TAVIK_BAD_PARAMS);

    // A kept device is written through its descriptor, with no open of its own.
    ASSERT_EQ(st_watchdog_enable(&b.module, 0x4, 1, 0), TAVIK_OK);
    // The failure is set after the device was kept, so a kick that opened the path again would not
    // return TAVIK_OK.
    b.s.sim.fail_file(watchdog_path(3), FileOp::open, EACCES);
    EXPECT_EQ(st_clear_watchdog(&b.module, 2, 0), TAVIK_OK);
    EXPECT_EQ(st_clear_watchdog(&b.module, 2, 0), TAVIK_OK);
    EXPECT_EQ(b.dogs.watchdog(3).written, (std::vector<uint8_t>{0, 0}));
    EXPECT_TRUE(b.is_open(b.module.wd_fd[2]));

    b.s.sim.fail_file(watchdog_path(4), FileOp::open, ENOENT);
    // Index 3 is not kept, so both the kick and the counter read need an open of their own and
    // report its failure.
    EXPECT_EQ(st_clear_watchdog(&b.module, 3, 0), TAVIK_ERROR);
    EXPECT_EQ(st_get_watchdog_counter(&b.module, 3, &counter), TAVIK_ERROR);
}

TEST(Watchdogs, TimeoutGoesToTheDeviceAsItIs) {
    WdBoard b;
    EXPECT_EQ(st_modify_watchdog_timer(&b.module, 0, 138), TAVIK_OK);
    auto ioctls = b.dogs.watchdog(1).ioctls;
    ASSERT_EQ(ioctls.size(), 1u);
    EXPECT_EQ(ioctls[0].first, static_cast<unsigned long>(WDIOC_SETTIMEOUT));
    // The value arrives unscaled: 138 in, 138 in the ioctl.
    EXPECT_EQ(ioctls[0].second, 138);

    b.s.sim.remove_path(watchdog_path(2));
    std::string err;
    tavik_status rc;
    {
        // The inner block ends the capture before the checks run, so their own messages are not
        // swallowed; err is copied out for the same reason.
        CapturedOutput cap;
        rc = st_modify_watchdog_timer(&b.module, 1, 127);
        err = cap.err();
    }
    EXPECT_EQ(rc, TAVIK_INT_ERROR);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
    EXPECT_EQ(st_modify_watchdog_timer(&b.module, 4, 1), TAVIK_BAD_PARAMS);
}

TEST(Watchdogs, BoardsLpcCpld) {
    tavik::test::SmallTree t;
    i2c_dev sensor, i2c_cpld, lpc_cpld;
    sensor.dev_info.type = LM75;
    i2c_cpld.dev_info.type = CPLD;
    lpc_cpld.dev_info.type = CPLD_TOR;
    i2c_dev* list[3] = {&sensor, &i2c_cpld, &lpc_cpld};
    t.module.i2c_devs_list = list;
    // The list already holds the CPLD_TOR device as its third entry, but a count of 2 hides it.
    // The search must respect the count and must not settle for the plain CPLD.
    t.module.num_of_i2c_devs = 2;
    i2c_dev* out = nullptr;
    EXPECT_EQ(st_get_dev_lpc(&t.module, &out, nullptr), TAVIK_NOT_EXIST_DEV);
    t.module.num_of_i2c_devs = 3;
    EXPECT_EQ(st_get_dev_lpc(&t.module, &out, nullptr), TAVIK_OK);
    EXPECT_EQ(out, &lpc_cpld);
    EXPECT_EQ(st_get_dev_lpc(&t.module, nullptr, nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
