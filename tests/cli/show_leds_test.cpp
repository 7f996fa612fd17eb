// show leds on dry-run and simulated chassis against golden files, its refusals, and the LEDs
// of the simulated TOLVEK_648 read and set through the tree: the CPLD's LED registers read once
// each, a colour written into its LED's nibble, an expander LED's pins.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_leds.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tree/st_leds.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Chassis;
using tavik::sim::SimScope;
using tavik::test::expect_golden;
using tavik::test::run_cli;

struct Box {
    int32_t system;
    const char* name;
};
const Box k_boxes[] = {{SYS_ZM165, "TOLVEK_648"}, {SYS_ZM171, "ZM171"}};

const std::vector<std::vector<std::string>> k_words = {{"leds"}, {"leds", "all"}};

std::string golden_name(const std::string& dir, const std::vector<std::string>& words) {
    std::string name = dir + "/show";
    for (const std::string& w : words)
        name += "_" + w;
    return name + ".stdout";
}

std::vector<std::string> on_sim(const Box& box, std::vector<std::string> words) {
    words.insert(words.begin(), "show");
    if (box.system == SYS_ZM171)
        words.insert(words.begin(), {"-no_fru_detect", "-s", "ZM171"});
    return words;
}

// Without hardware every colour reads as none and nothing is transferred.
TEST(CliShowLeds, DryRunMatchesGoldenFiles) {
    for (const Box& box : k_boxes) {
        SimScope scope;
        for (const auto& words : k_words) {
            std::vector<std::string> line = {"--dryrun", "-no_fru_detect", "-s", box.name, "show"};
            line.insert(line.end(), words.begin(), words.end());
            auto r = run_cli(line);
            EXPECT_EQ(r.status, 0) << box.name << " " << words.size();
            expect_golden(golden_name(box.name, words), r.out);
        }
        EXPECT_EQ(scope.sim.transfer_count(), 0u) << box.name;
        EXPECT_EQ(scope.sim.port_access_count(), 0u) << box.name;
    }
}

TEST(CliShowLeds, SimulatedChassisMatchesGoldenFiles) {
    for (const Box& box : k_boxes) {
        SimScope scope;
        Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, box.system, chassis));
        for (const auto& words : k_words) {
            auto r = run_cli(on_sim(box, words));
            EXPECT_EQ(r.status, 0) << box.name << " " << words.size();
            expect_golden(golden_name(std::string(box.name) + "/sim", words), r.out);
        }
    }
}

TEST(CliShowLeds, Refusals) {
    SimScope scope;
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {{"--dryrun", "-no_fru_detect", "-s", "TOLVEK_648", "show", "leds", "/NOPE"},
         TAVIK_UNKNOWN_SUBSYSTEM_NAME,
         "-E- tavik: Did not find module \"/NOPE\" in the systems\n"},
        // A supply carries no LEDs of its own.
        {{"--dryrun", "-no_fru_detect", "-s", "TOLVEK_648", "show", "leds", "/PS1"},
         1,
         "-E- tavik: No LEDS on this system\n"},
    };
    for (const Case& c : cases) {
        auto r = run_cli(c.words);
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
    }
}

// The simulated TOLVEK_648 opened from its EEPROMs.
struct OpenedTolvek {
    OpenedTolvek() {
        built = tavik::sim::build_chassis(scope.sim, SYS_ZM165, chassis);
        tavik::sim::CapturedOutput quiet;
        if (built)
            rc = mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0);
    }
    ~OpenedTolvek() {
        if (handle)
            mi_close(handle);
    }
    uint32_t color_of(subsystem* subsys, const std::string& name) {
        int32_t count = 0;
        EXPECT_EQ(st_get_leds(subsys, 0, nullptr, &count), TAVIK_OK);
        std::vector<st_led_state> leds(size_t(count > 0 ? count : 0));
        EXPECT_EQ(st_get_leds(subsys, 0, leds.data(), &count), TAVIK_OK);
        for (const st_led_state& led : leds)
            if (name == led.name)
                return led.color;
        ADD_FAILURE() << "no LED " << name;
        return 0xFFFF;
    }
    size_t port_writes() const {
        size_t n = 0;
        for (const auto& a : scope.sim.port_accesses())
            n += a.write ? 1 : 0;
        return n;
    }
    SimScope scope;
    Chassis chassis;
    bool built = false;
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
};

