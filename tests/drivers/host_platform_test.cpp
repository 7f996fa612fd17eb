// The management CPU's platform on a simulated host: core count, coretemp readings and their
// refusals, BIOS and ME texts, the BIOS update's argument vector, and the disk list and
// health as the scripts report them.

#include "drivers/host_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;
using Argv = std::vector<std::string>;

// The tests feed the core count through this command's simulated result. The text has to stay the
// same as the command the driver runs, or the output set here would not reach it.
constexpr const char* kCoreCount = "dmidecode -t 4 | grep 'Core Count'";
const std::string kHwmon = "/sys/devices/platform/coretemp.0/hwmon/hwmon2";

// A CPU of `cores` cores whose coretemp files hold crit, max, package and core temperatures.
void put_cpu(tavik::sim::SimHost& sim, int cores) {
    // The core count and the files are set separately: get_cpu_temp checks a core against this
    // output first and only then opens that core's file.
    sim.set_shell(kCoreCount, 0, "\tCore Count: " + std::to_string(cores) + "\n");
    sim.add_dir(kHwmon);
    sim.add_file(kHwmon + "/temp1_crit", "105000\n");
    sim.add_file(kHwmon + "/temp1_max", "87000\n");
    sim.add_file(kHwmon + "/temp1_input", "41000\n");
    // temp1 belongs to the package, so core c is kept in temp(c + 2)_input. With four cores that
    // gives temp2_input to temp5_input, holding 38000, 39000, 40000 and 41000.
    for (int c = 0; c < cores; ++c)
        sim.add_file(kHwmon + "/temp" + std::to_string(c + 2) + "_input",
                     std::to_string(38000 + 1000 * c) + "\n");
}

// The rows fix what the parser needs: the colon after the label is required, the space after it is
// not. "Core Count:16" gives 16, while "Core Count 4" and an empty output are errors.
TEST(HostPlatform, CoreCountFromTheDmiLine) {
    const struct {
        const char* output;
        tavik_status rc;
        uint8_t count;
    } cases[] = {
        {"\tCore Count: 4\n", TAVIK_OK, 4},
        {"Core Count:16\n", TAVIK_OK, 16},
        {"\tCore Count 4\n", TAVIK_ERROR, 0xEE},
        {"", TAVIK_ERROR, 0xEE},
    };
    for (const auto& c : cases) {
        SimScope s;
        s.sim.set_shell(kCoreCount, 0, c.output);
        // The marker 0xEE is not a count in the table's outputs, so finding it after a failed call
        // shows that the caller's variable was left untouched.
        uint8_t count = 0xEE;
        // Level 1 lets the "-E-" lines out, and the capture below compares them exactly. A
        // successful call has to print nothing.
        DebugLevel errors(1);
        CapturedOutput capture;
        EXPECT_EQ(get_cpu_core_num(&count), c.rc) << c.output;
        EXPECT_EQ(count, c.count) << c.output;
        EXPECT_EQ(capture.out(), c.rc == TAVIK_OK ? "" : "-E- tavik: Failed to find core num\n");
    }
}

