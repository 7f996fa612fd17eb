// The show report's printers on simulated chassis: the sections' header lines when nothing
// reads, the supplies' feed table, power rows and sums, a fan that stopped, a device that
// fails after a good one, the regulator section without regulators, the list's limit, and
// the whole dump's headings.

#include "api/mi_show_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "access/device/dev_cap.h"
#include "common/enums.h"
#include "sim/chips/pmbus_supply.h"
#include "tests/api/sim_handle.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::DebugLevel;
using tavik::test::SimHandle;
using printer = tavik_status (*)(mi_handle*, const uint32_t*, int32_t, FILE*);

// What one printer call answered and wrote, kept together so that a test can check the status
// apart from the text.
struct Printed {
    tavik_status rc;
    std::string text;
};

// Runs one section printer into a memory stream and returns its output as a string. The printers
// share one signature, so the single sections and the whole dump go through the same path. Debug
// level 0 is set for the duration of the call.
Printed print(printer fn, mi_handle* handle, const std::vector<uint32_t>& shndls) {
    char* buf = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buf, &size);
    DebugLevel quiet(0);
    const tavik_status rc = fn(handle, shndls.data(), int32_t(shndls.size()), out);
    // Closing comes before the read: open_memstream brings buf and size up to date only on a flush
    // or a close. The buffer outlives the stream and belongs to the caller, hence the free below.
    fclose(out);
    std::string text(buf, size);
    free(buf);
    return {rc, text};
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A pulled spine's voltage devices are absent: only the header lines, then the supplies'
// table for the supplies of the list.
TEST(ShowReport, VoltageOfAnAbsentModuleAndTheFeedTable) {
    tavik::sim::ChassisOptions options;
    // The module stays in the tree when pulled: the lookup of /S01 by name below must still
    // succeed, and only its device rows are missing from the report.
    options.pulled = {"S01"};
    SimHandle h(SYS_ZM165, false, options);
    const Printed p =
        print(show_report::show_volt, h.handle, {h.module("/S01"), h.module("/PS1"), h.module("/PS6")});
    EXPECT_EQ(p.rc, TAVIK_OK);
    // The whole text is compared, so column widths, trailing blanks and any additional row count
    // too. /S01 is in the list but gets no line in the feed table, and the two supplies lie on
    // different grids.
    EXPECT_EQ(p.text,
              "Name                   Sensor Name                Supply     Value\n"
              " Name    Type        Power   Grid   Voltage  \n"
              " /PS1  TOLVEK_PS   2500   GRID_A  VOLT_220\n"
              " /PS6  TOLVEK_PS   2500   GRID_B  VOLT_220\n")
        << p.text;
}

TEST(ShowReport, PowerRowsAndSums) {
    {
        // This block closes its handle and drops its simulated host before the second chassis is
        // built below.
        SCOPED_TRACE("nothing read: dashes, and an average of nothing is 0");
        tavik::sim::ChassisOptions options;
        options.pulled = {"PS1", "PS2"};
        SimHandle h(SYS_ZM171, true, options);
        const Printed p = print(show_report::show_power, h.handle, h.subsystems());
        EXPECT_TRUE(has(p.text, "/PS1/power-mon  -       -      -           -          NOT_PRESENT\n"))
            << p.text;
        EXPECT_TRUE(has(p.text, " Volt Average:            0.00  \n")) << p.text;
        // The combined input line belongs to a supply that was read, so with both supplies pulled
        // it must be missing altogether, not filled with dashes.
        EXPECT_FALSE(has(p.text, "PIN/VIN/IIN")) << p.text;
    }
    SimHandle h(SYS_ZM171, true);
    const Printed p = print(show_report::show_power, h.handle, h.subsystems());
    // The figures agree with each other: 12.00 V times 20.00 A is the 240.00 W in the first
    // column, and 230.00 V times 1.25 A is the 287.50 W of input. A change to one simulated
    // reading therefore needs the matching change in the others.
    EXPECT_TRUE(has(p.text,
                    "/PS1/power-mon  240.00  287.50   12.00  20.00    N/A       AC       460.00  \n"
                    "PIN/VIN/IIN               287.50   230.00   1.25\n"))
        << p.text;
    // Both supplies deliver 240.00 W, and the sum adds the output power, not the input: 240.00 +
    // 240.00 = 480.00.
    EXPECT_TRUE(has(p.text, " Power Sum:               480.00\n")) << p.text;
}

// A fan that stopped is a bad fan; a device that fails after a good one shows its own
// status, never the good one's readings.
TEST(ShowReport, FansAndFailingDevices) {
    SimHandle h(SYS_ZM171, true);
    // The speed changes after the handle is open, so the report has to read the chip at the time
    // of the call. PS2 is left alone and must still show 7200 next to the bad fan.
    h.chassis.supplies.at("PS1").chip->set_linear(tavik::sim::PmbusSupply::kReadFanSpeed1, 0);
    Printed fans = print(show_report::show_fan, h.handle, h.subsystems());
    EXPECT_TRUE(has(fans.text, " /PS1/FAN   1    -      BAD FAN\n")) << fans.text;
    EXPECT_TRUE(has(fans.text, " /PS2/FAN   1    7200                  -\n")) << fans.text;
    const auto& ps2 = h.chassis.supplies.at("PS2");
    // The previous report read 7200 from PS2. The next one must show dashes for both the fan
    // number and the speed, so a value carried over from the earlier run would fail the test.
    h.s.sim.fail_forever(ps2.bus, ps2.addr);
    fans = print(show_report::show_fan, h.handle, h.subsystems());
    EXPECT_TRUE(has(fans.text, " /PS2/FAN   -      -     QUERY_ERROR\n")) << fans.text;

    h.s.sim.fail_forever(7, 0x48);  // "/Ports AMB temp", after "/VLM"
    const Printed temp = print(show_report::show_temp, h.handle, h.subsystems());
    // Three neighbouring rows are matched as one piece: a good reading, the failing sensor, and
    // the row after it, which proves that the report goes on past a failure. The last row stops
    // before its value, which is left open.
    EXPECT_TRUE(has(temp.text,
                    "/VLM                      28.00\n"
                    "/Ports AMB temp           QUERY_ERROR\n"
                    "/Board AMB temp           "))
        << temp.text;
}

