/*
 * Gives the texts for result-record values and for reset-cause registers. The first kind goes
 * through enum_value_name; for the second, an index function turns the register value into a row,
 * and the caller reads the text table itself.
 */
#include "common/report_names.h"

#include "common/names.h"

namespace {

// Values 0 and 3 both print as OK, so the text does not tell them apart.
const char* const k_query_status_names[QUERY_STATUS_COUNT] = {
    "OK",      "QUERY_ERROR", "NOT_PRESENT", "OK", "BAD_PS", "BAD|NEXST|NPWR", "BAD_PS_HEALTH",
    "TIMEOUT", "FAILED",      "BUSY_FW_BURN"};
const char* const k_ps_input_type_names[PS_INPUT_TYPE_COUNT] = {"NA", "AC", "DC"};
const char* const k_fan_direction_names[FAN_DIRECTION_COUNT] = {"FAN_BACKWARD", "FAN_FORWARD", "UNKNOWN"};

// Both index functions fall back to this row, so it must hold the "not supported" text in all
// three tables.
constexpr int k_not_supported_row = 11;

}  // namespace

const char* query_status_name(int value) {
    return enum_value_name(value, k_query_status_names, QUERY_STATUS_COUNT);
}

const char* ps_input_type_name(int value) {
    return enum_value_name(value, k_ps_input_type_names, PS_INPUT_TYPE_COUNT);
}

const char* fan_direction_name(int value) {
    return enum_value_name(value, k_fan_direction_names, FAN_DIRECTION_COUNT);
}

const char* const reset_cause_name[RESET_CAUSE_ROWS] = {
    "Clean Reset Cause Register",
    "Long Press Button",
    "Short Press Button",
    "Power Cycle",
    "Power Fail",
    "Platform Reset 1",
    "Firmware Reset",
    "Watch Dog",
    "Reset power off from far end",
    "Platform Reset 2",
    "X86 Platform Reset from PCH",
    "Reset cause not supported",
};

// Rows 1 to 7 run against the bit order: bit 0 is row 7 and bit 5 is row 2.
const char* const reset_cause_ha_name[RESET_CAUSE_HA_ROWS] = {
    "Clean Reset Cause Register",
    "Power off request from other SMB",
    "Reload BIOS bit",
    "COMex sleep mode or COMex power fail",
    "COMex thermtrip",
    "sw pwr off (SW write into 0x30[2..0]",
    "sys_rst_n_bit",
    "tps_i2c_fail",
    "Reset cause not supported",
    "Reset cause not supported",
    "Reset cause not supported",
    "Reset cause not supported",
    "Reset cause not supported",
};

// Read through reset_cause_index; bits 6 to 9 land on rows 7 to 10, which are not supported here.
const char* const reset_cause3_name[RESET_CAUSE_ROWS] = {
    "HOT_SWP_PWR_CYC",           "ASIC_Thermal_SHTDN",
    "ASIC_Power_Fail",           "RST_from_SFF",
    "AUX_POWER_CYCLE",           "COLD_RST_FROM_PRELLIX",
    "WARM_RST_FROM_PRELLIX",     "Reset cause not supported",
    "Reset cause not supported", "Reset cause not supported",
    "Reset cause not supported", "Reset cause not supported",
};

int reset_cause_index(uint32_t value) {
    if (value == 0)
        return 0;
    // The whole value must equal one bit: 0x40 gives row 7, Watch Dog, but 0x41 with two causes
    // set gives row 11.
    for (int bit = 0; bit <= 9; ++bit)
        if (value == (1u << bit))
            return bit + 1;
    return k_not_supported_row;
}

// Bit 6 has no cause, so 0x40 falls to the default, as does a value with several bits set.
int reset_cause_ha_index(uint32_t value) {
    // clang-format off
    switch (value) {
    case 0:    return 0;
    case 0x01: return 7;
    case 0x02: return 6;
    case 0x04: return 5;
    case 0x08: return 4;
    case 0x10: return 3;
    case 0x20: return 2;
    case 0x80: return 1;
    default:   return k_not_supported_row;
    }
    // clang-format on
}