// The blocks share one host and change it as they go, so their order matters. The block that takes
// the core count away comes last because get_cpu_temp cannot succeed without it.
TEST(HostPlatform, CoretempReadings) {
    SimScope s;
    put_cpu(s.sim, 4);
    uint32_t crit = 0, max = 0;
    ASSERT_EQ(get_cpu_thresholds(&crit, &max), TAVIK_OK);
    EXPECT_EQ(crit, 105000u);
    EXPECT_EQ(max, 87000u);
    int32_t temp = 0;
    // The second argument chooses the package (1) or a core (0). Core 9 is above the count of 4
    // and would be refused as a core, yet the package reading accepts it.
    ASSERT_EQ(get_cpu_temp(9, 1, &temp), TAVIK_OK) << "the package ignores the core";
    EXPECT_EQ(temp, 41000);
    ASSERT_EQ(get_cpu_temp(3, 0, &temp), TAVIK_OK);
    EXPECT_EQ(temp, 41000) << "core 3 is temp5_input";

    DebugLevel errors(1);
    {
        SCOPED_TRACE("a core above the count");
        CapturedOutput capture;
        // The bound is inclusive: 5 > 4 is refused as a bad parameter before a file is read, while
        // core 4 in the next block gets past this check.
        EXPECT_EQ(get_cpu_temp(5, 0, &temp), TAVIK_BAD_PARAMS);
        EXPECT_EQ(capture.out(), "-E- tavik: Incorrect CPU core num 5 > 4\n");
    }
    {
        SCOPED_TRACE("the count itself passes and reads a file a 4-core CPU lacks");
        CapturedOutput capture;
        // Core 4 maps to temp6_input, and put_cpu stopped at temp5_input. The failure therefore
        // comes from the missing file, with a different status and message, and the same call
        // succeeds once the file is added.
        EXPECT_EQ(get_cpu_temp(4, 0, &temp), TAVIK_ERROR);
        EXPECT_EQ(capture.out(), "-E- tavik: Failed access package crit temp\n");
        s.sim.add_file(kHwmon + "/temp6_input", "51000\n");
        EXPECT_EQ(get_cpu_temp(4, 0, &temp), TAVIK_OK);
        EXPECT_EQ(temp, 51000);
    }
    {
        SCOPED_TRACE("six characters of the file count");
        s.sim.add_file(kHwmon + "/temp1_input", "1234567\n");
        // The file holds seven digits and a newline. Only the first six characters are converted,
        // so 1234567 is read as 123456 and not refused.
        EXPECT_EQ(get_cpu_temp(0, 1, &temp), TAVIK_OK);
        EXPECT_EQ(temp, 123456);
    }
    {
        SCOPED_TRACE("a missing max threshold");
        // temp1_crit is still there, so the single error line shows that a missing maximum alone
        // is enough to fail the whole call.
        s.sim.remove_path(kHwmon + "/temp1_max");
        CapturedOutput capture;
        EXPECT_EQ(get_cpu_thresholds(&crit, &max), TAVIK_ERROR);
        EXPECT_EQ(capture.out(), "-E- tavik: Failed access package max temp\n");
    }
    {
        SCOPED_TRACE("no core count");
        // Even a package reading asks for the core count first. Its failure prints two lines in
        // this order: one from the count lookup, then one from get_cpu_temp.
        s.sim.set_shell(kCoreCount, 1, "");
        CapturedOutput capture;
        EXPECT_EQ(get_cpu_temp(0, 1, &temp), TAVIK_ERROR);
        EXPECT_EQ(capture.out(),
                  "-E- tavik: Failed to find core num\n-E- tavik: Failed to receive CPU core number\n");
    }
}

