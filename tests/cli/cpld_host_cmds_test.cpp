// The CPLD, regulator and host-platform commands: their reports against golden files (dry run
// and simulated chassis), the refusals of their words, the programs they run, the firmware
// burn into the supply's programming model, and the full dump's file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/enums.h"
#include "sim/asic_regs.h"
#include "sim/chassis.h"
#include "sim/chips/cpld.h"
#include "sim/chips/pmbus_supply.h"
#include "sim/host_platform.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tree/catalogue/filled.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::CliResult;
using tavik::test::expect_golden;
using tavik::test::run_cli_on;
namespace sim = tavik::sim;

using Words = std::vector<std::string>;

// Joins the words with underscores into the stem of a golden file's name, so {"show", "cpld_ver",
// "all"} gives show_cpld_ver_all. The separator depends on the name so far being non-empty, which
// keeps it off the front. Two word lists that join to the same text would share one golden file.
std::string joined(const Words& words) {
    std::string name;
    for (const auto& w : words)
        name += (name.empty() ? "" : "_") + w;
    return name;
}

// Shared by the dry runs and by the simulated ZM171. A row added here needs three golden files: a
// dry-run one for ZM171, a dry-run one for TOLVEK_216, and the ZM171 listing.
const std::vector<Words> kListings = {
    {"show", "cpld_ver"}, {"show", "cpld_ver", "all"}, {"show", "tps_status"}, {"show", "tps_status", "all"}};

