// Every word of the command and show tables on every buildable system, with the arguments of a
// typical use taken from the opened tree (a device, module, LED, fan or register the system
// has), on the simulated chassis and as a dry run: each answers its status and prints no error
// line but the refusals its row names, and a dry run reaches nothing beyond the process. One
// test case per system, so ctest runs them side by side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cmd_tables.h"
#include "cli/front_end.h"
#include "cli/loops.h"
#include "common/enums.h"
#include "common/status.h"
#include "host/dry_run_host.h"
#include "sim/chassis.h"
#include "sim/hwtest_module.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/sim_cli.h"
#include "tests/host/recording_host.h"
#include "tests/sim/systems.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimScope;
using tavik::test::CliResult;
using tavik::test::run_cli;
using tavik::test::SimCli;

using tavik::test::k_systems;
using tavik::test::System;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// What the opened tree of one system holds, read from its own listings.
struct Tree {
    struct Dev {
        std::string name, slave, type;
    };
    std::vector<Dev> devs;
    std::vector<std::string> modules;    // as show modules names them ("/S01")
    std::vector<std::string> root_leds;  // the management board's LEDs ("STATUS")

    std::optional<std::string> dev(const std::function<bool(const Dev&)>& fits) const {
        for (const Dev& d : devs)
            if (fits(d))
                return d.name;
        return std::nullopt;
    }
    std::optional<std::string> of_type(std::initializer_list<const char*> types) const {
        return dev([&](const Dev& d) {
            for (const char* t : types)
                if (d.type == t)
                    return true;
            return false;
        });
    }
};

// show devs -v: the name runs up to the bus column, the type starts under its heading.
Tree read_tree(SimCli& cli) {
    Tree tree;
    const std::vector<std::string> devs = lines_of(cli.run_detected({"show", "devs", "-v"}).out);
    if (!devs.empty()) {
        const size_t bus = devs[0].find("Bus Num"), slv = devs[0].find("Slv"), type = devs[0].find("Type");
        for (size_t i = 1; i < devs.size() && bus != std::string::npos; ++i) {
            const std::string& l = devs[i];
            if (l.size() <= type || l[0] != '/')
                continue;
            const std::string t = l.substr(type);
            tree.devs.push_back(
                {trimmed(l.substr(0, bus)), trimmed(l.substr(slv, 5)), t.substr(0, t.find(' '))});
        }
    }
    for (const std::string& l : lines_of(cli.run_detected({"show", "modules"}).out)) {
        const std::string name = trimmed(l);
        if (!name.empty() && name[0] == '/')
            tree.modules.push_back(name);
    }
    for (const std::string& l : lines_of(cli.run_detected({"show", "leds"}).out)) {
        const std::string name = trimmed(l.substr(0, l.find(' ')));
        if (!name.empty() && name.rfind("-E-", 0) != 0)
            tree.root_leds.push_back(name);
    }
    return tree;
}

using Args = std::optional<std::vector<std::string>>;

enum class Run { both, sim, dry };

// An error line the word may print, with the status it then answers and why it is right.
struct Refusal {
    // A regular expression over the whole line after "-E- tavik: " (or "-E- "); empty: the
    // word answers `status` without an error line.
    const char* line;
    int status;
    const char* why;
    Run on = Run::both;
    // For a refusal without an error line: the report standard error must hold instead.
    const char* err = "";
};

struct Word {
    std::vector<std::string> words;  // "show", "temp" or "q"
    std::function<Args(const Tree&)> args;
    const char* needs;  // what the system must have when args answer nothing
    std::vector<Refusal> refusals;
    // The typical use runs as the chassis' I2C master (--master-mode-force).
    bool as_master = false;
    // Where the row runs: a loop that waits for the kernel runs only as a dry run.
    Run runs = Run::both;
    // Lines (regular expressions) a dry run's output must hold.
    std::vector<const char*> dry_lines = {};
};

