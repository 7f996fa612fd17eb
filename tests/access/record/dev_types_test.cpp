// The device-type table: the rules every row keeps, and the catalogue boards against it
// (each CPLD gets a register map, each LPC CPLD finds the row it binds through).

#include "access/record/dev_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "access/bus/id_maps.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/names.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

bool has(const dev_type_row& row, uint32_t families) {
    return (row.families & families) == families;
}

TEST(DevTypeTable, EveryRowKeepsTheFamilyRules) {
    for (uint32_t t = 0; t < static_cast<uint32_t>(DEV_TYPE_COUNT); ++t) {
        const dev_type_row* p = dev_type_row_of(t);
        ASSERT_NE(nullptr, p) << t;
        const dev_type_row& row = *p;
        SCOPED_TRACE(std::to_string(t) + " " + (row.name ? row.name : "(no name)"));
        EXPECT_EQ(t, row.type);
        ASSERT_NE(nullptr, row.name);
        EXPECT_NE('\0', row.name[0]);
        EXPECT_TRUE(row.width == 0 || row.width == 1 || row.width == 2 || row.width == 4);

        if (!row.desc) {
            // A type the device layer cannot open has nothing else to say.
            EXPECT_EQ(0u, row.families);
            EXPECT_EQ(nullptr, row.create);
            EXPECT_EQ(nullptr, row.destroy);
            continue;
        }
        // Only the descriptions that name the access kind are formats.
        const bool is_format = std::strstr(row.desc, "%s") != nullptr;
        EXPECT_EQ(is_format, has(row, DT_DESC_ACCESS));
        EXPECT_EQ(is_format ? 1 : 0,
                  static_cast<int>(std::count(row.desc, row.desc + std::strlen(row.desc), '%')));

        // Over LPC go the CPLDs that sit on the LPC bus and the three CPLD multiplexers.
        static const std::set<uint32_t> lpc = {36, 38, 39, 40, 42, 49, 50, 51, 55, 71, 74, 75, 80, 88};
        static const std::set<uint32_t> cpld_muxes = {49, 50, 51};
        EXPECT_EQ(has(row, DT_LPC), lpc.count(t) == 1);
        if (has(row, DT_LPC)) {
            EXPECT_EQ(has(row, DT_CPLD), cpld_muxes.count(t) == 0);
            EXPECT_EQ(has(row, DT_RAW_WRITE), cpld_muxes.count(t) == 1);
        }
        if (has(row, DT_PINS)) {
            EXPECT_TRUE(has(row, DT_GPIO) || has(row, DT_CPLD));
        }
        if (has(row, DT_PINLESS)) {
            EXPECT_FALSE(has(row, DT_PINS));
        }
        if (has(row, DT_ASIC_CLIENT)) {
            EXPECT_TRUE(has(row, DT_ASIC_DRIVER));
        }
        if (has(row, DT_ASIC_DRIVER)) {
            EXPECT_TRUE(has(row, DT_ASIC));
        }
        if (has(row, DT_FIT_MIN_VER)) {
            EXPECT_TRUE(has(row, DT_ASIC));
        }
        if (has(row, DT_QD_KW)) {
            EXPECT_TRUE(has(row, DT_ASIC_DRIVER));
        }
        // The board exception narrows the consumed-power family; it never stands alone.
        if (has(row, DT_POWER_CONSUMED_NOT_ZM186)) {
            EXPECT_TRUE(has(row, DT_POWER_CONSUMED));
        }
        if (has(row, DT_FAN_THRESHOLDS)) {
            EXPECT_TRUE(has(row, DT_FAN_SPEED | DT_FAN_CTRL));
        }
        // Alarm words, batteries and firmware burning are power-supply matters.
        if (has(row, DT_ALARM) || has(row, DT_BATTERY) || has(row, DT_FW_BURN)) {
            EXPECT_TRUE(has(row, DT_POWER_SUPPLIED | DT_ALARM));
        }

        // A CPLD that the open binds to the LPC window names the row it binds through, and
        // only LPC CPLDs do.
        if (row.lpc_row || row.lpc_desc) {
            EXPECT_TRUE(has(row, DT_LPC | DT_CPLD));
        }
        if (has(row, DT_LPC | DT_CPLD) && row.create) {
            EXPECT_NE(nullptr, row.lpc_row);
        }

        // The kind of catalogue data goes with the family and the driver.
        if (has(row, DT_GPIO)) {
            EXPECT_EQ(dev_data::gpio_topology, row.data);
            EXPECT_NE(nullptr, row.create);
            EXPECT_NE(nullptr, row.destroy);
        }
        if (row.data == dev_data::cpld_map) {
            EXPECT_TRUE(has(row, DT_CPLD));
        }
        if (row.data == dev_data::attr_rows || row.data == dev_data::gpio_topology) {
            EXPECT_NE(nullptr, row.create);
        }
        // Whatever a close releases, the open made.
        if (row.destroy) {
            EXPECT_NE(nullptr, row.create);
        }
    }
    EXPECT_EQ(nullptr, dev_type_row_of(DEV_TYPE_COUNT));
    EXPECT_FALSE(dev_type_has(DEV_TYPE_COUNT, DT_CPLD));
}

