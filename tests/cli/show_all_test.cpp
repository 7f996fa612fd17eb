// The full dump on every buildable simulated chassis: every reading it writes lies in the range
// the chip models give, a failed reading stands only where the chassis is made to fail, and the
// dry run writes the report's frame.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/names.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::run_cli;
namespace sim = tavik::sim;

constexpr const char* k_dump = "/tmp/tavik_dump";

// What the simulated chassis measures, in one place. Sensor chips draw from ChassisReadings
// (sim/chassis_models.cpp: 28.0 to 41.5 degrees, fans 8,000 to 10,700 RPM); the CPU reads 40
// to 43 degrees a core and 44 for its package (sim/host_platform.h); a battery unit's gauge
// 25 degrees and 12.5 V at rest (sim/chips/sbs_battery.cpp); a power supply gives 12 V (48 V
// on TOLVEK units, whose DIRECT words land within 0.1 %) at 20 A, reports 240 W out (TOLVEK
// units: volts times amperes) and 287.5 W in at 230 V / 1.25 A, 32 degrees and 7,200 RPM
// (sim/chassis.cpp). A fan read through a CPLD's tachometer byte lands within 2 % of its model.
struct Range {
    double lo, hi;
    bool holds(double v) const { return v >= lo && v <= hi; }
};
const std::map<std::string, Range> k_ranges = {
    {"temperature", {25.0, 44.0}},
    {"fan rpm", {7200.0 * 0.98, 10700.0 * 1.02}},
    {"supply volts", {12.0 * 0.999, 48.0 * 1.001}},
    {"supply amperes", {20.0, 20.0}},
    {"supply watts", {240.0, 48.0 * 1.001 * 20.0}},
    {"battery volts", {12.5, 12.5}},
    {"battery amperes", {0.0, 0.0}},
    {"input watts", {287.5, 287.5}},
    {"input volts", {230.0, 230.0}},
    {"input amperes", {1.25, 1.25}},
};
// A rail reads within this share of its nominal voltage.
constexpr double k_rail_tolerance = 0.02;
// The nominal voltage of a monitor channel the board leaves unconnected.
constexpr double k_unused_channel = 65535.0;

// Readings that fail or stray on a healthy chassis today, each with what is wrong: the test
// holds them to exactly this so that a new stray reading, or a mended one, shows.
struct Known {
    const char* system;  // sys_type_name
    const char* row;     // the row's name column
    const char* why;
    bool reads_as_master;  // reads once tavik, as the chassis' I2C master, binds its kernel client
};
// Files of a kernel client that tavik binds only as the chassis' I2C master, and that neither
// the platform nor anything else made on these boards.
constexpr const char* k_supply_unbound = "the supply's fan speed is a file of its unbound dps460 client";
constexpr const char* k_ucd_unbound = "the UCD9224's rails are files of its unbound ucd9224 client";
const std::vector<Known> k_known = {
    {"ZM176", "/Gearbox Sensors", "the gearbox sensors have no temperature source", false},
    {"ZM153", "/PS1/FAN", k_supply_unbound, true},
    {"ZM153", "/PS2/FAN", k_supply_unbound, true},
    {"ZM155", "/PS1/FAN", k_supply_unbound, true},
    {"ZM155", "/PS2/FAN", k_supply_unbound, true},
    {"ZM156", "/PS1/FAN", k_supply_unbound, true},
    {"ZM156", "/PS2/FAN", k_supply_unbound, true},
    {"ZM158", "/PS1/FAN", k_supply_unbound, true},
    {"ZM158", "/PS2/FAN", k_supply_unbound, true},
    {"ZM159", "/PS1/FAN", k_supply_unbound, true},
    {"ZM159", "/PS2/FAN", k_supply_unbound, true},
    {"ZM169", "/PS1/FAN", k_supply_unbound, true},
    {"ZM169", "/PS2/FAN", k_supply_unbound, true},
    {"ZM170", "/PS1/FAN", k_supply_unbound, true},
    {"ZM170", "/PS2/FAN", k_supply_unbound, true},
    {"Lunkett", "/ASICVoltMonitor1", k_ucd_unbound, true},
    {"ZM185", "/ASICVoltMonitor1", k_ucd_unbound, true},
    {"ZM185", "/ASICVoltMonitor2", k_ucd_unbound, true},
};
// What a supply that is up but has no monitor of its own reports: -2 W and nothing else.
constexpr double k_unmeasured_power = -2.0;