std::function<Args(const Tree&)> none() {
    return [](const Tree&) -> Args { return std::vector<std::string>{}; };
}
std::function<Args(const Tree&)> fixed(std::vector<std::string> a) {
    return [a](const Tree&) -> Args { return a; };
}
// The first device of one of `types`, followed by `rest`.
std::function<Args(const Tree&)> device(std::initializer_list<const char*> types,
                                        std::vector<std::string> rest = {}) {
    std::vector<std::string> t(types.begin(), types.end());
    return [t, rest](const Tree& tree) -> Args {
        for (const std::string& type : t)
            if (auto d = tree.of_type({type.c_str()})) {
                std::vector<std::string> a{*d};
                a.insert(a.end(), rest.begin(), rest.end());
                return a;
            }
        return std::nullopt;
    };
}

const std::initializer_list<const char*> k_expanders = {"PCA9555", "PCA9505", "MCP23017"};
const std::initializer_list<const char*> k_battery_units = {"SBS_BBU", "PMBUS_PS_BBU"};
const std::initializer_list<const char*> k_supplies = {"PMBUS_PS", "PMBUS_PS_TOLV", "PMBUS_PS_BBU",
                                                       "PMBUS_PS_FAN"};

// A line or fabric card where the system has one, else its last module.
std::optional<std::string> card(const Tree& t) {
    for (const std::string& m : t.modules)
        if (m.rfind("/S", 0) == 0 || m.rfind("/L", 0) == 0)
            return m;
    if (t.modules.empty())
        return std::nullopt;
    return t.modules.back();
}

bool is_cpld(const Tree::Dev& d) {
    return d.type.rfind("CPLD", 0) == 0 && d.type.rfind("CPLD_MUX", 0) != 0;
}

// Refusals more than one word shares.
const Refusal k_dry_units_empty = {
    "", TAVIK_ERROR, "a dry run's units read empty: \"not all batteries fully charged\"", Run::dry};
const Refusal k_dry_no_image = {"CPLD .* update /tmp/cpld.jed failed", TAVIK_BAD_PARAMS,
                                "a dry run's machine holds no image file", Run::dry};
// The charge setters report an absent unit only at TAVIK_DEBUG 1 or more (the notice of the
// charge call, the CHECK_RC line of the mask).
const Refusal k_dry_units_silent = {
    "", TAVIK_NOT_EXIST_DEV,
    "a dry run's battery units read absent (ZM154): the setters answer TAVIK_NOT_EXIST_DEV", Run::dry};
// The service loops open the buses themselves, and a dry run opens none: their start-up says so
// with its -IRQ- or -WD- line.
Refusal k_no_platform(const char* line) {
    return {line, TAVIK_ERROR, "the dry run's machine has none of the platform's reading programs", Run::dry};
}
// A service loop watches live hardware: a dry run refuses it before it opens anything.
const Refusal k_loop_needs_hardware = {"[a-z_]+_debug needs the hardware; it does not run in a dry run",
                                       TAVIK_UNSUPPORTED_FEATURE, "a loop has nothing to watch in a dry run",
                                       Run::dry};
const Refusal k_no_batteries = {"No batteries on this system", TAVIK_ERROR, "a system without battery units"};
const Refusal k_no_fans = {"No Fans on this system", TAVIK_ERROR, "a system without fans"};
// The query and the alarms of a DELTA supply read its limit and alarm files (temp1_crit,
// fan1_alarm ...), and the query of a UCD9224 on Lunkett and ZM185 its readings' files: files
// of the supply's dps460 or the UCD9224's ucd9224 client, which only the chip's driver binds,
// and only as the chassis' I2C master (the platform makes neither on those boards). Outside
// master mode the query answers TAVIK_CR_ERROR at the first such file, so q and qa are used
// as the master.
constexpr bool k_as_master = true;

