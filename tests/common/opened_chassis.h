#pragma once

// A simulated chassis opened as tavik opens it without a system name, with its modules by slot
// name and the chassis' chips by role, for tests that change modules while the tree is open.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/subsystem.h"

namespace tavik::test {

struct OpenedChassis {
    explicit OpenedChassis(int32_t system, const sim::ChassisOptions& options = {}) {
        built = sim::build_chassis(scope.sim, system, chassis, options);
        EXPECT_TRUE(built) << system;
        if (built) {
            DebugLevel quiet_level(0);
            sim::CapturedOutput quiet;
            rc = mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0);
        }
        EXPECT_EQ(rc, TAVIK_OK) << system;
    }
    ~OpenedChassis() {
        if (handle)
            mi_close(handle);
    }
    OpenedChassis(const OpenedChassis&) = delete;
    OpenedChassis& operator=(const OpenedChassis&) = delete;

    subsystem* root() const { return handle ? handle->root : nullptr; }
    // The record in the slot now (a refresh replaces it).
    subsystem* module(const std::string& slot) const {
        for (int32_t i = 0; handle && i < handle->root->num_of_subsystems; ++i) {
            subsystem* child = handle->root->subsystems_list[i];
            if (child && child->slot.name && slot == child->slot.name)
                return child;
        }
        return nullptr;
    }
    uint32_t shndl(const std::string& slot) const {
        subsystem* m = module(slot);
        EXPECT_NE(m, nullptr) << slot;
        return m ? m->shndl : 0;
    }
    // The management board's CPLD in its LPC window: the first one the chassis placed.
    sim::CpldChip& mgmt_cpld() const { return *chassis.cplds.front(); }
    // A card's own CPLD, by its device's hierarchical name ("/S03/CPLD_MODULE").
    sim::CpldChip* card_cpld(const std::string& slot) const {
        auto it = chassis.chips.find("/" + slot + "/CPLD_MODULE");
        return it == chassis.chips.end() ? nullptr : dynamic_cast<sim::CpldChip*>(it->second.get());
    }

    sim::SimScope scope;
    sim::Chassis chassis;
    bool built = false;
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
};

}  // namespace tavik::test
