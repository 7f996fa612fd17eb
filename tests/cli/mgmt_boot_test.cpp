// mgmt_boot on a simulated and a dry-run ZM182 against golden files: the boards of a list, all
// at once, a chassis without boards; the mode words and module lists it refuses; the fans of
// the module selected with -m.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/status.h"
#include "sim/chassis.h"
#include "sim/chassis_routes.h"
#include "sim/chips/adt7470.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Chassis;
using tavik::sim::ChassisOptions;
using tavik::sim::SimScope;
using tavik::test::expect_golden;
using tavik::test::run_cli;

constexpr uint64_t kCardWaitUs = 12000000;

std::string golden_name(const std::string& dir, const std::vector<std::string>& words) {
    std::string name = dir + (dir.back() == '_' ? "mgmt_boot" : "/mgmt_boot");
    for (const std::string& w : words)
        name += "_" + w;
    return name + ".stdout";
}

std::vector<std::string> command(std::vector<std::string> words) {
    words.insert(words.begin(), "mgmt_boot");
    return words;
}

size_t card_waits(const SimScope& scope) {
    const auto& sleeps = scope.sim.sleeps_us();
    return size_t(std::count(sleeps.begin(), sleeps.end(), kCardWaitUs));
}

// The root's STATUS LED as show leds reads it afterwards.
std::string root_status_led() {
    auto r = run_cli({"show", "leds"});
    const size_t at = r.out.find("STATUS");
    return at == std::string::npos ? "" : r.out.substr(at, r.out.find('\n', at) - at);
}

// The chassis' fan drawers run at 40 %: each drawer's PWM register on the management CPLD
// holds 102 of 255.
void expect_drawers_at_40_percent(const Chassis& chassis) {
    const tavik::sim::CpldChip& mgmt = *chassis.cplds.front();
    for (uint8_t reg = 0xE3; reg <= 0xE7; ++reg)
        EXPECT_EQ(mgmt.reg(reg), 0x66) << std::hex << int(reg);
}

// The modules' lines of an output: each board block names its module in quotes.
bool names_board(const std::string& out, const std::string& module) {
    return out.find("-I- Power on \"" + module + "\"") != std::string::npos;
}

// Two boards named, built off: only they are powered and shown, each after its own wait.
TEST(CliMgmtBoot, BoardsOfAListArePoweredAndShown) {
    SimScope scope;
    Chassis chassis;
    ChassisOptions options;
    options.powered_off = {"L01", "S03"};
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM182, chassis, options));
    const std::vector<std::string> words = {"from_list", "L012", "S03"};
    scope.sim.clear_sleeps();
    auto r = run_cli(command(words));
    EXPECT_EQ(r.status, 0);
    expect_golden(golden_name("ZM182/sim", words), r.out);
    EXPECT_TRUE(names_board(r.out, "/L01"));
    EXPECT_TRUE(names_board(r.out, "/S03"));
    EXPECT_FALSE(names_board(r.out, "/L02"));
    EXPECT_EQ(card_waits(scope), 2u);
    EXPECT_TRUE(chassis.seats.at("L01")->pin_on);
    EXPECT_TRUE(chassis.seats.at("S03")->pin_on);
    expect_drawers_at_40_percent(chassis);
    EXPECT_NE(root_status_led().find("GREEN"), std::string::npos) << root_status_led();
}

// All boards switched by one call, the line of its success before the first board's block.
TEST(CliMgmtBoot, AllAtOnce) {
    SimScope scope;
    Chassis chassis;
    ChassisOptions options;
    options.powered_off = {"L01", "S03"};
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM182, chassis, options));
    auto r = run_cli(command({"all_at_once"}));
    EXPECT_EQ(r.status, 0);
    expect_golden(golden_name("ZM182/sim", {"all_at_once"}), r.out);
    const size_t line = r.out.find("-I- mi_pwr_on_modules succeeded\n");
    ASSERT_NE(line, std::string::npos);
    EXPECT_LT(line, r.out.find("-I- Power on"));
    EXPECT_TRUE(chassis.seats.at("L01")->pin_on);
    EXPECT_TRUE(chassis.seats.at("S03")->pin_on);
}