std::function<Args(const Tree&)> of_card(std::vector<std::string> rest = {}) {
    return [rest](const Tree& t) -> Args {
        auto m = card(t);
        if (!m)
            return std::nullopt;
        std::vector<std::string> a{*m};
        a.insert(a.end(), rest.begin(), rest.end());
        return a;
    };
}

const std::vector<Word>& word_table() {
    static const std::vector<Word> table = {
        {{"Q"},
         none(),
         "",
         {{"Unknown command: Q", TAVIK_ERROR, "the row has no action: refused as an unknown word"}}},
        {{"q"},
         device({"LM75", "ADM1024", "PCA9555", "PCA9505", "MCP23017", "ADT7470", "ADM1191", "PCF8591",
                 "LTC4151", "UCD9224", "LM5066", "LM90", "PMBUS_PS", "PMBUS_PS_TOLV", "SBS_BBU",
                 "PMBUS_PS_BBU", "QUENTA"}),
         "a device the query knows",
         {},
         k_as_master},
        {{"p"},
         [](const Tree& t) -> Args {
             if (auto d = t.dev([](const Tree::Dev& d) { return d.slave == "I2C"; }))
                 return std::vector<std::string>{*d};
             return std::nullopt;
         },
         "an I2C device",
         {{"the point command is not available anymore", TAVIK_ERROR,
           "retired: the open routes every device"}}},
        {{"init_gpio"}, device(k_expanders), "a GPIO expander", {}},
        {{"set_gpio"}, device(k_expanders, {"0.1", "0"}), "a GPIO expander", {}},
        {{"set_fan"}, fixed({"all", "1", "40"}), "", {k_no_fans}},
        {{"set_power"},
         of_card({"on"}),
         "a module",
         {{"Set module power \".*\" failed : TAVIK_UNSUPPORTED_SUBSYS \\(3\\)", TAVIK_UNSUPPORTED_SUBSYS,
           "the module has no power line of its own on this system"}}},
        {{"set_led"},
         [](const Tree& t) -> Args {
             if (t.root_leds.empty())
                 return std::nullopt;
             return std::vector<std::string>{" /" + t.root_leds.front(), "green"};
         },
         "an LED on the management board",
         {}},
        {{"mgmt_boot"}, none(), "", {k_no_fans}},
        {{"reset_i2cx"},
         none(),
         "",
         {{"The reset of the i2c bus failed: TAVIK_UNSUPPORTED_SYS \\(2\\)", TAVIK_UNSUPPORTED_SYS,
           "no bus-reset line on this system"}}},
        {{"ha"},
         fixed({"get_present"}),
         "",
         {{"Unsupported operation get_present on system .*", TAVIK_ERROR, "a system without a second CPU"}}},
        {{"reset_spine"},
         none(),
         "",
         {{"The reset of the other spine failed: TAVIK_UNSUPPORTED_SUBSYS \\(3\\)", TAVIK_UNSUPPORTED_SUBSYS,
           "a system without a second spine"}}},
        {{"hw_reset"}, none(), "", {}},
        {{"set_quenta"}, device({"QUENTA"}, {"hostname", "switch-2"}), "a QUENTA (Lunkett only)", {}},
        {{"get_quenta"}, device({"QUENTA"}, {"hostname"}), "a QUENTA (Lunkett only)", {}},
        {{"get_quenta_int"}, device({"QUENTA"}), "a QUENTA (Lunkett only)", {}},
        {{"write_quenta"}, device({"QUENTA"}, {"7", "6", "hello"}), "a QUENTA (Lunkett only)", {}},
        {{"read_quenta"}, device({"QUENTA"}, {"0x1b", "17"}), "a QUENTA (Lunkett only)", {}},
        {{"set_cpld"},
         [](const Tree& t) -> Args {
             if (auto d = t.dev(is_cpld))
                 return std::vector<std::string>{*d, "0x01", "0x00"};
             return std::nullopt;
         },
         "a CPLD",
         {}},
        {{"get_cpld"},
         [](const Tree& t) -> Args {
             if (auto d = t.dev(is_cpld))
                 return std::vector<std::string>{*d, "0x01"};
             return std::nullopt;
         },
         "a CPLD",
         {}},
        {{"set_cpld_upgrade"}, fixed({"1", "0"}), "", {}},
        {{"hw_test_func"},
         none(),
         "",
         {},
         false,
         Run::both,
         {"-I- dry run: would run /bin/mknod /dev/hwtest c 241 0",
          "-I- dry run: would run /sbin/insmod /lib/modules/[^/ ]+/extra/hwtest/hwtest\\.ko"}},
        {{"is_bus_stuck"}, none(), "", {}},
        {{"bus_reset"},
         none(),
         "",
         {{"", TAVIK_UNSUPPORTED_SYS,
           "no bus-reset line on this system; the command's own report is the plain line \"i2c bus reset "
           "failed\""}}},
        // On the chassis it waits in its receive for a kernel notification, which nothing here
        // sends; the loop's own tests push the notifications and run it on TALVORN and
        // TOLVEK_648. A dry run refuses it at once.
        {{"irq_handler_debug"}, none(), "", {k_loop_needs_hardware}, false, Run::dry},
        {{"refresh_handler_debug"}, none(), "", {k_loop_needs_hardware}},
        {{"wd_handler_debug"},
         fixed({"1"}),
         "",
         {k_loop_needs_hardware,
          {"", TAVIK_UNSUPPORTED_FEATURE,
           "TALVORN and Lunkett have no watchdog map: the loop's capability query answers "
           "TAVIK_UNSUPPORTED_FEATURE with its -WD- line",
           Run::sim}}},
        // On the chassis the link's sockets are refused, which ends both threads: 0.
        {{"ha_loop_debug"}, fixed({"slave1"}), "", {k_loop_needs_hardware}},
        {{"qv"}, device({"ADM1024"}), "an ADM1024 (no buildable system has one)", {}},
        {{"qt"}, device({"ADM1024"}), "an ADM1024 (no buildable system has one)", {}},
        {{"qa"}, device(k_supplies), "a PMBus supply or battery unit", {}, k_as_master},
        {{"qa_all"},
         none(),
         "",
         {{"No alarms on this system", TAVIK_ERROR, "no PMBus supply or battery unit reports alarms here"}}},
        {{"mockup_gen"}, fixed({"anything"}), "", {}},
        {{"all-battery-test"}, none(), "", {k_no_batteries, k_dry_units_empty}},
        {{"battery-test"},
         device(k_battery_units, {"20"}),
         "a battery unit (ZM154 only)",
         {k_dry_units_empty}},
        {{"get_reset_cause"}, none(), "", {}},
        {{"assert_reset_signal"},
         fixed({"QD_RESET_N"}),
         "",
         {{"", TAVIK_UNSUPPORTED_FEATURE,
           "a modular chassis (TOLVEK, ZM181, ZM182): its management board has no top-of-rack or mezzanine "
           "CPLD, the only ones whose reset pins are asserted; the command returns the status without a "
           "message"}}},
        {{"cpld_update"},
         [](const Tree& t) -> Args {
             // The update names a CPLD inside its module, without the module's path: a board
             // CPLD ("/CPLD_TOR") by its own name.
             if (auto d = t.dev([](const Tree::Dev& d) { return is_cpld(d) && d.name.rfind('/') == 0; }))
                 return std::vector<std::string>{d->substr(1), "/tmp/cpld.jed"};
             return std::nullopt;
         },
         "a CPLD on the management board",
         {{"CPLD .* update /tmp/cpld.jed failed", TAVIK_UNSUPPORTED_SYS,
           "Lunkett's board has no programming path", Run::sim},
          k_dry_no_image}},
        {{"bios_update"},
         fixed({"/tmp/bios.bin", "params"}),
         "",
         {{"BIOS update /tmp/bios.bin failed", TAVIK_BAD_PARAMS, "a dry run's machine holds no image file",
           Run::dry}}},
        {{"check_disks"},
         none(),
         "",
         {{"Can't get disks for check", TAVIK_ERROR, "a dry run lists no disk", Run::dry}}},
        {{"set_battery_charge"}, fixed({"charge"}), "", {k_dry_units_silent}},
        {{"set_battery_charge_mask"},
         device(k_battery_units, {"encharge"}),
         "a battery unit (ZM154 only)",
         {k_dry_units_silent}},
        {{"set_battery_charge_rate"}, fixed({"low"}), "", {k_dry_units_silent}},
        {{"set_battery"}, fixed({"high"}), "", {}},
        {{"get_battery_design"},
         device(k_battery_units),
         "a battery unit (ZM154 only)",
         {{": TAVIK_NOT_EXIST_DEV \\(19\\)", TAVIK_NOT_EXIST_DEV,
           "a dry run's battery units read absent (ZM154)", Run::dry}}},
        {{"ps_health"}, none(), "", {}},
        {{"burn_device"},
         device(k_battery_units, {"/tmp/fw.bin"}),
         "a battery unit (ZM154 only)",
         {{"Failed to burn .*: TAVIK_CR_ERROR \\(9\\)", TAVIK_CR_ERROR,
           "the image is filler, not a unit's firmware: the unit's loader refuses it", Run::sim},
          {"Failed to burn .*: TAVIK_NOT_EXIST_DEV \\(19\\)", TAVIK_NOT_EXIST_DEV,
           "a dry run has no unit to burn", Run::dry}}},
        {{"sys_pwr_cycle"},
         of_card(),
         "a module",
         {{"Failed to make power cycle of .*: TAVIK_UNSUPPORTED_SUBSYS \\(3\\)", TAVIK_UNSUPPORTED_SUBSYS,
           "the module has no power-cycle line on this system"}}},
        {{"chassis_fru"},
         none(),
         "",
         {{"", TAVIK_ERROR,
           "a dry run reads no EEPROM: the listing's writer refuses an empty FRU, and reports it only "
           "at TAVIK_DEBUG 1 or more",
           Run::dry}}},
        {{"show", "devs"}, fixed({"-v"}), "", {}},
        {{"show", "temp"}, none(), "", {}},
        {{"show", "volt"}, none(), "", {}},
        {{"show", "volt-sens"}, none(), "", {}},
        {{"show", "sens"}, none(), "", {}},
        {{"show", "modules"}, fixed({"-v"}), "", {}},
        {{"show", "fans"}, none(), "", {k_no_fans}},
        {{"show", "power"},
         none(),
         "",
         {{"No Power Consumers on this system", TAVIK_ERROR, "a system without power supplies"}}},
        {{"show", "fw_ver"}, none(), "", {}},
        {{"show", "leds"},
         fixed({"all"}),
         "",
         {{"No LEDS on this system", TAVIK_ERROR, "a system without LEDs"}}},
        {{"show", "inventory"}, none(), "", {}},
        {{"show", "fru"},
         fixed({"MGMT"}),
         "",
         {{"No FRU fields were found !", TAVIK_ERROR, "a dry run reads no EEPROM", Run::dry}}},
        {{"show", "mac_grp"}, fixed({"MGMT"}), "", {}},
        {{"show", "health"},
         of_card(),
         "a module",
         {{"sw_health for module \".*\" failed : TAVIK_UNSUPPORTED_SUBSYS \\(3\\)", TAVIK_UNSUPPORTED_SUBSYS,
           "only a line or fabric card reports its switch ASICs' health"}}},
        {{"show", "cpld_ver"}, fixed({"all"}), "", {}},
        {{"show", "cpld_pn"}, fixed({"1"}), "", {}},
        {{"show", "tps_status"}, fixed({"all"}), "", {}},
        {{"show", "tps_ver"},
         none(),
         "",
         {{"No burnable on this system", TAVIK_ERROR, "a system without battery units"}}},
        {{"show", "cpu_temp"}, none(), "", {k_no_platform("Failed to receive CPU core number")}},
        {{"show", "bios_ver"}, none(), "", {k_no_platform("Failed to get BIOS version")}},
        {{"show", "me_ver"}, none(), "", {k_no_platform("Failed to get ME version")}},
        {{"show", "battery"}, none(), "", {k_no_batteries}},
        {{"show", "refresh"}, of_card(), "a module", {}},
        {{"show", "battery_fw_ver"}, none(), "", {k_no_batteries}},
        {{"show", "ps_fw_ver"},
         none(),
         "",
         {{"No ps on this system", TAVIK_ERROR, "a system without battery units"}}},
        {{"show", "all"}, none(), "", {}},
    };
    return table;
}

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words)
        s += (s.empty() ? "" : " ") + ("[" + w + "]");
    return s;
}

