// The control commands (p, init_gpio, set_gpio, set_fan, set_power, set_led): their refusals
// and what they print, dry runs and simulated chassis against golden files, the registers
// each one reaches, and the fan sweep over every present fan with its port-access figure.

#include "cli/control_cmds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "access/bus/id_maps.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/number_word.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/cpld.h"
#include "sim/chips/mcp23017.h"
#include "sim/sim_host.h"
#include "tests/api/sim_handle.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/sim_cli.h"
#include "tests/tree/cpld_chassis.h"
#include "tree/catalogue.h"
#include "tree/st_records.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Mcp23017;
using tavik::sim::SimScope;
using tavik::test::expect_golden;
using tavik::test::run_cli;
using tavik::test::SimCli;
using tavik::test::SimHandle;

TEST(NumberWord, WholeWordsOnly) {
    struct Case {
        const char* word;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"10", true, 10},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"010", true, 8},  // leading zero: octal
        {"0xFFFFFFFF", true, 0xFFFFFFFF},
        {"4294967295", true, 0xFFFFFFFF},
        {"4294967296", false, 0},  // past 32 bits
        {"0x100000000", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"12a", false, 0},
        {"1 ", false, 0},
        {"0x", false, 0},
        {"08", false, 0},  // not an octal digit
        {"1.5", false, 0},
        {"-1", false, 0},
        {"abc", false, 0},
        // Only digits from the first character: no blank, no sign, nothing between 0x and its digits.
        {" 1", false, 0},
        {"\t1", false, 0},
        {"+1", false, 0},
        {"-0", false, 0},
        {"+0x1", false, 0},
        {"0x+1", false, 0},
        {"0x 1", false, 0},
        {"0X", false, 0},
        {"-18446744073709551615", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0xA5A5A5A5;
        EXPECT_EQ(parse_number_word(c.word, &value), c.ok) << '"' << c.word << '"';
        EXPECT_EQ(value, c.ok ? c.value : 0xA5A5A5A5) << '"' << c.word << '"';
    }
    uint32_t value = 0;
    EXPECT_FALSE(parse_number_word(nullptr, &value));
    EXPECT_FALSE(parse_number_word("1", nullptr));
}

