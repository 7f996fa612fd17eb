// Every buildable system on its simulated chassis reads like a healthy switch: show temp, show
// fans, show fw_ver and show devs -v answer without an error line, every reading is in its
// range, and a failed reading stands only on a row whose driver is not built yet (named below
// with the reason). In master mode the rails read at their nominal voltages through the
// management interface. ZM171 and TOLVEK_648 keep their reports in golden files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_readings.h"
#include "common/enums.h"
#include "common/names.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tests/common/debug_level.h"
#include "tests/sim/systems.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Chassis;
using tavik::sim::SimScope;
using tavik::test::run_cli;

using tavik::test::k_systems;
using tavik::test::System;

// Device types whose readings need a part that is not built yet, or a kernel client that a
// run outside I2C master mode never binds.
const std::map<std::string, std::string> k_pending = {
    // The supply's fan speed is a file of its dps460 client, which tavik binds as master only.
    {"PMBUS_PS_FAN", "the supply's kernel client, bound in I2C master mode"},
    {"PMBUS_PS_BBU", "battery units"},
    {"SBS_BBU", "battery units"},
    // An ASIC reads its fans once the board set-up has made it their controller.
    {"QD_FAN", "fan controllers of the board set-up"},
    {"QD_FAN_FIX", "fan controllers of the board set-up"},
    {"QD_FAN_2DRWR_FIX", "fan controllers of the board set-up"},
    {"WARDEL_FAN", "fan controllers of the board set-up"},
};
// The switch ASICs: the devices show fw_ver lists.
const std::set<std::string> k_asic_types = {"QD", "HD", "VLM", "KW", "QD-INTER", "FTN", "QD-THERM"};
// CALDOR's gearbox sensors have no temperature source: their reading fails by design.
constexpr const char* k_gearbox = "/Gearbox Sensors";

bool pending(const std::string& type) {
    return k_pending.count(type) != 0;
}

// The device types of `show devs -v`, by hierarchical name.
std::map<std::string, std::string> types_of(const std::string& list) {
    std::map<std::string, std::string> types;
    std::istringstream in(list);
    std::string line;
    std::getline(in, line);
    const size_t name_width = line.find("Bus Num");
    static const std::regex tail(R"re((\S+)\s+"[^"]*"$)re");
    while (std::getline(in, line)) {
        std::smatch m;
        if (name_width == std::string::npos || !std::regex_search(line, m, tail))
            continue;
        std::string name = line.substr(0, name_width);
        name.erase(name.find_last_not_of(' ') + 1);
        types[name] = m[1];
    }
    return types;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

bool failed_status(const std::string& word) {
    return word == "QUERY_ERROR" || word == "BAD_PS_HEALTH" || word == "NOT_PRESENT";
}

class ChassisReports : public ::testing::TestWithParam<System> {};

TEST_P(ChassisReports, EveryReadingOfAHealthyChassis) {
    const System& sys = GetParam();
    SimScope scope;
    Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, sys.type, chassis));

    auto devs = run_cli({"show", "devs", "-v"});
    EXPECT_EQ(devs.status, 0);
    EXPECT_EQ(devs.out.find("-E-"), std::string::npos) << devs.out;
    const std::map<std::string, std::string> types = types_of(devs.out);
    ASSERT_FALSE(types.empty());
    auto type_of = [&](const std::string& name) {
        auto it = types.find(name);
        return it == types.end() ? std::string("?") : it->second;
    };

    // Temperatures: one row per sensor, a number from 25 to 45 degrees.
    auto temp = run_cli({"show", "temp"});
    EXPECT_EQ(temp.status, 0);
    const std::vector<std::string> temp_lines = lines_of(temp.out);
    ASSERT_FALSE(temp_lines.empty());
    const size_t temp_width = temp_lines[0].find("Temperature");
    for (size_t i = 1; i < temp_lines.size(); ++i) {
        const std::string& line = temp_lines[i];
        ASSERT_GT(line.size(), temp_width) << line;
        const std::string name = trimmed(line.substr(0, temp_width));
        const std::string value = line.substr(temp_width);
        // A sensor with named channels prints "device/channel"; its device decides.
        std::string device = name;
        while (!types.count(device) && device.rfind('/') > 0 && device.rfind('/') != std::string::npos)
            device.resize(device.rfind('/'));
        if (failed_status(value)) {
            EXPECT_TRUE(pending(type_of(device)) || (sys.type == SYS_ZM176 && name == k_gearbox))
                << sys.name << ": " << line;
            continue;
        }
        char* end = nullptr;
        const double degrees = std::strtod(value.c_str(), &end);
        EXPECT_EQ(*end, '\0') << sys.name << ": " << line;
        EXPECT_GE(degrees, 25.0) << sys.name << ": " << line;
        EXPECT_LE(degrees, 45.0) << sys.name << ": " << line;
    }

    // Fans: every fan from 3,000 to 12,000 RPM; three boxes have no fan of their own.
    auto fans = run_cli({"show", "fans"});
    if (sys.type == SYS_ZM198 || sys.type == SYS_ZM185 || sys.type == SYS_Lunkett) {
        EXPECT_EQ(fans.status, 1) << sys.name;
        EXPECT_EQ(fans.out, "-E- tavik: No Fans on this system\n") << sys.name;
    } else {
        EXPECT_EQ(fans.status, 0) << sys.name;
        const std::vector<std::string> fan_lines = lines_of(fans.out);
        ASSERT_FALSE(fan_lines.empty());
        const size_t fan_width = fan_lines[0].find("Fan  Speed");
        int read = 0;
        for (size_t i = 1; i < fan_lines.size(); ++i) {
            const std::string& line = fan_lines[i];
            ASSERT_GT(line.size(), fan_width) << line;
            const std::string name = trimmed(line.substr(0, fan_width));
            std::istringstream rest(line.substr(fan_width));
            std::string number, speed, word, status;
            rest >> number >> speed;
            while (rest >> word)
                status = word;
            if (failed_status(status)) {
                EXPECT_TRUE(pending(type_of(name))) << sys.name << ": " << line;
                continue;
            }
            EXPECT_EQ(status, "OK") << sys.name << ": " << line;
            const double rpm = std::atof(speed.c_str());
            EXPECT_GE(rpm, 3000.0) << sys.name << ": " << line;
            EXPECT_LE(rpm, 12000.0) << sys.name << ": " << line;
            ++read;
        }
        if (sys.type == SYS_ZM165 || sys.type == SYS_ZM181) {
            EXPECT_GT(read, 0) << sys.name << ": the fan modules' own controllers read";
        }
    }

    // Firmware versions: every switch ASIC lists, with the version words of its registers.
    auto fw = run_cli({"show", "fw_ver"});
    EXPECT_EQ(fw.status, 0);
    static const std::regex version(R"re(\S.*\s13\.20\.2000$)re");
    for (const std::string& line : lines_of(fw.out)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        EXPECT_TRUE(k_asic_types.count(type_of(name))) << sys.name << ": " << line;
        EXPECT_TRUE(std::regex_match(line, version)) << sys.name << ": " << line;
    }
    for (const auto* out : {&temp.out, &fans.out, &fw.out}) {
        if (out != &fans.out || (sys.type != SYS_ZM198 && sys.type != SYS_ZM185 && sys.type != SYS_Lunkett)) {
            EXPECT_EQ(out->find("-E-"), std::string::npos) << sys.name << ":\n" << *out;
        }
    }

    if (sys.type == SYS_ZM171 || sys.type == SYS_ZM165) {
        const std::string dir = std::string(sys.name) + "/sim_show_";
        tavik::test::expect_golden(dir + "temp.stdout", temp.out);
        tavik::test::expect_golden(dir + "fans.stdout", fans.out);
        tavik::test::expect_golden(dir + "fw_ver.stdout", fw.out);
    }
}

