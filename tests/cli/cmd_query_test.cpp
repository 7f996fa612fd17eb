// The query commands q, qv and qt on the simulated chassis of each family, against golden
// files; their refusals; the printers of the kernel-driven query record; and what q costs on
// the bus for the two management microcontrollers.

#include "cli/cmd_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cmd_tables.h"
#include "common/enums.h"
#include "sim/chips/adm1024.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/sim_cli.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::expect_golden;
using tavik::test::run_cli;
using tavik::test::SimCli;

const char* const kUsage = "-E- tavik: \"query\" command must get exactly one argument\n";

TEST(CliQuery, DryRunPrellixTouchesNoHardware) {
    tavik::sim::SimScope s;
    auto r = run_cli({"--dryrun", "-no_fru_detect", "-s", "TALVORN", "q", "/PRELLIX"});
    EXPECT_EQ(r.status, 0);
    expect_golden("TALVORN/dryrun_q_PRELLIX.stdout", r.out);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(s.sim.port_access_count(), 0u);
}

// One device of each query kind a family carries.
TEST(CliQuery, EveryFamilyAgainstItsGoldenFiles) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> families = {
        {"TALVORN", {"/On-board inlet 1", "/PRELLIX"}},
        {"Lunkett", {"/QUENTA"}},
        {"HOSKETX", {"/CURR_MONITOR"}},
        {"TOLVEK_216",
         {"/FAN1/FAN", "/FAN1/LEDS_GP", "/pcie-switch-temp", "/pwr-monitor", "/current-monitor1", "/PS1/PS"}},
        {"ZM171", {"/ASICVoltMonitor1"}},
        {"ZM154", {"/BBU1/controller"}},
        // A 200G supply reads every row raw, its PSU configuration byte among them.
        {"CALDOR", {"/PS1/power-mon"}},
    };
    for (const auto& [system, devices] : families) {
        SimCli cli(system);
        for (const std::string& dev : devices)
            cli.expect({"q", dev});
    }
}

// The ADM1024's lists once the monitor runs (its full query starts it), and the readings a
// failed list gathered before the failure.
TEST(CliQuery, MonitorListsOfTheAdm1024) {
    SimCli cli("HOSKETX");
    auto adm = cli.chip<tavik::sim::Adm1024>("/BOARD_MONITOR");
    ASSERT_NE(adm, nullptr);
    adm->set(tavik::sim::Adm1024::kEtemp, 0xFB);  // -5 degrees
    cli.expect({"q", "/BOARD_MONITOR"});
    cli.expect({"qv", "/BOARD_MONITOR"});
    cli.expect({"qt", "/BOARD_MONITOR"});
    EXPECT_NE(cli.run({"q", "/BOARD_MONITOR"}).out.find(" ETEMP           -5.00\n"), std::string::npos);

    // qt shows what it read before ETEMP, its second reading, stopped answering, and says
    // nothing of the failure.
    const std::string temps =
        tavik::test::read_text(tavik::test::golden_path(cli.golden({"qt", "/BOARD_MONITOR"})));
    tavik::sim::I2cFault fault;
    fault.reg = tavik::sim::Adm1024::kEtemp;
    cli.s.sim.add_fault(7, 0x2e, fault);
    auto qt = cli.run({"qt", "/BOARD_MONITOR"});
    EXPECT_EQ(qt.status, TAVIK_CR_ERROR);
    EXPECT_EQ(qt.out, temps.substr(0, temps.find('\n') + 1));
    cli.s.sim.clear_faults(7, 0x2e);

    // qv shows what it read before V5, its fourth voltage, stopped answering.
    ASSERT_EQ(cli.run({"q", "/BOARD_MONITOR"}).status, 0);
    fault.reg = 0x23;
    cli.s.sim.add_fault(7, 0x2e, fault);
    auto qv = cli.run({"qv", "/BOARD_MONITOR"});
    EXPECT_EQ(qv.status, TAVIK_CR_ERROR);
    const std::string good =
        tavik::test::read_text(tavik::test::golden_path(cli.golden({"qv", "/BOARD_MONITOR"})));
    size_t third = 0;
    for (int i = 0; i < 3; ++i)
        third = good.find('\n', third) + 1;
    EXPECT_EQ(qv.out, good.substr(0, third) + "-E- tavik: Query failed: TAVIK_CR_ERROR (9)\n");
}