// Without boards only the chassis is left: its LED and its fans.
TEST(CliMgmtBoot, ChassisWithoutBoards) {
    SimScope scope;
    Chassis probe;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM182, probe));
    ChassisOptions options;
    for (const auto& [slot, seat] : probe.seats)
        if (slot.size() == 3 && (slot[0] == 'L' || slot[0] == 'S'))
            options.pulled.insert(slot);
    ASSERT_FALSE(options.pulled.empty());
    SimScope fresh;
    Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(fresh.sim, SYS_ZM182, chassis, options));
    auto r = run_cli(command({}));
    EXPECT_EQ(r.status, 0);
    expect_golden("ZM182/sim/mgmt_boot.stdout", r.out);
    EXPECT_EQ(r.out.find("-I- Power on"), std::string::npos);
    expect_drawers_at_40_percent(chassis);
    EXPECT_NE(root_status_led().find("GREEN"), std::string::npos) << root_status_led();
}

// `-m` leaves the other modules' fans alone: on TOLVEK_648 only /FAN1's controller goes to
// 40 % (duty 102 of 255); /FAN2's keeps the duty it had.
TEST(CliMgmtBoot, FansOfTheSelectedModuleOnly) {
    SimScope scope;
    Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, tavik::sim::chassis_type("TOLVEK_648"), chassis));
    auto fan = [&](const char* name) {
        return std::dynamic_pointer_cast<tavik::sim::Adt7470>(chassis.chips.at(name));
    };
    ASSERT_TRUE(fan("/FAN1/FAN") && fan("/FAN2/FAN"));
    for (const char* name : {"/FAN1/FAN", "/FAN2/FAN"})
        fan(name)->set(tavik::sim::Adt7470::kDuty, 0x11);
    auto r = run_cli({"-no_fru_detect", "-s", "TOLVEK_648", "-m", "/FAN1", "mgmt_boot"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fan("/FAN1/FAN")->get(tavik::sim::Adt7470::kDuty), 102u);
    EXPECT_EQ(fan("/FAN2/FAN")->get(tavik::sim::Adt7470::kDuty), 0x11u);
}

// A board's temperature sensor that stops answering prints its name and the reading's status;
// the board still passes and the command ends well.
TEST(CliMgmtBoot, FailedTemperatureReadIsShownAsAnError) {
    SimScope scope;
    Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM182, chassis));
    const auto model = chassis.chips.at("/L01/AMBIENT_TEMP");
    int found = 0;
    for (const auto& placed : chassis.seats.at("L01")->chips) {
        const auto* routed = dynamic_cast<const tavik::sim::RoutedChip*>(placed.chip.get());
        if (placed.chip == model || (routed && routed->chip() == model)) {
            scope.sim.fail_forever(placed.bus, placed.addr);
            ++found;
        }
    }
    ASSERT_EQ(found, 1);
    auto r = run_cli(command({"from_list", "L01"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("/L01/AMBIENT_TEMP    QUERY_ERROR\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/L01/FTN-1        "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-I- Show temp of \"/L01\"         Passed\n"), std::string::npos) << r.out;
}

// A dry run has no board present: the lists come out empty.
TEST(CliMgmtBoot, DryRunMatchesGoldenFiles) {
    const std::vector<std::vector<std::string>> cases = {{}, {"from_list", "L012", "S03"}, {"all_at_once"}};
    for (const auto& words : cases) {
        SimScope scope;
        std::vector<std::string> line = {"--dryrun", "-no_fru_detect", "-s", "ZM182"};
        for (const std::string& w : command(words))
            line.push_back(w);
        auto r = run_cli(line);
        EXPECT_EQ(r.status, 0) << words.size();
        expect_golden(golden_name("ZM182/dryrun_", words), r.out);
        EXPECT_EQ(scope.sim.transfer_count(), 0u);
    }
}

// Words it refuses: an unknown mode after the boards are listed, a name no module has, and a
// list longer than the 1024 modules a chassis can hold.
TEST(CliMgmtBoot, RefusedWords) {
    std::vector<std::string> too_many = {"from_list"};
    for (int i = 0; i < 1025; ++i)
        too_many.push_back("L01");
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"fast"}, 1, "-E- tavik: \"mgmt_boot fast\" command is not found.\n"},
        {{"from_list", "L01", "X99"},
         1,
         "-E- tavik: mi_get_subsystem_by_name failed status = TAVIK_NOT_EXIST_SUBSYS\n"},
        {too_many, 1,
         "-E- tavik: Found 1025 modules in the system, which is more than maximum allowed modules number "
         "(1024)\n"},
    };
    for (const Case& k : cases) {
        SimScope scope;
        Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM182, chassis));
        scope.sim.clear_sleeps();
        auto r = run_cli(command(k.words));
        EXPECT_EQ(r.status, k.status) << k.words.size();
        EXPECT_EQ(r.out, k.out) << k.words.size();
        EXPECT_EQ(card_waits(scope), 0u);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
