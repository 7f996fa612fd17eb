// hw_test_func on a hand-built management board whose modules' pins sit on its GPIO
// expanders: the entries each module gets, the expanders and rows that give none, the HA pins
// gathered over the module walks, the run's failures; and on every simulated chassis, whose
// boards carry no such expander, an interface opened and closed with nothing registered.
#include "cli/hw_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/mh_map.h"
#include "api/mi_handle.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "drivers/driver_records.h"
#include "drivers/hwtest.h"
#include "sim/chassis.h"
#include "sim/hwtest_module.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tests/common/debug_level.h"
#include "tests/tree/expander_board.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::HwtestModule;
using tavik::test::DebugLevel;
using tavik::test::kPinBus;
using tavik::test::PinExpander;
using tavik::test::PinRow;

// The management board with its expanders and its modules, opened as a handle of the front
// end. The expanders are added before the modules' devices; `link` builds the maps.
struct HwBoard {
    explicit HwBoard(bool loaded = true) : hwtest(board.s.sim, loaded) {
        handle.root = &board.tree.root;
        saved = g_cli.handle;
        g_cli.handle = &handle;
    }
    ~HwBoard() {
        g_cli.handle = saved;
        mh_destroy(board.tree.root.subsystems_map);
        mh_destroy(board.tree.root.i2c_devs_map);
        for (auto& m : modules)
            mh_destroy(m->i2c_devs_map);
    }
    HwBoard(const HwBoard&) = delete;
    HwBoard& operator=(const HwBoard&) = delete;

    PinExpander& expander(uint8_t addr, const std::vector<PinRow>& rows, uint32_t type = PCA9505) {
        return board.add(addr, rows, &board.tree.root, false, type);
    }
    subsystem& module(const char* slot, uint16_t bus, bool present = true) {
        auto m = std::make_unique<subsystem>();
        m->shndl = uint8_t(modules.size() + 1);
        m->slot.name = slot;
        m->parent = &board.tree.root;
        m->bus_num = bus;
        m->status.is_present = present;
        modules.push_back(std::move(m));
        return *modules.back();
    }
    // The module's own expander named "MONITOR" (one module of a board has one).
    PinExpander& monitor(subsystem& owner, uint8_t addr, const std::vector<PinRow>& rows, uint32_t type) {
        PinExpander& e = board.add(addr, rows, &owner, false, type);
        e.dev.dev_info.name = "MONITOR";
        e.dev.index = 0;
        e.dev.hndl = uint32_t(owner.shndl) << 8;
        EXPECT_EQ(mh_create(&owner.i2c_devs_map, 1), TAVIK_OK);
        EXPECT_EQ(mh_add_member(owner.i2c_devs_map, 0, &e.dev), TAVIK_OK);
        return e;
    }
    // `unmapped`: a module listed in the root but missing from its map.
    void link(const char* unmapped = nullptr) {
        subsystem& root = board.tree.root;
        for (auto& m : modules)
            children.push_back(m.get());
        root.subsystems_list = children.data();
        root.num_of_subsystems = int32_t(children.size());
        EXPECT_EQ(mh_create(&root.subsystems_map, int(children.size()) + 1), TAVIK_OK);
        for (subsystem* c : children) {
            if (!unmapped || strcmp(c->slot.name, unmapped) != 0) {
                EXPECT_EQ(mh_add_member(root.subsystems_map, c->shndl, c), TAVIK_OK);
            }
        }
        EXPECT_EQ(mh_create(&root.i2c_devs_map, int(board.root_list.size()) + 1), TAVIK_OK);
        for (size_t i = 0; i < board.root_list.size(); ++i) {
            i2c_dev* dev = board.root_list[i];
            dev->index = uint8_t(i);
            dev->hndl = (uint32_t(ROOT_SHNDL) << 8) | uint32_t(i);
            EXPECT_EQ(mh_add_member(root.i2c_devs_map, dev->index, dev), TAVIK_OK);
        }
    }
    tavik_status run(int debug = 0) {
        DebugLevel quiet(debug);
        board.s.sim.clear_transfers();
        CapturedOutput cap;
        char word[] = "hw_test_func";
        char* argv[] = {word, nullptr};
        tavik_status rc = cli::prepare_hw_test_functional(1, argv);
        out = cap.out();
        err = cap.err();
        return rc;
    }
    // The module requests, by name.
    std::vector<hwtest_module_req> added() const {
        std::vector<hwtest_module_req> out;
        for (const auto& r : hwtest.requests()) {
            if (r.number != HWTEST_IOC_ADD_MODULE)
                continue;
            hwtest_module_req req{};
            memcpy(&req, r.record.data(), sizeof(req));
            out.push_back(req);
        }
        return out;
    }

