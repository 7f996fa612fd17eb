// show volt, volt-sens, sens and power: whole outputs of TOLVEK_648 and ZM171 against golden
// files, as a dry run and on the simulated chassis; bad words; the present flag; a module's
// own sensors; the voltage and power rows of one device; what show power reads.

#include "cli/show_volt_power.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "common/report_names.h"
#include "drivers/driver_records.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::Chassis;
using tavik::sim::ChassisOptions;
using tavik::sim::SimScope;
using tavik::test::expect_golden;
using tavik::test::run_cli;

// Checks the text and status of the show command's voltage, sensor and power reports. Most tests
// pass a full command line to run_cli and compare the result with a golden file or a literal
// string. They open a SimScope first and, where the supplies must answer, build a chassis into it
// before the first run. One bad-word check and the two row-table tests bypass the command line:
// they call cli::show_sensors and the row printers directly and read the text through
// CapturedOutput. The row tables need no bus, since they fill the records by hand.
struct Box {
    int32_t system;
    const char* name;
};
// The name is both the -s argument and the golden directory, while the constant selects the
// chassis. They need not look alike: SYS_ZM165 goes with TOLVEK_648.
const Box k_boxes[] = {{SYS_ZM165, "TOLVEK_648"}, {SYS_ZM171, "ZM171"}};

// Both golden tests run this same list, so a new row needs four golden files: one per box, dry and
// simulated. The word fae must succeed here although the message for a bad power type names only
// consumer and supply.
const std::vector<std::vector<std::string>> k_reports = {
    {"volt"},        {"volt-sens"}, {"volt-sens", "all"},  {"sens"},
    {"sens", "all"}, {"power"},     {"power", "consumer"}, {"power", "fae"},
};

// Example: dir "ZM171/sim" with {"volt-sens", "all"} gives "ZM171/sim/show_volt-sens_all.stdout".
// Words go in unchanged, so one containing a slash would name a subdirectory.
std::string golden_name(const std::string& dir, const std::vector<std::string>& words) {
    std::string name = dir + "/show";
    for (const std::string& w : words)
        name += "_" + w;
    return name + ".stdout";
}

std::vector<std::string> dry(const char* system, std::vector<std::string> words) {
    // The list was taken by value, so the caller's report row stays intact for the next run.
    // {"volt"} becomes --dryrun -no_fru_detect -s ZM171 show volt.
    words.insert(words.begin(), {"--dryrun", "-no_fru_detect", "-s", system, "show"});
    return words;
}

// tavik-sim's command line: TOLVEK_648 found from its EEPROMs, ZM171 named.
std::vector<std::string> on_sim(const Box& box, std::vector<std::string> words) {
    // "show" goes in first, so that options inserted at the front afterwards end up before it.
    words.insert(words.begin(), "show");
    if (box.system == SYS_ZM171)
        words.insert(words.begin(), {"-no_fru_detect", "-s", "ZM171"});
    return words;
}

// Without hardware every module is absent: the supplies' rows are dashes, no supply answers
// for the feed table, and no power device is counted.
TEST(CliShowVoltPower, DryRunReportsMatchGoldenFiles) {
    for (const Box& box : k_boxes) {
        // A scope per box keeps the transfer count below limited to that box's eight reports.
        SimScope scope;
        for (const auto& words : k_reports) {
            auto r = run_cli(dry(box.name, words));
            EXPECT_EQ(r.status, 0) << box.name << " " << words[0];
            expect_golden(golden_name(box.name, words), r.out);
        }
        // Read after all the reports, so a single bus transfer by any of them fails the check.
        EXPECT_EQ(scope.sim.transfer_count(), 0u) << box.name;
    }
}

// On the simulated chassis the supplies are there: TOLVEK_648's ten supplies fill the feed
// table (split after PS5) and the supplied power, ZM171's two report their input side.
TEST(CliShowVoltPower, SimulatedChassisReportsMatchGoldenFiles) {
    for (const Box& box : k_boxes) {
        SimScope scope;
        Chassis chassis;
        // ASSERT leaves the whole test: if the first box cannot be built, the second is not tried
        // either. The chassis then serves all eight reports, so a report that altered it could
        // change the output of those after it.
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, box.system, chassis));
        for (const auto& words : k_reports) {
            auto r = run_cli(on_sim(box, words));
            EXPECT_EQ(r.status, 0) << box.name << " " << words[0];
            // The "/sim" directory separates these files from the dry-run ones of the same report,
            // whose supply rows hold dashes instead of readings.
            expect_golden(golden_name(std::string(box.name) + "/sim", words), r.out);
        }
    }
}

