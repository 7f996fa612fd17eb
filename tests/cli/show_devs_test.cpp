// show devs: the plain and detailed lists against golden files (a dry-run TOLVEK_648 and the
// two simulated boards), its argument check, and a list restricted to the selected module.

#include <gtest/gtest.h>

#include <string>

#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::expect_golden;
using tavik::test::run_cli;

// Both runs share one simulated host with no chassis built on it, so the closing count of zero
// covers the verbose and the plain list together.
TEST(CliShowDevs, DryRunTolvek) {
    tavik::sim::SimScope s;
    auto verbose = run_cli({"--dryrun", "-no_fru_detect", "-s", "TOLVEK_648", "show", "devs", "-v"});
    EXPECT_EQ(verbose.status, 0);
    expect_golden("TOLVEK_648/show_devs_-v.stdout", verbose.out);
    auto plain = run_cli({"--dryrun", "-no_fru_detect", "-s", "TOLVEK_648", "show", "devs"});
    EXPECT_EQ(plain.status, 0);
    expect_golden("TOLVEK_648/show_devs.stdout", plain.out);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

TEST(CliShowDevs, SimulatedBoards) {
    // Each system gets a fresh host and chassis, so nothing from the first board carries over into
    // the second. A chassis that cannot be built ends the whole test, leaving out any system after
    // it.
    for (const char* system : {"TALVORN", "ZM171"}) {
        tavik::sim::SimScope s;
        tavik::sim::Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(s.sim, tavik::sim::chassis_type(system), chassis));
        auto r = run_cli({"-no_fru_detect", "-s", system, "show", "devs", "-v"});
        EXPECT_EQ(r.status, 0) << system;
        expect_golden(std::string(system) + "/show_devs_-v.stdout", r.out);
    }
}

TEST(CliShowDevs, ArgumentsAndSelectedModule) {
    tavik::sim::SimScope s;
    const std::vector<std::string> dry = {"--dryrun", "-no_fru_detect", "-s", "ZM171"};
    // Takes the words by value and puts the dry-run options in front, so {"show", "devs"} runs as
    // --dryrun -no_fru_detect -s ZM171 show devs. Options passed in, such as -m, must therefore
    // come before the command word.
    auto with = [&](std::vector<std::string> words) {
        words.insert(words.begin(), dry.begin(), dry.end());
        return run_cli(words);
    };
    // A single extra word is checked as an option: -x gives status 1 and the message on the
    // captured output. With two extra words the same -x passes unchecked.
    auto bad = with({"show", "devs", "-x"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "-E- tavik: Bad option \"-x\", after show devs command\n");

    auto plain = with({"show", "devs"});
    EXPECT_EQ(with({"show", "devs", "-x", "-y"}).out, plain.out) << "two extra words give the plain list";

    auto module = with({"-m", "/PS2", "show", "devs", "-v"});
    EXPECT_EQ(module.status, 0);
    // The text is compared whole, so a change in column width, row order or handle numbering fails
    // here as well as a row from outside /PS2.
    EXPECT_EQ(module.out,
              "Name             Bus Num   Handle  Slv  Addr     Width   PRES  Type                Desc\n"
              "/PS2/FRU_EEPROM  4         0x0700  I2C    0x51   1       No    24LC02              \"Serial "
              "EEPROM 256 bytes\"\n"
              "/PS2/power-mon   4         0x0701  FS     0x59   1       No    PMBUS_PS            \"PMbus PS "
              "controller\"\n"
              "/PS2/FAN         4         0x0702  FS     0x59   1       No    PMBUS_PS_FAN        \"PMbus PS "
              "FAN\"\n");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
