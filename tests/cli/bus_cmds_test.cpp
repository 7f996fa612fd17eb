// The bus, reset, power-cycle and HA commands: their outputs on dry runs and simulated
// chassis, the refusals of wrong words, and what they did to the hardware.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/bus/id_maps.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/sim_cli.h"
#include "tests/tree/cpld_chassis.h"
#include "tree/catalogue.h"
#include "tree/st_devices.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimScope;
using tavik::test::expect_golden;
using tavik::test::run_cli;
using tavik::test::SimCli;

using Words = std::vector<std::string>;

// "<system>/<words joined by _>.stdout" for a dry run.
std::string dry_golden(const std::string& system, const Words& words) {
    std::string name = system + "/";
    for (size_t i = 0; i < words.size(); ++i) {
        name += (i ? "_" : "");
        for (char ch : words[i])
            name += ch == '/' ? '_' : ch;
    }
    return name + ".stdout";
}

struct GoldenCase {
    const char* system;
    Words words;
    int status;
};

// Every command word without hardware: nothing is transferred, nothing on the ports.
TEST(CliBusCmds, DryRunMatchesGoldenFiles) {
    const GoldenCase cases[] = {
        {"ZM171", {"is_bus_stuck"}, 0},
        {"TOLVEK_648", {"bus_reset"}, 0},
        {"TOLVEK_648", {"reset_i2cx"}, 0},
        // Without hardware the other management module reads absent: the reset falls back to a
        // power cycle of the other CPU's main spine, which the dry-run tree does not name.
        {"TOLVEK_648", {"reset_spine"}, TAVIK_UNSUPPORTED_SUBSYS},
        {"ZM171", {"hw_reset"}, 0},
        {"ZM171", {"sys_pwr_cycle"}, 0},
        {"ZM171", {"assert_reset_signal", "QD_RESET_N"}, 0},
        {"ZM171", {"get_reset_cause"}, 0},
        {"TOLVEK_648", {"ha", "get_present"}, 0},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(dry_golden(c.system, c.words));
        SimScope s;
        Words line = {"--dryrun", "-no_fru_detect", "-s", c.system};
        line.insert(line.end(), c.words.begin(), c.words.end());
        const auto r = run_cli(line);
        EXPECT_EQ(r.status, c.status) << r.out;
        expect_golden(dry_golden(c.system, c.words), r.out);
        EXPECT_EQ(s.sim.transfer_count(), 0u);
        EXPECT_EQ(s.sim.port_access_count(), 0u);
    }
}

TEST(CliBusCmds, SimulatedChassisMatchesGoldenFiles) {
    const GoldenCase cases[] = {
        {"ZM171", {"is_bus_stuck"}, 0},
        {"TOLVEK_648", {"bus_reset"}, 0},
        // A board without a bus-reset path reports it in the command's own plain line.
        {"ZM171", {"bus_reset"}, TAVIK_UNSUPPORTED_SYS},
        {"TOLVEK_648", {"reset_i2cx"}, 0},
        // A board without a bus-reset path: the handle stays open.
        {"ZM171", {"reset_i2cx"}, TAVIK_UNSUPPORTED_SYS},
        {"TOLVEK_648", {"reset_spine"}, 0},
        {"ZM171", {"hw_reset"}, 0},
        {"ZM171", {"sys_pwr_cycle"}, 0},
        {"ZM171", {"assert_reset_signal", "QD_RESET_N"}, 0},
        // The management board of a modular chassis has no CPLD whose reset pins are asserted:
        // the status alone answers.
        {"TOLVEK_648", {"assert_reset_signal", "QD_RESET_N"}, TAVIK_UNSUPPORTED_FEATURE},
        {"ZM171", {"get_reset_cause"}, 0},
        {"ZM181", {"get_reset_cause"}, 0},
        {"TOLVEK_648", {"ha", "get_present"}, 0},
        {"ZM171", {"ha", "get_present"}, 1},
    };
    for (const GoldenCase& c : cases) {
        SimCli sim(c.system);
        sim.expect(c.words, c.status);
    }
}

