// show temp, show fans and show fw_ver on dry-run trees against golden files, the capability
// list's limits and messages, the selected module, and the temperature rows of one device.

#include "cli/show_temp_fans.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "access/device/dev_cap.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "common/report_names.h"
#include "drivers/driver_records.h"
#include "sim/asic_regs.h"
#include "sim/chassis.h"
#include "sim/chips/tmp102.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;

// Passed where a module's handle goes. The lists then take in the whole system, while a handle
// from module_hndl limits them to that module.
constexpr uint32_t kWholeSystem = 255;

// Binary mode keeps the bytes as they are on disk, so line endings and trailing blanks count in
// the comparison. A file that cannot be opened gives an empty text, not an error.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares the whole output with fixtures/cli/<name>; TAVIK_UPDATE_GOLDEN=1 rewrites the file.
void expect_golden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(TAVIK_FIXTURES_DIR) + "/cli/" + name;
    const char* update = getenv("TAVIK_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites. The return skips the comparison, so an updating run
    // passes whatever the report printed, and the changed fixtures have to be read by a person.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream probe(path);
    // read_text returns "" for a missing file, which an empty output would match, so the file's
    // presence is asserted first. ASSERT_TRUE leaves this function only; the calling test goes on
    // to its next report.
    ASSERT_TRUE(probe.good()) << "missing golden file " << path << " (TAVIK_UPDATE_GOLDEN=1 writes it)";
    EXPECT_EQ(read_text(path), actual) << "differs from " << path;
}

// A handle on the tree of `system` as a dry run without FRU detection opens it: nothing is
// read at the open, and every reading goes to the device layer of the simulated host.
struct DryHandle {
    // The status is kept in rc rather than asserted, because gtest's ASSERT macros cannot be used
    // in a constructor. Each test asserts dry.rc before it uses the handle.
    explicit DryHandle(uint32_t system) {
        rc = mi_opend(&handle, int32_t(system), &stream, nullptr, 0, MI_OPEN_DRY_RUN | MI_OPEN_NO_FRU_DETECT,
                      nullptr, 0, 0);
    }
    // Closes the tree also when an ASSERT ends the test early. Tests declare the SimScope before
    // the DryHandle, so the handle is closed first, while the simulated host still exists.
    ~DryHandle() {
        if (handle != nullptr) {
            mi_close(handle);
        }
    }
    // A copy would hold the same handle, and the two destructors would close it twice.
    DryHandle(const DryHandle&) = delete;
    DryHandle& operator=(const DryHandle&) = delete;
    // mi_opend is given the address of this member. Members outlive the destructor's body, so the
    // stream still exists when mi_close runs.
    bus_stream stream{-1};
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
};

struct ReportRun {
    tavik_status rc;
    std::string out;
};

using Report = tavik_status (*)(mi_handle*, uint32_t, int, char**);

// Runs one report as a command line would, with argv[0] as the command word. The words are taken
// by value because argv needs writable char pointers, and these point into the strings, which stay
// in place until the report returns.
ReportRun run_report(Report report, mi_handle* handle, uint32_t shndl, std::vector<std::string> words) {
    // The expected texts are those of debug level 0; at higher levels calls can add messages of
    // their own, which the capture would pick up.
    DebugLevel quiet(0);
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    // As for main, argv ends with a null pointer that argc leaves out: {"temp", "more"} gives argc
    // 2 and three entries.
    argv.push_back(nullptr);
    CapturedOutput capture;
    tavik_status rc = report(handle, shndl, int(words.size()), argv.data());
    return {rc, capture.out()};
}

