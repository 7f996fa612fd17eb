/*
 * Turns status codes, board and system types, device types, pin roles and ISP status bytes into
 * printable text. Most lookups index a table by the number itself and go through enum_value_name,
 * which catches numbers outside the table. Status codes and ISP bytes are cut to their low 8 bits
 * first, and device types come from the rows behind dev_type_row_of. The tables and literals here
 * are static, so a caller must not free what it gets.
 */
#include "common/names.h"

#include "access/record/dev_types.h"

// The status list is expanded twice with different macros, here for the names and below for the
// numbers, so a code added to the list reaches both.
#define TAVIK_STATUS_NAME(name, value) #name,
const char* const g_status_names[TAVIK_STATUS_COUNT] = {TAVIK_STATUS_LIST(TAVIK_STATUS_NAME)};
#undef TAVIK_STATUS_NAME

namespace {

// The names are looked up by number, so the list must run 0, 1, 2, ... without a gap.
#define TAVIK_STATUS_VALUE(name, value) value,
// The array takes its size from the list. If the list were shorter than TAVIK_STATUS_COUNT, the
// check below would read past the end, which a constant expression does not allow, so the build
// would stop.
constexpr int32_t kStatusValues[] = {TAVIK_STATUS_LIST(TAVIK_STATUS_VALUE)};
#undef TAVIK_STATUS_VALUE

// Compares each number with its position. A list running 0, 1, 3 fails at position 2, where a
// lookup of status 3 would otherwise print the name of the wrong code.
constexpr bool status_values_are_positions() {
    for (int i = 0; i < TAVIK_STATUS_COUNT; ++i)
        if (kStatusValues[i] != i)
            return false;
    return true;
}
static_assert(status_values_are_positions(), "status list out of order");

}  // namespace

// The row number is the subsystem type, so a new type must go in at its own number. Too many rows
// do not compile, but too few do and leave null pointers at the end, which enum_value_name would
// hand out. Names repeat (ZM102_MGMT is 1 and 11, ZM164 is 63 and 64), so a name does not lead
// back to one type.
const char* const g_subsys_type_names[SUBSYSTEM_TYPE_COUNT] = {
    "ZM101",             // 0
    "ZM102_MGMT",        // 1
    "ZM102_LEAF",        // 2
    "ZM103",             // 3
    "ZM102_SPINE",       // 4
    "ZM105",             // 5
    "TESSELAR_EVB",      // 6
    "WV_SWITCH",         // 7
    "ZM110",             // 8
    "ZM102_SPINE_FAN",   // 9
    "ZM102_LEAF_FAN",    // 10
    "ZM102_MGMT",        // 11
    "ZM111",             // 12
    "FAN_GT",            // 13
    "FAN",               // 14
    "PS",                // 15
    "ZM104",             // 16
    "ZM114",             // 17
    "ZM112",             // 18
    "ZM113",             // 19
    "ZM115_FAN",         // 20
    "ZM116_FAN",         // 21
    "ZM115_I2C0",        // 22
    "ZM114",             // 23
    "ZM106",             // 24
    "ZM107",             // 25
    "ZM108",             // 26
    "PS_GT",             // 27
    "CPU",               // 28
    "GEN_BOX",           // 29
    "ZM125",             // 30
    "ZM126_FAN",         // 31
    "ZM126_PS",          // 32
    "ZM187",             // 33
    "QD_LEAF",           // 34
    "QD_SPINE",          // 35
    "QD_X86_MGMT",       // 36
    "QD_EVB",            // 37
    "ZM188",             // 38
    "ZM189",             // 39
    "ZM127",             // 40
    "ZM151",             // 41
    "ZM129",             // 42
    "ZM130",             // 43
    "QD_BABY",           // 44
    "ZM129_FAN",         // 45
    "QDBABY_FAN",        // 46
    "ZM144",             // 47
    "ZM131",             // 48
    "HOSKETX",           // 49
    "ZM128",             // 50
    "400W_PS",           // 51
    "CPU_X86",           // 52
    "ZM145",             // 53
    "ZM146",             // 54
    "ZM152",             // 55
    "ZM153",             // 56
    "ZM154",             // 57
    "PS",                // 58
    "FAN",               // 59
    "CPU_BOARD",         // 60
    "ZM190",             // 61
    "ZM158",             // 62
    "ZM164",             // 63
    "ZM164",             // 64
    "ZM160",             // 65
    "ZM161",             // 66
    "TOLVEK_PS",         // 67
    "TOLVEK_FAN",        // 68
    "WARDEL_BBU_PS",     // 69
    "BBU_SBS",           // 70
    "ZM169",             // 71
    "ZM198",             // 72
    "ZM156",             // 73
    "ZM155",             // 74
    "ZM147",             // 75
    "ZM170",             // 76
    "ZM159",             // 77
    "ZM171",             // 78
    "ZM172",             // 79
    "ZM157",             // 80
    "ZM162",             // 81
    "ZM163",             // 82
    "CPU_X86_SFF",       // 83
    "ZM185",             // 84
    "FAN",               // 85
    "Lunkett",           // 86
    "ZM180",             // 87
    "ZM180",             // 88
    "ZM178",             // 89
    "ZM179",             // 90
    "ZM186",             // 91
    "QUISSEL FAN",       // 92
    "QUISSEL FAN UNMG",  // 93
    "ZM183",             // 94
    "ZM177",             // 95
    "ZM173",             // 96
    "CPLD FAN",          // 97
    "CPU_X86_COMEX",     // 98
    "SYS_200G_PS",       // 99
    "ZM175",             // 100
    "ZM176",             // 101
    "ZM174",             // 102
    "UNKNOWN",           // 103
};

