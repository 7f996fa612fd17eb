// The time stamp of progress lines: its exact form and the caller's buffer bound.
#include "common/timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

// Runs the test in UTC and puts the caller's time zone back afterwards.
class UtcZone {
public:
    UtcZone() {
        if (const char* tz = getenv("TZ")) {
            saved_ = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// Sets the virtual wall clock to `sec` seconds and `usec` microseconds past the epoch.
void set_clock(tavik::sim::SimHost& sim, uint64_t sec, uint64_t usec) {
    sim.advance_us(sec * 1'000'000 + usec - sim.now_ns() / 1000);
}

TEST(TimeStamp, ExactForm) {
    tavik::sim::SimScope s;
    UtcZone utc;
    struct Case {
        uint64_t usec;
        const char* text;
    } cases[] = {
        {42, "03-04-2021  05:06:0742 "},  // no separator, no leading zeros
        {0, "03-04-2021  05:06:070 "},
        {999999, "03-04-2021  05:06:07999999 "},
    };
    for (const auto& c : cases) {
        set_clock(s.sim, 1614834367, c.usec);  // 2021-03-04 05:06:07 UTC
        char buf[64];
        format_time_stamp(buf, sizeof(buf));
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(TimeStamp, BoundedByTheBuffer) {
    tavik::sim::SimScope s;
    UtcZone utc;
    set_clock(s.sim, 1614834367, 123456);
    char buf[16];
    std::memset(buf, 'X', sizeof(buf));
    format_time_stamp(buf, 11);
    EXPECT_STREQ(buf, "03-04-2021");
    EXPECT_EQ(buf[11], 'X');
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