TEST(CliShowTempFans, DryRunReportsMatchGoldenFiles) {
    struct Box {
        uint32_t system;
        const char* dir;
    };
    struct Cmd {
        Report report;
        const char* word;
        // Indexed by the position in boxes, so a further box needs a further entry here and in
        // each row of cmds.
        tavik_status rc[2];  // per box
    };
    const Box boxes[] = {{SYS_ZM165, "TOLVEK_648"}, {SYS_ZM171, "ZM171"}};
    const Cmd cmds[] = {
        {cli::show_temp, "temp", {TAVIK_OK, TAVIK_OK}},
        {cli::show_fans, "fans", {TAVIK_OK, TAVIK_OK}},
        {cli::show_fw_ver, "fw_ver", {TAVIK_OK, TAVIK_OK}},
    };
    for (size_t b = 0; b < std::size(boxes); ++b) {
        const Box& box = boxes[b];
        SimScope scope;
        DryHandle dry(box.system);
        ASSERT_EQ(dry.rc, TAVIK_OK) << box.dir;
        for (const Cmd& cmd : cmds) {
            std::string where = std::string(box.dir) + " show " + cmd.word;
            ReportRun run = run_report(cmd.report, dry.handle, kWholeSystem, {cmd.word});
            EXPECT_EQ(run.rc, cmd.rc[b]) << where;
            expect_golden(std::string(box.dir) + "/show_" + cmd.word + ".stdout", run.out);
            ReportRun extra = run_report(cmd.report, dry.handle, kWholeSystem, {cmd.word, "more"});
            EXPECT_EQ(extra.out, run.out) << where << ": an extra word is ignored";
            EXPECT_EQ(extra.rc, run.rc) << where;
        }
        // Checked after the loop, so the count takes in the open and all six runs: three reports,
        // each with and without the extra word.
        EXPECT_EQ(scope.sim.transfer_count(), 0u) << box.dir << ": a dry run sends nothing";
    }
}

// The handle of the module of that hierarchical name; 0 when there is none.
uint32_t module_hndl(mi_handle* handle, const std::string& name) {
    std::vector<uint32_t> shndls(256, 0);
    // Goes in as the room in shndls and comes back as the number of handles filled in, which
    // bounds the loop below.
    int32_t count = int32_t(shndls.size());
    EXPECT_EQ(mi_list_subsystems(handle, kWholeSystem, shndls.data(), &count), TAVIK_OK);
    for (int32_t i = 0; i < count; ++i) {
        const char* module = nullptr;
        if (mi_get_subsystem_hier_name(handle, shndls[size_t(i)], &module) == TAVIK_OK && module != nullptr &&
            name == module) {
            return shndls[size_t(i)];
        }
    }
    // ADD_FAILURE marks the test failed but does not stop it, so the caller carries on with 0.
    ADD_FAILURE() << "no module " << name;
    return 0;
}

