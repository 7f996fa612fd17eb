/*
 * Translates between the numberings for boards, chassis and FRU identifiers, and turns component
 * names into interrupt signal ids. The number look-ups walk constant tables from the front and
 * take the first match, so the order of entries is part of the data. A miss is logged and reported
 * by status, with the output left unwritten. The signal look-up matches a name prefix and computes
 * the id from the number behind it; for an unknown name it does write an output, NO_SIGNAL_ID.
 */
#include "access/bus/id_maps.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/log.h"
#include "common/names.h"

namespace {

// Board and chassis types are separate numberings, so equal numbers on the two sides mean nothing.
// Board 63 is paired with chassis 40 to 43: forward it gives 40, while backward each of the four
// gives 63.
struct mgmt_sys_pair {
    uint32_t mgmt;
    uint32_t sys;
};

struct hw_mgt_id_pair {
    uint32_t id;
    uint32_t type;
};

// Order matters: the look-ups take the first pair that matches in their direction.
constexpr mgmt_sys_pair k_mgmt_sys_pairs[] = {
    {1, 0},   {0, 1},   {3, 2},   {5, 3},   {6, 4},    {7, 5},    {12, 6},   {16, 7},   {17, 19},
    {22, 9},  {17, 20}, {17, 21}, {17, 22}, {24, 10},  {25, 11},  {26, 12},  {30, 16},  {33, 18},
    {37, 23}, {38, 24}, {39, 25}, {40, 26}, {42, 27},  {43, 28},  {44, 29},  {29, 17},  {47, 30},
    {48, 31}, {49, 32}, {50, 33}, {53, 34}, {54, 35},  {56, 36},  {57, 37},  {61, 38},  {62, 39},
    {63, 40}, {63, 41}, {63, 42}, {63, 43}, {71, 44},  {72, 45},  {73, 46},  {74, 47},  {75, 48},
    {76, 49}, {77, 50}, {78, 51}, {79, 52}, {80, 53},  {84, 54},  {86, 55},  {71, 58},  {94, 59},
    {95, 60}, {96, 61}, {87, 56}, {87, 57}, {100, 62}, {101, 63}, {102, 64}, {103, 65},
};

// Several identifiers may share a board type: 0x46 to 0x49 and 0x55 all give 63. The type
// therefore cannot be turned back into one identifier.
constexpr hw_mgt_id_pair k_hw_mgt_id_subsys[] = {
    {0x1, 1},   {0x2, 2},   {0x3, 4},   {0x5, 0},   {0x12, 5},  {0x6, 12},   {0x13, 16},  {0xA, 17},
    {0xB, 18},  {0xC, 19},  {0xD, 20},  {0x17, 21}, {0x16, 24}, {0x15, 25},  {0x14, 26},  {0x1A, 30},
    {0x25, 33}, {0x24, 32}, {0x23, 31}, {0x20, 35}, {0x1F, 34}, {0x26, 37},  {0x29, 38},  {0x28, 39},
    {0x2B, 40}, {0x32, 42}, {0x33, 43}, {0x34, 44}, {0x36, 45}, {0x35, 46},  {0x37, 47},  {0x38, 48},
    {0x39, 49}, {0x3A, 50}, {0x3B, 51}, {0x3C, 52}, {0x3D, 53}, {0x3E, 54},  {0x3F, 56},  {0x40, 57},
    {0x41, 58}, {0x42, 59}, {0x43, 60}, {0x44, 61}, {0x45, 62}, {0x46, 63},  {0x47, 63},  {0x48, 63},
    {0x49, 63}, {0x55, 63}, {0x4A, 65}, {0x4B, 66}, {0x4C, 67}, {0x4D, 68},  {0x4E, 69},  {0x4F, 70},
    {0x50, 71}, {0x51, 72}, {0x52, 73}, {0x53, 74}, {0x54, 75}, {0x57, 76},  {0x58, 77},  {0x59, 78},
    {0x5A, 79}, {0x5B, 80}, {0x5C, 81}, {0x5D, 82}, {0x5E, 83}, {0x5F, 84},  {0x60, 85},  {0x62, 86},
    {0x6F, 71}, {0x63, 94}, {0x64, 95}, {0x6B, 96}, {0x65, 87}, {0x66, 87},  {0x67, 87},  {0x68, 89},
    {0x69, 90}, {0x6E, 91}, {0x6A, 97}, {0x71, 98}, {0x72, 99}, {0x70, 100}, {0x73, 101}, {0x74, 102},
};

// Keeps chassis apart that share a board. Identifier 0x47 gives chassis 41 here, whereas going
// through board type 63 and com_get_sys_type_by_mgmt would end at chassis 40.
constexpr hw_mgt_id_pair k_hw_mgt_id_sys[] = {
    {0x4, 0},   {0x5, 1},   {0x12, 3},  {0x6, 6},   {0x13, 7},  {0x16, 10}, {0x15, 11}, {0x14, 12},
    {0x11, 13}, {0x10, 14}, {0xF, 15},  {0xE, 8},   {0x1A, 16}, {0x1B, 19}, {0x1C, 20}, {0x1D, 21},
    {0x1E, 22}, {0x25, 18}, {0x26, 23}, {0x29, 24}, {0x28, 25}, {0x2B, 26}, {0x32, 27}, {0x33, 28},
    {0x34, 29}, {0x37, 30}, {0x38, 31}, {0x39, 32}, {0x3A, 33}, {0x3D, 34}, {0x3E, 35}, {0x3F, 36},
    {0x40, 37}, {0x44, 38}, {0x45, 39}, {0x46, 40}, {0x47, 41}, {0x48, 42}, {0x49, 43}, {0x50, 44},
    {0x51, 45}, {0x52, 46}, {0x53, 47}, {0x54, 48}, {0x57, 49}, {0x58, 50}, {0x59, 51}, {0x5A, 52},
    {0x5B, 53}, {0x5F, 54}, {0x62, 55}, {0x6F, 58}, {0x63, 59}, {0x64, 60}, {0x6B, 61}, {0x65, 56},
    {0x66, 57}, {0x70, 62}, {0x73, 63}, {0x74, 64},
};

constexpr uint32_t k_leaf_subsys_types[] = {18, 2, 34, 66, 82, 90};

// Shared by both identifier look-ups. Identifier 0 is in neither table and so fails like any
// unknown one.
tavik_status find_by_hw_mgt_id(const hw_mgt_id_pair* pairs, size_t count, uint32_t id, uint32_t* type) {
    for (size_t i = 0; i < count; i++) {
        if (pairs[i].id == id) {
            *type = pairs[i].type;
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("Unknown HW MGT ID %#x\n", id);
    return TAVIK_AUTO_DETECT_FAILED;
}

struct signal_prefix {
    const char* prefix;
    // When false, text behind the prefix is ignored and base is returned as it stands.
    bool numbered;
    uint32_t base;       // numbered: id of component 1; otherwise the id itself
    int split;           // components past this number count from `high_base`; 0 none
    uint32_t high_base;  // id of component split + 1
    uint32_t low_base;   // base of the chassis whose ids without an event number start lower; 0 none
};

// The first prefix that fits wins. No prefix here begins another, which a new entry must respect
// or be ordered for. The id ranges lie edge to edge: psu1 to psu12 take 37 to 48 and pwr1 starts
// at 49; psu13 to psu16 take 332 to 335 and pwr13 starts at 336.
constexpr signal_prefix k_signal_prefixes[] = {
    {"pwr", true, 49, 12, 336, 0}, {"psu", true, 37, 12, 332, 0},     {"spine", true, 145, 18, 328, 0},
    {"leaf", true, 109, 0, 0, 0},  {"fan", true, 73, 0, 0, 71},       {"asic", false, 32, 0, 0, 0},
    {"mgmt", false, 222, 0, 0, 0}, {"doorbell", false, 327, 0, 0, 0},
};

// The one chassis whose fan interrupts without an event number use the lower ids.
constexpr uint32_t k_sys_type_low_ids = SYS_ZM166;

}  // namespace

tavik_status com_get_sys_type_by_mgmt(uint32_t mgmt_subsys_type, uint32_t* sys_type) {
    CHECK_PARAM(sys_type != nullptr);
    // A board with several chassis yields the earliest pair, so moving a pair in the table can
    // change this answer.
    for (const auto& p : k_mgmt_sys_pairs) {
        if (p.mgmt == mgmt_subsys_type) {
            *sys_type = p.sys;
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("Failed to find system for the mgmt %s\n",
                subsys_type_name(static_cast<int>(mgmt_subsys_type)));
    return TAVIK_UNSUPPORTED_SUBSYS;
}

tavik_status com_get_mgmt_by_sys_type(uint32_t sys_type, uint32_t* mgmt_subsys_type) {
    CHECK_PARAM(mgmt_subsys_type != nullptr);
    // Chassis types appear once each in the table, so this direction does not depend on the order.
    for (const auto& p : k_mgmt_sys_pairs) {
        if (p.sys == sys_type) {
            *mgmt_subsys_type = p.mgmt;
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("Failed to find MGMT for the system %s\n", sys_type_name(static_cast<int>(sys_type)));
    return TAVIK_UNSUPPORTED_SYS;
}

tavik_status com_get_subsys_type_by_hw_mgt_id(uint32_t hw_mgt_id, uint32_t* subsys_type) {
    CHECK_PARAM(subsys_type != nullptr);
    return find_by_hw_mgt_id(k_hw_mgt_id_subsys, std::size(k_hw_mgt_id_subsys), hw_mgt_id, subsys_type);
}

tavik_status com_get_sys_type_by_hw_mgt_id(uint32_t hw_mgt_id, uint32_t* sys_type) {
    CHECK_PARAM(sys_type != nullptr);
    return find_by_hw_mgt_id(k_hw_mgt_id_sys, std::size(k_hw_mgt_id_sys), hw_mgt_id, sys_type);
}

// Zero means leaf, so a bare if on the result selects the types that are not leaves.
int com_is_leaf_subsys_type(uint32_t subsys_type) {
    for (uint32_t t : k_leaf_subsys_types) {
        if (t == subsys_type) {
            return 0;
        }
    }
    return 1;
}

tavik_status com_get_addr_width_of_fru_eeprom(uint32_t dev_type, uint8_t* width) {
    CHECK_PARAM(width != nullptr);
    // One offset byte reaches 256 bytes, the whole of a 24LC02. A 24LC256 holds 32 KiB and needs
    // two.
    switch (dev_type) {
    case DEV_24LC02:
    case PMBUS_PS_VPD:
    case SBS_BBU_VPD:
    case PMBUS_PS_TOLV_VPD:
        *width = 1;
        return TAVIK_OK;
    case DEV_24LC04:
    case DEV_24LC32:
    case DEV_24LC256:
    case DEV_24LC512:
        *width = 2;
        return TAVIK_OK;
    default:
        TAVIK_LOG_E("Not supported dev type %d\n", static_cast<int>(dev_type));
        return TAVIK_INT_ERROR;
    }
}

int com_trim_trailing_blanks(char* buf, size_t size) {
    if (buf == nullptr || size == 0) {
        return 0;
    }
    // Has to precede strlen, which could otherwise run past a field that fills the buffer without
    // a terminator. In a full field this overwrites the last character.
    buf[size - 1] = '\0';
    // Cuts spaces only, not tabs or line ends. The test of len comes first, so a text of blanks
    // alone becomes empty without reading buf[-1].
    for (size_t len = strlen(buf); len > 0 && buf[len - 1] == ' '; len--) {
        buf[len - 1] = '\0';
    }
    return 0;
}

// Numbered components get base + number - 1: "psu2" gives 37 + 2 - 1 = 38. Matching is
// case-sensitive, and strtol stops at the first character that is no digit, so text after the
// number does not matter.
int com_get_signal_index_by_name(const char* name, uint32_t* index, uint32_t sys_type, int event_num) {
    CHECK_PARAM(name != nullptr && index != nullptr);
    for (const auto& p : k_signal_prefixes) {
        const size_t plen = strlen(p.prefix);
        if (strncmp(name, p.prefix, plen) != 0) {
            continue;
        }
        if (!p.numbered) {
            *index = p.base;
            return 0;
        }
        // A name without a number counts as component 0, one below the first id.
        const long number = strtol(name + plen, nullptr, 10);
        uint32_t base = p.base;
        long nr = number;
        // Past the split, counting restarts at high_base: "spine19" becomes number 1 of the second
        // range and gives 328. The lower base applies otherwise: "fan1" gives 71 on the one
        // chassis when event_num is -1, and 73 in other cases.
        if (p.split > 0 && number > p.split) {
            base = p.high_base;
            nr = number - p.split;
        } else if (p.low_base != 0 && event_num == -1 && sys_type == k_sys_type_low_ids) {
            base = p.low_base;
        }
        // Unsigned arithmetic: an absurd number in a kernel label wraps instead of overflowing.
        *index = base + static_cast<uint32_t>(nr) - 1u;
        return 0;
    }
    *index = NO_SIGNAL_ID;
    return 1;
}