std::ostream& operator<<(std::ostream& os, const Range& r) {
    return os << "[" << r.lo << ", " << r.hi << "]";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

bool number(const std::string& word, double* value) {
    char* end = nullptr;
    *value = std::strtod(word.c_str(), &end);
    return !word.empty() && *end == '\0';
}

// The dump's sections by heading, in the order written: each heading line is followed by its
// rule of '=' and the section's lines up to the next blank pair.
struct Dump {
    std::vector<std::string> headings;
    std::map<std::string, std::vector<std::string>> sections;
};

Dump sections_of(const std::string& text) {
    Dump d;
    const std::vector<std::string> lines = lines_of(text);
    std::string current;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("Show ", 0) == 0 && i + 1 < lines.size() && lines[i + 1].rfind("===", 0) == 0) {
            current = lines[i];
            d.headings.push_back(current);
            d.sections[current];
            ++i;
            continue;
        }
        if (!current.empty() && !lines[i].empty())
            d.sections[current].push_back(lines[i]);
    }
    return d;
}

const std::vector<std::string> k_headings = {"Show voltage",      "Show temperature", "Show power",
                                             "Show fan",          "Show led",         "Show cpld",
                                             "Show TPS statuses", "Show TPS version"};

// Whether the row strays on the system; as the I2C master tavik binds the clients it reads.
bool expected_to_stray(const Known& k, bool as_master) {
    return !(as_master && k.reads_as_master);
}

bool known(const std::string& system, const std::string& row, bool as_master) {
    for (const Known& k : k_known)
        if (system == k.system && row == k.row)
            return expected_to_stray(k, as_master);
    return false;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& s : list)
        if (s == item)
            return true;
    return false;
}