TEST(CliShowTempFans, CapabilityListLimitsAndMessages) {
    SimScope scope;
    DryHandle dry(SYS_ZM171);
    ASSERT_EQ(dry.rc, TAVIK_OK);
    // ZM171 has six fan devices (four trays and two supplies, as its show fans lists).
    struct Case {
        const char* what;
        uint32_t shndl;
        uint32_t mask;
        // Both the size of the handle array and the limit under test. The number found must stay
        // below it: six fans pass with 7 and are refused with 6.
        int32_t max;
        tavik_status rc;
        int32_t count;
        // The printf format for the name column, as wide as the longest name listed: /FAN2/FAN has
        // 9 characters and /PS1/FAN has 8, which gives %-9s and two blanks.
        const char* format;
        const char* out;
    };
    // clang-format off
    const Case cases[] = {
        {"room for all", kWholeSystem, DEV_CAP_FAN_SPEED, 7, TAVIK_OK, 6, "%-9s  ", ""},
        {"exactly the maximum is too many", kWholeSystem, DEV_CAP_FAN_SPEED, 6, TAVIK_ERROR, 0, "",
         "-E- tavik: Found 6 Fans in the system, which is more than maximum allowed number (6)\n"},
        {"none of the capability", kWholeSystem, DEV_CAP_BATTERY, 384, TAVIK_ERROR, 0, "",
         "-E- tavik: No Fans on this system\n"},
        {"unknown module", 0x77, DEV_CAP_FAN_SPEED, 384, TAVIK_HASH_NOT_EXIST_MEM, 0, "",
         "-E- tavik: Failed to get number of Fans: TAVIK_HASH_NOT_EXIST_MEM (58)\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<uint32_t> dhndls(size_t(c.max), 0);
        // The count and the format start as 0 and empty, which is also what the refused rows
        // expect to find after the call.
        int32_t count = 0;
        char format[cli::CLI_NAME_FORMAT_SIZE] = "";
        DebugLevel quiet(0);
        CapturedOutput capture;
        // "Fans" only words the messages; the mask selects the devices. That is why the battery
        // row is refused with "No Fans".
        tavik_status rc = cli::list_devs_by_capability(dry.handle, c.shndl, c.mask, dhndls.data(), &count,
                                                       c.max, "Fans", format);
        std::string out = capture.out();
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_STREQ(format, c.format) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

// -m narrows every list to the module; the name column narrows with it.
TEST(CliShowTempFans, SelectedModuleRestrictsTheReports) {
    SimScope scope;
    DryHandle dry(SYS_ZM171);
    ASSERT_EQ(dry.rc, TAVIK_OK);
    uint32_t tray = module_hndl(dry.handle, "/FAN2");
    ReportRun fans = run_report(cli::show_fans, dry.handle, tray, {"fans"});
    EXPECT_EQ(fans.rc, TAVIK_OK);
    EXPECT_EQ(fans.out,
              " Module     Fan  Speed    IsFullSpeed  Direction    Status\n"
              " /FAN2/FAN  -    -         -           -            NOT_PRESENT \n");
    // A fan tray has neither a temperature sensor nor a switch, so both remaining reports end with
    // the refusal for an empty list and print no header.
    ReportRun temp = run_report(cli::show_temp, dry.handle, tray, {"temp"});
    EXPECT_EQ(temp.rc, TAVIK_ERROR);
    EXPECT_EQ(temp.out, "-E- tavik: No temp sensors on this system\n");
    ReportRun fw = run_report(cli::show_fw_ver, dry.handle, tray, {"fw_ver"});
    EXPECT_EQ(fw.rc, TAVIK_ERROR);
    EXPECT_EQ(fw.out, "-E- tavik: No IB Switches on this system\n");
}

// On the simulated ZM171 the report reads its two TMP102 and its two supplies through the
// device layer; a sensor that stops answering shows as a read error while the others still read.
TEST(CliShowTempFans, SimulatedBoardReadsItsSensors) {
    SimScope scope;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
    mi_handle* handle = nullptr;
    ASSERT_EQ(mi_open(&handle, SYS_ZM171, "/dev/i2c-1", "/dev/i2c-0", MI_OPEN_NO_FRU_DETECT, nullptr, 0, 0),
              TAVIK_OK);
    // The cast gives null when the chip is missing or of another type; the assertion after both
    // casts catches that before either pointer is used.
    auto ports = std::dynamic_pointer_cast<tavik::sim::Tmp102>(chassis.chips["/Ports AMB temp"]);
    auto board = std::dynamic_pointer_cast<tavik::sim::Tmp102>(chassis.chips["/Board AMB temp"]);
    ASSERT_TRUE(ports && board && chassis.asics.count("/VLM"));
    // The values are set after the open, so the rows below can show them only if the report reads
    // the sensors when it runs. The unit is a thousandth of a degree: 41000 prints as 41.00 and
    // -5000 as -5.00.
    ports->set_temperature_mc(41000);
    board->set_temperature_mc(-5000);
    chassis.asics["/VLM"]->set_temp_word(0x174);  // 46.5 degrees in eighths
    // The CPU board's sensor lists the host's four cores; the supplies report their PMBus
    // temperature.
    const std::string header = "Name                              Temperature\n";
    // The rows that stay the same are kept apart from the two board sensors, so both expected
    // outputs share them and differ in the /Ports AMB temp row alone.
    const std::string vlm = "/VLM                              46.50\n";
    const std::string cpu =
        "/CPU Brd/CPU Core Sensor/Core1    40.00\n"
        "/CPU Brd/CPU Core Sensor/Core2    41.00\n"
        "/CPU Brd/CPU Core Sensor/Core3    42.00\n"
        "/CPU Brd/CPU Core Sensor/Core4    43.00\n"
        "/PS1/power-mon                    32.00\n"
        "/PS2/power-mon                    32.00\n";
    ReportRun run = run_report(cli::show_temp, handle, kWholeSystem, {"temp"});
    EXPECT_EQ(run.rc, TAVIK_OK);
    EXPECT_EQ(run.out, header + vlm +
                           "/Ports AMB temp                   41.00\n"
                           "/Board AMB temp                   -5.00\n" +
                           cpu);

    // From here /Ports AMB temp no longer answers. Its row turns to QUERY_ERROR, yet the report
    // still returns TAVIK_OK: one failed device does not fail the whole report.
    scope.sim.fail_forever(7, 0x48);
    run = run_report(cli::show_temp, handle, kWholeSystem, {"temp"});
    EXPECT_EQ(run.rc, TAVIK_OK);
    EXPECT_EQ(run.out, header + vlm +
                           "/Ports AMB temp                   QUERY_ERROR\n"
                           "/Board AMB temp                   -5.00\n" +
                           cpu);

    // The supplies' fans read through their PMBus units; the trays' controller is not built.
    run = run_report(cli::show_fans, handle, kWholeSystem, {"fans"});
    EXPECT_EQ(run.rc, TAVIK_OK);
    const std::string supply_fans =
        " /PS1/FAN   1     7200     -           -            OK\n"
        " /PS2/FAN   1     7200     -           -            OK\n";
    // Searches for the two supply rows, adjacent and in this order, instead of comparing the whole
    // output, so the trays' rows are left unchecked.
    EXPECT_NE(run.out.find(supply_fans), std::string::npos) << run.out;
    EXPECT_EQ(mi_close(handle), TAVIK_OK);
}

TEST(CliShowTempFans, TemperatureRowsTable) {
    // Builds a reading whose unused channels stay zero with null names. The loop does not check
    // the size, so a row must not give more than TEMP_INFO_SENSORS channels.
    auto record = [](uint32_t status, std::vector<std::pair<double, const char*>> channels) {
        temp_info t{};
        t.query_status = status;
        t.count = uint32_t(channels.size());
        for (size_t i = 0; i < channels.size(); ++i) {
            t.sensors[i].temp = channels[i].first;
            t.sensors[i].name = channels[i].second;
        }
        return t;
    };
    temp_info full = record(OK, {});
    // Set by hand because record() takes the count from the channels it is given. The names stay
    // null, so each row shows the bare device name.
    full.count = 40;  // more than the record holds: only its 32 channels print
    for (int i = 0; i < TEMP_INFO_SENSORS; ++i) {
        full.sensors[i].temp = 30.0;
    }
    std::string thirty_two;
    for (int i = 0; i < TEMP_INFO_SENSORS; ++i) {
        thirty_two += "/T        30.00\n";
    }
    struct Case {
        const char* what;
        temp_info temps;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"two named channels", record(OK, {{41.5, "local"}, {-3.25, "remote"}}),
         "/T/local  41.50\n"
         "/T/remote -3.25\n"},
        {"one channel keeps the device name", record(OK, {{27.0, "local"}}),
         "/T        27.00\n"},
        {"an unnamed channel among named ones", record(OK, {{1.0, "a"}, {2.0, nullptr}}),
         "/T/a      1.00\n"
         "/T        2.00\n"},
        {"three digits and more", record(OK, {{105.5, nullptr}}),
         "/T        105.50\n"},
        {"read without a measurement", record(OK, {}), ""},
        {"absent", record(NOT_PRESENT, {{50.0, nullptr}}), ""},
        {"reading failed", record(QUERY_ERROR, {{50.0, nullptr}}),
         "/T        QUERY_ERROR\n"},
        {"other status", record(TIMEOUT, {}),
         "/T        TIMEOUT\n"},
        {"count past the record", full, thirty_two},
    };
    // clang-format on
    for (const Case& c : cases) {
        CapturedOutput capture;
        // The format pads the joined name to 10 characters: "/T/remote" has 9 and gets one blank,
        // "/T" gets eight. A channel's name is joined on only when the reading has several
        // channels and this one is named.
        cli::print_temp_rows("%-10s", "/T", c.temps);
        EXPECT_EQ(capture.out(), c.expected) << c.what;
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
