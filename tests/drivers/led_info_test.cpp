// LED description parser: fields, strictness, field lengths and the system-log reports.

#include "drivers/led_info.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimScope;

// Runs the LED description parser over a table of names and checks the status, the three output
// fields and the system-log report of each. Names are split at colons into component, color and
// level; strict mode also demands two colons. A rejected name still leaves the fields parsed
// before the error in the caller's buffers.
TEST(LedInfo, SplitsFieldsAndReportsMalformedNames) {
    // 40 characters is the longest field accepted and 41 the first refused. After an oversized
    // color the level stays empty too, even though "H" follows it.
    const std::string f40(40, 'x');
    const std::string f41(41, 'x');
    const struct {
        std::string name;
        uint8_t strict;
        tavik_status rc;
        const char* comp;
        const char* color;
        const char* level;
        const char* log;  // start of the system-log message after the source tag; null: none
    } cases[] = {
        {"PS1:GREEN:H", 1, TAVIK_OK, "PS1", "GREEN", "H", nullptr},
        {"SW_HEALTH0", 0, TAVIK_OK, "SW_HEALTH0", "", "", nullptr},
        {"SW_HEALTH0", 1, TAVIK_INT_ERROR, "SW_HEALTH0", "", "", "Bad comp name of led info \"SW_HEALTH0\""},
        {"A:B:C:D", 0, TAVIK_INT_ERROR, "A", "B", "C", "Bad Comp name \"A:B:C:D\" of LED"},
        // A trailing colon empties the field it closes; two colons satisfy strict mode.
        {"FAN1:GREEN:", 1, TAVIK_OK, "FAN1", "", "", nullptr},
        {"FAN1:GREEN", 1, TAVIK_INT_ERROR, "FAN1", "GREEN", "", "Bad comp name of led info"},
        {"P:" + f40 + ":H", 1, TAVIK_OK, "P", f40.c_str(), "H", nullptr},
        {"P:" + f41 + ":H", 1, TAVIK_INT_ERROR, "P", "", "", "Bad len of led info Field: "},
        {"P:G:" + f40, 1, TAVIK_OK, "P", "G", f40.c_str(), nullptr},
        {"P:G:" + f41, 1, TAVIK_INT_ERROR, "P", "G", "", "Bad len of led info Field: "},
        {"", 0, TAVIK_OK, "", "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.strict ? " strict" : ""));
        // A new host for each case keeps the log of one name out of the next one's line count.
        SimScope s;
        // Zeroed buffers let a field that the parser never writes compare equal to "".
        char comp[LED_INFO_FIELD_SIZE] = {};
        char color[LED_INFO_FIELD_SIZE] = {};
        char level[LED_INFO_FIELD_SIZE] = {};
        EXPECT_EQ(get_led_info(c.name.c_str(), comp, color, level, c.strict), c.rc);
        EXPECT_STREQ(comp, c.comp);
        EXPECT_STREQ(color, c.color);
        EXPECT_STREQ(level, c.level);
        const auto& lines = s.sim.syslog_lines();
        if (c.log == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            // A rejected name is reported exactly once: the line starts with the source tag, and
            // the message follows straight after its "] ".
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("get_led_info[led:", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(std::string("] ") + c.log), std::string::npos) << lines[0];
        }
    }
    // The length report carries the field's length.
    SimScope s;
    // Left uninitialized because only the status and the log line are checked here.
    char a[LED_INFO_FIELD_SIZE], b[LED_INFO_FIELD_SIZE], d[LED_INFO_FIELD_SIZE];
    // Strict mode is off, so the length limit holds in both modes.
    EXPECT_EQ(get_led_info(("P:" + f41).c_str(), a, b, d, 0), TAVIK_INT_ERROR);
    ASSERT_EQ(s.sim.syslog_lines().size(), 1u);
    EXPECT_NE(s.sim.syslog_lines()[0].find("Length: 41"), std::string::npos);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