// Checks every reading of the dump. `failed` names the rows the test made fail: each shows
// QUERY_ERROR, and no other row fails or strays but those of k_known. `as_master`: tavik ran as
// the chassis' I2C master.
void check_dump(int32_t system, const std::string& text, const std::vector<std::string>& failed = {},
                bool as_master = false) {
    const std::string sys = sys_type_name(system);
    const Dump d = sections_of(text);
    ASSERT_EQ(d.headings, k_headings) << sys << ":\n" << text;
    std::vector<std::string> seen_failed, seen_known;
    std::string row;  // the row being checked
    auto stray = [&](bool ok, const std::string& what, const std::string& line) {
        if (ok)
            return;
        if (known(sys, row, as_master)) {
            seen_known.push_back(row);
            return;
        }
        ADD_FAILURE() << sys << ": " << what << ": " << line;
    };
    auto check = [&](const char* kind, double v, const std::string& line) {
        const Range& r = k_ranges.at(kind);
        std::ostringstream what;
        what << kind << " " << v << " outside " << r;
        stray(r.holds(v), what.str(), line);
    };
    auto failure = [&](const std::string& word, const std::string& line) {
        if (contains(failed, row)) {
            EXPECT_EQ(word, "QUERY_ERROR") << sys << ": " << line;
            seen_failed.push_back(row);
            return;
        }
        stray(false, "failed reading", line);
    };

    // Voltages: "name  sensor  nominal  measured", the nominal "_N/A_" on a channel without one,
    // then the power-supply table.
    const std::vector<std::string>& volt = d.sections.at("Show voltage");
    if (!volt.empty()) {
        const size_t width = volt[0].find("Sensor Name");
        ASSERT_NE(width, std::string::npos) << sys << ": " << volt[0];
        bool supplies = false;
        for (size_t i = 1; i < volt.size(); ++i) {
            const std::string& line = volt[i];
            const std::vector<std::string> all = words_of(line);
            if (all.size() == 5 && all[0] == "Name" && all[1] == "Type") {
                supplies = true;
                continue;
            }
            if (supplies) {
                ASSERT_EQ(all.size(), 5u) << sys << ": " << line;
                row = all[0];
                double watts = 0;
                stray(number(all[2], &watts) && watts > 0, "supplied power", line);
                stray(all[3] == "GRID_A" || all[3] == "GRID_B", "grid", line);
                stray(all[4] == "VOLT_110" || all[4] == "VOLT_220", "input voltage", line);
                continue;
            }
            row = trimmed(line.substr(0, width));
            const std::vector<std::string> w = words_of(line.substr(width));
            ASSERT_FALSE(w.empty()) << sys << ": " << line;
            if (w.size() == 1) {
                failure(w[0], line);
                continue;
            }
            double nominal = 0, measured = 0;
            ASSERT_TRUE(number(w.back(), &measured)) << sys << ": " << line;
            if (w[w.size() - 2] == "_N/A_") {
                stray(measured > 0, "voltage without a nominal", line);
            } else if (!number(w[w.size() - 2], &nominal)) {
                ADD_FAILURE() << sys << ": " << line;
            } else if (nominal == k_unused_channel) {
                stray(measured == 0, "unconnected channel", line);
            } else if (row.find("/BBU") == 0) {
                check("battery volts", measured, line);
            } else {
                stray(std::abs(measured - nominal) <= k_rail_tolerance * nominal + 0.0005, "rail off nominal",
                      line);
            }
        }
    }

    // Temperatures: "name  degrees".
    const std::vector<std::string>& temp = d.sections.at("Show temperature");
    if (!temp.empty()) {
        const size_t width = temp[0].find("Temperature");
        ASSERT_NE(width, std::string::npos) << sys << ": " << temp[0];
        for (size_t i = 1; i < temp.size(); ++i) {
            const std::string& line = temp[i];
            row = trimmed(line.substr(0, width));
            const std::string value = trimmed(line.substr(width));
            double degrees = 0;
            if (!number(value, &degrees)) {
                failure(value, line);
                continue;
            }
            check("temperature", degrees, line);
        }
    }

    // Power: a supply's or battery unit's row, its input row, then the summary.
    const std::vector<std::string>& power = d.sections.at("Show power");
    if (!power.empty()) {
        const size_t width = power[0].find("Power   PwrAC");
        ASSERT_NE(width, std::string::npos) << sys << ": " << power[0];
        for (size_t i = 1; i < power.size() && power[i] != "Summary:"; ++i) {
            const std::string& line = power[i];
            const std::vector<std::string> w = words_of(line);
            if (w.size() == 4 && w[0] == "PIN/VIN/IIN") {
                double in_w = 0, in_v = 0, in_a = 0;
                ASSERT_TRUE(number(w[1], &in_w) && number(w[2], &in_v) && number(w[3], &in_a)) << line;
                check("input watts", in_w, line);
                check("input volts", in_v, line);
                check("input amperes", in_a, line);
                continue;
            }
            row = trimmed(line.substr(0, width));
            const std::vector<std::string> v = words_of(line.substr(width));
            ASSERT_GE(v.size(), 5u) << sys << ": " << line;
            if (v[0] == "-") {
                failure(v.back(), line);
                continue;
            }
            double watts = 0, in_watts = 0, volts = 0, amperes = 0;
            ASSERT_TRUE(number(v[0], &watts) && number(v[1], &in_watts) && number(v[2], &volts) &&
                        number(v[3], &amperes))
                << sys << ": " << line;
            if (row.find("/BBU") == 0) {
                check("battery volts", volts, line);
                check("battery amperes", amperes, line);
                stray(watts == 0, "battery power at rest", line);
                continue;
            }
            if (watts == k_unmeasured_power && volts == 0 && amperes == 0 && in_watts == 0)
                continue;
            check("supply watts", watts, line);
            check("supply volts", volts, line);
            check("supply amperes", amperes, line);
            stray(watts == 240.0 || std::abs(watts - volts * amperes) < 0.001 * watts,
                  "power is neither read nor V x I", line);
            if (in_watts != 0)
                check("input watts", in_watts, line);
        }
    }

    // Fans: " name  n  speed  [full]  direction", a failed device on one row.
    const std::vector<std::string>& fan = d.sections.at("Show fan");
    if (!fan.empty()) {
        const size_t width = fan[0].find(" Fan  Speed");
        ASSERT_NE(width, std::string::npos) << sys << ": " << fan[0];
        for (size_t i = 1; i < fan.size(); ++i) {
            const std::string& line = fan[i];
            row = trimmed(line.substr(0, width));
            const std::vector<std::string> w = words_of(line.substr(width));
            ASSERT_GE(w.size(), 3u) << sys << ": " << line;
            double rpm = 0;
            if (w[0] == "-") {
                failure(w.back(), line);
                continue;
            }
            if (!number(w[1], &rpm)) {
                stray(false, "fan without a speed", line);
                continue;
            }
            check("fan rpm", rpm, line);
        }
    }

    // CPLD versions and regulators: every one read.
    row = "";
    for (const std::string& line : d.sections.at("Show cpld"))
        stray(line.find("QUERY_ERROR") == std::string::npos, "CPLD version", line);
    const std::vector<std::string>& tps = d.sections.at("Show TPS version");
    for (size_t i = 1; i < tps.size(); ++i)
        stray(tps[i].find("ver: 0x") != std::string::npos, "regulator firmware", tps[i]);

    for (const std::string& f : failed) {
        EXPECT_TRUE(contains(seen_failed, f)) << sys << ": " << f << " did not fail";
    }
    for (const Known& k : k_known) {
        if (sys == k.system && expected_to_stray(k, as_master)) {
            EXPECT_TRUE(contains(seen_known, k.row))
                << sys << ": " << k.row << " no longer strays (" << k.why << ")";
        }
    }
}