TEST(DevTypeTable, ADriverOverrideLastsForItsScope) {
    const dev_type_row* row = dev_type_row_of(CPLD_TOR);
    auto create = [](i2c_dev*, const void*, std::unique_ptr<driver_state>*) -> tavik_status {
        return TAVIK_OK;
    };
    {
        dev_type_driver_override scope(CPLD_TOR, {create, nullptr});
        EXPECT_EQ(static_cast<dev_create_fn>(create), dev_type_driver_of(CPLD_TOR).create);
        EXPECT_EQ(nullptr, dev_type_driver_of(CPLD_TOR).destroy);
        EXPECT_EQ(row->create, dev_type_driver_of(CPLD_TOR_42).create);
    }
    EXPECT_EQ(row->create, dev_type_driver_of(CPLD_TOR).create);
    EXPECT_EQ(row->destroy, dev_type_driver_of(CPLD_TOR).destroy);
    EXPECT_EQ(nullptr, dev_type_driver_of(DEV_TYPE_COUNT).create);
}

// Every (board, parent) pair a buildable system opens, and every board on its own.
std::set<std::pair<uint32_t, uint32_t>> board_uses() {
    std::set<std::pair<uint32_t, uint32_t>> uses;
    for (uint32_t t = 0; t < static_cast<uint32_t>(SUBSYSTEM_TYPE_COUNT); ++t) {
        subsystem_devs_info d{};
        board_settings s{};
        if (st_lookup_subsystem_devs_info(t, SUBSYS_UNKNOWN, &d, &s) == TAVIK_OK)
            uses.insert({t, SUBSYS_UNKNOWN});
    }
    for (uint32_t sys = 0; sys < static_cast<uint32_t>(SYSTEM_TYPE_COUNT); ++sys) {
        uint32_t mgmt = 0;
        if (!catalogue_has_system(sys) || com_get_mgmt_by_sys_type(sys, &mgmt) != TAVIK_OK ||
            !uses.count({mgmt, SUBSYS_UNKNOWN}))
            continue;
        system_extra_info e{};
        if (get_system_extra_info(sys, &e) != TAVIK_OK)
            continue;
        for (uint32_t i = 0; i < e.num_of_slots; ++i)
            uses.insert({e.slots[i].subsystem_type, mgmt});
    }
    return uses;
}

// What the open of a catalogue device needs from its board: a type it can open, the
// register map of a CPLD whose driver reads one, and the window row of an LPC CPLD.
TEST(DevTypeTable, CatalogueBoardsGiveEveryCpldItsMapAndBindingRow) {
    int cpld_rows = 0, lpc_rows = 0;
    for (const auto& [type, parent] : board_uses()) {
        subsystem_devs_info d{};
        board_settings s{};
        ASSERT_EQ(TAVIK_OK, st_lookup_subsystem_devs_info(type, parent, &d, &s));
        for (uint32_t i = 0; i < d.num_of_devs; ++i) {
            const i2c_dev_desc& dev = d.devs[i];
            SCOPED_TRACE(std::string(subsys_type_name(static_cast<int>(type))) + " in " +
                         subsys_type_name(static_cast<int>(parent)) + ": " + dev.name);
            const dev_type_row* row = dev_type_row_of(dev.type);
            ASSERT_NE(nullptr, row);
            EXPECT_NE(nullptr, row->desc);
            if (row->data == dev_data::cpld_map) {
                ++cpld_rows;
                EXPECT_TRUE(d.cpld_map1 || s.cpld_tor_map);
            }
            if (row->lpc_row) {
                ++lpc_rows;
                const i2c_dev_desc* window = nullptr;
                EXPECT_EQ(TAVIK_OK, st_find_i2c_dev_info(d.devs, d.num_of_devs, row->lpc_row, &window))
                    << row->lpc_row;
            }
        }
    }
    EXPECT_GT(cpld_rows, 0);
    EXPECT_GT(lpc_rows, 0);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