// In master mode (the board monitors' kernel drivers bound by the open where the platform
// leaves them to it) every rail reads within 2 % of its nominal voltage, and every board
// power monitor reads.
TEST_P(ChassisReports, RailsAtTheirNominalVoltage) {
    const System& sys = GetParam();
    SimScope scope;
    Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, sys.type, chassis));
    mi_handle* handle = nullptr;
    {
        tavik::test::DebugLevel quiet(0);
        ASSERT_EQ(
            mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", MI_OPEN_MASTER_MODE, nullptr, 0, 0),
            TAVIK_OK);
    }
    auto type_name = [](const i2c_dev* dev) {
        return std::string(dev ? dev_type_name(int(dev->dev_info.type)) : "?");
    };
    std::vector<volt_info> volts(1024);
    int32_t count = int32_t(volts.size());
    ASSERT_EQ(mi_get_all_voltage(handle, nullptr, volts.data(), &count, 1), TAVIK_OK);
    int rails = 0;
    for (int32_t i = 0; i < count; ++i) {
        const volt_info& v = volts[size_t(i)];
        const std::string where = std::string(sys.name) + " " + (v.dev ? v.dev->hier_name : "?");
        if (pending(type_name(v.dev)))
            continue;
        EXPECT_EQ(v.query_status, 0u) << where;
        for (uint32_t k = 0; k < v.count && k < VOLT_INFO_SENSORS; ++k) {
            const volt_reading& r = v.sensors[k];
            if (r.expected <= 0.0 || r.expected >= 65535.0)
                continue;  // a channel the board does not use
            EXPECT_NEAR(r.measured, r.expected, 0.02 * r.expected) << where << " " << (r.name ? r.name : "");
            ++rails;
        }
    }
    EXPECT_GT(rails, 0) << sys.name;

    std::vector<power_info> power(1024);
    count = int32_t(power.size());
    ASSERT_EQ(mi_get_all_power_consumers(handle, nullptr, power.data(), &count, 1), TAVIK_OK);
    for (int32_t i = 0; i < count; ++i) {
        const power_info& p = power[size_t(i)];
        const std::string where = std::string(sys.name) + " " + (p.dev ? p.dev->hier_name : "?");
        if (pending(type_name(p.dev)))
            continue;
        EXPECT_EQ(p.query_status, 0u) << where;
        EXPECT_GT(p.reading.volts, 0.0) << where;
        // A monitor without a current channel reads none.
        EXPECT_GE(p.reading.amperes, 0.0) << where;
        EXPECT_LT(p.reading.amperes, 100.0) << where;
    }
    EXPECT_EQ(mi_close(handle), TAVIK_OK);
}

INSTANTIATE_TEST_SUITE_P(EverySystem, ChassisReports, ::testing::ValuesIn(k_systems),
                         [](const ::testing::TestParamInfo<System>& info) {
                             return std::string(info.param.name);
                         });

// The list above is every system the catalogue builds a chassis for.
TEST(ChassisReportsList, CoversEveryBuildableSystem) {
    tavik::test::expect_every_buildable_system_listed();
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