// A supply in bad health keeps its row in the feed table with no watts and leaves the sum;
// show power reads two words of each supply beyond what the open reads.
TEST(CliShowVoltPower, SupplyInBadHealthOnTolvek) {
    SimScope scope;
    Chassis chassis;
    ChassisOptions options;
    // The option takes the supply's name without the leading slash that the printed rows carry,
    // and it must be set before build_chassis receives the options.
    options.bad_health = {"PS3"};
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM165, chassis, options));
    auto volt = run_cli({"show", "volt"});
    EXPECT_EQ(volt.status, 0);
    // Both rows are searched as one string, which also proves that PS3 directly follows PS2 and
    // keeps its feed columns. Only the watts drop, from 2500 to 0.
    EXPECT_NE(volt.out.find(" /PS2      TOLVEK_PS   2500   GRID_A  VOLT_220\n"
                            " /PS3      TOLVEK_PS   0      GRID_A  VOLT_220\n"),
              std::string::npos)
        << volt.out;
    auto power = run_cli({"show", "power"});
    EXPECT_EQ(power.status, 0);
    EXPECT_NE(power.out.find(
                  "/PS3/PS   -       -       -       -     -     -        -         -     -              "
                  "BAD_PS_HEALTH\n"),
              std::string::npos)
        << power.out;
    // Nine of the ten supplies remain at 2500 each: 9 * 2500 = 22500. Counting PS3 would give
    // 25000.
    EXPECT_NE(power.out.find(" Max Supplied Power Sum:  22500\n"), std::string::npos) << power.out;
}

TEST(CliShowVoltPower, BadWords) {
    SimScope scope;
    struct Case {
        // 257 and 0x101 are the same number, and its low byte is 1. They would pass as a valid
        // flag if the value were cut to eight bits before the range check.
        std::vector<std::string> words;
        // The front end's own return value, compared as an int: -1 stays -1 and does not become
        // 255 as a process exit status would. Bad power words give -1, an unknown module 48, a bad
        // flag or sensor type 1.
        int status;
        // The whole output, compared for equality, so nothing may be printed before or after the
        // message. The flag is echoed as typed: 0x101 is not turned into 257.
        const char* out;
    };
    // clang-format off
    const Case cases[] = {
        {{"power", "a", "b"}, -1, "-E- tavik: show power command requires power type (consumer/supply)\n"},
        {{"power", "foo"}, -1, "-E- tavik: Bad power type: \"foo\", legal types are: consumer\\supply\n"},
        {{"volt-sens", "NOPE"}, 48, "-E- tavik: Did not find module NOPE in the systems\n"},
        {{"volt-sens", "NOPE", "1"}, 48, "-E- tavik: Did not find module NOPE in the systems\n"},
        {{"sens", "NOPE", "volt"}, 48, "-E- tavik: Did not find module NOPE in the systems\n"},
        {{"volt-sens", "all", "2"}, 1, "-E- tavik: present_flag is 2 must be 0 or 1\n"},
        {{"volt-sens", "all", "257"}, 1, "-E- tavik: present_flag is 257 must be 0 or 1\n"},
        {{"volt-sens", "all", "0x101"}, 1, "-E- tavik: present_flag is 0x101 must be 0 or 1\n"},
        {{"volt-sens", "/PS1", "-1"}, 1, "-E- tavik: present_flag is -1 must be 0 or 1\n"},
        {{"volt-sens", "/PS1", "1x"}, 1, "-E- tavik: present_flag is 1x must be 0 or 1\n"},
        {{"volt-sens", "/PS1", ""}, 1, "-E- tavik: present_flag is  must be 0 or 1\n"},
        {{"sens", "all", "watt"}, 1, "-E- tavik: Bad sensor specification watt\n"},
        {{"sens", "/PS1", "Volt"}, 1, "-E- tavik: Bad sensor specification Volt\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto r = run_cli(dry("ZM171", c.words));
        EXPECT_EQ(r.status, c.status) << c.words[0] << " " << c.words[1];
        EXPECT_EQ(r.out, c.out) << c.words[0] << " " << c.words[1];
    }

    // The present flag of sens comes fourth, past what the show command takes: only a caller
    // with the words reaches it.
    mi_handle* handle = nullptr;
    bus_stream stream{-1};
    // The two flags match the options that dry() puts on a command line. ASSERT is needed because
    // the calls below use the handle.
    ASSERT_EQ(mi_opend(&handle, SYS_ZM171, &stream, nullptr, 0, MI_OPEN_DRY_RUN | MI_OPEN_NO_FRU_DETECT,
                       nullptr, 0, 0),
              TAVIK_OK);
    std::vector<std::string> words = {"sens", "all", "volt", "0x100"};
    // These pointers lead into the strings of words, so that vector must outlive them and keep its
    // strings unchanged while they are in use.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    {
        CapturedOutput capture;
        EXPECT_EQ(cli::show_sensors(handle, 255, 4, argv.data()), 1);
        // 0x100 is 256, whose low byte is 0, so this catches a flag narrowed to eight bits on the
        // other legal value.
        EXPECT_EQ(capture.out(), "-E- tavik: present_flag is 0x100 must be 0 or 1\n");
    }
    words[3] = "1";
    // Assigning to words[3] may invalidate the pointer taken from it earlier, so the argument list
    // is built again.
    argv = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
    {
        CapturedOutput capture;
        EXPECT_EQ(cli::show_sensors(handle, 255, 4, argv.data()), 0);
        // rfind with position 0 can match only at the start, so this tests the opening lines and
        // leaves the rest of the listing free.
        EXPECT_EQ(capture.out().rfind("num_of_modules=1\nOn module  4 device with required capability\n", 0),
                  0u)
            << capture.out();
    }
    // The checks since the open are EXPECTs, so a failed one still reaches this close.
    mi_close(handle);
}