TEST(HostPlatform, BiosAndMeTexts) {
    const std::string ver = "/opt/tms/bin/dmidecode -t0 | grep -m1 Version | awk '{print $2}'";
    // Emptying the first field in awk leaves its separator at the start of the line, and "cut -b
    // 2-" removes that one space. The command below empties two fields, so its cut starts at byte
    // 3.
    const std::string board =
        "/opt/tms/bin/dmidecode -t2 | grep -m1 Version | awk '{$1=\"\"; print $0}' | cut -b 2-";
    const std::string oem =
        "/opt/tms/bin/dmidecode -t11 | grep -m1 'String 1:' | awk '{$1=\"\"; $2=\"\";print $0}' | cut -b 3-";
    const std::string date = "/opt/tms/bin/dmidecode -t0 | grep -m1 'Release Date' | awk '{print $3}'";
    // The rows cover the three sources of the sub-version. The longer board text is used as it
    // stands, a bare "V1.0" gives way to the OEM string, and the OEM text "O.E.M build" is
    // replaced by a fixed text. "never asked" would show up in the result if the first row used
    // the OEM string.
    const struct {
        const char* board_line;
        const char* oem_line;
        const char* sub_version;
    } cases[] = {
        {"V1.0 0ABZS017\n", "never asked\n", "V1.0 0ABZS017\n"},
        {"V1.0\n", "SWB-0045 rev B\n", "SWB-0045 rev B\n"},
        {"V1.0\n", "O.E.M build\n", "Official AMI Release\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board_line);
        SimScope s;
        s.sim.set_shell(ver, 0, "4.6.5\n");
        s.sim.set_shell(board, 0, c.board_line);
        s.sim.set_shell(oem, 0, c.oem_line);
        s.sim.set_shell(date, 0, "03/14/2023\n");
        bios_version_info info;
        // Filling the struct with 'x' leaves no terminator in it, so the string comparisons hold
        // only if the call ends each text itself. The expected texts keep the newline of the
        // command output.
        memset(&info, 'x', sizeof(info));
        ASSERT_EQ(get_bios_version(&info), TAVIK_OK);
        EXPECT_STREQ(info.version, "4.6.5\n");
        EXPECT_STREQ(info.sub_version, c.sub_version);
        EXPECT_STREQ(info.release_date, "03/14/2023\n");
    }
    SimScope s;
    // Only the version command has a result on this host. The error names the sub-version, which
    // shows that the version was read first and that a missing board text ends the call.
    s.sim.set_shell(ver, 0, "4.6.5\n");
    DebugLevel errors(1);
    CapturedOutput capture;
    bios_version_info info;
    EXPECT_EQ(get_bios_version(&info), TAVIK_ERROR);
    EXPECT_EQ(capture.out(), "-E- tavik: Failed to retrieve BIOS sub-version\n");

    char me[HOST_TEXT_SIZE] = {};
    EXPECT_EQ(get_me_version(me), TAVIK_ERROR);
    // The same call failed before this program was installed. Only the first line is kept, newline
    // included, so "more" must not appear in the result.
    s.sim.set_program("/etc/init.d/bios_version.sh", 0, "ME 11.8.50.3425\nmore\n");
    ASSERT_EQ(get_me_version(me), TAVIK_OK);
    EXPECT_STREQ(me, "ME 11.8.50.3425\n");
    EXPECT_EQ(s.sim.runs().back(), (Argv{"/etc/init.d/bios_version.sh", "show_me_only"}));
}

TEST(HostPlatform, BiosUpdateArgumentVector) {
    // The space in the file name checks that the path reaches the script as one argument and is
    // not split into two.
    const std::string image = "/var/images/bios 2.bin";
    const std::string script = "/opt/tms/bin/bios_update.sh";
    // The kind adds at most one word after the image: none for 0, "params" for 1, "me" for 2 and
    // "me_only" for 3. "no_reboot" follows in every row. "compare" comes last for kinds 0 and 1,
    // but the row with kind 3 sets compare and still expects no such word.
    const struct {
        uint32_t kind;
        uint32_t compare;
        Argv argv;
    } cases[] = {
        {0, 0, {script, image, "no_reboot"}},
        {0, 1, {script, image, "no_reboot", "compare"}},
        {1, 1, {script, image, "params", "no_reboot", "compare"}},
        {2, 0, {script, image, "me", "no_reboot"}},
        {3, 1, {script, image, "me_only", "no_reboot"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.compare));
        SimScope s;
        s.sim.add_dir("/var/images");
        // The image has to exist on the simulated host, because a path without a file is refused
        // before the script is started.
        s.sim.add_file(image, "bios");
        s.sim.set_program(script, 0);
        bios_update_req req{};
        snprintf(req.image_path, sizeof(req.image_path), "%s", image.c_str());
        req.kind = c.kind;
        req.compare = c.compare;
        ASSERT_EQ(run_bios_update(&req), TAVIK_OK);
        ASSERT_EQ(s.sim.runs().size(), 1u);
        EXPECT_EQ(s.sim.runs()[0], c.argv);
    }
    SimScope s;
    s.sim.add_file("/bios.bin", "bios");
    // Exit status 2 stands for a script that starts and then fails. This call is the one run
    // counted at the end of the test.
    s.sim.set_program(script, 2);
    bios_update_req req{};
    snprintf(req.image_path, sizeof(req.image_path), "%s", "/bios.bin");
    DebugLevel errors(1);
    {
        CapturedOutput capture;
        EXPECT_EQ(run_bios_update(&req), TAVIK_ERROR) << "the script failed";
        EXPECT_EQ(capture.out(), "-E- tavik: Failed to make BIOS update.\n");
    }
    {
        req.kind = 4;
        CapturedOutput capture;
        EXPECT_EQ(run_bios_update(&req), TAVIK_ERROR);
        EXPECT_EQ(capture.out(), "-E- tavik: Incorrect bios update type\n");
    }
    // The kind goes back to a valid value so that the refusals below can only come from the path:
    // a leading dash, a directory and a file that does not exist.
    req.kind = 0;
    for (const char* path : {"-bios.bin", "/", "/none.bin"}) {
        snprintf(req.image_path, sizeof(req.image_path), "%s", path);
        EXPECT_EQ(run_bios_update(&req), TAVIK_BAD_PARAMS) << path;
    }
    // The whole array is filled, leaving no terminator. The call must notice this within the
    // array's size instead of reading on past its end.
    memset(req.image_path, 'a', sizeof(req.image_path));
    EXPECT_EQ(run_bios_update(&req), TAVIK_BAD_PARAMS) << "a path without its end";
    // The count is still 1 from the failing script, so neither the wrong kind nor the four bad
    // paths started a program.
    EXPECT_EQ(s.sim.run_count(), 1u);
}

TEST(HostPlatform, DiskListFromTheScript) {
    // The reported count and the kept names are independent. Seven disks give count 7 but six
    // names, as sdg finds no room; in the second row two of four names survive and the count stays
    // 3. A line without usable names is an error, yet a count that was read is still stored.
    const struct {
        const char* what;
        const char* line;
        tavik_status rc;
        uint32_t count;
        Argv names;
    } cases[] = {
        {"more names than room",
         "Disk count: 7 Disk list: sda sdb sdc sdd sde sdf sdg\n",
         TAVIK_OK,
         7,
         {"sda", "sdb", "sdc", "sdd", "sde", "sdf"}},
        {"names no script may be given are left out",
         "Disk count: 3 Disk list: sd;x sda\tnvme0n1 sdverylongname\n",
         TAVIK_OK,
         3,
         {"sda", "nvme0n1"}},
        {"the count as reported", "Disk count: 2 Disk list: sda\n", TAVIK_OK, 2, {"sda"}},
        {"no count", "Disk list: sda\n", TAVIK_ERROR, 0, {}},
        {"no list", "Disk count: 1\n", TAVIK_ERROR, 1, {}},
        {"an empty list", "Disk count: 0 Disk list:\n", TAVIK_ERROR, 0, {}},
        {"only refused names", "Disk count: 1 Disk list: $(reboot)\n", TAVIK_ERROR, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        s.sim.set_program("/opt/tms/bin/check_disk_number.sh", 0, c.line);
        disk_list_info disks;
        // The 'x' fill makes stale bytes visible. Name slots that are not used must come back as
        // empty strings, on failure as well, and the count must be 0 when none was found.
        memset(&disks, 'x', sizeof(disks));
        DebugLevel quiet(0);
        EXPECT_EQ(get_check_disks(&disks), c.rc);
        EXPECT_EQ(disks.count, c.count);
        for (size_t i = 0; i < HOST_MAX_DISKS; ++i)
            EXPECT_STREQ(disks.names[i], i < c.names.size() ? c.names[i].c_str() : "") << i;
    }
}

TEST(HostPlatform, DiskHealthFromTheScript) {
    const std::string script = "/opt/tms/bin/check_disk_health.sh";
    SimScope s;
    // The output repeats keys on purpose. The average is taken from the first line, so the later
    // 99 is ignored. The total is already 3 when the mixed line comes, so that line supplies the
    // later bad blocks, 1, and its 9 is dropped.
    s.sim.set_program(script, 0,
                      "Average Erase Count=12\nMaximu Erase Count=40\nTotal Bad Block=3\n"
                      "Later Bad Block=1 Total Bad Block=9\nPower On Hours=7001\nAverage Erase Count=99\n");
    disk_health_info health;
    // All bits are set beforehand, so the zero expected for power_cycle_count, which the output
    // does not mention, shows that the call clears the fields it cannot fill.
    memset(&health, 0xFF, sizeof(health));
    ASSERT_EQ(check_disk_health("sda", &health), TAVIK_OK);
    EXPECT_EQ(s.sim.runs().back(), (Argv{script, "sda", "no_verify"}));
    EXPECT_EQ(health.avg_erase_count, 12u) << "a key matched once is not matched again";
    EXPECT_EQ(health.max_erase_count, 40u);
    EXPECT_EQ(health.total_bad_blocks, 3u);
    EXPECT_EQ(health.later_bad_blocks, 1u) << "the first key of the line in key order";
    EXPECT_EQ(health.power_on_hours, 7001u);
    EXPECT_EQ(health.power_cycle_count, 0u);

    s.sim.set_program(script, 1, "");
    memset(&health, 0xFF, sizeof(health));
    DebugLevel quiet(0);
    // A script that exits with 1 and prints nothing is still reported as TAVIK_OK. Callers get an
    // all-zero record, so the status alone does not tell them that the disk was examined.
    ASSERT_EQ(check_disk_health("sdb", &health), TAVIK_OK) << "a failing script";
    const disk_health_info zero{};
    EXPECT_EQ(memcmp(&health, &zero, sizeof(health)), 0);

    // Comparing the run count before and after shows that a bad name or a null argument is refused
    // before the script is started.
    const size_t runs = s.sim.run_count();
    EXPECT_EQ(check_disk_health("sd;x", &health), TAVIK_BAD_PARAMS);
    EXPECT_EQ(check_disk_health(nullptr, &health), TAVIK_BAD_PARAMS);
    EXPECT_EQ(check_disk_health("sda", nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(s.sim.run_count(), runs);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
