// show fru, show mac_grp and chassis_fru on simulated chassis: the FRUs of the root board, the
// chassis and a supply against golden files, the failures a module's state gives, the listing
// read back from /config, and the identifiers of a module from the chassis' EEPROM images.

#include "cli/show_fru.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access/fru/fru.h"
#include "api/mi_control.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/fru_builder.h"
#include "sim/sim_host.h"
#include "tests/access/fru/fru_test_images.h"
#include "tests/cli/cli_run.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::Chassis;
using tavik::sim::ChassisOptions;
using tavik::sim::FruBlock;
using tavik::sim::SimScope;
using tavik::test::CliResult;
using tavik::test::DebugLevel;
using tavik::test::expect_golden;
using tavik::test::run_cli;

// A chassis of `system` on the host, found from its EEPROMs by every command line run on it.
struct SimChassis {
    explicit SimChassis(const char* system, const ChassisOptions& options = {}) {
        EXPECT_TRUE(tavik::sim::build_chassis(s.sim, tavik::sim::chassis_type(system), chassis, options));
    }
    CliResult run(std::vector<std::string> words) {
        s.sim.clear_transfers();
        return run_cli(std::move(words));
    }
    SimScope s;
    Chassis chassis;
};

TEST(CliShowFru, RootChassisAndSupplyFrus) {
    SimChassis zm171("ZM171");
    // The open alone: a word that names no module fails before any FRU is asked.
    ASSERT_EQ(zm171.run({"show", "fru", "NOPE"}).status, TAVIK_NOT_EXIST_SUBSYS);
    const size_t open_transfers = zm171.s.sim.transfer_count();
    struct Case {
        const char* word;
        const char* golden;
    };
    for (const Case& c :
         {Case{"MGMT", "ZM171/show_fru_MGMT.stdout"}, Case{"chassis", "ZM171/show_fru_chassis.stdout"},
          Case{"/PS1", "ZM171/show_fru_PS1.stdout"}}) {
        CliResult r = zm171.run({"show", "fru", c.word});
        EXPECT_EQ(r.status, 0) << c.word;
        expect_golden(c.golden, r.out);
        // The FRUs were read at the open: the report adds no transfer.
        EXPECT_EQ(zm171.s.sim.transfer_count(), open_transfers) << c.word;
    }

    // A chassis with a system image EEPROM: its FRU is not the root board's.
    SimChassis tolvek("TOLVEK_648");  // the host of the chassis built last serves the runs
    CliResult chassis = tolvek.run({"show", "fru", "chassis"});
    EXPECT_EQ(chassis.status, 0);
    expect_golden("TOLVEK_648/show_fru_chassis.stdout", chassis.out);
    EXPECT_NE(tolvek.run({"show", "fru", "MGMT"}).out, chassis.out);
}

struct WordsCase {
    std::vector<std::string> words;
    int status;
    std::string out;
};

void check_words(SimChassis& chassis, const std::vector<WordsCase>& cases) {
    for (const WordsCase& c : cases) {
        CliResult r = chassis.run(c.words);
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
    }
}

TEST(CliShowFru, WordsAndModuleStates) {
    {
        ChassisOptions options;
        options.corrupt_fru = {"FAN1"};  // a tray whose type cannot be read stays fatal
        options.pulled = {"PS2"};
        SimChassis zm171("ZM171", options);
        check_words(zm171,
                    {
                        {{"show", "fru"}, 1, "-E- tavik: One argument should be given to \"fru\" command\n"},
                        {{"show", "fru", "MGMT", "chassis"},
                         1,
                         "-E- tavik: One argument should be given to \"fru\" command\n"},
                        {{"show", "fru", "NOPE"},
                         TAVIK_NOT_EXIST_SUBSYS,
                         "-E- tavik: Failed to locate subsystem NOPE : TAVIK_NOT_EXIST_SUBSYS (20)\n"},
                        // Modules are named by their hierarchical names.
                        {{"show", "fru", "FAN2"},
                         TAVIK_NOT_EXIST_SUBSYS,
                         "-E- tavik: Failed to locate subsystem FAN2 : TAVIK_NOT_EXIST_SUBSYS (20)\n"},
                        {{"show", "fru", "/FAN1"},
                         TAVIK_FATAL_SUBSYSTEM,
                         "-E- tavik: Failed to get FRU info of /FAN1 : TAVIK_FATAL_SUBSYSTEM (46)\n"},
                        // An empty slot has no FRU fields.
                        {{"show", "fru", "/PS2"}, 1, "-E- No FRU fields were found !\n"},
                    });
    }
    ChassisOptions cards;
    cards.powered_off = {"L01"};
    SimChassis zm181("ZM181", cards);
    check_words(zm181, {
                           {{"show", "fru", "/L01"},
                            TAVIK_POWERED_OFF_SUBSYS,
                            "-E- tavik: Failed to get FRU info of /L01 : TAVIK_POWERED_OFF_SUBSYS (26)\n"},
                       });
}