// Word counts and values the commands refuse before any management call: each line as it
// prints, its status, and no host call beyond the dry-run open (which makes none).
TEST(CliControl, RefusalsOfWordsAndValues) {
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {{"p", "/FAN1/FAN"}, 1, "-E- the point command is not available anymore\n"},
        {{"p"}, 1, "-E- tavik: \"point\" command must get exactly one argument\n"},
        {{"p", "a", "b"}, 1, "-E- tavik: \"point\" command must get exactly one argument\n"},
        {{"init_gpio"}, 1, "-E- tavik: \"init_gpio\" command must get exactly one argument\n"},
        {{"init_gpio", "a", "b"}, 1, "-E- tavik: \"init_gpio\" command must get exactly one argument\n"},
        {{"set_gpio", "/FAN1/LEDS_GP", "0.1"},
         1,
         "-E- tavik: \"set_gpio\" command must get exactly Three argument\n"},
        {{"set_gpio", "/FAN1/LEDS_GP", "0.1", "2"},
         1,
         "-E- tavik: Illegal Gpio pin value \"2\", it must be 0 or 1\n"},
        // The value is looked at before the device.
        {{"set_gpio", "/NOPE", "0.1", "1x"},
         1,
         "-E- tavik: Illegal Gpio pin value \"1x\", it must be 0 or 1\n"},
        {{"set_fan", "/FAN1/FAN", "2"}, 1, "-E- tavik: \"set_fan\" command need 4 or 5 parameters.\n"},
        {{"set_fan", "/FAN1/FAN", "2", "50", "-set_max_power", "x"},
         1,
         "-E- tavik: \"set_fan\" command need 4 or 5 parameters.\n"},
        {{"set_fan", "/FAN1/FAN", "0", "50"},
         1,
         "-E- tavik: Illegal Teach number \"0\", it must be between 1 and 6.\n"},
        {{"set_fan", "/FAN1/FAN", "11", "50"},
         1,
         "-E- tavik: Illegal Teach number \"11\", it must be between 1 and 6.\n"},
        {{"set_fan", "/FAN1/FAN", "2", "101"},
         1,
         "-E- tavik: Illegal power percent \"101\", it must be between 1 and 100.\n"},
        // Both numbers come before the device name.
        {{"set_fan", "/NOPE", "2", "5o"},
         1,
         "-E- tavik: Illegal power percent \"5o\", it must be between 1 and 100.\n"},
        {{"set_power", "/S03"},
         1,
         "-E- tavik: \"set_power\" command must get exactly Two argument, (set_power <module_name> "
         "<off/on>).\n"},
        {{"set_power", "/S03", "up"},
         1,
         "-E- tavik: Illegal power mode argument \"up\", The second argument of set_power should be "
         "on/off\n"},
        {{"set_led", "/FAN1/FAN"},
         1,
         "-E- tavik: \"set_led\" command must get exactly Two argument, (set_led </Subsytem/Led_name> "
         "<Color>).\n"},
        {{"set_led", "STATUS", "red"}, 1, "-E- tavik: Bad led_name STATUS\n"},
        {{"set_led", "/STATUS", "red"}, 1, "-E- tavik: Bad led_name /STATUS\n"},
        {{"set_led", "", "red"}, 1, "-E- tavik: Bad led_name \n"},
    };
    for (const Case& c : cases) {
        SimScope s;
        std::vector<std::string> words = {"--dryrun", "-no_fru_detect", "-s", "TOLVEK_648"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const auto r = run_cli(words);
        EXPECT_EQ(r.status, c.status) << c.words[0] << " " << c.out;
        EXPECT_EQ(r.out, c.out) << c.words[0];
        EXPECT_EQ(s.sim.total_hardware_calls(), 0u) << c.out;
    }
}

// "<system>/dryrun_<words joined by _>.stdout", named as the simulated chassis' files are.
std::string dry_run_golden(const std::string& system, const std::vector<std::string>& words) {
    std::string name = system + "/dryrun";
    for (const std::string& w : words) {
        name += '_';
        for (size_t i = 0; i < w.size(); ++i) {
            if (i == 0 && w[i] == '/')
                continue;
            name += (w[i] == ' ' || w[i] == '/') ? '_' : w[i];
        }
    }
    return name + ".stdout";
}

// Each command's dry run on TOLVEK_648: nothing reaches the machine, module power included.
TEST(CliControl, DryRunMatchesGoldenFiles) {
    // A module's fan reads absent without hardware; the rest succeeds without a transfer.
    const std::vector<std::pair<std::vector<std::string>, int>> lines = {
        {{"p", "/FAN1/FAN"}, 1},
        {{"init_gpio", "/FAN1/LEDS_GP"}, 0},
        {{"init_gpio", "/NOPE"}, TAVIK_NOT_EXIST_DEV},
        {{"set_gpio", "/FAN1/LEDS_GP", "0.1", "0x101"}, 0},
        {{"set_fan", "/FAN1/FAN", "2", "50"}, TAVIK_NOT_EXIST_DEV},
        {{"set_fan", "/FAN1/FAN", "2", "50", "-set_max_power"}, TAVIK_NOT_EXIST_DEV},
        {{"set_fan", "all", "1", "40"}, 0},
        {{"set_power", "/S03", "on"}, 0},
        {{"set_power", "/S03", "Off"}, 0},
        {{"set_led", "/FAN1/FAN", "red"}, 0},
        {{"set_led", " /STATUS", "green"}, 0},
        {{"set_led", "/NOPE/X", "red"}, TAVIK_UNKNOWN_SUBSYSTEM_NAME},
        {{"set_led", "/FAN1/FAN", "pink"}, 1},
    };
    for (const auto& [words, status] : lines) {
        SimScope s;
        std::vector<std::string> line = {"--dryrun", "-no_fru_detect", "-s", "TOLVEK_648"};
        line.insert(line.end(), words.begin(), words.end());
        const auto r = run_cli(line);
        const std::string name = dry_run_golden("TOLVEK_648", words);
        EXPECT_EQ(r.status, status) << name;
        expect_golden(name, r.out);
        EXPECT_EQ(s.sim.total_hardware_calls(), 0u) << name;
        EXPECT_EQ(s.sim.calls().syslog, 0u) << name;
    }
}

