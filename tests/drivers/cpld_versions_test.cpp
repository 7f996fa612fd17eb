// CPLD versions, part numbers and upgrade mode on the simulated CPLD over I2C and LPC, a
// module's CPLD list against its catalogue names, and the field upgrade's programmers as the
// run log shows them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/enums.h"
#include "drivers/cpld.h"
#include "drivers/cpld_registers.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tests/drivers/cpld_fixture.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::CpldVia;
using tavik::test::DebugLevel;
using tavik::test::kUpgrade;
using tavik::test::RegCpld;

// Over LPC the CPLD number picks the register and the offset plays no part. Over I2C it is the
// other way round: the offset is the address and the number is ignored. The same two calls are
// checked on each path.
TEST(CpldVersions, VersionAndPartNumberByAccessKind) {
    {
        SCOPED_TRACE("LPC: the registers named after the CPLD number");
        RegCpld t(CpldVia::lpc);
        uint8_t version = 0;
        ASSERT_EQ(id_cpld_get_version(&t.dev, 2, 0, &version), TAVIK_OK);
        EXPECT_EQ(version, 0x45);
        uint16_t pn = 0;
        // The offset 5 has no effect here, since CPLD number 1 selects the register pair. The low
        // register holds 0x7A and the high one 0x01, which combine to 0x017A.
        ASSERT_EQ(id_cpld_get_pn(&t.dev, 1, 5, &pn), TAVIK_OK);
        EXPECT_EQ(pn, 0x017A) << "the first register is the low byte";
        // The register map has no version register for a CPLD 3, so the lookup by name fails
        // before there is a value to return.
        EXPECT_EQ(id_cpld_get_version(&t.dev, 3, 0, &version), TAVIK_BAD_REG_NAME);
    }
    {
        SCOPED_TRACE("I2C: the byte at the given offset");
        RegCpld t(CpldVia::i2c);
        uint8_t version = 0;
        // Number 7 would have no register name either, yet the read succeeds because only the
        // offset counts on this path.
        ASSERT_EQ(id_cpld_get_version(&t.dev, 7, tavik::test::kVer2, &version), TAVIK_OK);
        EXPECT_EQ(version, 0x45);
        uint16_t pn = 0;
        ASSERT_EQ(id_cpld_get_pn(&t.dev, 7, tavik::test::kPn1Lo, &pn), TAVIK_OK);
        EXPECT_EQ(pn, 0x017A);
        // From here on every transfer to this address fails, and the getter has to pass that on
        // rather than return a stale part number. Level 0 keeps the expected error out of the test
        // output.
        t.s.sim.fail_forever(tavik::test::kCpldBus, tavik::test::kCpldAddr);
        DebugLevel quiet(0);
        EXPECT_NE(id_cpld_get_pn(&t.dev, 7, tavik::test::kPn1Lo, &pn), TAVIK_OK);
    }
    {
        SCOPED_TRACE("a firmware-access CPLD has no bus of its own");
        RegCpld t(CpldVia::lpc);
        // The bus type is changed after the fixture has set the device up for LPC, so the
        // simulated registers are still reachable and an access by mistake would be counted.
        t.dev.bus_type = BUS_TYPE_FW;
        DebugLevel errors(1);
        CapturedOutput capture;
        uint8_t version = 0;
        uint16_t pn = 0;
        EXPECT_EQ(id_cpld_get_version(&t.dev, 1, 0, &version), TAVIK_BAD_BUS_TYPE);
        EXPECT_EQ(id_cpld_get_pn(&t.dev, 1, 0, &pn), TAVIK_BAD_BUS_TYPE);
        EXPECT_EQ(id_cpld_set_upgrade(&t.dev, 1, 1), TAVIK_BAD_BUS_TYPE);
        const std::string line = "-E- tavik: CPLD incorrect bus_type 2\n";
        // Each of the three calls prints the same line once. The 2 in it is the numeric value of
        // BUS_TYPE_FW.
        EXPECT_EQ(capture.out(), line + line + line);
        // The bus type is refused before any register is touched.
        EXPECT_EQ(t.accesses(), 0u);
    }
}

