// Self-check of the kernel-driven chips' name tables against the catalogue's attribute tables.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "drivers/dc_dc_brick.h"
#include "drivers/kernel_monitors.h"
#include "drivers/lm5066.h"
#include "drivers/regulators.h"
#include "tree/catalogue/filled.h"

namespace {
namespace TAVIK_UNITY_ID {

size_t count_of(const char* const* names) {
    size_t n = 0;
    while (names[n])
        ++n;
    return n;
}

// Each table has the size of its chip, and no file name twice.
TEST(KernelChipTables, NameTablesHaveTheirSizesAndNoDuplicates) {
    const struct {
        const char* const* names;
        size_t size;
    } tables[] = {{kLm90AttrNames, 8},
                  {kLm87AttrNames, 14},
                  {kLm5066AttrNames, 26},
                  {kRegulatorAttrNames, 120},
                  {kBrickAttrNames, 52}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.names[0]);
        EXPECT_EQ(count_of(t.names), t.size);
        std::set<std::string> seen(t.names, t.names + count_of(t.names));
        EXPECT_EQ(seen.size(), t.size);
    }
    EXPECT_STREQ(kRegulatorAttrNames[119], "mfr_model");
    EXPECT_STREQ(kBrickAttrNames[51], "curr3_max_alarm");
    EXPECT_STREQ(kLm5066AttrNames[21], "temp1_input");
}

// The create looks every catalogue row's id up in its chip's name table: an id past the
// table would read beyond it.
TEST(KernelChipTables, CatalogueIdsIndexTheirChipsTable) {
    const struct {
        const char* kind;
        const char* const* names;
    } chips[] = {{"UCD9224", kRegulatorAttrNames},
                 {"TPS53679", kRegulatorAttrNames},
                 {"LM5066", kLm5066AttrNames},
                 {"BRICK", kBrickAttrNames},
                 {"LM90", kLm90AttrNames}};
    int checked = 0;
    for (const attr_table_ref& t : g_attr_tables) {
        for (const auto& chip : chips) {
            if (strcmp(t.kind, chip.kind) != 0)
                continue;
            const size_t size = count_of(chip.names);
            for (const sysfs_attr_row* r = t.rows; r->attr_id != SYSFS_ATTR_END; ++r) {
                if (r->attr_id == SYSFS_ATTR_GROUP)
                    continue;
                EXPECT_LT(r->attr_id, size) << t.kind << " " << (r->alias ? r->alias : "");
                // A raw row moves at most a data word, or a block's count and two bytes.
                if (r->attr_acc & SYSFS_ACC_RAW) {
                    EXPECT_LE(r->length, 3) << t.kind << " " << r->alias;
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
}

// The paged regulators select a raw rail's page by writing PMBus PAGE (command 0x00, one
// byte) through the group's attribute 0: every group with a raw rail has that row, and every
// page row is that write, not a "page" file no driver has.
TEST(KernelChipTables, RawPagedRailsHaveARawPageRow) {
    const struct {
        const char* kind;
        std::set<uint32_t> paged;  // attribute ids of the rails that sit on a page
    } chips[] = {{"UCD9224", {2, 12, 22}}, {"TPS53679", {12, 22}}};
    int page_rows = 0;
    for (const attr_table_ref& t : g_attr_tables) {
        for (const auto& chip : chips) {
            if (strcmp(t.kind, chip.kind) != 0)
                continue;
            for (const sysfs_attr_row* group = t.rows; group->attr_id != SYSFS_ATTR_END;) {
                const sysfs_attr_row* page = nullptr;
                bool raw_rail = false;
                const sysfs_attr_row* r = group + 1;
                for (; r->attr_id != SYSFS_ATTR_END && r->attr_id != SYSFS_ATTR_GROUP; ++r) {
                    if (r->attr_id == 0)
                        page = r;
                    raw_rail = raw_rail || (chip.paged.count(r->attr_id) && (r->attr_acc & SYSFS_ACC_RAW));
                }
                SCOPED_TRACE(std::string(t.kind) + " group " + std::to_string(int(group->min)));
                if (raw_rail) {
                    EXPECT_NE(page, nullptr);
                }
                if (page) {
                    EXPECT_TRUE(page->attr_acc & SYSFS_ACC_RAW);
                    EXPECT_EQ(page->offset, 0x00);
                    EXPECT_EQ(page->length, 1);
                    ++page_rows;
                }
                group = r;
            }
        }
    }
    EXPECT_GT(page_rows, 0);
}

// An LM5066 row's alias names the quantity its attribute file holds: the temperature reading
// is "temp1_input", not one of its limits or alarms.
TEST(KernelChipTables, Lm5066AliasesNameTheirFiles) {
    const struct {
        const char* alias;
        const char* file;
    } expect[] = {{"IIN", "curr1_input"},
                  {"PIN", "power1_input"},
                  {"TEMP", "temp1_input"},
                  {"TEMP_MAX", "temp1_max"},
                  {"TEMP_CRIT", "temp1_crit"},
                  {"TEMP_MAX_ALARM", "temp1_max_alarm"},
                  {"PIN_RESET", "power1_reset_history"}};
    int checked = 0;
    for (const attr_table_ref& t : g_attr_tables) {
        if (strcmp(t.kind, "LM5066") != 0)
            continue;
        for (const sysfs_attr_row* r = t.rows; r->attr_id != SYSFS_ATTR_END; ++r) {
            if (r->attr_id == SYSFS_ATTR_GROUP || !r->alias)
                continue;
            for (const auto& e : expect) {
                if (strcmp(r->alias, e.alias) != 0)
                    continue;
                EXPECT_STREQ(kLm5066AttrNames[r->attr_id], e.file) << r->alias;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 20);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