// Dry runs are made with the third argument of run_cli_on set to true. No chassis is built, so the
// listings must come out without any chip model behind them.
TEST(CliCpldHost, DryRunListings) {
    sim::SimScope s;
    for (const char* system : {"ZM171", "TOLVEK_216"}) {
        for (const auto& words : kListings) {
            CliResult r = run_cli_on(system, words, true);
            // The status is written as the first line of the golden text, so a changed exit code
            // shows up as a golden difference even when the printed listing is the same.
            expect_golden(std::string(system) + "/dryrun_" + joined(words) + ".stdout",
                          "status " + std::to_string(r.status) + "\n" + r.out);
        }
    }
    CliResult pn = run_cli_on("ZM171", {"show", "cpld_pn", "1"}, true);
    expect_golden("ZM171/dryrun_show_cpld_pn_1.stdout",
                  "status " + std::to_string(pn.status) + "\n" + pn.out);
    // One simulated host spans the whole test, so this zero covers the eight listings and the
    // part-number run together. A single bus transfer in any of them fails it.
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

TEST(CliCpldHost, ListingsOfSimulatedChassis) {
    // The type picks the chassis to build and the name is what the command line is given; the name
    // is also the golden directory. The two need not look alike: SYS_ZM167 runs as TOLVEK_216.
    struct {
        int32_t type;
        const char* name;
        std::vector<Words> listings;
    } boxes[] = {
        {SYS_ZM171, "ZM171", kListings},
        {SYS_ZM167, "TOLVEK_216", {{"show", "cpld_ver", "all"}, {"show", "tps_status", "all"}}},
        {SYS_ZM182, "ZM182", {{"show", "tps_status", "all"}}},
        // A fixed board whose regulators report on its top-of-rack CPLD.
        {SYS_ZM176, "CALDOR", {{"show", "tps_status", "all"}}},
    };
    for (const auto& box : boxes) {
        // A new host and chassis for each box, so that no state carries over from one system to
        // the next. The host is declared first because the chassis is built on it and must be
        // destroyed before it.
        sim::SimScope s;
        sim::Chassis chassis;
        ASSERT_TRUE(sim::build_chassis(s.sim, box.type, chassis)) << box.name;
        for (const auto& words : box.listings) {
            CliResult r = run_cli_on(box.name, words);
            EXPECT_EQ(r.status, 0) << box.name << " " << joined(words);
            expect_golden(std::string(box.name) + "/" + joined(words) + ".stdout", r.out);
        }
    }
}

// The register that carries a status pin in a CPLD map.
uint8_t pin_register(const cpld_reg_map& map, const char* pin) {
    // The list ends at an entry of type CPLD_PIN_END, which is tested before the entry's name is
    // read; a map with a null list skips the loop. A match gives pin_ind, an index into map.regs,
    // and the address is taken from there.
    for (const gpio_pin_info* p = map.cmp_pins; p && p->type != CPLD_PIN_END; ++p)
        if (std::string(p->cmp_name) == pin)
            return map.regs[p->pin_ind].addr;
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller carries on with
    // register 0. Later mismatches in the same test may then follow from this one.
    ADD_FAILURE() << map.name << " has no pin " << pin;
    return 0;
}

// Counts over the chip's whole log, with writes and other registers left out. The log is not
// cleared here, so a caller that wants the reads of one command must ask before it runs the next.
int reads_of(const sim::CpldChip& cpld, uint8_t reg) {
    int reads = 0;
    for (const sim::CpldChip::Access& a : cpld.log())
        reads += !a.write && a.addr == reg;
    return reads;
}

// One module's block of the regulator listing, each regulator with the same status.
std::string tps_block(const char* module, const std::vector<const char*>& regulators, const char* status) {
    std::string block = std::string(module) + " TPS number: " + std::to_string(regulators.size()) + "\n";
    for (const char* r : regulators) {
        char line[96];
        // Names are right-aligned in 20 columns: "ASIC VoltMonitor1" has 17 characters and gets
        // three leading spaces. The longest line built from this test's names and states is 46
        // characters, well within the buffer; a longer one would be cut by snprintf and no longer
        // match.
        snprintf(line, sizeof(line), "%20s\tstatus: %s\n", r, status);
        block += line;
    }
    return block;
}

// The regulators' status as the monitoring CPLD reports it in a nibble: on a fixed board's
// top-of-rack CPLD (LPC), for the board in the low nibble and its CPU module in the high one,
// and on a line card's own CPLD (I2C). The low two bits name the state, so a nibble beyond 3
// shows its low bits.
TEST(CliCpldHost, RegulatorStatusFromTheMonitoringCpld) {
    // 0x61 exercises both nibbles: the low one is 1, a CRC failure, and the high one is 6, binary
    // 0110, whose low two bits give 2, an I2C failure. 0x0C has a low nibble of binary 1100, whose
    // low two bits are 0, hence success.
    const struct {
        uint8_t reg;
        const char* board;  // and the card
        const char* cpu;
    } cases[] = {
        {0x01, "0x01 CRC failure", "0x00 success"},     {0x02, "0x02 I2C failure", "0x00 success"},
        {0x03, "0x03 in progress", "0x00 success"},     {0x06, "0x02 I2C failure", "0x00 success"},
        {0x0C, "0x00 success", "0x00 success"},         {0x30, "0x00 success", "0x03 in progress"},
        {0x61, "0x01 CRC failure", "0x02 I2C failure"},
    };
    const std::vector<const char*> board = {"ASIC VoltMonitor1", "ASIC VoltMonitor2", "GB VoltMonitor1",
                                            "GB VoltMonitor2"};
    const std::vector<const char*> cpu = {"COMEX VoltMonitor1", "COMEX VoltMonitor2"};
    const std::vector<const char*> spine = {"ASIC1 VoltMonitor1", "ASIC1 VoltMonitor2"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reg);
        {
            sim::SimScope s;
            sim::Chassis chassis;
            ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM176, chassis));
            sim::CpldChip& tor = *chassis.cplds.front();
            // The address is looked up in the CPLD map by pin name, so the test follows the map if
            // the register moves.
            const uint8_t reg = pin_register(g_map_tor, "TPS_STATUS");
            tor.set_reg(reg, c.reg);
            CliResult r = run_cli_on("CALDOR", {"show", "tps_status", "all"});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, tps_block("MGMT", board, c.board) + "Total TPS number: 4\n");
            // The four regulators share the pin: one read serves them all.
            EXPECT_EQ(reads_of(tor, reg), 1);
            // Run after the read count above has been taken, since the log keeps growing. The same
            // register byte now has to yield the CPU module's state, from its high nibble.
            r = run_cli_on("CALDOR", {"show", "tps_status", "/CPU Brd"});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, tps_block("/CPU Brd", cpu, c.cpu) + "Total TPS number: 2\n");
        }
        {
            sim::SimScope s;
            sim::Chassis chassis;
            ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM182, chassis));
            // The card's CPLD model is placed with its multiplexer, at the same address.
            auto found = chassis.chips.find("/S02/MODULE_I2C_MUX");
            ASSERT_NE(found, chassis.chips.end());
            // The chassis keeps its chips under a common base type, so the cast confirms that the
            // one found at this path is a CPLD model. It gives null for any other kind, and the
            // assertion stops before the pointer is used.
            auto card = std::dynamic_pointer_cast<sim::CpldChip>(found->second);
            ASSERT_NE(card, nullptr);
            const uint8_t reg = pin_register(g_map_module, "TPS_STATUS");
            card->set_reg(reg, c.reg);
            CliResult r = run_cli_on("ZM182", {"show", "tps_status", "all"});
            EXPECT_EQ(reads_of(*card, reg), 1);
            EXPECT_EQ(r.status, 0);
            // A search for a run of text, because other modules may be listed around these three.
            // The neighbours S01 and S03 must still show success, which proves that the value set
            // on S02's CPLD is not reported for another card.
            EXPECT_NE(r.out.find(tps_block("S01", spine, "0x00 success") + tps_block("S02", spine, c.board) +
                                 tps_block("S03", spine, "0x00 success")),
                      std::string::npos)
                << r.out;
        }
    }
}

