// The test program's entry: the simulated host is installed before any test runs.
#include <gtest/gtest.h>

#include "sim/sim_host.h"

// The simulated host is in force before any test runs, so no test ever reaches the
// machine's buses, ports or files through the host layer.
int main(int argc, char** argv) {
    tavik::sim::SimHost base;
    tavik::ScopedHost guard(base);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