std::vector<std::string> error_lines(const std::string& out) {
    std::vector<std::string> errors;
    for (const std::string& l : lines_of(out))
        if (l.rfind("-E- ", 0) == 0)
            errors.push_back(l.substr(l.rfind("-E- tavik: ", 0) == 0 ? 11 : 4));
    return errors;
}

// Each error line must be one the row names, the status the one its refusal gives, else 0.
void check_outcome(const std::string& what, const Word& w, Run run, const CliResult& r) {
    const bool survey = getenv("TAVIK_ALLWORDS_SURVEY") != nullptr;
    const std::vector<std::string> errors = error_lines(r.out);
    if (survey) {
        printf("SURVEY %s status %d\n", what.c_str(), r.status);
        for (const std::string& e : errors)
            printf("SURVEY   -E- %s\n", e.c_str());
        if (errors.empty() && r.status != 0)
            printf("SURVEY   out: %s\n", r.out.substr(0, 300).c_str());
        return;
    }
    std::optional<int> refused;
    // Without an error line: 0, or the status of a refusal that prints none.
    if (errors.empty())
        for (const Refusal& ref : w.refusals)
            if ((ref.on == Run::both || ref.on == run) && *ref.line == '\0' && r.status == ref.status) {
                refused = ref.status;
                EXPECT_NE(r.err.find(ref.err), std::string::npos)
                    << what << ": standard error lacks \"" << ref.err << "\"\n"
                    << r.err;
            }
    for (const std::string& e : errors) {
        bool named = false;
        for (const Refusal& ref : w.refusals)
            if ((ref.on == Run::both || ref.on == run) && std::regex_match(e, std::regex(ref.line))) {
                named = true;
                refused = ref.status;
                break;
            }
        EXPECT_TRUE(named) << what << ": an error line no refusal names: " << e << "\n" << r.out;
    }
    EXPECT_EQ(r.status, refused.value_or(0)) << what << "\n" << r.out;
}

