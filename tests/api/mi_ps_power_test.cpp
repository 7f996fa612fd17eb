// The supplies of a simulated TOLVEK_648 through the handle: each one's power, feed and input
// class, the chassis' supplied power and the health of all supplies, healthy, with one
// supply failing, and with none seated.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::ChassisOptions;
using tavik::sim::SimScope;

// Builds a simulated chassis, opens a management handle on it and gives the tests below a way to
// turn a supply number into a subsystem handle. Each test picks the chassis' state through the
// options, checks that the open succeeded, then compares the power and health calls with fixed
// figures. Output values are preset to something other than the expected answer where a test must
// tell a written result from an untouched one.
struct OpenedTolvek {
    explicit OpenedTolvek(const ChassisOptions& options = {}) {
        built = tavik::sim::build_chassis(scope.sim, SYS_ZM165, chassis, options);
        tavik::sim::CapturedOutput quiet;
        // A failed build skips the open, so rc keeps its initial TAVIK_ERROR and a test that
        // checks only rc still stops.
        if (built)
            rc = mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0);
    }
    ~OpenedTolvek() {
        if (handle)
            mi_close(handle);
    }
    // A failed lookup marks the test failed but does not end it, because a gtest ASSERT cannot be
    // used in a function that returns a value.
    uint32_t supply(int n) {
        uint32_t shndl = 0;
        EXPECT_EQ(mi_get_subsystem_by_name(handle, ("/PS" + std::to_string(n)).c_str(), &shndl), TAVIK_OK)
            << n;
        return shndl;
    }
    // Members are destroyed in reverse order, so the simulator scope outlives the chassis built in
    // it; the destructor body has closed the handle before either goes.
    SimScope scope;
    tavik::sim::Chassis chassis;
    bool built = false;
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
};

// Slot names as the chassis options take them, without the leading slash that the lookup by name
// uses.
std::set<std::string> all_supplies() {
    std::set<std::string> slots;
    for (int n = 1; n <= 10; ++n)
        slots.insert("PS" + std::to_string(n));
    return slots;
}

TEST(MiPsPower, HealthyChassis) {
    OpenedTolvek t;
    ASSERT_TRUE(t.built);
    ASSERT_EQ(t.rc, TAVIK_OK);
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        int32_t type = 0;
        int32_t watts = 0;
        // Starts at -1 because 0 is a real answer for the grid.
        int32_t grid = -1;
        int32_t volt = -1;
        EXPECT_EQ(mi_get_ps_supplied_power(t.handle, t.supply(n), &type, &watts), TAVIK_OK);
        EXPECT_EQ(type, int32_t(SUBSYS_TOLVEK_PS));
        EXPECT_EQ(watts, 2500);
        EXPECT_EQ(mi_get_ps_grid(t.handle, t.supply(n), &type, &grid), TAVIK_OK);
        // Supplies 1 to 5 hang on grid 0 and 6 to 10 on grid 1.
        EXPECT_EQ(grid, n > 5 ? 1 : 0);
        EXPECT_EQ(mi_get_ps_voltage(t.handle, t.supply(n), &type, &volt), TAVIK_OK);
        EXPECT_EQ(volt, 1);
    }
    uint32_t watts = 0;
    EXPECT_EQ(mi_get_system_supplied_power(t.handle, &watts), TAVIK_OK);
    // Ten supplies at 2500 W each.
    EXPECT_EQ(watts, 25000u);
    uint8_t all_good = 0;
    EXPECT_EQ(mi_is_all_ps_good_health(t.handle, &all_good), TAVIK_OK);
    EXPECT_EQ(all_good, 1);
    // The chassis' base and every powered module's figure.
    watts = 77;
    EXPECT_EQ(mi_get_system_consumed_power(t.handle, &watts), TAVIK_OK);
    EXPECT_EQ(watts, 12348u);

    // A module that is no supply, and the arguments the calls require.
    uint32_t fan = 0;
    ASSERT_EQ(mi_get_subsystem_by_name(t.handle, "/FAN1", &fan), TAVIK_OK);
    int32_t type = -1;
    int32_t out = -1;
    EXPECT_EQ(mi_get_ps_supplied_power(t.handle, fan, &type, &out), TAVIK_UNSUPPORTED_SUBSYS);
    // The grid call refuses a fan with the system code, where its two siblings answer with the
    // subsystem code.
    EXPECT_EQ(mi_get_ps_grid(t.handle, fan, &type, &out), TAVIK_UNSUPPORTED_SYS);
    EXPECT_EQ(mi_get_ps_voltage(t.handle, fan, &type, &out), TAVIK_UNSUPPORTED_SUBSYS);
    // One check covers all three refusals, since they share this output.
    EXPECT_EQ(out, -1);
    EXPECT_EQ(mi_get_ps_supplied_power(t.handle, 200, &type, &out), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_ps_supplied_power(t.handle, t.supply(1), nullptr, &out), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_ps_grid(t.handle, t.supply(1), &type, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_ps_voltage(nullptr, t.supply(1), &type, &out), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_system_supplied_power(t.handle, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_system_supplied_power(nullptr, &watts), TAVIK_BAD_PARAMS);
}

TEST(MiPsPower, OneSupplyFailing) {
    ChassisOptions bad;
    bad.bad_health = {"PS3"};
    OpenedTolvek t(bad);
    ASSERT_EQ(t.rc, TAVIK_OK);
    uint32_t watts = 0;
    EXPECT_EQ(mi_get_system_supplied_power(t.handle, &watts), TAVIK_OK);
    // The failing supply drops out of the sum: 9 x 2500 = 22500.
    EXPECT_EQ(watts, 22500u);
    uint8_t all_good = 1;
    EXPECT_EQ(mi_is_all_ps_good_health(t.handle, &all_good), TAVIK_OK);
    EXPECT_EQ(all_good, 0);
    int32_t type = 0;
    int32_t ps_watts = 1234;
    // The status is still TAVIK_OK here, so a caller can't tell from it alone that no wattage was
    // written.
    EXPECT_EQ(mi_get_ps_supplied_power(t.handle, t.supply(3), &type, &ps_watts), TAVIK_OK);
    EXPECT_EQ(ps_watts, 1234) << "a failing supply leaves the caller's value";
}

TEST(MiPsPower, NoSupplySeated) {
    ChassisOptions none;
    none.pulled = all_supplies();
    OpenedTolvek empty(none);
    ASSERT_EQ(empty.rc, TAVIK_OK);
    uint32_t watts = 77;
    EXPECT_EQ(mi_get_system_supplied_power(empty.handle, &watts), TAVIK_OK);
    // The 77 is overwritten: an empty chassis is a sum of zero, not an error.
    EXPECT_EQ(watts, 0u);
    uint8_t all_good = 0;
    EXPECT_EQ(mi_is_all_ps_good_health(empty.handle, &all_good), TAVIK_OK);
    // With nothing seated there is no supply in bad health, so the answer is good.
    EXPECT_EQ(all_good, 1);
    int32_t type = 0;
    int32_t ps_watts = 1234;
    // The name of a pulled supply still resolves to a handle; it is the reading that reports the
    // absence, unlike the failing supply's TAVIK_OK.
    EXPECT_EQ(mi_get_ps_supplied_power(empty.handle, empty.supply(1), &type, &ps_watts),
              TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(ps_watts, 1234);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
