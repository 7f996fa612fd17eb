// The host-platform calls of the management interface: no handle needed, missing outputs
// refused before anything runs.

#include "api/mi_host.h"

#include <gtest/gtest.h>

#include "sim/host_platform.h"
#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimScope;

// Drives the host calls with a null handle in three steps: successful reads, refusals while the
// simulator's run counter is watched, and last a retry of refused calls with their outputs filled
// in. The simulated platform must be added before the first call, because the expected values come
// from it.
TEST(MiHost, WorksWithoutHandleAndRefusesMissingOutputs) {
    SimScope s;
    tavik::sim::add_host_platform(s.sim);
    uint8_t cores = 0;
    ASSERT_EQ(mi_get_cpu_core_num(nullptr, &cores), TAVIK_OK);
    EXPECT_EQ(cores, 4);
    int32_t temp = 0;
    // Core 200 is far beyond the 4 cores just reported, so success shows that the core number is
    // not range-checked here.
    ASSERT_EQ(mi_get_cpu_temp(nullptr, 200, 1, &temp), TAVIK_OK) << "the package ignores the core";
    EXPECT_EQ(temp, 44000);
    uint32_t crit = 0, max = 0;
    ASSERT_EQ(mi_get_cpu_thresholds(nullptr, &crit, &max), TAVIK_OK);
    EXPECT_EQ(crit, 105000u);

    // Taken after the successful reads, so that anything they ran is not charged to the refusals.
    const size_t runs = s.sim.run_count();
    disk_health_info health{};
    EXPECT_EQ(mi_check_disk_health(nullptr, nullptr, &health), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_check_disk_health(nullptr, "sda", nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_cpu_core_num(nullptr, nullptr), TAVIK_BAD_PARAMS);
    // One usable output is not enough: crit is given, only max is null.
    EXPECT_EQ(mi_get_cpu_thresholds(nullptr, &crit, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_cpu_temp(nullptr, 0, 0, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_bios_version(nullptr, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_me_version(nullptr, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_bios_update(nullptr, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_check_disks(nullptr, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(s.sim.run_count(), runs) << "nothing ran";

    disk_list_info disks{};
    ASSERT_EQ(mi_get_check_disks(nullptr, &disks), TAVIK_OK);
    EXPECT_STREQ(disks.names[0], "sda");
    ASSERT_EQ(mi_check_disk_health(nullptr, "sda", &health), TAVIK_OK);
    EXPECT_EQ(health.power_on_hours, 12021u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