TEST(CpldVersions, UpgradeModeWritesOnlyOverI2c) {
    // With a non-zero enable, the expected values 2, 3 and 5 for CPLDs 0, 1 and 2 equal (1 <<
    // cpld) + 1. An enable of 7 still gives 4 + 1 = 5, so only zero or non-zero matters. An enable
    // of 0 clears the register.
    const struct {
        uint8_t cpld;
        uint8_t enable;
        uint8_t want;
    } cases[] = {{1, 1, 0x03}, {1, 0, 0x00}, {0, 1, 0x02}, {2, 7, 0x05}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cpld) + " enable " + std::to_string(c.enable));
        RegCpld t(CpldVia::i2c);
        // The old value has bits set that no expected value has, so code that merged the new mode
        // into the old contents instead of replacing them would fail here.
        t.chip->set_reg(kUpgrade, 0xAA);
        ASSERT_EQ(id_cpld_set_upgrade(&t.dev, c.cpld, c.enable), TAVIK_OK);
        EXPECT_EQ(t.chip->reg(kUpgrade), c.want);
        // One plain write does the job. Presetting the register above does not count as a write.
        EXPECT_EQ(t.chip->writes().size(), 1u);
    }
    // Over LPC the call reports success without touching a register, so callers cannot take
    // TAVIK_OK as proof that the mode changed.
    RegCpld lpc(CpldVia::lpc);
    ASSERT_EQ(id_cpld_set_upgrade(&lpc.dev, 1, 1), TAVIK_OK);
    EXPECT_EQ(lpc.accesses(), 0u);
}

TEST(CpldVersions, VersionRegisterByKind) {
    // The index depends on board and device type together: LM75 gives 33 on SUBSYS_ZM187 but is
    // unsupported on SUBSYS_ZM171. On the latter, types come in pairs that share one index.
    const struct {
        uint32_t board;
        uint32_t type;
        tavik_status rc;
        uint8_t offset;
    } cases[] = {
        {SUBSYS_ZM171, CPLD_TOR_42, TAVIK_OK, 0},
        {SUBSYS_ZM171, CPLD_MGMT, TAVIK_OK, 0},
        {SUBSYS_ZM171, CPLD_SWB_UNIFIED, TAVIK_OK, 1},
        {SUBSYS_ZM171, CPLD_SWITCH_BRD, TAVIK_OK, 1},
        {SUBSYS_ZM171, CPLD_PORT, TAVIK_OK, 2},
        {SUBSYS_ZM171, CPLD_LED, TAVIK_OK, 2},
        {SUBSYS_ZM171, CPLD_SWB_BUFF, TAVIK_OK, 3},
        {SUBSYS_ZM171, CPLD_GearBox, TAVIK_OK, 3},
        {SUBSYS_ZM187, LM75, TAVIK_OK, 33},
        {SUBSYS_ZM171, CPLD_PORT_41, TAVIK_UNSUPPORTED_DEV, 0xEE},
        {SUBSYS_ZM171, LM75, TAVIK_UNSUPPORTED_DEV, 0xEE},
    };
    for (const auto& c : cases) {
        i2c_dev dev;
        dev.dev_info.type = c.type;
        // 0xEE is no valid result in the table, so finding it again in the unsupported rows shows
        // that a failing call leaves the output untouched.
        uint8_t offset = 0xEE;
        EXPECT_EQ(cpld_get_ver_reg_index(c.board, &dev, &offset), c.rc) << c.board << "/" << c.type;
        EXPECT_EQ(offset, c.offset) << c.board << "/" << c.type;
    }
    // Both conditions are needed: the right type on another bus gives 0, and so does another type
    // on the firmware bus.
    EXPECT_EQ(cpld_version_via_asic(CPLD_PORT_41, BUS_TYPE_FW), 1);
    EXPECT_EQ(cpld_version_via_asic(CPLD_PORT_41, BUS_TYPE_LPC), 0);
    EXPECT_EQ(cpld_version_via_asic(CPLD_PORT, BUS_TYPE_FW), 0);
}

