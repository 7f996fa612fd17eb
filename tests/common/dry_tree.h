/*
 * Builds a subsystem tree for a test in two steps: the constructor fills the slot and status from
 * the system type, and open() hands both to st_open, which sets root. children() reads that root,
 * so it needs a successful open() first. The destructor closes the tree only when root was set, so
 * an object that was never opened can simply go out of scope.
 */
#pragma once

// A tree of any system the catalogue can build, opened as the management interface opens a
// dry run that does not read FRUs: no device is touched.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "access/bus/id_maps.h"
#include "access/record/i2c_dev.h"
#include "tree/catalogue.h"
#include "tree/st_open.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace tavik::test {

inline uint32_t mgmt_of(uint32_t system) {
    uint32_t mgmt = 0;
    EXPECT_EQ(com_get_mgmt_by_sys_type(system, &mgmt), TAVIK_OK) << system;
    return mgmt;
}

struct DryTree {
    explicit DryTree(uint32_t system, uint8_t master_mode = 0, char** ignore = nullptr,
                     int32_t ignore_count = 0) {
        slot.name = "";
        slot.alias = "Chassis";
        slot.subsystem_type = mgmt_of(system);
        st_init_subsystem_status(&status, 1, 1, 0, 0, 0, 2, 0, int32_t(system), 1, 1, 0, master_mode ? 1 : 0,
                                 master_mode, 1, 1, 0, 0x82);
        // Only the pointer is stored here, so the caller's array must stay alive until open() has
        // returned.
        status.ignore_list = ignore;
        status.ignore_count = ignore_count;
    }
    // A copy would hold the same root and close it a second time.
    DryTree(const DryTree&) = delete;
    DryTree& operator=(const DryTree&) = delete;
    tavik_status open(uint8_t* reason = nullptr) {
        return st_open(&root, &slot, &stream, nullptr, "", nullptr, status, 0, 0, reason);
    }
    ~DryTree() {
        if (root)
            st_close(root, 0);
    }
    std::vector<subsystem*> children() const {
        subsystem** list = nullptr;
        int32_t count = 0;
        EXPECT_EQ(st_get_children_list(root, &list, &count), TAVIK_OK);
        return std::vector<subsystem*>(list, list + count);
    }
    bus_stream stream{-1};
    subsystem_slot slot{};
    subsystem_status status{};
    subsystem* root = nullptr;
};

}  // namespace tavik::test