// What a switch's file system holds beside the chassis: the folders the listings go to, the
// hardware-test kernel module (installed, not loaded) and the image files the updates burn.
struct SwitchFiles {
    explicit SwitchFiles(tavik::sim::SimHost& sim) : hwtest(sim) {
        sim.add_dir("/config");
        sim.add_dir("/tmp");
        sim.add_file("/tmp/fw.bin", std::string(256, '\x5a'));
        sim.add_file("/tmp/cpld.jed", "QF1234*\n");
        sim.add_file("/tmp/bios.bin", std::string(64, '\xa5'));
    }
    tavik::sim::HwtestModule hwtest;
};

// The service loops run one turn in the calling thread instead of until a signal.
struct OneTurn {
    OneTurn() { loop_set_turn_limit(1); }
    ~OneTurn() { loop_set_turn_limit(0); }
};

class AllWords : public ::testing::TestWithParam<System> {};

TEST_P(AllWords, EveryWordOnTheSimulatedChassis) {
    SimCli reader(std::to_string(GetParam().type));
    const Tree tree = read_tree(reader);
    ASSERT_FALSE(tree.devs.empty()) << GetParam().name;
    for (const Word& w : word_table()) {
        const Args args = w.args(tree);
        if (!args || w.runs == Run::dry)
            continue;  // the system has not what the word needs
        std::vector<std::string> words = w.words;
        words.insert(words.end(), args->begin(), args->end());
        tavik::sim::ChassisOptions options;
        options.master_mode = w.as_master;
        if (w.as_master)
            words.insert(words.begin(), "--master-mode-force");
        SimCli cli(std::to_string(GetParam().type), options);
        const SwitchFiles files(cli.s.sim);
        const OneTurn loops;
        const CliResult r = cli.run_detected(words);
        check_outcome(std::string(GetParam().name) + " " + joined(words), w, Run::sim, r);
    }
}