// A module of `n` CPLD records (and one sensor, which does not count).
struct CpldModule {
    // One record more than n is made, and the sensor takes index 0. Code that counted all records,
    // or took the first n of them, would give a wrong result.
    explicit CpldModule(int n) : devs(size_t(n) + 1) {
        for (size_t i = 0; i < devs.size(); ++i) {
            devs[i].dev_info.type = i == 0 ? LM75 : CPLD_MODULE;
            // The vector of devices already has its final size, so the addresses collected here
            // stay valid.
            list.push_back(&devs[i]);
        }
        // The tree only borrows this array, so it is handed over once the list is complete. Adding
        // to the list later could move its storage and leave the tree with a dangling pointer.
        tree.module.i2c_devs_list = list.data();
        tree.module.num_of_i2c_devs = int32_t(list.size());
        tree.module.display_name = "/L07";
    }
    tavik::test::SmallTree tree;
    std::vector<i2c_dev> devs;
    std::vector<i2c_dev*> list;
};

TEST(CpldVersions, ModuleListMatchesItsCatalogueNames) {
    // Five names match five devices, so this case passes the equality check and can only be
    // refused by the limit of 4.
    const char* const five[] = {"CPLD_A", "CPLD_B", "CPLD_C", "CPLD_D", "CPLD_E"};
    const char* const two[] = {"CPLD_MODULE", "CPLD_PORT1_WITH_A_NAME_TOO_LONG"};
    const struct {
        const char* what;
        int devs;
        const char* const* names;
        uint32_t num_names;
        tavik_status rc;
        const char* line;
    } cases[] = {
        {"as many as named", 2, two, 2, TAVIK_OK, ""},
        {"fewer devices than names", 1, two, 2, TAVIK_BAD_SUBSYSTEM,
         "-E- tavik: get_all_cplds Cpld_num 1 for subsystem /L07 not equal 2\n"},
        {"five of each", 5, five, 5, TAVIK_BAD_SUBSYSTEM,
         "-E- tavik: get_all_cplds Cpld_num 5 for subsystem /L07 greater 4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CpldModule m(c.devs);
        subsystem_devs_info desc{};
        desc.cpld_names = c.names;
        desc.num_of_cpld_names = c.num_names;
        dev_name_list list;
        // The list is filled with garbage first, so a refused call must actively clear it to pass
        // the comparison below.
        memset(&list, 0x5A, sizeof(list));
        DebugLevel errors(1);
        CapturedOutput capture;
        EXPECT_EQ(cpld_list_from_desc(desc, &m.tree.module, &list), c.rc);
        EXPECT_EQ(capture.out(), c.line);
        if (c.rc != TAVIK_OK) {
            const dev_name_list cleared{};
            // The whole struct is compared, so name bytes left behind a zero count would be
            // noticed too.
            EXPECT_EQ(memcmp(&list, &cleared, sizeof(list)), 0);
            continue;
        }
        ASSERT_EQ(list.count, 2u);
        // CpldModule gives its records no names, so these come from the description, in its order.
        EXPECT_STREQ(list.names[0], "CPLD_MODULE");
        EXPECT_STREQ(list.names[1], "CPLD_PORT1_WITH_A_N") << "19 characters at most";
    }
    CpldModule m(2);
    dev_name_list list{};
    EXPECT_EQ(get_all_cplds(nullptr, &m.tree.module, &list), TAVIK_BAD_PARAMS) << "the context must be given";
}

// A board of `type` holding one CPLD record of `dev_type` named `name` on its root.
struct UpgradeBoard {
    UpgradeBoard(uint32_t type, const char* name, uint32_t dev_type = CPLD_PORT_41) {
        tree.root.slot.subsystem_type = type;
        path = std::string("/") + name;
        // The device points into the buffer of path, so path must not be changed or reassigned
        // while the board is in use.
        dev.hier_name = path.data();
        dev.dev_info.name = name;
        dev.dev_info.type = dev_type;
        list.push_back(&dev);
        tree.root.i2c_devs_list = list.data();
        tree.root.num_of_i2c_devs = 1;
        s.sim.add_dir("/images");
        s.sim.add_file(kImage, "image");
    }
    // The characters of hier_name belong to path. The pointer is dropped before the members are
    // destroyed, so the teardown of i2c_dev sees null.
    ~UpgradeBoard() { dev.hier_name = nullptr; }
    static constexpr const char* kImage = "/images/cpld.jed";
    // The simulation scope is declared first, so it exists before the tree and the device are
    // built and is destroyed after them.
    SimScope s;
    tavik::test::SmallTree tree;
    std::string path;
    i2c_dev dev;
    std::vector<i2c_dev*> list;
};

TEST(CpldFieldUpgrade, ProgrammersByBoardType) {
    using Argv = std::vector<std::string>;
    const std::string image = UpgradeBoard::kImage;
    // The board chooses the programmer and its options. Only the first row passes a chain
    // position: CPLD_PORT2 is third in the chain, hence -n3.
    const struct {
        const char* what;
        uint32_t board;
        const char* cpld;
        uint32_t dev_type;
        Argv argv;
    } cases[] = {
        {"chain position of the name",
         SUBSYS_ZM127,
         "CPLD_PORT2",
         CPLD_PORT_41,
         {"/opt/tms/bin/jam", "-n3", "-t1", "-e", "-aPROGRAM", image}},
        {"plain jam", SUBSYS_ZM187, "CPLD_TOR", CPLD_TOR, {"/opt/tms/bin/jam", "-e", "-aPROGRAM", image}},
        {"mezzanine", SUBSYS_ZM128, "CPLD_MEZZ", CPLD_MEZZ, {"/opt/tms/bin/jam", "-e", "-aPROGRAM", image}},
        {"switch ASIC's programmer, firmware form",
         SUBSYS_ZM178,
         "CPLD_TOR",
         CPLD_TOR_42,
         {"/usr/bin/cpldupdate", "--dev", "orvnsw-0", image, "--fw"}},
        {"switch ASIC's programmer",
         SUBSYS_ZM171,
         "CPLD_TOR",
         CPLD_TOR_42,
         {"/usr/bin/cpldupdate", "--dev", "orvnsw-0", image}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UpgradeBoard b(c.board, c.cpld, c.dev_type);
        // Exit status 0 means grep found the module, so the jam boards go straight to programming
        // without an insmod.
        b.s.sim.set_shell("lsmod | grep -q cpld_jtag", 0);
        b.s.sim.set_program(c.argv[0], 0);
        DebugLevel quiet(0);
        ASSERT_EQ(id_update_cpld(&b.tree.root, c.cpld, UpgradeBoard::kImage), TAVIK_OK);
        ASSERT_EQ(b.s.sim.runs().size(), 1u);
        EXPECT_EQ(b.s.sim.runs()[0], c.argv);
    }
}

TEST(CpldFieldUpgrade, ModuleLoadAndChainSelect) {
    {
        SCOPED_TRACE("the JTAG module is loaded when lsmod does not list it");
        UpgradeBoard b(SUBSYS_ZM127, "CPLD_TOR");
        // Exit status 1 means grep found nothing, which leads to the insmod below.
        b.s.sim.set_shell("lsmod | grep -q cpld_jtag", 1);
        b.s.sim.set_shell("/sbin/insmod /lib/modules/cpld_jtag.ko pin_type=1", 0);
        b.s.sim.set_program("/opt/tms/bin/jam", 0);
        DebugLevel quiet(0);
        ASSERT_EQ(id_update_cpld(&b.tree.root, "CPLD_TOR", UpgradeBoard::kImage), TAVIK_OK);
        // The check must come before the load. The module parameter depends on the board:
        // pin_type=1 here, jtag_enable=1 in the next block.
        EXPECT_EQ(b.s.sim.shell_runs(),
                  (std::vector<std::string>{"lsmod | grep -q cpld_jtag",
                                            "/sbin/insmod /lib/modules/cpld_jtag.ko pin_type=1"}));
        ASSERT_EQ(b.s.sim.runs().size(), 1u);
        EXPECT_EQ(b.s.sim.runs()[0][1], "-n1");
    }
    {
        SCOPED_TRACE("a failing module load ends the upgrade");
        UpgradeBoard b(SUBSYS_ZM187, "CPLD_TOR");
        b.s.sim.set_shell("lsmod | grep -q cpld_jtag", 1);
        b.s.sim.set_shell("/sbin/insmod /lib/modules/cpld_jtag.ko jtag_enable=1", 1);
        DebugLevel quiet(0);
        EXPECT_EQ(id_update_cpld(&b.tree.root, "CPLD_TOR", UpgradeBoard::kImage), TAVIK_ERROR);
        // Without the JTAG module the programmer must not be started at all.
        EXPECT_TRUE(b.s.sim.runs().empty());
    }
    {
        SCOPED_TRACE("the top-of-rack CPLD selects the chain position");
        // This board needs the CPLD itself on the I2C bus, because the position is selected by a
        // register write and not by a program option.
        UpgradeBoard b(SUBSYS_ZM129, "CPLD_TOR", CPLD_TOR);
        auto chip = std::make_shared<tavik::sim::CpldChip>(tavik::test::RegMapFixture().map);
        b.s.sim.add_chip(tavik::test::kCpldBus, tavik::test::kCpldAddr, chip);
        b.tree.place_i2c(b.dev, tavik::test::kCpldBus, tavik::test::kCpldAddr, &b.tree.root);
        b.dev.width = 1;
        b.s.sim.set_program("/opt/tms/bin/jamdpt", 0);
        DebugLevel quiet(0);
        ASSERT_EQ(id_update_cpld(&b.tree.root, "CPLD_TOR", UpgradeBoard::kImage), TAVIK_OK);
        // This is the value that the upgrade mode table above gives for CPLD 0 with enable 1. It
        // is read after the upgrade has returned, so the selection stays in place.
        EXPECT_EQ(chip->reg(kUpgrade), 0x02) << "position 1";
        ASSERT_EQ(b.s.sim.runs().size(), 1u);
        EXPECT_EQ(b.s.sim.runs()[0],
                  (std::vector<std::string>{"/opt/tms/bin/jamdpt", "-aPROGRAM", UpgradeBoard::kImage}));
        // A second upgrade must also work with the selection still set from the first.
        EXPECT_EQ(id_update_cpld(&b.tree.root, "CPLD_TOR", UpgradeBoard::kImage), TAVIK_OK);
    }
}

TEST(CpldFieldUpgrade, ImagePathIsOneArgumentOrRefused) {
    {
        UpgradeBoard b(SUBSYS_ZM178, "CPLD_TOR");
        // A shell would split this path at the spaces and start a second command at the semicolon.
        // It has to arrive unchanged as a single argument, with no shell involved.
        const std::string odd = "/images/new image; rm -rf x.jed";
        b.s.sim.add_file(odd, "image");
        b.s.sim.set_program("/usr/bin/cpldupdate", 0);
        DebugLevel quiet(0);
        ASSERT_EQ(id_update_cpld(&b.tree.root, "CPLD_TOR", odd.c_str()), TAVIK_OK);
        ASSERT_EQ(b.s.sim.runs().size(), 1u);
        EXPECT_EQ(b.s.sim.runs()[0][3], odd);
        EXPECT_TRUE(b.s.sim.shell_runs().empty());
    }
    const std::string long_name = "/images/" + std::string(247, 'x');  // 255 characters
    const std::string longest = "/images/" + std::string(246, 'x');    // 254 characters
    const struct {
        const char* what;
        std::string path;
        tavik_status rc;
    } cases[] = {
        {"an option", "-rf", TAVIK_BAD_PARAMS},
        {"a directory", "/images", TAVIK_BAD_PARAMS},
        {"a missing file", "/images/none.jed", TAVIK_BAD_PARAMS},
        {"255 characters", long_name, TAVIK_BAD_PARAMS},
        {"254 characters", longest, TAVIK_OK},
    };
    for (const auto& c : cases) {
        // The path rules must hold for both kinds of programmer, so each case runs on a jam board
        // and on a cpldupdate board.
        for (uint32_t board : {SUBSYS_ZM127, SUBSYS_ZM178}) {
            SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(board));
            UpgradeBoard b(board, "CPLD_TOR");
            b.s.sim.add_file(longest, "image");
            b.s.sim.add_file(long_name, "image");
            b.s.sim.add_file("-rf", "image");
            b.s.sim.set_shell("lsmod | grep -q cpld_jtag", 0);
            b.s.sim.set_program("/usr/bin/cpldupdate", 0);
            b.s.sim.set_program("/opt/tms/bin/jam", 0);
            DebugLevel quiet(0);
            EXPECT_EQ(id_update_cpld(&b.tree.root, "CPLD_TOR", c.path.c_str()), c.rc);
            // The count covers shell lines and programs together. SUBSYS_ZM127 needs two, the
            // lsmod check and jam, while SUBSYS_ZM178 needs only cpldupdate. A refused path gives
            // 0, so it is checked before even lsmod runs.
            EXPECT_EQ(b.s.sim.run_count(), c.rc == TAVIK_OK ? (board == SUBSYS_ZM127 ? 2u : 1u) : 0u);
        }
    }
    UpgradeBoard other(SUBSYS_ZM101, "CPLD_TOR");
    EXPECT_EQ(id_update_cpld(&other.tree.root, "CPLD_TOR", UpgradeBoard::kImage), TAVIK_UNSUPPORTED_SYS);
    // The board is unsupported in both calls, yet an unknown name gives its own error. The device
    // is therefore looked up before the board type is judged.
    EXPECT_EQ(id_update_cpld(&other.tree.root, "CPLD_NONE", UpgradeBoard::kImage), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(other.s.sim.run_count(), 0u);
}

TEST(CpldFieldUpgrade, ChainPositionsOfNames) {
    // The top-of-rack CPLD comes first and port CPLD n follows at n + 1, so CPLD_PORT2 gives 3. A
    // suffix after CPLD_TOR is accepted, but a port name needs its digit, and 3 is already out of
    // range.
    const struct {
        const char* name;
        tavik_status rc;
        uint32_t position;
    } cases[] = {{"CPLD_TOR", TAVIK_OK, 1},    {"CPLD_TOR_2", TAVIK_OK, 1},    {"CPLD_PORT1", TAVIK_OK, 2},
                 {"CPLD_PORT2", TAVIK_OK, 3},  {"CPLD_PORT3", TAVIK_ERROR, 0}, {"CPLD_MEZZ", TAVIK_ERROR, 0},
                 {"CPLD_PORT", TAVIK_ERROR, 0}};
    for (const auto& c : cases) {
        // 9 is no valid position, so the zeros in the failing rows show that the function resets
        // its output on error.
        uint32_t position = 9;
        DebugLevel quiet(0);
        EXPECT_EQ(cpld_fu_parse_name(nullptr, c.name, &position), c.rc) << c.name;
        EXPECT_EQ(position, c.position) << c.name;
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