// A CPLD whose version does not read is still listed, after its error line.
TEST(CliCpldHost, FailedVersionKeepsItsRow) {
    sim::SimScope s;
    sim::Chassis chassis;
    ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM167, chassis));
    const std::string slot = "/L01";
    // The version of a CPLD on this card is read through the card's ASIC, so failing msci_reg
    // there makes the read fail while the listing itself can go on.
    chassis.asics.at("/L01/HDB2-1")->fail("msci_reg");
    CliResult r = run_cli_on("TOLVEK_216", {"show", "cpld_ver", slot});
    EXPECT_EQ(r.status, 0);
    const size_t error = r.out.find("-E- tavik: Failed to get CPLD: ");
    const size_t heading = r.out.find(slot + " CPLD number: ");
    ASSERT_NE(error, std::string::npos) << r.out;
    ASSERT_NE(heading, std::string::npos) << r.out;
    EXPECT_LT(error, heading) << r.out;
    // 31 is the length of the error prefix searched for above, so the name starts right behind it
    // and runs to the next space. Change the prefix and this number must change with it.
    const std::string name = r.out.substr(error + 31, r.out.find(' ', error + 31) - error - 31);
    // The search starts at the heading, so the row has to be in the listing proper. The unread
    // version appears as 0x00, and the command still ends with status 0.
    EXPECT_NE(r.out.find(name + "\tversion: 0x00\n", heading), std::string::npos) << r.out;
}