// Wrong words and counts answer before any management call, with their own lines.
TEST(CliBusCmds, RefusedWords) {
    struct Case {
        Words words;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {{"reset_i2cx", "x"}, 1, "-E- tavik: \"reset_i2cx\" command does not need any argument.\n"},
        {{"reset_spine", "x"}, 1, "-E- tavik: \"reset_spine\" command does not need any argument.\n"},
        {{"hw_reset", "x"}, 1, "-E- tavik: hw_reset command does not need any argument.\n"},
        {{"assert_reset_signal"}, 1, "Command assert_reset_signal should have one parameter\n"},
        {{"assert_reset_signal", "QD_RESET_N", "x"},
         1,
         "Command assert_reset_signal should have one parameter\n"},
        {{"assert_reset_signal", "i2c_reset"}, 1, "Unknown signal i2c_reset\n"},
        {{"ha"}, 1, "-E- tavik: \"ha\" command requires one argument.\n"},
        {{"ha", "get_present", "x"}, 1, "-E- tavik: \"ha\" command requires one argument.\n"},
        {{"ha", "nope"},
         1,
         "-I- HA capability is : 0x3f\n-E- tavik: Unknown operation nope for ha command.\n"},
        {{"sys_pwr_cycle", "/NOPE"},
         TAVIK_UNKNOWN_SUBSYSTEM_NAME,
         "-E- tavik: Did not find module \"/NOPE\" in the systems\n"},
    };
    SimCli sim("TOLVEK_648");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        sim.s.sim.clear_transfers();
        sim.s.sim.clear_port_accesses();
        const auto r = sim.run(c.words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

// The other main spine's reset is pulsed only by a tree opened for the HA handler (-ha_run);
// without it the command says it made none. No catalogued board carries the pins of either
// spine command, so under -ha_run both answer 3; a ZM180 root keeps its 0.
TEST(CliBusCmds, OtherSpineResetOnlyUnderTheHaHandler) {
    struct Case {
        const char* system;
        Words words;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"TOLVEK_648",
         {"ha", "reset_other_spine"},
         TAVIK_NO_HA,
         "-E- tavik: ha reset_other_spine Failed due to TAVIK_NO_HA\n"},
        {"TOLVEK_648",
         {"-ha_run", "ha", "reset_other_spine"},
         TAVIK_UNSUPPORTED_SUBSYS,
         "-E- tavik: ha reset_other_spine Failed due to TAVIK_UNSUPPORTED_SUBSYS\n"},
        {"TOLVEK_648",
         {"-ha_run", "ha", "assert_ovrd_spine"},
         TAVIK_UNSUPPORTED_SUBSYS,
         "-E- tavik: ha assert_ovrd_spine Failed due to TAVIK_UNSUPPORTED_SUBSYS\n"},
        {"ZM182", {"ha", "reset_other_spine"}, 0, "-I-  Other main spine reset\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + c.words.back());
        SimCli sim(c.system);
        const auto r = sim.run(c.words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, std::string("-I- HA capability is : 0x3f\n") + c.line);
    }
}

// The management board's CPLD pins of a simulated chassis, as the command line drove them.
struct BoardPins {
    explicit BoardPins(SimCli& sim) : sim(sim) {
        uint32_t mgmt = 0;
        EXPECT_EQ(com_get_mgmt_by_sys_type(uint32_t(sim.chassis.system_type), &mgmt), TAVIK_OK);
        subsystem_devs_info board{};
        board_settings settings{};
        EXPECT_EQ(st_lookup_subsystem_devs_info(mgmt, SUBSYS_UNKNOWN, &board, &settings), TAVIK_OK);
        map = board.cpld_map1;
        EXPECT_NE(map, nullptr);
    }
    void clear() {
        for (auto& c : sim.chassis.cplds)
            c->clear_log();
    }
    // The levels `comp` took in the writes to its register since clear().
    std::string levels_written(const char* comp, uint32_t role) const {
        const tavik::test::CpldPinAt at = tavik::test::cpld_pin_at(*map, comp, role);
        std::string out;
        for (const auto& c : sim.chassis.cplds)
            for (const auto& a : c->writes())
                if (a.addr == at.addr)
                    out += char('0' + ((a.value >> at.bit) & 1));
        return out;
    }
    void set_reg(const char* comp, uint32_t role, uint8_t value) {
        const tavik::test::CpldPinAt at = tavik::test::cpld_pin_at(*map, comp, role);
        for (const auto& c : sim.chassis.cplds)
            if (c->has_reg(at.addr))
                c->set_reg(at.addr, value);
    }
    SimCli& sim;
    const cpld_reg_map* map = nullptr;
};

// A free main bus costs one probe; a stuck one all five attempts of five reads.
TEST(CliBusCmds, IsBusStuckProbes) {
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck);
        SimCli sim("ZM171");
        auto probes = [&] {
            size_t n = 0;
            for (const auto& t : sim.s.sim.transfers())
                n += t.bus == 8 && t.msgs.front().addr == 0x51;
            return n;
        };
        sim.s.sim.clear_transfers();
        ASSERT_EQ(sim.run({"ha", "get_ha_support"}).status, TAVIK_UNSUPPORTED_SUBSYS);
        const size_t open_probes = probes();
        sim.s.sim.clear_transfers();
        sim.s.sim.stick_bus(8, stuck);
        const auto r = sim.run({"is_bus_stuck"});
        EXPECT_EQ(r.status, stuck ? TAVIK_I2C_BUS_IS_STUCK : TAVIK_OK);
        EXPECT_EQ(r.out, stuck ? "i2c bus is stuck\n" : "i2c bus is not stuck\n");
        EXPECT_EQ(probes() - open_probes, stuck ? 25u : 1u);
    }
}