    tavik::test::PinBoard board;
    HwtestModule hwtest;
    mi_handle handle;
    mi_handle* saved = nullptr;
    std::vector<std::unique_ptr<subsystem>> modules;
    std::vector<subsystem*> children;
    std::string out, err;
};

std::string show(const hwtest_pin_entry& e) {
    return "kind " + std::to_string(e.chip_kind) + " func " + std::to_string(e.function) + " bus " +
           std::to_string(e.bus) + " module bus " + std::to_string(e.module_bus) + " addr " +
           std::to_string(e.addr) + " port " + std::to_string(e.port) + " bit " + std::to_string(e.bit) +
           " input " + std::to_string(e.is_input);
}

void expect_entries(const hwtest_module_req& req, const char* name,
                    const std::vector<hwtest_pin_entry>& want) {
    EXPECT_STREQ(req.name, name);
    ASSERT_EQ(req.count, want.size()) << name;
    for (size_t i = 0; i < HWTEST_MAX_MODULE_ENTRIES; ++i) {
        const hwtest_pin_entry zero{};
        EXPECT_EQ(show(req.entries[i]), show(i < want.size() ? want[i] : zero)) << name << " entry " << i;
    }
}

constexpr uint8_t kMain = 0x20;     // the board's first PCA9505
constexpr uint8_t kSecond = 0x21;   // a second PCA9505 with rows of the same modules
constexpr uint8_t kMcp = 0x22;      // an MCP23017
constexpr uint8_t kMonitor = 0x27;  // L1's own PCA9555

TEST(HwTestFunc, EachModuleGetsTheEntriesOfItsOwnRows) {
    HwBoard b;
    // L10's rows come first: a look-up by name prefix would hand them to L1.
    b.expander(kMain, {{"0.1", PRESENT, 0, "L10"},
                       {"0.2", PRESENT, 0, "L1"},
                       {"3.5", PWR_ON, 1, "L10"},
                       {"1.1", PWR_ON, 1, "L1"},
                       {"4.7", PRESENT, 0, "S1_EXTRA"}});
    // Found already on the first expander: these rows add nothing.
    b.expander(kSecond, {{"2.0", PRESENT, 0, "L1"}, {"2.1", PWR_ON, 1, "L1"}, {"2.2", PWR_ON, 1, "L10"}});
    // The test module does not drive this chip.
    b.expander(kMcp, {{"0.0", PRESENT, 0, "S1"}, {"0.1", PWR_ON, 1, "S1"}}, MCP23017);
    subsystem& l1 = b.module("L1", 21);
    b.module("L2", 22, false);
    b.module("L10", 30);
    b.module("S1", 40);
    b.monitor(l1, kMonitor, {{"1.3", PWR_ON, 1, "SW_PWR"}}, PCA9555);
    b.link();

    EXPECT_EQ(b.run(), TAVIK_OK);
    EXPECT_EQ(b.out, "");
    EXPECT_EQ(b.err, "");
    EXPECT_EQ(b.board.s.sim.transfer_count(), 0u);
    EXPECT_EQ(b.board.s.sim.run_count(), 0u);
    const auto added = b.added();
    ASSERT_EQ(added.size(), 2u);
    expect_entries(added[0], "L1",
                   {
                       {HWTEST_CHIP_PCA9505, HWTEST_FUNC_PRESENT, kPinBus, 21, kMain, 0, 2, 1},
                       {HWTEST_CHIP_PCA9505, HWTEST_FUNC_POWER, kPinBus, 21, kMain, 1, 1, 0},
                       {HWTEST_CHIP_PCA9555, HWTEST_FUNC_SW_POWER, kPinBus, 21, kMonitor, 1, 3, 0},
                   });
    expect_entries(added[1], "L10",
                   {
                       {HWTEST_CHIP_PCA9505, HWTEST_FUNC_PRESENT, kPinBus, 30, kMain, 0, 1, 1},
                       {HWTEST_CHIP_PCA9505, HWTEST_FUNC_POWER, kPinBus, 30, kMain, 3, 5, 0},
                   });
    EXPECT_EQ(b.hwtest.requests().size(), 2u);  // no HA request without the eleven HA pins

    // The trace of a run names what each module was given.
    EXPECT_EQ(b.run(2), TAVIK_OK);
    EXPECT_NE(b.out.find("-D- tavik: L1 - PRESENT Pin 0.2 L1: dev: "), std::string::npos) << b.out;
    EXPECT_NE(
        b.out.find("-D- tavik: SubPower L1 - Pin 1.3: bus 0x6, mod_bus 21, addr 0x27, reg 0x1, offs 0x3\n"),
        std::string::npos);
    EXPECT_NE(b.out.find("-D- tavik: Ioctl add module L10 (dev_num: 2) done\n"), std::string::npos);
}