// The fan module's expander of TOLVEK_648: init_gpio writes its direction from the pin table,
// set_gpio drives one output pin, a value of 0x101 counts as 1.
TEST(CliControl, GpioCommandsOnTheExpander) {
    SimCli c("TOLVEK_648");
    auto gp = std::dynamic_pointer_cast<Mcp23017>(c.chassis.chips.at("/FAN1/LEDS_GP"));
    ASSERT_TRUE(gp);
    gp->set_reg(Mcp23017::kIodir, 0xFF);
    c.expect({"init_gpio", "/FAN1/LEDS_GP"});
    EXPECT_EQ(gp->reg(Mcp23017::kIodir) & 0x03, 0x00);
    EXPECT_EQ(gp->reg(Mcp23017::kIodir + 1) & 0x01, 0x01);

    const uint8_t before = gp->reg(Mcp23017::kOlat);
    c.expect({"set_gpio", "/FAN1/LEDS_GP", "0.1", "0x101"});
    EXPECT_EQ(gp->reg(Mcp23017::kOlat), before | 0x02);
    c.expect({"set_gpio", "/FAN1/LEDS_GP", "0.1", "0"});
    EXPECT_EQ(gp->reg(Mcp23017::kOlat), before & ~0x02);

    c.expect({"init_gpio", "/NOPE"}, TAVIK_NOT_EXIST_DEV);
    c.expect({"set_gpio", "/FAN1/LEDS_GP", "7.7", "1"}, TAVIK_BAD_PIN_NAME);
}

// ZM182's chassis fans sit in the board CPLD, one PWM register per drawer.
std::shared_ptr<tavik::sim::CpldChip> fan_cpld(const tavik::sim::Chassis& chassis) {
    for (const auto& cpld : chassis.cplds)
        if (cpld->has_reg(0xF8))
            return cpld;
    return nullptr;
}

// The writes to the drawers' PWM registers (0xE3 to 0xE7), in order.
std::vector<std::pair<uint8_t, uint8_t>> writes_of(const tavik::sim::CpldChip& cpld) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (const auto& a : cpld.writes())
        if (a.addr >= 0xE3 && a.addr <= 0xE7)
            out.emplace_back(a.addr, a.value);
    return out;
}

TEST(CliControl, SetFanOnTheDrawers) {
    SimCli c("ZM182");
    auto cpld = fan_cpld(c.chassis);
    ASSERT_TRUE(cpld);
    using Writes = std::vector<std::pair<uint8_t, uint8_t>>;
    cpld->clear_log();
    c.expect({"set_fan", "/FAN1", "2", "50"});
    EXPECT_EQ(writes_of(*cpld), (Writes{{0xE3, 127}}));
    // Tachs up to 10 pass the check; an unknown fifth word is no override and no warning.
    cpld->clear_log();
    c.expect({"set_fan", "/FAN2", "7", "0", "-x"});
    EXPECT_EQ(writes_of(*cpld), (Writes{{0xE4, 0}}));
    cpld->clear_log();
    c.expect({"set_fan", "/FAN2", "1", "100", "-set_max_power"});
    EXPECT_EQ(writes_of(*cpld), (Writes{{0xE4, 255}}));
    cpld->clear_log();
    c.expect({"set_fan", "all", "1", "40"});
    EXPECT_EQ(writes_of(*cpld).size(), 10u);
    c.expect({"set_fan", "/NOPE", "1", "40"}, TAVIK_NOT_EXIST_DEV);
}

