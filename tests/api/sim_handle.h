#pragma once

// A management handle on a whole simulated chassis: the chassis of a system type built on a
// fresh simulated host, then opened as the front end opens it (the system found from its
// EEPROMs, or named).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace tavik::test {

struct SimHandle {
    // `named`: open with the system type given and without FRU detection.
    explicit SimHandle(int32_t system, bool named = false, const sim::ChassisOptions& options = {}) {
        EXPECT_TRUE(sim::build_chassis(s.sim, system, chassis, options));
        DebugLevel quiet(0);
        rc = mi_open(&handle, named ? system : int32_t(SYS_UNDEFINED), "/dev/i2c-1", "/dev/i2c-0",
                     named ? MI_OPEN_NO_FRU_DETECT : 0, nullptr, 0, 0);
        EXPECT_EQ(rc, TAVIK_OK);
    }
    ~SimHandle() {
        if (handle)
            mi_close(handle);
    }
    SimHandle(const SimHandle&) = delete;
    SimHandle& operator=(const SimHandle&) = delete;

    uint32_t module(const char* name) {
        uint32_t shndl = 0;
        EXPECT_EQ(mi_get_subsystem_by_name(handle, name, &shndl), TAVIK_OK) << name;
        return shndl;
    }
    uint32_t dev(const char* name) {
        uint32_t dhndl = 0;
        EXPECT_EQ(mi_get_dev_by_name(handle, name, &dhndl), TAVIK_OK) << name;
        return dhndl;
    }
    // The subsystem list the full dump uses: the root first.
    std::vector<uint32_t> subsystems() {
        std::vector<uint32_t> shndls(1024, 0);
        int32_t count = int32_t(shndls.size());
        EXPECT_EQ(mi_list_subsystems(handle, 255, shndls.data(), &count), TAVIK_OK);
        shndls.resize(size_t(count));
        return shndls;
    }

    sim::SimScope s;
    sim::Chassis chassis;
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
};

}  // namespace tavik::test