TEST(HwTestFunc, RoutinesRefuseWhatTheTestModuleCannotTake) {
    HwBoard b;
    PinExpander& main = b.expander(kMain, {{"0.2", PRESENT, 0, "L1"}, {"0.3", RESET, 0, "L1"}});
    PinExpander& mcp = b.expander(kMcp, {{"0.0", PRESENT, 0, "L1"}}, MCP23017);
    subsystem& l1 = b.module("L1", 21);
    b.link();
    struct Case {
        PinExpander* expander;
        uint32_t role;
        tavik_status rc;
    };
    const Case cases[] = {
        {&main, PRESENT, TAVIK_OK},
        {&main, PWR_ON, TAVIK_NOT_EXIST_DEV},
        {&main, LED_OUT, TAVIK_UNSUPPORTED_FEATURE},
        {&main, RESET, TAVIK_UNSUPPORTED_FEATURE},
        // The reset function is asked by role 6, which the expander never finds.
        {&main, INTERRUPT, TAVIK_NOT_EXIST_DEV},
        {&mcp, PRESENT, TAVIK_UNSUPPORTED_DEV},
    };
    for (const Case& c : cases) {
        hwtest_pin_entry entry;
        memset(&entry, 0xEE, sizeof(entry));
        const std::string where = c.expander->name + " role " + std::to_string(c.role);
        EXPECT_EQ(cli::hwtest_get_func_component(&l1, l1.shndl, &c.expander->dev, c.expander->dev.hndl,
                                                 c.role, &entry),
                  c.rc)
            << where;
        if (c.rc == TAVIK_NOT_EXIST_DEV) {
            EXPECT_EQ(show(entry), show(hwtest_pin_entry{})) << where;
        }
    }
    // No "MONITOR", so no software power pin.
    hwtest_pin_entry entry{};
    EXPECT_EQ(cli::hwtest_get_module_sw_pwr(&l1, l1.shndl, &entry), TAVIK_NOT_EXIST_DEV);
}

TEST(HwTestFunc, HaFunctionIndexOfARow) {
    struct Case {
        uint32_t role;
        const char* comp;
        tavik_status rc;
        uint32_t index;
    };
    const Case cases[] = {
        {HA, "HA_RESET_IND1", TAVIK_OK, 0},
        {HA_OUT, "FORCE_S_RST_NON_ACTIVE_TX", TAVIK_OK, 10},
        {HA, "HA_SUPPORT_IND2", TAVIK_OK, 3},
        {HA, "MASTER", TAVIK_OK, 4},  // the first name that begins with it
        {HA, "HA_RESET_IND", TAVIK_OK, 0},
        {PRESENT, "MGMT2", TAVIK_OK, 5},       // the other CPU's presence
        {PRESENT, "MGMT2_B", TAVIK_ERROR, 0},  // no name begins with it
        {PRESENT, "L1", TAVIK_ERROR, 0},
        {OUTPUT, "MGMT2", TAVIK_ERROR, 0},
        {HA, "", TAVIK_ERROR, 0},  // an empty component names nothing
        {HA, "MASTER_PRESENT_IN", TAVIK_ERROR, 0},
    };
    for (const Case& c : cases) {
        const gpio_pin_row row{"0.0", c.role, 0, c.comp, "NET"};
        uint32_t index = 99;
        EXPECT_EQ(cli::hwtest_ha_func_index(&row, &index), c.rc) << c.comp;
        if (c.rc == TAVIK_OK) {
            EXPECT_EQ(index, c.index) << c.comp;
        }
    }
}