// The flag 1 leaves out the modules that are not there (in a dry run, all of them); 0x1 is 1.
TEST(CliShowVoltPower, PresentFlagAndModuleListings) {
    SimScope scope;
    auto all = run_cli(dry("ZM171", {"volt-sens", "all"}));
    auto zero = run_cli(dry("ZM171", {"volt-sens", "all", "0"}));
    auto present = run_cli(dry("ZM171", {"volt-sens", "all", "1"}));
    auto hex = run_cli(dry("ZM171", {"volt-sens", "all", "0x1"}));
    EXPECT_EQ(zero.out, all.out);
    // Shows that PS1 is listed without the flag. Otherwise its absence from the flagged listing
    // below would prove nothing.
    EXPECT_NE(all.out.find("On module name PS1 alias PS1 1 device with voltage capability\n"),
              std::string::npos);
    EXPECT_EQ(present.status, 0);
    EXPECT_EQ(present.out.find("On module name PS1"), std::string::npos) << present.out;
    // The listing now opens with the chassis's own entry, so the flag drops the absent modules
    // without emptying the report.
    EXPECT_EQ(present.out.rfind("On module name MGMT alias Chassis 4 device with voltage capability\n", 0),
              0u);
    EXPECT_EQ(hex.out, present.out);

    // A module's own devices; without a type sens lists voltages.
    struct Case {
        std::vector<std::string> words;
        const char* out;
    };
    // /FAN1 is a known module with no voltage device: empty output and status 0, unlike an unknown
    // name, which gives 48 and a message.
    const Case cases[] = {
        {{"volt-sens", "/PS2"}, "power-mon                vout 12V                \n"},
        {{"sens", "/PS2"}, "power-mon                vout 12V                \n"},
        {{"sens", "/PS2", "volt"}, "power-mon                vout 12V                \n"},
        {{"sens", "/PS2", "temp"}, "power-mon                PS-Temp                 \n"},
        {{"volt-sens", "/FAN1"}, ""},
    };
    for (const Case& c : cases) {
        auto r = run_cli(dry("ZM171", c.words));
        EXPECT_EQ(r.status, 0) << c.words[0] << " " << c.words[1];
        EXPECT_EQ(r.out, c.out) << c.words[0] << " " << c.words[1];
    }
    // show sens without a word lists what show sens volt-sens lists, in its own layout.
    auto sens = run_cli(dry("ZM171", {"sens"}));
    EXPECT_NE(sens.out.find("/PS1/power-mon           vout 12V                \n"), std::string::npos)
        << sens.out;
}