TEST(CliCpldHost, RegistersAndUpgradeMode) {
    sim::SimScope s;
    sim::Chassis chassis;
    ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM171, chassis));
    auto& cpld = *chassis.cplds.front();
    cpld.set_reg(0x34, 0x5A);
    CliResult r = run_cli_on("ZM171", {"get_cpld", "/CPLD_TOR", "0x34"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "/CPLD_TOR reg: 0x34 = 0x5a\n");
    r = run_cli_on("ZM171", {"set_cpld", "/CPLD_TOR", "0x34", "0xA5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // set_cpld prints nothing on success, so the write is checked in the chip model itself.
    EXPECT_EQ(cpld.reg(0x34), 0xA5);
    r = run_cli_on("ZM171", {"show", "cpld_pn", "0x1"});
    EXPECT_EQ(r.status, 0);
    expect_golden("ZM171/show_cpld_pn_0x1.stdout", r.out);
    r = run_cli_on("ZM171", {"set_cpld_upgrade", "1", "2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Set CPLD 1 upgrade enable\n");

    // The numbers are refused for trailing characters (1x, 0x1g) or for not fitting a byte (0x100,
    // one past 0xFF). The two long words are a device name of 32 characters and a path of 255, the
    // slash plus 254.
    struct {
        Words words;
        int status;
        std::string out;
    } refused[] = {
        {{"show", "cpld_pn", "1x"}, 1, "-E- tavik: Illegal cpld number\n"},
        {{"show", "cpld_pn"}, 1, "-E- tavik: \"show_cpld_pn\" command needs 2 parameters.\n"},
        {{"get_cpld", "/CPLD_TOR", "0x1g"}, 1, "-E- tavik: Illegal register address\n"},
        {{"get_cpld", "/CPLD_TOR", "0x100"}, 1, "-E- tavik: Illegal register address\n"},
        {{"set_cpld", "/CPLD_TOR", "0x100", "1"}, 1, "-E- tavik: Illegal register address\n"},
        {{"set_cpld", "/CPLD_TOR", "0x10", "0x100"}, 1, "-E- tavik: Illegal cpld register value\n"},
        {{"set_cpld", "/CPLD_TOR", "0x10"}, 1, "-E- tavik: \"set_cpld\" command need 4 parameters.\n"},
        {{"set_cpld_upgrade", "x", "1"}, 1, "-E- tavik: Illegal cpld number\n"},
        {{"set_cpld_upgrade", "1", "on"}, 1, "-E- tavik: Illegal mode type\n"},
        {{"cpld_update", "CPLD_TOR"}, 255, "-E- tavik: cpld_update command requires 2 or 3 parameters\n"},
        {{"cpld_update", std::string(32, 'C'), "/tmp/x"},
         1,
         "-E- tavik: cpld_update: " + std::string(32, 'C') + " is too long\n"},
        {{"cpld_update", "CPLD_TOR", "/" + std::string(254, 'p')},
         1,
         "-E- tavik: cpld_update: /" + std::string(254, 'p') + " is too long\n"},
    };
    for (const auto& c : refused) {
        CliResult got = run_cli_on("ZM171", c.words);
        // Keeps the low byte, as a process exit status does, so a command that returns -1 compares
        // equal to the 255 in the table.
        EXPECT_EQ(got.status & 0xFF, c.status) << joined(c.words);
        EXPECT_EQ(got.out, c.out) << joined(c.words);
    }
    // Covers the whole test: neither the refused cpld_update lines nor the register commands
    // before them may have started a program.
    EXPECT_TRUE(s.sim.runs().empty());
}

TEST(CliCpldHost, FieldUpgradeRunsTheProgrammer) {
    sim::SimScope s;
    sim::Chassis chassis;
    ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM171, chassis));
    // The space and the semicolon would split this path if it went through a shell. The check on
    // the argument list below requires it to arrive as one unbroken argument.
    const std::string path = "/tmp/tor image;rm -rf.jed";
    s.sim.add_file(path, "jed");
    CliResult r = run_cli_on("ZM171", {"cpld_update", "CPLD_TOR", path});
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(s.sim.runs().size(), 1u);
    EXPECT_EQ(s.sim.runs()[0], (Words{"/usr/bin/cpldupdate", "--dev", "orvnsw-1", path}));
    // A path that begins with a dash could be taken by the programmer as an option. It has to be
    // refused before anything starts, so the run count stays at one.
    r = run_cli_on("ZM171", {"cpld_update", "CPLD_TOR", "-rf"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "-E- tavik: CPLD CPLD_TOR update -rf failed\n");
    EXPECT_EQ(s.sim.runs().size(), 1u);
}

// A supply with a battery unit takes its image by in-system programming.
TEST(CliCpldHost, BurnOfASupply) {
    sim::SimScope s;
    sim::Chassis chassis;
    ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM154, chassis));
    // Twenty bytes from 0xA0 to 0xB3, each different, so a lost, repeated or swapped byte in the
    // programmed image shows in the comparison.
    std::string image;
    for (int i = 0; i < 20; ++i)
        image += char(0xA0 + i);
    s.sim.add_file("/tmp/ps.bin", image);
    CliResult r = run_cli_on("ZM154", {"burn_device", "/PS1/power-mon", "/tmp/ps.bin"});
    EXPECT_EQ(r.status, 0) << r.out;
    const auto& unit = *chassis.supplies.at("PS1").chip;
    EXPECT_EQ(std::string(unit.isp_image().begin(), unit.isp_image().end()), image);
    // The unit must leave programming mode, and do so exactly once for the burn.
    EXPECT_EQ(unit.isp_exits(), 1);
    r = run_cli_on("ZM154", {"burn_device", "/PS1/power-mon"});
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 tests for a prefix; whatever is printed after this line is left
    // unchecked.
    EXPECT_EQ(r.out.rfind("-E- tavik: \"burn_device\" command must get exactly two arguments.\n", 0), 0u);
}

