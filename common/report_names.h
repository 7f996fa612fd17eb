#pragma once

// Printable names of the values that the management interface hands to its callers in
// result records (reading status, power feed, fan direction) and of the reset-cause
// registers.

#include <cstdint>

// Status of one reading inside a result record.
enum query_status : uint32_t {
    OK = 0,
    QUERY_ERROR = 1,
    NOT_PRESENT = 2,
    OK_3 = 3,
    BAD_PS = 4,
    BAD_NEXST_NPWR = 5,
    BAD_PS_HEALTH = 6,
    TIMEOUT = 7,
    FAILED = 8,
    BUSY_FW_BURN = 9,
};
constexpr int QUERY_STATUS_COUNT = 10;

enum ps_input_type : uint32_t { PS_INPUT_NA = 0, AC = 1, DC = 2 };
constexpr int PS_INPUT_TYPE_COUNT = 3;

enum fan_direction : uint32_t { FAN_BACKWARD = 0, FAN_FORWARD = 1, FAN_DIRECTION_UNKNOWN = 2 };
constexpr int FAN_DIRECTION_COUNT = 3;

const char* query_status_name(int value);
const char* ps_input_type_name(int value);
const char* fan_direction_name(int value);

// The reset-cause registers hold one bit per cause; these map a register value to a row of
// the matching text table.
constexpr int RESET_CAUSE_ROWS = 12;
constexpr int RESET_CAUSE_HA_ROWS = 13;
extern const char* const reset_cause_name[RESET_CAUSE_ROWS];
extern const char* const reset_cause_ha_name[RESET_CAUSE_HA_ROWS];
extern const char* const reset_cause3_name[RESET_CAUSE_ROWS];

// Main and third register: 0 is row 0, bit n (0..9) row n+1, anything else row 11.
int reset_cause_index(uint32_t value);
// Second register: 0 is row 0, bits 0..5 rows 7..2, bit 7 row 1, anything else row 11.
int reset_cause_ha_index(uint32_t value);