// A supply's limits and fan come from the files of its kernel client, which the management
// daemon binds: with the client there, q prints the whole walk; without it, only the failure
// line.
TEST(CliQuery, SuppliesReadTheirKernelClientsFiles) {
    for (const char* system : {"ZM171", "ZM154"}) {
        SimCli cli(system);
        auto unbound = cli.run({"q", "/PS1/power-mon"});
        EXPECT_EQ(unbound.status, TAVIK_CR_ERROR) << system;
        EXPECT_EQ(unbound.out, "-E- tavik: Query failed: TAVIK_CR_ERROR (9)\n") << system;
        for (const auto& [slot, unit] : cli.chassis.supplies)
            cli.chassis.kernel->add_client(unit.bus, unit.addr, "dps460");
        cli.expect({"q", "/PS1/power-mon"});
    }
}

TEST(CliQuery, Refusals) {
    SimCli cli("ZM171");
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"q"}, {"q", "/PS1/FAN", "/PS2/FAN"}, {"qv", "/ASICVoltMonitor1", "x"}, {"qt"}}) {
        auto r = cli.run(words);
        EXPECT_EQ(r.status, 1) << words[0];
        EXPECT_EQ(r.out, kUsage) << words[0];
    }
    auto missing = cli.run({"q", "/NOPE"});
    EXPECT_EQ(missing.status, TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(missing.out, "-E- tavik: Failed to locate device /NOPE : TAVIK_NOT_EXIST_DEV (" +
                               std::to_string(TAVIK_NOT_EXIST_DEV) + ")\n");
    // A fan tray, and an ADM1024 list asked of another chip.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"q", "/FAN1/FAN"}, {"qv", "/ASICVoltMonitor1"}}) {
        auto r = cli.run(words);
        EXPECT_EQ(r.status, 1) << words[0];
        EXPECT_EQ(r.out, "-E- tavik: Query operation not supported for device " + words[1] + "\n");
    }
    EXPECT_EQ(cli.run({"mockup_gen", "anything"}).status, 0);
}

// What q reads beyond the open that finds the system from its EEPROMs: one transfer per QUENTA block (nine
// without a block-length table), and for the PRELLIX two per block, twice over, because the dump queries the
// 54 blocks again before it prints them.
TEST(CliQuery, MicrocontrollerQueriesCostTheirBlocks) {
    struct Case {
        const char* system;
        const char* device;
        size_t added;
    };
    for (const Case& c : {Case{"Lunkett", "/QUENTA", 9}, Case{"TALVORN", "/PRELLIX", 2 * 108}}) {
        size_t open = 0, query = 0;
        {
            SimCli cli(c.system);
            ASSERT_EQ(cli.run_detected({"show", "devs"}).status, 0);
            open = cli.s.sim.transfer_count();
        }
        {
            SimCli cli(c.system);
            ASSERT_EQ(cli.run_detected({"q", c.device}).status, 0);
            query = cli.s.sim.transfer_count();
        }
        EXPECT_GT(open, 0u) << c.system;
        EXPECT_EQ(query - open, c.added) << c.system;
    }
}

// ---- The kernel-driven query record ----

sysfs_query_entry entry(const char* name, uint8_t kind, uint32_t unit = 0, uint8_t alarm = 0) {
    sysfs_query_entry e{};
    e.name = name;
    e.kind = kind;
    e.show = 1;
    e.unit = unit;
    e.alarm = alarm;
    return e;
}