TEST(CliCpldHost, HostPlatformReports) {
    sim::SimScope s;
    sim::Chassis chassis;
    ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM185, chassis));
    for (const Words& words : {Words{"show", "cpu_temp"}, Words{"show", "bios_ver"}, Words{"show", "me_ver"},
                               Words{"check_disks"}}) {
        CliResult r = run_cli_on("TALVORN", words);
        EXPECT_EQ(r.status, 0) << joined(words);
        expect_golden("TALVORN/" + joined(words) + ".stdout", r.out);
    }
    // Replaces the reply only after the good reports have been compared. The shell command still
    // succeeds with status 0, so the failure has to come from the core count of zero and not from
    // the exit status.
    s.sim.set_shell("dmidecode -t 4 | grep 'Core Count'", 0, "\tCore Count: 0\n");
    CliResult r = run_cli_on("TALVORN", {"show", "cpu_temp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-E- tavik: Failed to receive CPU core number\n");
    s.sim.set_program("/opt/tms/bin/check_disk_number.sh", 0, "Disk count: 0 Disk list:\n");
    r = run_cli_on("TALVORN", {"check_disks"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-E- tavik: Can't get disks for check\n");
}

TEST(CliCpldHost, BiosUpdateOptions) {
    sim::SimScope s;
    sim::Chassis chassis;
    ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM185, chassis));
    s.sim.add_file("/tmp/bios.img", "bios");
    const std::string script = "/opt/tms/bin/bios_update.sh";
    // no_reboot is passed in every case. "params" gives way to the word after it, so {"params",
    // "me"} passes me, but it is passed itself when it stands alone. "compare" is kept when it
    // comes first and dropped after me_only.
    struct {
        Words options;
        Words argv;
    } cases[] = {
        {{}, {script, "/tmp/bios.img", "no_reboot"}},
        {{"compare"}, {script, "/tmp/bios.img", "no_reboot", "compare"}},
        {{"params", "me"}, {script, "/tmp/bios.img", "me", "no_reboot"}},
        {{"me_only", "compare"}, {script, "/tmp/bios.img", "me_only", "no_reboot"}},
        {{"params"}, {script, "/tmp/bios.img", "params", "no_reboot"}},
    };
    for (const auto& c : cases) {
        Words words = {"bios_update", "/tmp/bios.img"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        // The simulated host keeps its runs across the loop, so each case is measured against the
        // count just before it.
        const size_t runs = s.sim.runs().size();
        CliResult r = run_cli_on("TALVORN", words);
        EXPECT_EQ(r.status, 0) << joined(words);
        ASSERT_EQ(s.sim.runs().size(), runs + 1) << joined(words);
        EXPECT_EQ(s.sim.runs().back(), c.argv) << joined(words);
    }
    // Taken after the good cases, so the final comparison shows that neither the unknown option
    // nor the absent image started the script.
    const size_t runs = s.sim.runs().size();
    CliResult r = run_cli_on("TALVORN", {"bios_update", "/tmp/bios.img", "foo"});
    EXPECT_EQ(r.status & 0xFF, 255);
    EXPECT_EQ(r.out, "-E- tavik: Incorrect parameter for bios_update\n");
    r = run_cli_on("TALVORN", {"bios_update", "/tmp/none.img"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "-E- tavik: BIOS update /tmp/none.img failed\n");
    EXPECT_EQ(s.sim.runs().size(), runs);
}

// The dump never opens what sits at its path: a planted link is replaced, its target kept.
TEST(CliCpldHost, FullDumpReplacesThePath) {
    sim::SimScope s;
    sim::Chassis chassis;
    ASSERT_TRUE(sim::build_chassis(s.sim, SYS_ZM171, chassis));
    s.sim.add_dir("/etc");
    s.sim.add_file("/etc/shadow", "root:x\n", 0600);
    s.sim.add_symlink("/tmp/tavik_dump", "/etc/shadow");
    CliResult r = run_cli_on("ZM171", {"show", "all"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(s.sim.file("/etc/shadow"), "root:x\n");
    EXPECT_FALSE(s.sim.is_symlink("/tmp/tavik_dump"));
    struct stat st {};
    // lstat does not follow links, so the type and mode checked here belong to what sits at the
    // path itself.
    ASSERT_EQ(s.sim.lstat("/tmp/tavik_dump", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 07777 takes in the set-user, set-group and sticky bits as well, so the mode must be
    // exactly owner read and write.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    expect_golden("ZM171/show_all.tavik_dump", s.sim.file("/tmp/tavik_dump"));

    // The first dump has to go before the directory becomes read-only; otherwise the last check
    // would find that file and say nothing about the failed run.
    s.sim.remove_path("/tmp/tavik_dump");
    s.sim.set_read_only("/tmp");
    r = run_cli_on("ZM171", {"show", "all"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("-E- tavik: Failed to create /tmp/tavik_dump: ", 0), 0u) << r.out;
    EXPECT_FALSE(s.sim.exists("/tmp/tavik_dump"));
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