// One handle, the command run in-process: /FAN3 taken as absent is skipped silently, every
// other fan device gets its drawer's PWM write and nothing else reaches the ports; /FAN3
// unreadable ends the walk.
TEST(CliControl, SetFanAllSkipsAnAbsentFanAndStopsAtAnUnreadableOne) {
    SimHandle h(SYS_ZM182);
    ASSERT_EQ(h.rc, TAVIK_OK);
    auto cpld = fan_cpld(h.chassis);
    ASSERT_TRUE(cpld);
    auto run = [&](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        g_cli.handle = h.handle;
        tavik::sim::CapturedOutput capture;
        cpld->clear_log();
        const size_t ports = h.s.sim.port_access_count();
        const tavik_status rc = cli::cmd_set_fan(int(argv.size()), argv.data());
        g_cli.handle = nullptr;
        return std::make_tuple(rc, capture.out(), h.s.sim.port_access_count() - ports);
    };

    auto [rc, out, ports] = run({"set_fan", "all", "1", "40"});
    EXPECT_EQ(rc, TAVIK_OK);
    EXPECT_EQ(out, "");
    using Writes = std::vector<std::pair<uint8_t, uint8_t>>;
    // FAN1..FAN5 and the other side's FAN1_OTHER..FAN5_OTHER share the drawers' registers.
    const Writes all = {{0xE3, 102}, {0xE4, 102}, {0xE5, 102}, {0xE6, 102}, {0xE7, 102},
                        {0xE3, 102}, {0xE4, 102}, {0xE5, 102}, {0xE6, 102}, {0xE7, 102}};
    EXPECT_EQ(writes_of(*cpld), all);
    // One port access per present fan device: the PWM write alone.
    const size_t all_ports = ports;
    EXPECT_EQ(all_ports, 10u);

    i2c_dev* fan3 = nullptr;
    ASSERT_EQ(st_get_global_i2c_dev_by_hndl(h.handle->root, h.dev("/FAN3"), &fan3), TAVIK_OK);
    id_set_present(fan3, 0);
    std::tie(rc, out, ports) = run({"set_fan", "all", "1", "40"});
    EXPECT_EQ(rc, TAVIK_OK);
    EXPECT_EQ(out, "");
    Writes without = all;
    without.erase(without.begin() + 2);
    EXPECT_EQ(writes_of(*cpld), without);
    EXPECT_EQ(ports, 9u);

    // A fan whose presence cannot be read (its listed handle no longer resolves) is a failure:
    // the walk ends there with the line and the status, and no later fan is set.
    id_set_present(fan3, 1);
    const uint32_t fan3_hndl = fan3->hndl;
    fan3->hndl = (fan3_hndl & 0xFF00u) | 0xFEu;
    std::tie(rc, out, ports) = run({"set_fan", "all", "1", "40"});
    fan3->hndl = fan3_hndl;
    EXPECT_EQ(rc, TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(out, "-E- tavik: Set Fan power \"\" failed : TAVIK_HASH_NOT_EXIST_MEM (" +
                       std::to_string(TAVIK_HASH_NOT_EXIST_MEM) + ")\n");
    EXPECT_EQ(writes_of(*cpld), Writes(all.begin(), all.begin() + 2));
}

// `-m` narrows set_fan all to the fans of that module. On TOLVEK_648 the run for /FAN1 costs
// the open's transfers (the same command line with a refused tach word) and, beyond them, only
// the three transfers of its fan controller; the whole system's run sets all 20 fan modules'.
// Each run starts from a fresh chassis: a controller already at the speed takes fewer.
TEST(CliControl, SetFanAllOfTheSelectedModuleOnly) {
    using Where = std::pair<int, uint16_t>;
    struct Run {
        size_t total = 0;
        std::map<Where, size_t> counts;
        std::set<Where> fan1_chips;
    };
    auto run = [](std::vector<std::string> words, int status) {
        SimCli c("TOLVEK_648");
        c.s.sim.clear_transfers();
        const auto r = c.run(words);
        EXPECT_EQ(r.status, status) << r.out;
        Run out;
        out.total = c.s.sim.transfer_count();
        for (const tavik::sim::Transfer& t : c.s.sim.transfers())
            ++out.counts[{t.bus, t.msgs.front().addr}];
        for (const auto& placed : c.chassis.seats.at("FAN1")->chips)
            out.fan1_chips.insert({placed.bus, placed.addr});
        return out;
    };
    const Run open = run({"-m", "/FAN1", "set_fan", "all", "0", "40"}, TAVIK_ERROR);
    const Run fan1 = run({"-m", "/FAN1", "set_fan", "all", "1", "40"}, TAVIK_OK);
    const Run all = run({"set_fan", "all", "1", "40"}, TAVIK_OK);
    ASSERT_EQ(fan1.total - open.total, 3u);
    EXPECT_EQ(all.total - open.total, 60u);
    // Where the extra transfers went.
    std::map<Where, size_t> fan1_extra, all_extra;
    for (const auto& [run_counts, extra] :
         {std::pair{&fan1.counts, &fan1_extra}, std::pair{&all.counts, &all_extra}})
        for (const auto& [where, n] : *run_counts) {
            const auto it = open.counts.find(where);
            const size_t base = it == open.counts.end() ? 0 : it->second;
            if (n > base)
                (*extra)[where] = n - base;
        }
    ASSERT_EQ(fan1_extra.size(), 1u);
    EXPECT_TRUE(fan1.fan1_chips.count(fan1_extra.begin()->first));
    EXPECT_EQ(all_extra.size(), 20u);
    EXPECT_EQ(all_extra.count(fan1_extra.begin()->first), 1u);
}

TEST(CliControl, SetPowerOffAndOn) {
    SimCli c("ZM182");
    auto seat = c.chassis.seats.at("S03");
    ASSERT_TRUE(seat->powered());
    c.expect({"set_power", "/S03", "Off"});
    EXPECT_FALSE(seat->powered());
    c.expect({"set_power", "/S03", "ON"});
    EXPECT_TRUE(seat->powered());
    c.expect({"set_power", "/NOPE", "on"}, TAVIK_NOT_EXIST_SUBSYS);
}

TEST(CliControl, SetLedOnModulesAndTheRoot) {
    SimCli c("TOLVEK_648");
    auto gp = std::dynamic_pointer_cast<Mcp23017>(c.chassis.chips.at("/FAN1/LEDS_GP"));
    ASSERT_TRUE(gp);
    // The fan LED has a green and a yellow pin: red lights yellow alone.
    c.expect({"set_led", "/FAN1/FAN", "red"});
    EXPECT_EQ(gp->reg(Mcp23017::kOlat) & 0x03, 0x02);
    c.expect({"set_led", "/FAN1/FAN", "green"});
    EXPECT_EQ(gp->reg(Mcp23017::kOlat) & 0x03, 0x01);
    // A blank before the first slash names the root: its STATUS LED as show leds reads it.
    auto status_line = [&] {
        const auto r = c.run({"show", "leds"});
        return r.out.substr(0, r.out.find('\n'));
    };
    c.expect({"set_led", " /STATUS", "yellow"});
    EXPECT_EQ(status_line(), "STATUS     YELLOW");
    c.expect({"set_led", " /STATUS", "green"});
    EXPECT_EQ(status_line(), "STATUS     GREEN");
    c.expect({"set_led", "/NOPE/X", "red"}, TAVIK_UNKNOWN_SUBSYSTEM_NAME);
    c.expect({"set_led", "/FAN1/FAN", "pink"}, TAVIK_ERROR);
    c.expect({"set_led", "/FAN1/NOPE", "red"}, TAVIK_UNKNOWN_LED_NAME);
}

// The management CPLD's LED nibbles: each colour word of set_led writes its code into the
// STATUS nibble (the low half of the register; FAN, the high half, keeps its code) and show
// leds reads the colour back. TOLVEK_648's board shows red as yellow, ZM171's does not; blue is
// a UID colour only. A colour no row of the LED shows answers TAVIK_UNSUPPORTED_COLOR with the
// setter's line and writes nothing: the UID LED of ZM171, ZM154 and ZM153 has rows for none and
// blue, and its pin on the pseudo firmware device, which sets nothing, shows no other colour.
TEST(CliControl, SetLedWritesEveryCodeOfACpldLed) {
    struct Case {
        const char* led;
        const char* word;
        int code;  // -1: refused
        const char* shown;
    };
    struct Board {
        const char* system;
        std::vector<Case> cases;
    };
    const Board boards[] = {
        {"ZM171",
         {{"STATUS", "none", 0x0, "NONE"},
          {"STATUS", "red", 0x5, "RED"},
          {"STATUS", "rblink", 0x6, "RBLINK"},
          {"STATUS", "rblink6", 0x7, "RBLINK6"},
          {"STATUS", "yellow", 0x9, "YELLOW"},
          {"STATUS", "yblink", 0xA, "YBLINK"},
          {"STATUS", "yblink6", 0xB, "YBLINK6"},
          {"STATUS", "green", 0xD, "GREEN"},
          {"STATUS", "gblink", 0xE, "GBLINK"},
          {"STATUS", "gblink6", 0xF, "GBLINK6"},
          {"STATUS", "blue", -1, nullptr},
          {"STATUS", "bblink", -1, nullptr},
          {"STATUS", "all", -1, nullptr},
          {"UID", "none", 0x0, nullptr},
          {"UID", "blue", 0xD, nullptr},
          {"UID", "green", -1, nullptr},
          {"UID", "gblink", -1, nullptr},
          {"UID", "red", -1, nullptr},
          {"UID", "rblink", -1, nullptr},
          {"UID", "yellow", -1, nullptr},
          {"UID", "yblink6", -1, nullptr},
          {"UID", "bblink", -1, nullptr},
          {"UID", "all", -1, nullptr}}},
        {"ZM154",
         {{"UID", "none", 0x0, nullptr},
          {"UID", "blue", 0xD, nullptr},
          {"UID", "green", -1, nullptr},
          {"UID", "red", -1, nullptr},
          {"UID", "rblink6", -1, nullptr},
          {"UID", "yellow", -1, nullptr},
          {"UID", "gblink", -1, nullptr}}},
        {"ZM153",
         {{"UID", "none", 0x0, nullptr},
          {"UID", "blue", 0xD, nullptr},
          {"UID", "green", -1, nullptr},
          {"UID", "red", -1, nullptr},
          {"UID", "yblink", -1, nullptr}}},
        {"TOLVEK_648",
         {{"STATUS", "none", 0x0, "NONE"},
          {"STATUS", "red", 0x9, "YELLOW"},
          {"STATUS", "rblink", 0xA, "YBLINK"},
          {"STATUS", "rblink6", 0xB, "YBLINK6"},
          {"STATUS", "gblink6", 0xF, "GBLINK6"},
          {"STATUS", "blue", -1, nullptr}}},
    };
    for (const Board& b : boards) {
        SimCli c(b.system);
        uint32_t mgmt = 0;
        ASSERT_EQ(com_get_mgmt_by_sys_type(uint32_t(c.chassis.system_type), &mgmt), TAVIK_OK);
        subsystem_devs_info board{};
        board_settings settings{};
        ASSERT_EQ(st_lookup_subsystem_devs_info(mgmt, SUBSYS_UNKNOWN, &board, &settings), TAVIK_OK);
        ASSERT_NE(board.cpld_map1, nullptr);
        for (const Case& k : b.cases) {
            SCOPED_TRACE(std::string(b.system) + " " + k.led + " " + k.word);
            const tavik::test::CpldPinAt at = tavik::test::cpld_pin_at(
                *board.cpld_map1, std::string(k.led) == "UID" ? "UID:BLUE:H" : "STATUS:GREEN:H", LED_OUT);
            ASSERT_EQ(at.bit, 0);
            std::shared_ptr<tavik::sim::CpldChip> cpld;
            for (const auto& candidate : c.chassis.cplds)
                if (!cpld && candidate->has_reg(at.addr))
                    cpld = candidate;
            ASSERT_TRUE(cpld);
            // Another code first, so that each write shows; the high half holds green.
            const uint8_t before = uint8_t((0xD << 4) | 0x9);
            cpld->set_reg(at.addr, before);
            cpld->clear_log();
            const auto r = c.run({"set_led", std::string(" /") + k.led, k.word});
            std::vector<uint8_t> writes;
            for (const auto& a : cpld->writes())
                if (a.addr == at.addr)
                    writes.push_back(a.value);
            if (k.code < 0) {
                EXPECT_EQ(r.status, TAVIK_UNSUPPORTED_COLOR);
                EXPECT_EQ(r.out, std::string("-E- tavik: Set_led on   for led \"") + k.led +
                                     "\" failed : TAVIK_UNSUPPORTED_COLOR (32)\n");
                EXPECT_TRUE(writes.empty());
                EXPECT_EQ(cpld->reg(at.addr), before);
                continue;
            }
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(writes, std::vector<uint8_t>{uint8_t((0xD << 4) | k.code)});
            if (k.shown) {
                const std::string out = c.run({"show", "leds"}).out;
                EXPECT_EQ(out.substr(0, out.find('\n')), std::string("STATUS     ") + k.shown);
            }
        }
    }
}

// The device predicates on ZM128, whose root carries the main I2C switch, with fan drawer 2
// pulled: simple chip types up to 21 count for the stress test only while present; QSFP,
// ADM1191, supplies and QUENTA (13, 16 to 18) and anything above 21 never do.
TEST(CliControl, DevicePredicates) {
    tavik::sim::ChassisOptions options;
    options.pulled = {"FAN2"};
    SimHandle h(tavik::sim::chassis_type("ZM128"), true, options);
    ASSERT_EQ(h.rc, TAVIK_OK);
    g_cli.handle = h.handle;
    struct Case {
        const char* dev;
        tavik_status stress;
        tavik_status main_switch;
    };
    const Case cases[] = {
        {"/MAIN_SW", 1, 1},          // PCA9548
        {"/MEZZ_SW", 1, 0},          // PCA9548, another name
        {"/QSFP_TEMP1", 1, 0},       // LM75
        {"/BOARD_MONITOR", 1, 0},    // ADM1024, type 2
        {"/CURR_MONITOR", 0, 0},     // ADM1191, type 16
        {"/FRU_EEPROM", 1, 0},       // 24LC32
        {"/QD", 0, 0},               // 27
        {"/FAN1/FRU_EEPROM", 1, 0},  // 24LC02 in a seated drawer
        {"/FAN2/FRU_EEPROM", 0, 0},  // the same in the pulled one
        {"/PS1/PS", 0, 0},           // 17
    };
    std::vector<uint32_t> all;
    for (const Case& c : cases) {
        const uint32_t dhndl = h.dev(c.dev);
        all.push_back(dhndl);
        EXPECT_EQ(cli::dev_is_stress_supported(dhndl), c.stress) << c.dev;
        EXPECT_EQ(cli::dev_is_main_switch(dhndl), c.main_switch) << c.dev;
    }
    EXPECT_NE(cli::dev_is_stress_supported(0xff77), TAVIK_OK);
    EXPECT_EQ(cli::dev_is_main_switch(0xff77), 0);

    all.insert(all.begin(), h.dev("/MAIN_SW"));
    int32_t kept = -1;
    ASSERT_EQ(cli::filter_main_switch_devs(all.data(), int32_t(all.size()), &kept), TAVIK_OK);
    ASSERT_EQ(kept, 2);
    EXPECT_EQ(all[0], h.dev("/MAIN_SW"));
    EXPECT_EQ(all[1], h.dev("/MAIN_SW"));
    kept = -1;
    EXPECT_EQ(cli::filter_main_switch_devs(all.data(), 0, &kept), TAVIK_OK);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(cli::filter_main_switch_devs(all.data(), 1, nullptr), TAVIK_BAD_PARAMS);
    g_cli.handle = nullptr;
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