TEST(ShowReport, ComponentSectionsAndTheListLimit) {
    SimHandle h(SYS_ZM171, true);
    EXPECT_EQ(print(show_report::show_tps_status, h.handle, h.subsystems()).text, "Total TPS number: 0\n");
    EXPECT_EQ(print(show_report::show_cpld, h.handle, h.subsystems()).text,
              " CPLD number: 2\n"
              "            CPLD_TOR\tversion: 0x10\n"
              "    CPLD_SWB_UNIFIED\tversion: 0x10\n"
              "Total CPLD number: 2\n");

    std::vector<uint32_t> dhndls(7, 0);
    int32_t count = 7;
    char format[SHOW_NAME_FORMAT_SIZE] = "";
    // Level 1 instead of the 0 that print uses, since the error line itself is compared here.
    DebugLevel errors(1);
    {
        CapturedOutput capture;
        // The chassis has 6 temperature sensors. A limit of 6 is already refused, and a limit of 7
        // lets all 6 through in the last call, so the limit must be larger than the number found.
        EXPECT_EQ(prepare_dev_and_env_for_show(h.handle, 255, DEV_CAP_TEMP, dhndls.data(), &count, 6,
                                               "temp sensors", format),
                  TAVIK_OK);
        EXPECT_EQ(
            capture.out(),
            "-E- tavik: Found 6 temp sensors in the system, which is more than maximum allowed number (6)\n");
        // The refusal still answers TAVIK_OK, so the count of 0 is what tells a caller that there
        // is nothing to list.
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(prepare_dev_and_env_for_show(h.handle, 255, DEV_CAP_BATTERY, dhndls.data(), &count, 7,
                                           "batteries", format),
              TAVIK_ERROR);
    ASSERT_EQ(prepare_dev_and_env_for_show(h.handle, 255, DEV_CAP_TEMP, dhndls.data(), &count, 7,
                                           "temp sensors", format),
              TAVIK_OK);
    EXPECT_EQ(count, 6);
    // The format is built from the longest device name: "/CPU Brd" has 8 characters and "/CPU Core
    // Sensor" 16, which gives the width of 24, followed by two blanks.
    EXPECT_STREQ(format, "%-24s  ") << "the longest name, /CPU Brd/CPU Core Sensor";
}

TEST(ShowReport, WholeDumpWritesEverySection) {
    SimHandle h(SYS_ZM171, true);
    const Printed p = print(show_all_to_stream, h.handle, h.subsystems());
    EXPECT_EQ(p.rc, TAVIK_OK);
    // Each search starts where the previous heading was found, so the loop checks the order of the
    // sections as well as their presence.
    size_t at = 0;
    for (const char* heading :
         {"\n\nShow voltage\n===========\nName", "\n\nShow temperature\n================\nName",
          "\n\nShow power\n==========\nName", "\n\nShow fan\n========\n Module", "\n\nShow led\n========\n",
          "\n\nShow cpld\n=========\n CPLD number", "\n\nShow TPS statuses\n=========\nTotal TPS number: 0\n",
          "\n\nShow TPS version\n=========\n"}) {
        const size_t next = p.text.find(heading, at);
        ASSERT_NE(next, std::string::npos) << heading << " after " << at << ":\n" << p.text;
        at = next;
    }
}

// The root's LEDs come first without a prefix, then each present module's, prefixed by its
// hierarchical name; a pulled module prints none.
TEST(ShowReport, LedsOfTheRootThenOfEachPresentModule) {
    tavik::sim::ChassisOptions options;
    options.pulled = {"S02"};
    SimHandle h(SYS_ZM165, false, options);  // TOLVEK_648
    const Printed p = print(show_report::show_led, h.handle, h.subsystems());
    EXPECT_EQ(p.rc, TAVIK_OK);
    // rfind with position 0 matches only at the very start of the text, so nothing may come before
    // the root's first LED.
    EXPECT_EQ(p.text.rfind("STATUS     GREEN\nFAN        GREEN\n", 0), 0u) << p.text;
    // MGMT directly followed by /S01/STATUS shows that the modules begin right after the root's
    // last LED. Root names are padded to a fixed width, while prefixed names are followed by a
    // single blank.
    EXPECT_TRUE(has(p.text, "\nMGMT       GREEN\n/S01/STATUS GREEN\n/S01/FAN GREEN\n/S01/UID NONE\n"))
        << p.text;
    EXPECT_TRUE(has(p.text, "\n/S03/STATUS GREEN\n")) << p.text;
    EXPECT_FALSE(has(p.text, "/S02/")) << p.text;
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
