// The fan-row printer: a fan that reads 0 RPM, the optional limit, full-speed and direction
// columns, and a direction record whose reading failed.

#include "cli/fan_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "drivers/driver_records.h"
#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

// Prints the same three fan speeds with different optional arrays passed as null, and compares the
// captured text exactly, so padding counts as much as the values.
TEST(CliFanRows, Columns) {
    // Speeds print rounded to the nearest whole number: 5400.4 gives 5400 and 12000.6 gives 12001.
    // The 0.0 cuts its row short at BAD FAN, so fan 2's limits, flag and direction never show.
    const double speeds[] = {5400.4, 0.0, 12000.6};
    const double low[] = {1000, 1000, 1500};
    const double high[] = {20000, 20000, 21000};
    const uint8_t full[] = {0, 1, 1};
    // Zeroing also leaves query_status at 0, which the printer takes as a direction record that
    // was read.
    fan_direction_info dirs{};
    dirs.direction[0] = 1;  // forward
    dirs.direction[1] = 0;
    dirs.direction[2] = 7;  // no such direction
    fan_direction_info failed = dirs;
    // The directions stay filled in, so the "-" expected for them can only come from the status.
    failed.query_status = 1;

    struct Case {
        const char* what;
        // Null limits drop their columns altogether, while a null full or dirs still prints "-".
        const double* low;
        const double* high;
        const uint8_t* full;
        const fan_direction_info* dirs;
        const char* out;
    };
    // clang-format off
    const Case cases[] = {
        {"bare", nullptr, nullptr, nullptr, nullptr,
         " /FAN1     5400     -           -            OK\n"
         " /FAN2     -      BAD FAN\n"
         " /FAN3    12001     -           -            OK\n"},
        {"limits, flags and directions", low, high, full, &dirs,
         " /FAN1     5400  1000    20000       0          FAN_FORWARD  OK\n"
         " /FAN2     -      BAD FAN\n"
         " /FAN3    12001  1500    21000       1          UNKNOWN      OK\n"},
        {"direction not read", nullptr, nullptr, full, &failed,
         " /FAN1     5400       0          -            OK\n"
         " /FAN2     -      BAD FAN\n"
         " /FAN3    12001       1          -            OK\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A fresh capture for each case keeps earlier rows out of the comparison.
        tavik::sim::CapturedOutput capture;
        print_fan_table_rows("/FAN", speeds, c.low, c.high, c.full, c.dirs, 3);
        EXPECT_EQ(capture.out(), c.out) << c.what;
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