std::vector<int32_t> buildable_systems() {
    std::vector<int32_t> out;
    for (int32_t t = 0; t < int32_t(SYS_UNDEFINED); ++t)
        if (sim::chassis_type(std::to_string(t)) == t)
            out.push_back(t);
    return out;
}

class ShowAll : public ::testing::TestWithParam<int32_t> {};

// As tavik-sim runs it: the system found from the chassis' EEPROMs.
TEST_P(ShowAll, EveryReadingWithinTheModelsRanges) {
    const int32_t system = GetParam();
    sim::SimScope s;
    sim::Chassis chassis;
    ASSERT_TRUE(sim::build_chassis(s.sim, system, chassis));
    const auto r = run_cli({"show", "all"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    check_dump(system, s.sim.file(k_dump));
}

// As the chassis' I2C master tavik binds the supplies' and regulators' kernel clients itself:
// the rows that fail without them read, and nothing else changes.
TEST(ShowAllAsMaster, TheClientsTavikBindsRead) {
    for (int32_t system : {SYS_ZM153, SYS_ZM155, SYS_ZM156, SYS_ZM158, SYS_ZM159, SYS_ZM169, SYS_ZM169_58,
                           SYS_ZM170, SYS_Lunkett, SYS_ZM185}) {
        SCOPED_TRACE(sys_type_name(system));
        sim::SimScope s;
        sim::Chassis chassis;
        sim::ChassisOptions options;
        options.master_mode = true;
        ASSERT_TRUE(sim::build_chassis(s.sim, system, chassis, options));
        const auto r = run_cli({"--master-mode-force", "show", "all"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        check_dump(system, s.sim.file(k_dump), {}, true);
    }
}

// A chip that stops answering shows QUERY_ERROR on its row, and only there.
TEST(ShowAllFaults, ASilentChipFailsOnlyItsRow) {
    sim::SimScope s;
    sim::Chassis chassis;
    sim::ChassisOptions options;
    options.silent = {"/Board AMB temp", "/acdc-monitor1"};
    ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM171, chassis, options));
    const auto r = run_cli({"show", "all"});
    EXPECT_EQ(r.status, 0) << r.out;
    check_dump(SYS_ZM171, s.sim.file(k_dump), {"/Board AMB temp", "/acdc-monitor1"});
}

// A dry run reads no chip: the command still writes the whole report, every row of the
// catalogue with what the tree holds, and prints nothing itself.
TEST(ShowAllFaults, DryRunWritesTheReportFromTheCatalogue) {
    sim::SimScope s;
    s.sim.add_dir("/tmp");
    const auto r = run_cli({"--dryrun", "-no_fru_detect", "-s", "ZM171", "show", "all"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const Dump d = sections_of(s.sim.file(k_dump));
    EXPECT_EQ(d.headings, k_headings);
    for (const char* heading :
         {"Show voltage", "Show temperature", "Show power", "Show fan", "Show led", "Show cpld"})
        EXPECT_GT(d.sections.at(heading).size(), 1u) << heading;
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EverySystem, ShowAll, ::testing::ValuesIn(buildable_systems()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             std::string name = sys_type_name(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             // Some systems share a name: the number tells them apart.
                             return name + "_" + std::to_string(info.param);
                         });

}  // namespace TAVIK_UNITY_ID
}  // namespace