// A listing of the root's five LEDs reads each of the CPLD's LED registers once.
TEST(SimTolvekLeds, ListingReadsEachLedRegisterOnce) {
    OpenedTolvek t;
    ASSERT_TRUE(t.built);
    ASSERT_EQ(t.rc, TAVIK_OK);
    subsystem* root = t.handle->root;
    st_led_state leds[8] = {};
    int32_t count = 8;
    t.scope.sim.clear_port_accesses();
    t.scope.sim.clear_transfers();
    ASSERT_EQ(st_get_leds(root, 0, leds, &count), TAVIK_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(t.scope.sim.transfer_count(), 0u);
    std::set<uint16_t> ports;
    for (const auto& a : t.scope.sim.port_accesses()) {
        EXPECT_FALSE(a.write);
        ports.insert(a.port);
    }
    EXPECT_EQ(t.scope.sim.port_access_count(), 3u);
    EXPECT_EQ(ports.size(), 3u);
}

// A colour goes into its LED's nibble and reads back; "PS" names the supplies' LED; an unknown
// name writes nothing.
TEST(SimTolvekLeds, RootLedsSetAndReadBack) {
    OpenedTolvek t;
    ASSERT_TRUE(t.built);
    ASSERT_EQ(t.rc, TAVIK_OK);
    subsystem* root = t.handle->root;
    ASSERT_EQ(st_set_led(root, "STATUS", LED_GREEN), TAVIK_OK);
    EXPECT_EQ(t.color_of(root, "STATUS"), uint32_t(LED_GREEN));
    // This board shows red as yellow; the supplies' LED has its own nibble.
    ASSERT_EQ(st_set_led(root, "PS", LED_RED), TAVIK_OK);
    EXPECT_EQ(t.color_of(root, "PSU"), uint32_t(LED_YELLOW));
    EXPECT_EQ(t.color_of(root, "STATUS"), uint32_t(LED_GREEN));

    t.scope.sim.clear_port_accesses();
    tavik::sim::CapturedOutput quiet;
    EXPECT_EQ(st_set_led(root, "NOPE", LED_GREEN), TAVIK_UNKNOWN_LED_NAME);
    EXPECT_EQ(t.port_writes(), 0u);
}

// The fan drawer's LED sits on an expander, red and yellow on one pin pair: red drives the
// pins to the levels that show yellow, and a colour none of its pins shows writes nothing.
TEST(SimTolvekLeds, FanDrawerLedOnItsExpander) {
    OpenedTolvek t;
    ASSERT_TRUE(t.built);
    ASSERT_EQ(t.rc, TAVIK_OK);
    subsystem* fan = nullptr;
    ASSERT_EQ(st_find_subsystem(t.handle->root, "FAN1", &fan), TAVIK_OK);
    int32_t count = 0;
    ASSERT_EQ(st_get_leds(fan, 0, nullptr, &count), TAVIK_OK);
    ASSERT_GT(count, 0);
    std::vector<st_led_state> leds(static_cast<size_t>(count));
    ASSERT_EQ(st_get_leds(fan, 1, leds.data(), &count), TAVIK_OK);
    const std::string name = leds[0].name;
    ASSERT_EQ(st_set_led(fan, name.c_str(), LED_RED), TAVIK_OK);
    EXPECT_EQ(t.color_of(fan, name), uint32_t(LED_YELLOW));

    t.scope.sim.clear_transfers();
    tavik::sim::CapturedOutput quiet;
    EXPECT_EQ(st_set_led(fan, name.c_str(), LED_BLUE), TAVIK_UNSUPPORTED_COLOR);
    EXPECT_EQ(t.scope.sim.transfer_count(), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