TEST(CliChassisFru, ListingIsWrittenOnceAndReadBack) {
    SimChassis zm171("ZM171");
    zm171.s.sim.add_dir("/config");
    zm171.s.sim.add_dir("/tmp");
    CliResult first = zm171.run({"chassis_fru"});
    EXPECT_EQ(first.status, 0);
    ASSERT_TRUE(zm171.s.sim.exists(FRU_CHASSIS_LISTING_PATH));
    EXPECT_NE(zm171.s.sim.file(FRU_CHASSIS_LISTING_PATH).find("-I- SN        : \"SIMMGMT\""),
              std::string::npos);
    EXPECT_GT(zm171.s.sim.transfer_count(), 0u);

    // With the listing there the handle is not opened: no output, no transfer, and the file
    // is only read (a read-only listing opens).
    zm171.s.sim.set_read_only(FRU_CHASSIS_LISTING_PATH);
    zm171.s.sim.reset_calls();
    CliResult again = zm171.run({"chassis_fru"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(zm171.s.sim.transfer_count(), 0u);

    // A listing that cannot be written ends the command with the writer's status.
    SimChassis unwritable("ZM171");
    CliResult failed = unwritable.run({"chassis_fru"});
    EXPECT_EQ(failed.status, TAVIK_ERROR);
    EXPECT_FALSE(unwritable.s.sim.exists(FRU_CHASSIS_LISTING_PATH));
}

// A dry run reads no EEPROM, so the chassis FRU has no fields: the listing's writer refuses
// them with 1, and says so only at TAVIK_DEBUG 1 or more. No listing is left behind.
TEST(CliChassisFru, DryRunHasNoFieldsToList) {
    SimScope s;
    s.sim.add_dir("/config");
    s.sim.add_dir("/tmp");
    const std::vector<std::string> words = {"--dryrun", "-no_fru_detect", "-s", "ZM171", "chassis_fru"};
    const CliResult quiet = run_cli(words);
    EXPECT_EQ(quiet.status, TAVIK_ERROR);
    EXPECT_EQ(quiet.out, "");
    setenv("TAVIK_DEBUG", "1", 1);
    const CliResult told = run_cli(words);
    unsetenv("TAVIK_DEBUG");
    EXPECT_EQ(told.status, TAVIK_ERROR);
    EXPECT_NE(told.out.find("-E- tavik: No FRU fields were found !\n"), std::string::npos) << told.out;
    EXPECT_FALSE(s.sim.exists(FRU_CHASSIS_LISTING_PATH));
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

TEST(CliChassisFru, ReadBackFailures) {
    SimScope s;
    s.sim.add_file("/config/chassis_fru", "listing\n");
    EXPECT_EQ(cli::read_chassis_fru_file("/config/chassis_fru"), TAVIK_OK);
    struct Case {
        int level;
        std::string out;
    };
    for (const Case& c :
         {Case{0, ""}, Case{1, "-E- tavik: Failed to open the given FRU file /config/none\n"}}) {
        DebugLevel level(c.level);
        CapturedOutput cap;
        EXPECT_EQ(cli::read_chassis_fru_file("/config/none"), TAVIK_ERROR);
        EXPECT_EQ(cap.out(), c.out);
    }
    s.sim.fail_file("/config/chassis_fru", tavik::sim::FileOp::read, EIO);
    DebugLevel level(1);
    CapturedOutput cap;
    EXPECT_EQ(cli::read_chassis_fru_file("/config/chassis_fru"), TAVIK_INT_ERROR);
    EXPECT_EQ(cap.out(), "-E- tavik: Size mismatch while reading file /config/chassis_fru\n");
}

TEST(CliShowMacGrp, WordsAndTheModulesChecks) {
    ChassisOptions options;
    options.pulled = {"PS2"};
    SimChassis zm171("ZM171", options);
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"show", "mac_grp"}, 1, "-E- tavik: One argument should be given to \"mac_grp\" command\n"},
        {{"show", "mac_grp", "NOPE"},
         TAVIK_NOT_EXIST_SUBSYS,
         "-E- tavik: Failed to locate subsystem NOPE : TAVIK_NOT_EXIST_SUBSYS (20)\n"},
        {{"show", "mac_grp", "/PS2"},
         TAVIK_NOT_EXIST_SUBSYS,
         "-E- tavik: Failed to locate subsystem /PS2 : TAVIK_NOT_EXIST_SUBSYS (20)\n"},
        // The simulated EEPROMs carry neither identifiers nor MAC groups: a count of 0 prints
        // nothing.
        {{"show", "mac_grp", "MGMT"}, 0, ""},
    };
    size_t open_transfers = 0;
    for (const Case& c : cases) {
        CliResult r = zm171.run(c.words);
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
        // Every failure comes from the records of the open.
        if (open_transfers == 0)
            open_transfers = zm171.s.sim.transfer_count();
        EXPECT_EQ(zm171.s.sim.transfer_count(), open_transfers) << c.words.back();
    }
}