// The resets drive the management board's pins: a pulse to the other CPU, the switch's reset,
// the chassis' power cycle, a pulsed reset signal.
TEST(CliBusCmds, ResetsDriveTheBoardPins) {
    {
        SimCli sim("TOLVEK_648");
        BoardPins pins(sim);
        pins.clear();
        const auto r = sim.run({"reset_spine"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(pins.levels_written("RESET_TO_OTHER_CPU", OUTPUT), "01");
    }
    SimCli sim("ZM171");
    BoardPins pins(sim);
    struct Case {
        Words words;
        const char* comp;
        uint32_t role;
        const char* levels;
    } cases[] = {
        {{"hw_reset"}, "PIN_HW_RESET", RESET, "0"},
        {{"sys_pwr_cycle"}, "SYS_PWR_CYCLE", OUTPUT, "1"},
        // Its register holds the write protection too: protection off, reset, release,
        // protection on.
        {{"assert_reset_signal", "QD_RESET_N"}, "QD_RESET_N", RESET, "1011"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        pins.clear();
        const auto r = sim.run(c.words);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(pins.levels_written(c.comp, c.role), c.levels);
    }
    const auto fan = sim.run({"sys_pwr_cycle", "/FAN1"});
    EXPECT_NE(fan.status, 0);
    EXPECT_EQ(fan.out.rfind("-E- tavik: Failed to make power cycle of /FAN1 : ", 0), 0u) << fan.out;
}

// The main cause by its one bit, or as a number when it is none of them.
TEST(CliBusCmds, ResetCauseLines) {
    struct Case {
        const char* system;
        uint8_t reg1;
        int status;
        const char* first_line;
    } cases[] = {
        {"TOLVEK_648", 0x40, 0, "Reset Cause: Watch Dog\n"},
        {"ZM171", 0x03, 0, "Unknown Reset Cause: 0x00000003\n"},
        {"ZM171", 0x04, 0, "Reset Cause: Power Cycle\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        SimCli sim(c.system);
        BoardPins pins(sim);
        pins.set_reg("Reset_Cause_REG_1", INFO, c.reg1);
        const auto r = sim.run({"get_reset_cause"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.first_line) << r.out;
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
