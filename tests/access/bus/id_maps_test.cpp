// Id maps: board pairing, HW_MGT_ID, leaf types, FRU EEPROM widths, trimming, signal indexes.
#include "access/bus/id_maps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/enums.h"
#include "common/log.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::DebugLevel;

// Several chassis can share one board, so this lookup does not simply reverse the one tested next.
// SUBSYS_ZM164 gives SYS_ZM165 here, while SYS_ZM168 maps back to SUBSYS_ZM164.
TEST(IdMaps, ManagementBoardToChassis) {
    struct Case {
        uint32_t mgmt;
        uint32_t sys;
    } cases[] = {
        {SUBSYS_ZM102_MGMT, SYS_ZM102},  {SUBSYS_ZM101, SYS_ZM101},
        {SUBSYS_ZM114, SYS_ZM136},  // shared board: the first chassis of the table
        {SUBSYS_ZM164, SYS_ZM165},       {SUBSYS_ZM169, SYS_ZM169},
        {SUBSYS_ZM180, SYS_ZM181},       {SUBSYS_GEN_BOX, SYS_GEN_BOX},
        {SUBSYS_UNKNOWN, SYS_UNDEFINED},
    };
    for (const auto& c : cases) {
        // A lookup that returned TAVIK_OK without storing a result would leave 0xDEAD here and
        // fail the second check, also for the unknown board.
        uint32_t sys = 0xDEAD;
        EXPECT_EQ(com_get_sys_type_by_mgmt(c.mgmt, &sys), TAVIK_OK) << c.mgmt;
        EXPECT_EQ(sys, c.sys) << c.mgmt;
    }
}

// SYS_UNDEFINED is a paired entry and succeeds with SUBSYS_UNKNOWN. It must not be confused with
// SYS_UNKNOWN, which the next test expects to fail.
TEST(IdMaps, ChassisToManagementBoard) {
    struct Case {
        uint32_t sys;
        uint32_t mgmt;
    } cases[] = {
        {SYS_ZM102, SUBSYS_ZM102_MGMT},  {SYS_ZM137, SUBSYS_ZM114},    {SYS_ZM139, SUBSYS_ZM114},
        {SYS_ZM168, SUBSYS_ZM164},       {SYS_ZM169_58, SUBSYS_ZM169}, {SYS_ZM182, SUBSYS_ZM180},
        {SYS_UNDEFINED, SUBSYS_UNKNOWN},
    };
    for (const auto& c : cases) {
        uint32_t mgmt = 0xDEAD;
        EXPECT_EQ(com_get_mgmt_by_sys_type(c.sys, &mgmt), TAVIK_OK) << c.sys;
        EXPECT_EQ(mgmt, c.mgmt) << c.sys;
    }
}