TEST(CliShowVoltPower, VoltageRowsTable) {
    auto record = [](uint32_t status, std::vector<volt_reading> entries) {
        volt_info v{};
        v.query_status = status;
        // The count follows the entries given. The copy below has no bound of its own, so a case
        // may pass at most VOLT_INFO_SENSORS entries.
        v.count = uint32_t(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            v.sensors[i] = entries[i];
        return v;
    };
    volt_info past = record(OK, {});
    past.count = 25;  // more than the record holds: its 20 entries print
    for (int i = 0; i < VOLT_INFO_SENSORS; ++i)
        past.sensors[i] = {1.0, 1.0, 0, 0, "x"};
    std::string twenty;
    for (int i = 0; i < VOLT_INFO_SENSORS; ++i)
        twenty += "/V  x                          1.000      1.000    OK\n";
    struct Case {
        const char* what;
        // A failed status hides the entries: QUERY_ERROR prints one row of dashes although a 12V
        // reading is filled in, and NOT_PRESENT prints no row at all.
        volt_info volts;
        // Spacing depends on the kind of row: "3.312    OK" has four blanks for a named entry,
        // "1.190  OK" two for an unnamed one. 3.3125 is exact in binary, so three decimals are a
        // tie, which goes to the even digit: 3.312.
        std::string out;
    };
    // clang-format off
    const Case cases[] = {
        {"named entries", record(OK, {{12.0, 11.875, 0, 0, "12V"}, {3.3, 3.3125, 0, 0, "3.3V"}}),
         "/V  12V                        12.000     11.875   OK\n"
         "/V  3.3V                       3.300      3.312    OK\n"},
        {"unnamed entries by their index", record(OK, {{1.2, 1.19, 0, 0, nullptr}, {0.9, 0.91, 0, 0, nullptr}}),
         "/V  V0                        1.200      1.190  OK\n"
         "/V  V1                        0.900      0.910  OK\n"},
        {"a hidden entry prints nothing, the index still counts",
         record(OK, {{5.0, 5.0, 0, 0x2, "5V"}, {1.0, 1.01, 0, 0, nullptr}}),
         "/V  V1                        1.000      1.010  OK\n"},
        {"no nominal value", record(OK, {{0.0, 47.977, 0, 0x20, "Vin"}}),
         "/V  Vin                        _N/A_      47.977  OK\n"},
        {"reading failed", record(QUERY_ERROR, {{12.0, 12.0, 0, 0, "12V"}}),
         "/V  -                          -      -      QUERY_ERROR\n"},
        {"supply in bad health", record(BAD_PS_HEALTH, {}),
         "/V  -                          -      -      BAD_PS_HEALTH\n"},
        {"absent", record(NOT_PRESENT, {{12.0, 12.0, 0, 0, "12V"}}), ""},
        {"count past the record", past, twenty},
    };
    // clang-format on
    for (const Case& c : cases) {
        CapturedOutput capture;
        cli::print_volt_rows("%-2s  ", "/V", c.volts);
        EXPECT_EQ(capture.out(), c.out) << c.what;
    }
}

TEST(CliShowVoltPower, PowerRowsTableAndSums) {
    // A capacity left at 0 is expected as N/A in its column, while 55.5 prints as 55.50.
    auto record = [](uint32_t status, power_reading r, double capacity = 0) {
        power_info p{};
        p.query_status = status;
        p.reading = r;
        p.capacity = capacity;
        return p;
    };
    struct Case {
        const char* what;
        // The columns do not follow the order of the fields. In {240, 12, 20, 287.5, 230, 1.25,
        // ...} the fourth to sixth values are the input side, yet they print right after the 240,
        // ahead of 12 and 20.
        power_info power;
        std::string out;
        // How much this row adds to total.counted, not the running total.
        int counted;
    };
    // clang-format off
    const Case cases[] = {
        {"output side only", record(OK, {240, 12, 20, 0, 0, 0, 0, 0, nullptr, 0}),
         "240.00  -       -      -     12.00 20.00    N/A       N/A   N/A            OK        \n", 1},
        {"input side, feed and capacities", record(OK, {240, 12, 20, 287.5, 230, 1.25, 460, 0, nullptr, AC}, 55.5),
         "240.00  287.50  230.00  1.25  12.00 20.00    55.50     AC    460.00         OK        \n", 1},
        {"no measurement (shown as OK) still counts", record(OK_3, {10, 5, 2, 0, 0, 0, 0, 0, nullptr, DC}),
         "10.00   -       -      -     5.00 2.00     N/A       DC    N/A            OK        \n", 1},
        {"kept out of the totals", record(OK, {1000, 54, 18.5, 0, 0, 0, 0, 0x100, nullptr, 0}),
         "1000.00  -       -      -     54.00 18.50    N/A       N/A   N/A            OK        \n", 0},
        {"reading failed", record(QUERY_ERROR, {240, 12, 20, 0, 0, 0, 0, 0, nullptr, 0}),
         "-       -       -       -     -     -        -         -     -            QUERY_ERROR\n", 0},
        {"absent", record(NOT_PRESENT, {}),
         "-       -       -       -     -     -        -         -     -            NOT_PRESENT\n", 0},
    };
    // clang-format on
    cli::PowerSums total;
    // All cases add into the same total, so a new row that counts also changes the sums checked
    // after the loop.
    for (const Case& c : cases) {
        const int before = total.counted;
        CapturedOutput capture;
        cli::print_power_row("%-2s", c.power, &total);
        EXPECT_EQ(capture.out(), c.out) << c.what;
        EXPECT_EQ(total.counted - before, c.counted) << c.what;
    }
    EXPECT_EQ(total.counted, 3);
    // The 1000 of the flagged row and the 240 of the failed reading are left out, though the
    // flagged row itself is printed in full.
    EXPECT_DOUBLE_EQ(total.power, 240 + 240 + 10.0);
    // Only the second case has an input side; the other counted rows add 0.
    EXPECT_DOUBLE_EQ(total.ac_power, 287.5);
    EXPECT_DOUBLE_EQ(total.volts, 12 + 12 + 5.0);
    EXPECT_DOUBLE_EQ(total.amps, 20 + 20 + 2.0);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
