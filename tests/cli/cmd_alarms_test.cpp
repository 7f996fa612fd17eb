// The alarm commands qa and qa_all on simulated chassis against golden files, the status
// words' bit names, the refusals, and the alarm record's printer with counts larger than its
// names.

#include "cli/cmd_alarms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/enums.h"
#include "sim/chips/pmbus_supply.h"
#include "sim/sim_host.h"
#include "tests/cli/sim_cli.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::SimCli;

TEST(CliAlarms, SuppliesAgainstTheirGoldenFiles) {
    SimCli zm171("ZM171");
    zm171.expect({"qa", "/PS1/power-mon"});
    zm171.expect({"qa_all"});
    SimCli zm154("ZM154");
    zm154.expect({"qa", "/PS1/power-mon"});
    // A battery unit prints the smart-battery bits of its status word; qa_all prints its
    // whole record.
    zm154.expect({"qa", "/BBU1/controller"});
    zm154.expect({"qa_all"});
}

// The supplies of ZM154 report their status words (those of ZM171 do not).
TEST(CliAlarms, StatusWordBitsByName) {
    SimCli cli("ZM154");
    cli.chassis.supplies.at("PS1").chip->set_word(tavik::sim::PmbusSupply::kStatusWord, 0x0841);
    auto r = cli.run({"qa", "/PS1/power-mon"});
    ASSERT_EQ(r.status, 0);
    const std::string bits =
        "0x00000841\n"
        "              STATUS_NONE\n"
        "              STATUS_OFF\n"
        "              STATUS_POWER_GOOD_N\n";
    EXPECT_NE(r.out.find(bits), std::string::npos) << r.out;
}

TEST(CliAlarms, Refusals) {
    SimCli cli("TALVORN");
    auto sensor = cli.run({"qa", "/On-board inlet 1"});
    EXPECT_EQ(sensor.status, 1);
    EXPECT_EQ(sensor.out, "-E- tavik: Query operation not supported for device /On-board inlet 1\n");
    auto usage = cli.run({"qa"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out, "-E- tavik: \"query\" command must get exactly one argument\n");
    auto missing = cli.run({"qa", "/PS9/power-mon"});
    EXPECT_EQ(missing.status, TAVIK_NOT_EXIST_DEV);
    // A system whose devices report no alarms.
    auto none = cli.run({"qa_all", "extra", "words"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "-E- tavik: No alarms on this system\n");
}

TEST(CliAlarmPrinters, BatteryWords) {
    CapturedOutput out;
    cli::print_sbs_alarm_bits(0x00C7);
    cli::print_sbs_alarm_bits(0x8810);
    EXPECT_EQ(out.out(),
              "Initialization\nDischarging_or_Relax\nError_Code 0x7\n"
              "Overcharged_Alarm\nerminate_Discharge_Alarm\nFully_Discharged\n");
    CapturedOutput status;
    cli::print_sbs_battery_status(0x18105);
    EXPECT_EQ(status.out(),
              "              Fault\n              Config_change\n              Fully_Charged\n"
              "              Charging\n");
}

// The record's status word is named after the device's kind: a smart-battery unit's with the
// bits qa names it by, a supply's with the PMBus bits.
TEST(CliAlarmPrinters, StatusWordNamedByTheDeviceType) {
    alarm_info a{};
    a.status_label = "BBU-Battery-Status-GG";
    a.status_bits = 0x00C7;
    const struct {
        uint32_t type;
        const char* names;
    } cases[] = {
        {SBS_BBU,
         "              Initialization\n              Discharging_or_Relax\n              Error_Code 0x7\n"},
        {PMBUS_PS_BBU,
         "              STATUS_NONE\n              STATUS_CML\n              STATUS_TEMPERATURE\n"
         "              STATUS_OFF\n              STATUS_BUSY\n"},
    };
    for (const auto& c : cases) {
        CapturedOutput out;
        cli::print_dev_alarms(a, c.type);
        const std::string text = out.out();
        EXPECT_NE(text.find("       BBU-Battery-Status-GG: 0x000000c7\n" + std::string(c.names)),
                  std::string::npos)
            << c.type << "\n"
            << text;
    }
}

TEST(CliAlarmPrinters, RecordWithCountsBeyondItsNames) {
    alarm_info a{};
    a.module_name = "PS1";
    a.dev_name = "power-mon";
    a.volt.count = 200;  // the record has names for 20
    a.volt.mask = 0x81;
    for (int i = 0; i < VOLT_INFO_SENSORS; ++i)
        a.volt.names[i] = "vin";
    a.fan.count = 10;
    a.fan.mask = 0xFF;
    a.fan.names[9] = "fan10";
    a.status_label = "STATUS_WORD";
    a.status_bits = 0x8000;
    a.inner_label = "BBU_STATUS";
    a.inner_bits = 0x0001;
    CapturedOutput out;
    cli::print_dev_alarms(a, PMBUS_PS);
    const std::string text = out.out();
    EXPECT_NE(text.find("    Voltage    num sensors  200 alarm mask 0x81\n"), std::string::npos);
    size_t volt_rows = 0;
    for (size_t p = 0; (p = text.find("       Voltage    sensor ", p)) != std::string::npos; ++p)
        ++volt_rows;
    EXPECT_EQ(volt_rows, size_t(VOLT_INFO_SENSORS));
    EXPECT_NE(text.find("       Voltage    sensor vin              alarm status Yes\n"
                        "       Voltage    sensor vin              alarm status No\n"),
              std::string::npos);
    // Bits 8 and 9 of a ten-fan class are past the mask byte: no alarm.
    EXPECT_NE(text.find("       Fan        sensor fan10            alarm status No\n"), std::string::npos);
    EXPECT_NE(text.find("       STATUS_WORD     : 0x00008000\n              STATUS_VOUT\n"),
              std::string::npos);
    EXPECT_NE(text.find("       BBU_STATUS      : 0x00000001\n              Charging\n"), std::string::npos);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