// The eleven HA pins on one PCA9505, named by the HA functions.
std::vector<PinRow> ha_rows() {
    std::vector<PinRow> rows;
    for (uint32_t i = 0; i < cli::HWTEST_HA_FUNCS; ++i) {
        const uint32_t role = i == 5 ? uint32_t(PRESENT) : i % 2 ? uint32_t(HA_OUT) : uint32_t(HA);
        rows.push_back(
            {std::to_string(i / 8) + "." + std::to_string(i % 8), role, 0, cli::g_hwtest_ha_funcs[i]});
    }
    return rows;
}

// Each present module's walk takes at most one new HA pin from an expander, so eleven pins on
// one expander need eleven present modules before the HA request is made.
TEST(HwTestFunc, HaPinsAreGatheredOverTheModuleWalks) {
    for (int present : {10, 11}) {
        HwBoard b;
        b.expander(kMain, ha_rows());
        b.module("GONE", 1, false);
        std::vector<std::string> names;
        for (int i = 0; i < present; ++i)
            names.push_back("M" + std::to_string(i));
        for (const std::string& n : names)
            b.module(n.c_str(), 1);
        b.link();
        EXPECT_EQ(b.run(), TAVIK_OK) << present;
        EXPECT_TRUE(b.hwtest.requests().empty()) << present;
        if (present == 10) {
            EXPECT_EQ(b.out, "");
            EXPECT_EQ(b.err, "");
            continue;
        }
        // The slot of the board comes with the HA support; until then it reads 0, which the
        // interface refuses.
        EXPECT_EQ(b.out, "-E- tavik: Failed to add HA\n");
        EXPECT_EQ(b.err, "hwtest_ifc_add_ha_func Incorrect slot num 0\n");
    }
}

// A board in either management slot sends its eleven HA pins with its slot number.
TEST(HwTestFunc, HaRequestCarriesTheSlot) {
    struct Case {
        uint32_t side;
        uint32_t slot;
    };
    for (const Case& c : {Case{2, 1}, Case{3, 2}}) {
        HwBoard b;
        b.expander(kMain, ha_rows());
        std::vector<std::string> names;
        for (int i = 0; i < 11; ++i)
            names.push_back("M" + std::to_string(i));
        for (const std::string& n : names)
            b.module(n.c_str(), 1);
        b.board.tree.root.two_mgmt = 1;
        b.board.tree.root.side = c.side;
        b.link();
        EXPECT_EQ(b.run(), TAVIK_OK) << c.side;
        EXPECT_EQ(b.out, "") << c.side;
        std::vector<hwtest_ha_req> ha;
        for (const auto& r : b.hwtest.requests()) {
            if (r.number != HWTEST_IOC_ADD_HA_FUNC)
                continue;
            hwtest_ha_req req{};
            memcpy(&req, r.record.data(), sizeof(req));
            ha.push_back(req);
        }
        ASSERT_EQ(ha.size(), 1u) << c.side;
        EXPECT_EQ(ha[0].slot, c.slot);
        EXPECT_EQ(ha[0].count, cli::HWTEST_HA_FUNCS);
        for (uint32_t i = 0; i < ha[0].count; ++i) {
            EXPECT_EQ(ha[0].entries[i].function, i) << i;
            EXPECT_EQ(ha[0].entries[i].addr, kMain) << i;
        }
    }
}