// The identifiers of the chassis from its EEPROM image: the image read at the open gives the
// records that show mac_grp prints (with the ASIC index given here, as the tree would).
std::string macs_of_image(const FruBlock& ids, uint8_t first_asic) {
    SimChassis zm171("ZM171");
    uint32_t board_id = 0;
    EXPECT_TRUE(tavik::sim::board_hw_mgt_id(SUBSYS_ZM171, &board_id));
    zm171.chassis.frus[""].chip->set(0, tavik::sim::fru_own_image({fru_images::board("SN", board_id), ids}));
    mi_handle* handle = nullptr;
    {
        CapturedOutput quiet;
        EXPECT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0), TAVIK_OK);
    }
    if (!handle)
        return "";
    mac_grp_info records[MAC_GRP_MAX_RECORDS] = {};
    int32_t count = 0;
    EXPECT_EQ(mi_macs_from_fru(handle->sys_fru, handle->sys_fru_count, first_asic, &count, records),
              TAVIK_OK);
    mi_close(handle);
    CapturedOutput cap;
    cli::print_mac_grp(count, records);
    return cap.out();
}

TEST(CliShowMacGrp, IdentifiersFromTheChassisEeprom) {
    FruBlock uids(2, 1, 80);
    uids.be(8, 1, 0);
    for (uint32_t i = 0; i < 8; ++i)
        uids.be(16 + 8 * i, 8, 0x0002C90300000000 + (uint64_t(i) << 8) + i);
    // The base system GUID goes out in host byte order.
    const uint64_t uid1 = 0x0002C90300000101;
    uint8_t sys[8];
    memcpy(sys, &uid1, 8);
    char sys_line[64];
    snprintf(sys_line, sizeof(sys_line),
             "guid base sys: 0x%02x:0x%02x:0x%02x:0x%02x:0x%02x:0x%02x:0x%02x:0x%02x\n", sys[0], sys[1],
             sys[2], sys[3], sys[4], sys[5], sys[6], sys[7]);
    EXPECT_EQ(macs_of_image(uids, 1), "guid node    : 0x00:0x02:0xc9:0x03:0x00:0x00:0x00:0x00\n" +
                                          std::string(sys_line) +
                                          "base port mac: 0xc9:0x03:0x00:0x00:0x02:0x02\n"
                                          "base fw mac  : 0xc9:0x03:0x00:0x00:0x03:0x03\n"
                                          "base swid mac: 0xc9:0x03:0x00:0x00:0x04:0x04\n"
                                          "base ipox mac: 0xc9:0x03:0x00:0x00:0x05:0x05\n"
                                          "base fcf mac : 0xc9:0x03:0x00:0x00:0x06:0x06\n"
                                          "base roce mac: 0xc9:0x03:0x00:0x00:0x07:0x07\n"
                                          "asic id      : 1\n");

    FruBlock groups(2, 17, 48);
    groups.be(8, 1, 1);
    groups.be(16, 6, 0x7CFE90112233).le(22, 2, 64).be(24, 8, 0x0002C90300A0B0C0);
    groups.be(32, 6, 0x7CFE90114455).le(38, 2, 2).be(40, 8, 0x0002C90300A0B0D0);
    EXPECT_EQ(macs_of_image(groups, 5),
              "base mac  1: 0x7c:0xfe:0x90:0x11:0x22:0x33, range 64, \n"
              "base guid 1: 0x00:0x02:0xc9:0x03:0x00:0xa0:0xb0:0xc0 asic_idx 5\n"
              "base mac  2: 0x7c:0xfe:0x90:0x11:0x44:0x55, range 2, \n"
              "base guid 2: 0x00:0x02:0xc9:0x03:0x00:0xa0:0xb0:0xd0 asic_idx 6\n");
}

TEST(CliShowMacGrp, PrintedGroupsAreBoundedByTheRecords) {
    mac_grp_info records[MAC_GRP_MAX_RECORDS] = {};
    records[0].asic_idx = 1;
    records[1].asic_idx = 2;
    for (int32_t count : {0, 3}) {
        CapturedOutput cap;
        cli::print_mac_grp(count, records);
        const std::string out = cap.out();
        EXPECT_EQ(out.find("base guid 3"), std::string::npos) << count;
        EXPECT_EQ(out.empty(), count == 0) << count;
        if (count) {
            EXPECT_NE(out.find("asic_idx 2\n"), std::string::npos);
        }
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