TEST(IdMaps, UnpairedTypesFailWithTheirNames) {
    tavik::sim::SimScope s;
    // Level 1 is set for the -E- lines compared below.
    DebugLevel on(1);
    uint32_t out = 0xDEAD;
    {
        tavik::sim::CapturedOutput cap;
        // The expected text has the display name ZM102_MGMT, without the _11 of the enumerator.
        EXPECT_EQ(com_get_sys_type_by_mgmt(SUBSYS_ZM102_MGMT_11, &out), TAVIK_UNSUPPORTED_SUBSYS);
        EXPECT_EQ(cap.out(), "-E- tavik: Failed to find system for the mgmt ZM102_MGMT\n");
    }
    {
        // A new capture per block keeps the board message out of this comparison. The two chassis
        // failures share one capture, so their lines must appear in call order.
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(com_get_mgmt_by_sys_type(SYS_ZM115, &out), TAVIK_UNSUPPORTED_SYS);
        EXPECT_EQ(com_get_mgmt_by_sys_type(SYS_UNKNOWN, &out), TAVIK_UNSUPPORTED_SYS);
        EXPECT_EQ(cap.out(),
                  "-E- tavik: Failed to find MGMT for the system ZM115\n"
                  "-E- tavik: Failed to find MGMT for the system UNKNOWN\n");
    }
    // One variable went through three failed lookups and still holds its start value: on failure
    // the output is left alone.
    EXPECT_EQ(out, 0xDEADu);
    // Both types have a pair in the tables above, so the null pointer alone causes
    // TAVIK_BAD_PARAMS.
    EXPECT_EQ(com_get_sys_type_by_mgmt(SUBSYS_ZM101, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(com_get_mgmt_by_sys_type(SYS_ZM101, nullptr), TAVIK_BAD_PARAMS);
}

// One id is looked up separately as a board and as a chassis, and either side may fail alone: 0x1
// has just a board, 0x4 just a chassis, 0x5 has both and 0x56 neither. The rows 0x0 and 0xFFFFFFFF
// are the ends of the 32-bit range and must fail cleanly on both sides.
TEST(IdMaps, HwMgtId) {
    struct Case {
        uint32_t id;
        tavik_status subsys_rc;
        uint32_t subsys;
        tavik_status sys_rc;
        uint32_t sys;
    } cases[] = {
        {0x1, TAVIK_OK, SUBSYS_ZM102_MGMT, TAVIK_AUTO_DETECT_FAILED, 0},
        {0x4, TAVIK_AUTO_DETECT_FAILED, 0, TAVIK_OK, SYS_ZM102},
        {0x5, TAVIK_OK, SUBSYS_ZM101, TAVIK_OK, SYS_ZM101},
        {0x47, TAVIK_OK, SUBSYS_ZM164, TAVIK_OK, SYS_ZM166},
        {0x55, TAVIK_OK, SUBSYS_ZM164, TAVIK_AUTO_DETECT_FAILED, 0},
        {0x6F, TAVIK_OK, SUBSYS_ZM169, TAVIK_OK, SYS_ZM169_58},
        {0x56, TAVIK_AUTO_DETECT_FAILED, 0, TAVIK_AUTO_DETECT_FAILED, 0},
        {0x74, TAVIK_OK, SUBSYS_ZM174, TAVIK_OK, SYS_ZM174},
        {0x0, TAVIK_AUTO_DETECT_FAILED, 0, TAVIK_AUTO_DETECT_FAILED, 0},
        {0xFFFFFFFF, TAVIK_AUTO_DETECT_FAILED, 0, TAVIK_AUTO_DETECT_FAILED, 0},
    };
    for (const auto& c : cases) {
        // Failing rows expect 0, which is this start value, so a failed lookup must not leave some
        // other type behind.
        uint32_t subsys = 0, sys = 0;
        EXPECT_EQ(com_get_subsys_type_by_hw_mgt_id(c.id, &subsys), c.subsys_rc) << c.id;
        EXPECT_EQ(com_get_sys_type_by_hw_mgt_id(c.id, &sys), c.sys_rc) << c.id;
        EXPECT_EQ(subsys, c.subsys) << c.id;
        EXPECT_EQ(sys, c.sys) << c.id;
    }
}

TEST(IdMaps, UnknownHwMgtIdMessage) {
    tavik::sim::SimScope s;
    DebugLevel on(1);
    tavik::sim::CapturedOutput cap;
    uint32_t out = 0;
    EXPECT_EQ(com_get_sys_type_by_hw_mgt_id(0x56, &out), TAVIK_AUTO_DETECT_FAILED);
    // Id 0x56 is unknown to this map too, so getting TAVIK_BAD_PARAMS shows that the pointer is
    // checked before the id is looked up. The call adds no line at level 1; the next test sees its
    // message at level 2.
    EXPECT_EQ(com_get_subsys_type_by_hw_mgt_id(0x56, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(cap.out(), "-E- tavik: Unknown HW MGT ID 0x56\n");
}

TEST(IdMaps, MissingOutputNamesTheCalledFunction) {
    tavik::sim::SimScope s;
    DebugLevel on(2);
    struct Case {
        const char* function;
        // Lambdas without captures convert to plain function pointers, which lets functions with
        // different parameters share one table.
        tavik_status (*call)();
    } cases[] = {
        {"com_get_subsys_type_by_hw_mgt_id", [] { return com_get_subsys_type_by_hw_mgt_id(0x1, nullptr); }},
        {"com_get_sys_type_by_hw_mgt_id", [] { return com_get_sys_type_by_hw_mgt_id(0x5, nullptr); }},
        {"com_get_sys_type_by_mgmt", [] { return com_get_sys_type_by_mgmt(SUBSYS_ZM101, nullptr); }},
        {"com_get_mgmt_by_sys_type", [] { return com_get_mgmt_by_sys_type(SYS_ZM101, nullptr); }},
        {"com_get_addr_width_of_fru_eeprom",
         [] { return com_get_addr_width_of_fru_eeprom(DEV_24LC02, static_cast<uint8_t*>(nullptr)); }},
    };
    for (const auto& c : cases) {
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(c.call(), TAVIK_BAD_PARAMS) << c.function;
        // With start position 0, rfind can match only at the beginning, so this is a prefix test.
        // The "(" closes the function name, and the text after it is left open.
        EXPECT_EQ(cap.out().rfind(std::string("-D- tavik: CHECK_PARAM: ") + c.function + "(", 0), 0u)
            << cap.out();
    }
}

TEST(IdMaps, LeafTypes) {
    // Runs two values past the last type, because numbers outside the enumeration must be answered
    // as "not a leaf" as well.
    for (uint32_t t = 0; t < SUBSYSTEM_TYPE_COUNT + 2; t++) {
        const bool leaf = t == SUBSYS_ZM112 || t == SUBSYS_ZM102_LEAF || t == SUBSYS_QD_LEAF ||
                          t == SUBSYS_ZM161 || t == SUBSYS_ZM163 || t == SUBSYS_ZM179;
        // The result is reversed from what the name suggests: 0 means leaf and 1 means anything
        // else, so a caller must compare with 0.
        EXPECT_EQ(com_is_leaf_subsys_type(t), leaf ? 0 : 1) << t;
    }
    // Bare numbers pin the enumerator values: the loop compares by name and would still pass if
    // the types were renumbered.
    EXPECT_EQ(com_is_leaf_subsys_type(2), 0);
    EXPECT_EQ(com_is_leaf_subsys_type(4), 1);
}

TEST(IdMaps, FruEepromOffsetWidth) {
    for (uint32_t t = 0; t < DEV_TYPE_COUNT + 1; t++) {
        // 0xAA is neither of the valid widths, so the failure branch can tell that nothing was
        // stored.
        uint8_t width = 0xAA;
        const tavik_status rc = com_get_addr_width_of_fru_eeprom(t, &width);
        // Device types are given by number here, which also fixes their enumerator values. Types
        // 8, 61, 62 and 70 take width 1, types 9 to 12 take width 2, and the rest are refused.
        if (t == 8 || t == 61 || t == 62 || t == 70) {
            EXPECT_EQ(rc, TAVIK_OK) << t;
            EXPECT_EQ(width, 1) << t;
        } else if (t >= 9 && t <= 12) {
            EXPECT_EQ(rc, TAVIK_OK) << t;
            EXPECT_EQ(width, 2) << t;
        } else {
            EXPECT_EQ(rc, TAVIK_INT_ERROR) << t;
            EXPECT_EQ(width, 0xAA) << t;
        }
    }
    EXPECT_EQ(com_get_addr_width_of_fru_eeprom(DEV_24LC02, nullptr), TAVIK_BAD_PARAMS);

    // The capture starts after the loop, so the many refusals there do not mix with the one
    // message compared below. It prints the type in decimal, 3 for LM75.
    tavik::sim::SimScope s;
    DebugLevel on(1);
    tavik::sim::CapturedOutput cap;
    uint8_t width = 0;
    EXPECT_EQ(com_get_addr_width_of_fru_eeprom(LM75, &width), TAVIK_INT_ERROR);
    EXPECT_EQ(cap.out(), "-E- tavik: Not supported dev type 3\n");
}

TEST(IdMaps, TrimTrailingBlanks) {
    struct Case {
        const char* in;
        size_t size;  // the text's length plus its terminator
        const char* out;
    } cases[] = {
        {"ABC   ", 7, "ABC"},    {"      ", 7, ""},
        {"A B  C", 7, "A B  C"}, {"AB  CD", 5, "AB"},  // cut at the size first, then the blanks
        {"ABC", 4, "ABC"},       {"", 1, ""},
    };
    for (const auto& c : cases) {
        char buf[16];
        // The text is copied without its terminator, so the function has to write one itself. For
        // "ABC" with size 4, buf[3] is still '#' and must become the end of the string.
        std::memset(buf, '#', sizeof(buf));
        std::memcpy(buf, c.in, std::strlen(c.in));
        char before[16];
        std::memcpy(before, buf, sizeof(buf));
        // For "AB  CD" with size 5, the last byte inside the size, buf[4], becomes the terminator.
        // That leaves "AB  ", and dropping the blanks gives "AB".
        EXPECT_EQ(com_trim_trailing_blanks(buf, c.size), 0);
        EXPECT_STREQ(buf, c.out) << c.in;
        // Bytes from c.size onwards lie outside the buffer the function was told about and must
        // keep their old content.
        EXPECT_EQ(std::memcmp(buf + c.size, before + c.size, sizeof(buf) - c.size), 0)
            << "wrote past the buffer for " << c.in;
    }
    // Size 0 leaves no room even for a terminator, and size - 1 would wrap around, so the function
    // must return without storing.
    char untouched = '#';
    EXPECT_EQ(com_trim_trailing_blanks(&untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
}

// The prefix picks a base and the number is added to it: leaf3 is 108 + 3 = 111. Some groups
// continue in a second range, so pwr12 is 48 + 12 = 60 but pwr13 jumps to 336. The number after
// asic has no effect, and prefixes are case-sensitive, so "Fan1" is not found.
TEST(IdMaps, SignalIndexByName) {
    struct Case {
        const char* name;
        uint32_t sys;
        // The event matters together with the system: fan4 on SYS_ZM166 is 74 for event -1 and 76
        // for event 0, while SYS_ZM165 gives 76 even for -1.
        int event;
        int rc;
        uint32_t index;
    } cases[] = {
        {"pwr1", SYS_ZM102, 0, 0, 49},     {"pwr12", SYS_ZM102, 0, 0, 60},
        {"pwr13", SYS_ZM102, 0, 0, 336},   {"pwr14", SYS_ZM102, 0, 0, 337},
        {"psu1", SYS_ZM102, 0, 0, 37},     {"psu2", SYS_ZM102, 0, 0, 38},
        {"psu12", SYS_ZM102, 0, 0, 48},    {"psu13", SYS_ZM102, 0, 0, 332},
        {"spine1", SYS_ZM102, 0, 0, 145},  {"spine18", SYS_ZM102, 0, 0, 162},
        {"spine19", SYS_ZM102, 0, 0, 328}, {"leaf1", SYS_ZM102, 0, 0, 109},
        {"leaf3", SYS_ZM102, 0, 0, 111},   {"leaf12", SYS_ZM102, 0, 0, 120},
        {"fan4", SYS_ZM102, 0, 0, 76},     {"fan4", SYS_ZM166, -1, 0, 74},
        {"fan4", SYS_ZM166, 0, 0, 76},     {"fan4", SYS_ZM165, -1, 0, 76},
        {"asic", SYS_ZM102, 0, 0, 32},     {"asic2", SYS_ZM102, 0, 0, 32},
        {"mgmt", SYS_ZM102, 0, 0, 222},    {"doorbell", SYS_ZM102, 0, 0, 327},
        {"pwr", SYS_ZM102, 0, 0, 48},  // no number: component 0
        {"cpu", SYS_ZM102, 0, 1, 0xFEDC},  {"", SYS_ZM102, 0, 1, 0xFEDC},
        {"ps1", SYS_ZM102, 0, 1, 0xFEDC},  {"Fan1", SYS_ZM102, 0, 1, 0xFEDC},
    };
    for (const auto& c : cases) {
        // Starting from 0 shows that 0xFEDC is stored by the function itself when no name matches,
        // unlike the type lookups above, which leave their output alone.
        uint32_t index = 0;
        EXPECT_EQ(com_get_signal_index_by_name(c.name, &index, c.sys, c.event), c.rc) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    uint32_t index = 0;
    EXPECT_EQ(com_get_signal_index_by_name(nullptr, &index, 0, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(com_get_signal_index_by_name("psu1", nullptr, 0, 0), TAVIK_BAD_PARAMS);
    // A label from the kernel with an absurd number must not overflow.
    EXPECT_EQ(com_get_signal_index_by_name("leaf99999999999999999999999", &index, 0, 0), 0);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