// Indexed by system type, a numbering apart from the subsystem types above: ZM101 is 1 here and 0
// there. ZM169 stands at both 44 and 58.
const char* const g_sys_type_names[SYSTEM_TYPE_COUNT] = {
    "ZM102",         // 0
    "ZM101",         // 1
    "ZM103",         // 2
    "ZM105",         // 3
    "TESSELAR_EVB",  // 4
    "WV_SWITCH",     // 5
    "ZM111",         // 6
    "ZM104",         // 7
    "ZM115",         // 8
    "ZM115_I2C0",    // 9
    "ZM106",         // 10
    "ZM107",         // 11
    "ZM108",         // 12
    "ZM117",         // 13
    "ZM118",         // 14
    "ZM119",         // 15
    "ZM125",         // 16
    "GEN_BOX",       // 17
    "ZM187",         // 18
    "ZM136",         // 19
    "ZM137",         // 20
    "ZM138",         // 21
    "ZM139",         // 22
    "QD_EVB",        // 23
    "ZM188",         // 24
    "ZM189",         // 25
    "ZM127",         // 26
    "ZM129",         // 27
    "ZM130",         // 28
    "QD_BABY",       // 29
    "ZM144",         // 30
    "ZM131",         // 31
    "QD_HOSKETX",    // 32
    "ZM132",         // 33
    "ZM145",         // 34
    "ZM146",         // 35
    "ZM153",         // 36
    "ZM154",         // 37
    "ZM190",         // 38
    "ZM158",         // 39
    "ZM165",         // 40
    "ZM166",         // 41
    "ZM167",         // 42
    "ZM168",         // 43
    "ZM169",         // 44
    "ZM198",         // 45
    "ZM156",         // 46
    "ZM155",         // 47
    "ZM147",         // 48
    "ZM170",         // 49
    "ZM159",         // 50
    "ZM171",         // 51
    "ZM172",         // 52
    "ZM157",         // 53
    "ZM185",         // 54
    "Lunkett",       // 55
    "ZM181",         // 56
    "ZM182",         // 57
    "ZM169",         // 58
    "ZM184",         // 59
    "ZM177",         // 60
    "ZM173",         // 61
    "ZM175",         // 62
    "ZM176",         // 63
    "ZM174",         // 64
    "UNDEFINED",     // 65
    "UNKNOWN",       // 66
};

// The sign is tested before the table, so a negative value gets its own text even when names is
// null. dev_type_name relies on this to get both fallback texts with a null table and a count of
// 0.
const char* enum_value_name(int value, const char* const* names, int count) {
    if (value < 0) {
        return "UNKNOWN (NEGATIVE VALUE)";
    }
    if (names == nullptr || value >= count) {
        return "UNKNOWN";
    }
    return names[value];
}

const char* status_name(int status) {
    // The cast keeps the index within 0 to 255 for any int: -1 becomes 255 and is then replaced by
    // TAVIK_DEVICE_EXIST, while 256 becomes 0 and prints the name of status 0.
    auto byte = static_cast<uint8_t>(status);
    if (byte > TAVIK_UNSPECIFIED_ERR) {
        byte = TAVIK_DEVICE_EXIST;
    }
    return g_status_names[byte];
}

// A negative type must be sorted out first, because the cast to unsigned would turn it into a
// large type number for the row lookup. A type without a row prints as UNKNOWN.
const char* dev_type_name(int type) {
    if (type < 0)
        return enum_value_name(type, nullptr, 0);
    const dev_type_row* row = dev_type_row_of(static_cast<uint32_t>(type));
    return row ? row->name : enum_value_name(type, nullptr, 0);
}

const char* subsys_type_name(int type) {
    return enum_value_name(type, g_subsys_type_names, SUBSYSTEM_TYPE_COUNT);
}

const char* sys_type_name(int type) {
    return enum_value_name(type, g_sys_type_names, SYSTEM_TYPE_COUNT);
}

// A switch rather than a table, since the codes have gaps: 0x34 has no text and gives "Unknown
// status". Bits above the low 8 are dropped, so 0x130 reads as 0x30, no error.
const char* isp_status_name(int status) {
    switch (static_cast<uint8_t>(status)) {
    case 0x30:
        return "ISP no Error";
    case 0x31:
        return "ISP Checksum Error";
    case 0x32:
        return "ISP Write to flash memory Error";
    case 0x33:
        return "ISP Incorrect image (incorrect SOH,EOF)";
    case 0x35:
        return "ISP Incorrect image checksum";
    case 0x36:
        return "ISP Busy";
    case 0x37:
        return "ISP Timeout";
    case 0x38:
        return "ISP Timeout1";
    case 0x39:
        return "Image Area Erase Error";
    case 0x3A:
        return "Pass-through received checksum error";
    case 0x3B:
        return "Pass-through received command incorrect";
    case 0x51:
        return "No in Programming Mode";
    default:
        return "Unknown status";
    }
}

// The position in the list is the role number, 0 to 20, so 8 gives OVER_CURRENT and 21 gives
// UNKNOWN. The count follows the list; a new role is added at the end, or the later ones shift.
const char* pin_type_name(int value) {
    static const char* const names[] = {
        "OUTPUT", "PRESENT",      "LED_OUT",  "LED_IN",     "LED_CTRL", "RESET",        "INTERRUPT",
        "SELECT", "OVER_CURRENT", "INFO",     "PWR_ON",     "NC",       "DISABLE_WD",   "HEALTH",
        "HA",     "HA_OUT",       "INT_COMP", "INT_MODULE", "INT_INFO", "INT_MOD_INFO", "FW_CTRL",
    };
    return enum_value_name(value, names, int(sizeof names / sizeof names[0]));
}