TEST(HwTestFunc, RunFailures) {
    {
        // Without a present module the interface is opened and closed, and nothing sent.
        HwBoard b(false);
        b.expander(kMain, {{"0.2", PRESENT, 0, "L1"}});
        b.module("L1", 21, false);
        b.link();
        EXPECT_EQ(b.run(), TAVIK_OK);
        EXPECT_EQ(b.out, "");
        EXPECT_EQ(b.board.s.sim.runs().size(), 2u);  // the node made and the module loaded
        EXPECT_TRUE(b.hwtest.requests().empty());
    }
    {
        // A listed module whose record cannot be found ends the run with the look-up's status.
        HwBoard b;
        b.expander(kMain, {{"0.2", PRESENT, 0, "L1"}, {"0.3", PRESENT, 0, "L3"}});
        b.module("L1", 21);
        b.module("L2", 22);
        b.module("L3", 23);
        b.link("L2");
        EXPECT_EQ(b.run(), TAVIK_HASH_NOT_EXIST_MEM);
        ASSERT_EQ(b.added().size(), 1u);
        EXPECT_STREQ(b.added()[0].name, "L1");
    }
    {
        // A module the kernel module refuses is reported and the run goes on.
        HwBoard b;
        b.expander(kMain, {{"0.2", PRESENT, 0, "L1"}});
        b.module("L1", 21);
        b.link();
        b.hwtest.fail_requests(EBUSY);
        EXPECT_EQ(b.run(), TAVIK_OK);
        EXPECT_EQ(b.out, "-E- tavik: Failed to add module L1\n");
        EXPECT_EQ(b.err, "Failed add_module ioctl, err: Device or resource busy\n");
    }
    {
        HwBoard b;
        b.link();
        EXPECT_EQ(b.run(), TAVIK_BAD_SUBSYSTEM);
        EXPECT_EQ(b.out, "-E- tavik: No devices on the system\n");
        EXPECT_EQ(b.board.s.sim.run_count(), 0u);
    }
    {
        tavik::test::PinBoard other;  // a host without the test module's programs
        mi_handle handle;
        handle.root = &other.tree.root;
        other.add(kMain, {{"0.2", PRESENT, 0, "L1"}}, &other.tree.root, false, PCA9505);
        cli_state saved = g_cli;
        g_cli.handle = &handle;
        DebugLevel quiet(0);
        CapturedOutput cap;
        EXPECT_EQ(cli::prepare_hw_test_functional(0, nullptr), TAVIK_ERROR);
        EXPECT_EQ(cap.out(), "-E- tavik: Failed to open hwtest\n");
        EXPECT_EQ(cap.err(),
                  "Fail to call system command /bin/mknod /dev/hwtest c 241 0\n"
                  "Failed to create /dev/hwtest character device\n");
        g_cli = saved;
    }
}

// No simulated board carries a PCA9505 or PCA9555: every chassis opens and closes the
// interface and registers nothing, without a transfer after the open.
TEST(HwTestFunc, EverySimulatedChassis) {
    int built = 0;
    for (int32_t system = 0; system < 128; ++system) {
        tavik::sim::SimScope s;
        tavik::sim::Chassis chassis;
        if (!tavik::sim::build_chassis(s.sim, system, chassis))
            continue;
        ++built;
        HwtestModule hwtest(s.sim);
        const std::string where = "system " + std::to_string(system);
        // The first open leaves the chips set up (thresholds, start-up registers), so the
        // figure is a second open's.
        tavik::test::run_cli({"show", "fru", "NOPE"});
        s.sim.clear_transfers();
        tavik::test::run_cli({"show", "fru", "NOPE"});
        const size_t open_transfers = s.sim.transfer_count();
        s.sim.clear_transfers();
        tavik::test::CliResult r = tavik::test::run_cli({"hw_test_func"});
        EXPECT_EQ(r.status, 0) << where;
        EXPECT_EQ(r.out, "") << where;
        EXPECT_EQ(s.sim.transfer_count(), open_transfers) << where;
        EXPECT_TRUE(hwtest.requests().empty()) << where;
        EXPECT_EQ(s.sim.runs().size(), 2u) << where;
    }
    EXPECT_EQ(built, 28);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