TEST(CliQueryPrinters, EveryValueKind) {
    sysfs_query_info q{};
    auto add = [&](sysfs_query_entry e) { q.entries[q.count++] = e; };
    auto e = entry("Vout", SYSFS_VAL_DOUBLE, 1, 1);
    e.value.dval = 12.125;
    add(e);
    e = entry("Count", SYSFS_VAL_INT);
    e.value.ival = -3;
    add(e);
    e = entry("Word32", SYSFS_VAL_HEX32);
    e.value.hex32 = 0xDEADBEEF;
    add(e);
    e = entry("Three", SYSFS_VAL_BYTES3);
    memcpy(e.value.bytes, "\x01\x02\x03", 3);
    add(e);
    e = entry("Word16", SYSFS_VAL_HEX16);
    e.value.hex16 = 0x0841;
    add(e);
    e = entry("Byte", SYSFS_VAL_BYTE);
    e.value.bytes[0] = 0x7F;
    add(e);
    e = entry("Date", SYSFS_VAL_ARRAY, 12);
    memcpy(e.value.bytes, "\x1e\x0f\x0a\x07\x03\x18", 6);
    e.count = 6;
    add(e);
    e = entry("Array", SYSFS_VAL_ARRAY);
    e.value.bytes[0] = 0xAB;
    e.count = 200;  // more than the value holds
    add(e);
    e = entry("Text", SYSFS_VAL_TEXT);
    memset(e.value.text, 'x', sizeof e.value.text);  // no terminating zero
    add(e);
    e = entry("Hidden", SYSFS_VAL_INT);
    e.show = 2;
    add(e);
    add(entry("Unknown kind", 9));

    CapturedOutput out;
    cli::print_pmbus_ps_query(q);
    const std::string text = out.out();
    char vout[160];
    snprintf(vout, sizeof vout, " %-32s %8.2f %-16s %-30s\n", "Vout", 12.125, unit_suffix_name(1), "Alarm");
    EXPECT_EQ(text.substr(0, strlen(vout)), vout);
    EXPECT_NE(text.find(" Count                            -3 "), std::string::npos);
    EXPECT_NE(text.find(" Word32                           0xdeadbeef "), std::string::npos);
    EXPECT_NE(text.find(" Three                            0x01 0x02 0x03 "), std::string::npos);
    EXPECT_NE(text.find(" Word16                           0x0841 "), std::string::npos);
    EXPECT_NE(text.find(" Byte                             0x7f "), std::string::npos);
    EXPECT_NE(text.find(" Date                             2024-3-7 10:15:30 "), std::string::npos);
    const size_t array = text.find(" Array ");
    ASSERT_NE(array, std::string::npos);
    const std::string array_line = text.substr(array, text.find('\n', array) - array);
    size_t bytes = 0;
    for (size_t p = 0; (p = array_line.find("0x", p)) != std::string::npos; ++p)
        ++bytes;
    EXPECT_EQ(bytes, 32u);
    EXPECT_NE(text.find(" Text                             " + std::string(32, 'x') + " "),
              std::string::npos);
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    EXPECT_EQ(text.find("Unknown"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
    EXPECT_NE(text.find("Alarm"), std::string::npos);

    // A count past the record's entries stops at its 64.
    q.count = 1000;
    CapturedOutput again;
    cli::print_pmbus_ps_query(q);
    EXPECT_EQ(again.out(), text);
}

TEST(CliQueryPrinters, YesNoAndOnOff) {
    EXPECT_STREQ(cli::yes_no_name(0), "No");
    EXPECT_STREQ(cli::yes_no_name(7), "Yes");
    EXPECT_STREQ(cli::on_off_name(0), "Off");
    EXPECT_STREQ(cli::on_off_name(1), "On");
    EXPECT_STREQ(cli::on_off_name(2), "N/A");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