// The same lines as a dry run: the tree from the catalogue alone, and not one call reaches the
// machine. The run goes through a dry-run guard of the test's own, which tavik_main keeps, over
// a record of what the guard let through: the guard refuses nothing, since each command checks
// the dry run itself, and the record shows no call beyond the process.
TEST_P(AllWords, EveryWordAsADryRun) {
    const char* system = cli_system_name(GetParam().type);
    if (system == nullptr)
        GTEST_SKIP() << "-s has no name for system " << GetParam().type << ", so no dry run can name it";
    Tree tree;
    {
        SimCli reader(std::to_string(GetParam().type));
        tree = read_tree(reader);
    }
    for (const Word& w : word_table()) {
        const Args args = w.args(tree);
        if (!args)
            continue;
        std::vector<std::string> words = {"--dryrun", "-no_fru_detect", "-s",
                                          cli_system_name(GetParam().type)};
        words.insert(words.end(), w.words.begin(), w.words.end());
        words.insert(words.end(), args->begin(), args->end());
        SimScope s;
        s.sim.add_dir("/config");
        s.sim.add_dir("/tmp");
        tavik::test::RecordingHost record(s.sim);
        tavik::DryRunHost guard(record);
        const tavik::ScopedHost guarded(guard);
        const OneTurn loops;
        const CliResult r = run_cli(words);
        const std::string what = joined(words);
        check_outcome(what, w, Run::dry, r);
        for (const char* line : w.dry_lines) {
            const std::vector<std::string> out = lines_of(r.out);
            EXPECT_TRUE(
                std::any_of(out.begin(), out.end(),
                            [&](const std::string& l) { return std::regex_match(l, std::regex(line)); }))
                << what << ": no line " << line << "\n"
                << r.out;
        }
        EXPECT_EQ(guard.refusals(), 0u) << what;
        for (const std::string& call : record.beyond_a_dry_run())
            ADD_FAILURE() << what << ": " << call;
        EXPECT_EQ(s.sim.transfer_count(), 0u) << what;
        EXPECT_EQ(s.sim.port_access_count(), 0u) << what;
    }
}

// A word added to either table gets its row here; the systems are every one the catalogue
// builds a chassis for.
TEST(AllWordsTable, CoversBothTablesAndEveryBuildableSystem) {
    std::multiset<std::string> rows;
    for (const Word& w : word_table())
        rows.insert(w.words.size() == 2 ? "show " + w.words[1] : w.words[0]);
    std::multiset<std::string> table;
    for (const cmd_row& row : g_cmd_table)
        table.insert(row.name);
    for (const cmd_row& row : g_show_table)
        table.insert(std::string("show ") + row.name);
    table.erase("show");
    EXPECT_EQ(rows, table);

    tavik::test::expect_every_buildable_system_listed();
}

INSTANTIATE_TEST_SUITE_P(EverySystem, AllWords, ::testing::ValuesIn(k_systems),
                         [](const ::testing::TestParamInfo<System>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace TAVIK_UNITY_ID
}  // namespace
