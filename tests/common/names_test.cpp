// Printed names of status codes, device, board and chassis types, and ISP status bytes.

#include "common/names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/enums.h"

namespace {
namespace TAVIK_UNITY_ID {

// Pins each count to a literal, so adding or removing an enumerator fails here until the number is
// changed on purpose. The loops then check that the two type tables have a non-empty name in every
// row up to their count.
TEST(EnumNames, TableSizes) {
    EXPECT_EQ(TAVIK_STATUS_COUNT, 114);
    EXPECT_EQ(DEV_TYPE_COUNT, 91);
    EXPECT_EQ(SUBSYSTEM_TYPE_COUNT, 104);
    EXPECT_EQ(SYSTEM_TYPE_COUNT, 67);
    // A row missing from a table's initializer leaves a null name at its end.
    for (int t = 0; t < SUBSYSTEM_TYPE_COUNT; ++t) {
        // This has to be an ASSERT: the next line reads the first character and would dereference
        // a null row.
        ASSERT_NE(g_subsys_type_names[t], nullptr) << t;
        EXPECT_NE(g_subsys_type_names[t][0], '\0') << t;
    }
    for (int t = 0; t < SYSTEM_TYPE_COUNT; ++t) {
        ASSERT_NE(g_sys_type_names[t], nullptr) << t;
        EXPECT_NE(g_sys_type_names[t][0], '\0') << t;
    }
    EXPECT_STREQ(g_subsys_type_names[SUBSYSTEM_TYPE_COUNT - 1], "UNKNOWN");
    EXPECT_STREQ(g_sys_type_names[SYS_UNDEFINED], "UNDEFINED");
    EXPECT_STREQ(g_sys_type_names[SYSTEM_TYPE_COUNT - 1], "UNKNOWN");
}

// Ties each count to its last enumerator: GearBox_Temp is 90, so the count must be 91. An
// enumerator added after the last one breaks the equality.
TEST(EnumNames, LastEnumeratorsMatchCounts) {
    EXPECT_EQ(GearBox_Temp + 1, DEV_TYPE_COUNT);
    EXPECT_EQ(SUBSYS_UNKNOWN + 1, SUBSYSTEM_TYPE_COUNT);
    EXPECT_EQ(SYS_UNKNOWN + 1, SYSTEM_TYPE_COUNT);
    EXPECT_EQ(SYS_UNDEFINED, 65);
}

// The status is cut to its low byte first, and a byte past the table then takes the last name. So
// 256 + 9 becomes 9, TAVIK_CR_ERROR, while -1 becomes 255, which is above 113 and gives
// TAVIK_DEVICE_EXIST.
TEST(EnumNames, StatusNamesAreTheEnumeratorsByLowByte) {
    struct Case {
        int status;
        const char* name;
    } cases[] = {
        {0, "TAVIK_OK"},
        {5, "TAVIK_BAD_PARAMS"},
        {55, "TAVIK_BAD_NUM_OF_HASH_MEM"},
        {112, "TAVIK_UNSPECIFIED_ERR"},
        {113, "TAVIK_DEVICE_EXIST"},
        {200, "TAVIK_DEVICE_EXIST"},
        {255, "TAVIK_DEVICE_EXIST"},
        {256, "TAVIK_OK"},
        {256 + 9, "TAVIK_CR_ERROR"},
        {-1, "TAVIK_DEVICE_EXIST"},
        {-256, "TAVIK_OK"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(status_name(c.status), c.name) << c.status;
    }
}

// Unlike status codes, type values are not cut to a byte: a negative one gets its own text and one
// at or above the count gives UNKNOWN. For subsystems 103 is the table's own last row and 104 is
// out of range, yet both print the same word.
TEST(EnumNames, OutOfRangeRules) {
    struct Case {
        // The three lookups share one signature, so a single table can drive them all.
        const char* (*lookup)(int);
        int value;
        const char* name;
    } cases[] = {
        {dev_type_name, -3, "UNKNOWN (NEGATIVE VALUE)"},
        {dev_type_name, 91, "UNKNOWN"},
        {dev_type_name, 90, "GearBox_Temp"},
        {dev_type_name, 0, "ZR4"},
        {dev_type_name, 29, "CPLD"},
        {dev_type_name, 30, "CPLD"},
        {dev_type_name, 8, "24LC02"},
        {dev_type_name, 68, "QD-INTER"},
        {dev_type_name, 80, "CPLD LED"},
        {dev_type_name, 88, "CPLD GearBox"},
        {subsys_type_name, 103, "UNKNOWN"},
        {subsys_type_name, 104, "UNKNOWN"},
        {subsys_type_name, 0, "ZM101"},
        {subsys_type_name, 11, "ZM102_MGMT"},
        {subsys_type_name, 92, "QUISSEL FAN"},
        {subsys_type_name, -1, "UNKNOWN (NEGATIVE VALUE)"},
        {sys_type_name, 65, "UNDEFINED"},
        {sys_type_name, 66, "UNKNOWN"},
        {sys_type_name, 67, "UNKNOWN"},
        {sys_type_name, 0, "ZM102"},
        {sys_type_name, 58, "ZM169"},
        {sys_type_name, -100, "UNKNOWN (NEGATIVE VALUE)"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.lookup(c.value), c.name) << c.value;
    }
}

// The count is an exclusive bound: with two names, 1 is the last valid index and 2 is already
// UNKNOWN. With a count of 0 even index 0 is out of range, although the array has an entry there.
TEST(EnumNames, GenericLookupBoundaries) {
    const char* const names[] = {"A", "B"};
    EXPECT_STREQ(enum_value_name(0, names, 2), "A");
    EXPECT_STREQ(enum_value_name(1, names, 2), "B");
    EXPECT_STREQ(enum_value_name(2, names, 2), "UNKNOWN");
    EXPECT_STREQ(enum_value_name(-1, names, 2), "UNKNOWN (NEGATIVE VALUE)");
    EXPECT_STREQ(enum_value_name(0, names, 0), "UNKNOWN");
}

// The printed names are matched against catalogue and command-line text, so the
// duplicated names must stay duplicated and every other name must be distinct.
TEST(EnumNames, DuplicatedPrintedNamesAreExactlyTheKnownOnes) {
    // insert() reports false in .second when the name was already seen. The result is a set, so a
    // name used three times still appears once, and the test does not notice a further repeat of a
    // name already listed. Entries must not be null, since std::string cannot be built from a null
    // pointer.
    auto duplicates = [](const char* const* names, int count) {
        std::set<std::string> seen, dup;
        for (int i = 0; i < count; i++) {
            if (!seen.insert(names[i]).second) {
                dup.insert(names[i]);
            }
        }
        return dup;
    };
    // Device names are gathered through the lookup function into an array of pointers, the form
    // the lambda takes; the other tables are passed directly.
    std::vector<const char*> dev_names;
    for (int t = 0; t < DEV_TYPE_COUNT; t++) {
        dev_names.push_back(dev_type_name(t));
    }
    EXPECT_EQ(duplicates(dev_names.data(), DEV_TYPE_COUNT),
              (std::set<std::string>{"ZR4", "ZR3", "PS", "CPLD", "CPLD_MGMT", "CPLD_PORT", "CPLD_TOR"}));
    EXPECT_EQ(duplicates(g_subsys_type_names, SUBSYSTEM_TYPE_COUNT),
              (std::set<std::string>{"ZM102_MGMT", "FAN", "PS", "ZM114", "ZM164", "ZM180"}));
    EXPECT_EQ(duplicates(g_sys_type_names, SYSTEM_TYPE_COUNT), (std::set<std::string>{"ZM169"}));
    // No status name repeats, so a printed name identifies exactly one code.
    EXPECT_EQ(duplicates(g_status_names, TAVIK_STATUS_COUNT), std::set<std::string>{});
}

// A number in an enumerator's name is its value in some cases, such as CPLD_30 and SUBSYS_FAN_85,
// but not in others: DEV_24LC02 is 8 and SUBSYS_400W_PS is 51.
TEST(EnumNames, EnumeratorsForUnusualNames) {
    EXPECT_EQ(DEV_24LC02, 8);
    EXPECT_EQ(DEV_24LC512, 12);
    EXPECT_EQ(CPLD_30, 30);
    EXPECT_EQ(CPLD_MGMT_40, 40);
    EXPECT_EQ(QD_INTER, 68);
    EXPECT_EQ(CPLD_LED, 80);
    EXPECT_EQ(QD_THERM, 86);
    EXPECT_EQ(SUBSYS_400W_PS, 51);
    EXPECT_EQ(SUBSYS_FAN_85, 85);
    EXPECT_EQ(SUBSYS_CPLD_FAN, 97);
    EXPECT_EQ(SYS_ZM169_58, 58);
    EXPECT_EQ(SYS_Lunkett, 55);
}

// Only the low byte counts, so 0x130 reads as 0x30, and -1 becomes 0xFF, which has no name. The
// codes have gaps: 0x34 lies between named values and must still give the unknown text, as must
// 0x3C just past the run.
TEST(EnumNames, IspStatusNames) {
    struct Case {
        int status;
        const char* name;
    } cases[] = {
        {0x30, "ISP no Error"},
        {0x31, "ISP Checksum Error"},
        {0x32, "ISP Write to flash memory Error"},
        {0x33, "ISP Incorrect image (incorrect SOH,EOF)"},
        {0x34, "Unknown status"},
        {0x35, "ISP Incorrect image checksum"},
        {0x36, "ISP Busy"},
        {0x37, "ISP Timeout"},
        {0x38, "ISP Timeout1"},
        {0x39, "Image Area Erase Error"},
        {0x3A, "Pass-through received checksum error"},
        {0x3B, "Pass-through received command incorrect"},
        {0x3C, "Unknown status"},
        {0x51, "No in Programming Mode"},
        {0, "Unknown status"},
        {0x130, "ISP no Error"},
        {-1, "Unknown status"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(isp_status_name(c.status), c.name) << std::hex << c.status;
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
