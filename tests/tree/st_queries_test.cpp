// Tree queries: look-ups by name and GPIO-group translation on a hand-built tree; listings, counts, the
// callers' room, gatherers, sensor lists and relations on dry-run trees of a modular chassis and a fixed box.
#include "tree/st_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/mh_map.h"
#include "access/record/i2c_dev.h"
#include "power/sbs_bbu.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/dry_tree.h"
#include "tree/catalogue.h"
#include "tree/st_detect.h"
#include "tree/st_dev_access.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

// A subsystem whose devices and children sit in member maps, with the lists pointing at
// the maps' dense arrays as the tree's open leaves them.
struct Node {
    explicit Node(const char* slot_name = "", const char* hier = "") : hier_name(hier) {
        rec.slot.name = slot_name;
        rec.hier_name = hier_name.data();
    }
    ~Node() {
        if (rec.i2c_devs_map)
            mh_destroy(rec.i2c_devs_map);
        if (rec.subsystems_map)
            mh_destroy(rec.subsystems_map);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Devices named `names`, hierarchical names "<hier>/<name>".
    void add_devs(const std::vector<const char*>& names) {
        num_devs = names.size();
        devs = std::make_unique<i2c_dev[]>(num_devs);
        hier.resize(num_devs);
        EXPECT_EQ(mh_create(&rec.i2c_devs_map, static_cast<int>(names.size())), TAVIK_OK);
        for (size_t i = 0; i < names.size(); ++i) {
            devs[i].index = static_cast<uint8_t>(i);
            devs[i].dev_info.name = names[i];
            hier[i] = hier_name + "/" + names[i];
            devs[i].hier_name = hier[i].data();
            devs[i].parent_subsystem = &rec;
            EXPECT_EQ(mh_add_member(rec.i2c_devs_map, devs[i].index, &devs[i]), TAVIK_OK);
        }
        EXPECT_EQ(st_get_devs_list(&rec, &rec.i2c_devs_list, &rec.num_of_i2c_devs), TAVIK_OK);
    }
    void add_children(const std::vector<Node*>& kids) {
        EXPECT_EQ(mh_create(&rec.subsystems_map, static_cast<int>(kids.size())), TAVIK_OK);
        uint8_t shndl = 1;
        for (Node* kid : kids) {
            kid->rec.shndl = shndl++;
            kid->rec.parent = &rec;
            EXPECT_EQ(mh_add_member(rec.subsystems_map, kid->rec.shndl, &kid->rec), TAVIK_OK);
        }
        EXPECT_EQ(st_get_children_list(&rec, &rec.subsystems_list, &rec.num_of_subsystems), TAVIK_OK);
    }
    i2c_dev* dev(const char* name) {
        for (size_t i = 0; i < num_devs; ++i)
            if (std::string(devs[i].dev_info.name) == name)
                return &devs[i];
        return nullptr;
    }

    std::string hier_name;
    subsystem rec;
    std::unique_ptr<i2c_dev[]> devs;
    size_t num_devs = 0;
    std::vector<std::string> hier;
};

// A root with two devices and two modules; both modules have a FRU EEPROM.
struct Chassis {
    Chassis() {
        root.rec.shndl = ROOT_SHNDL;
        root.add_devs({"CPLD1", "RESET_SYS_GP"});
        s01.add_devs({"FRU_EEPROM", "TEMP"});
        l01.add_devs({"FRU_EEPROM"});
        root.add_children({&s01, &l01});
    }
    Node root;
    Node s01{"S01", "/S01"};
    Node l01{"L01", "/L01"};
};

TEST(TreeQueries, DeviceByHierarchicalNameSearchesTheWholeSubtree) {
    Chassis c;
    struct Case {
        const char* name;
        i2c_dev* found;
    } cases[] = {
        {"/CPLD1", c.root.dev("CPLD1")},
        {"/S01/TEMP", c.s01.dev("TEMP")},
        {"/L01/FRU_EEPROM", c.l01.dev("FRU_EEPROM")},
        // A plain name, another case or a module that is not there finds nothing.
        {"TEMP", nullptr},
        {"/s01/temp", nullptr},
        {"/S02/TEMP", nullptr},
        {"", nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        i2c_dev* dev = nullptr;
        EXPECT_EQ(st_db_find_dev(&c.root.rec, k.name, &dev), k.found ? TAVIK_OK : TAVIK_NOT_EXIST_DEV);
        EXPECT_EQ(dev, k.found);
    }
    // From a module, only its own devices.
    i2c_dev* dev = nullptr;
    EXPECT_EQ(st_db_find_dev(&c.s01.rec, "/CPLD1", &dev), TAVIK_NOT_EXIST_DEV);
}

TEST(TreeQueries, DeviceByPlainNameStaysInTheSubsystem) {
    Chassis c;
    i2c_dev* dev = nullptr;
    EXPECT_EQ(st_db_find_int_dev(&c.root.rec, "RESET_SYS_GP", &dev), TAVIK_OK);
    EXPECT_EQ(dev, c.root.dev("RESET_SYS_GP"));
    dev = nullptr;
    EXPECT_EQ(st_db_find_int_dev(&c.root.rec, "FRU_EEPROM", &dev), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(dev, nullptr);
    EXPECT_EQ(st_db_find_int_dev(&c.l01.rec, "FRU_EEPROM", &dev), TAVIK_OK);
    EXPECT_EQ(dev, c.l01.dev("FRU_EEPROM"));
    EXPECT_EQ(st_db_find_int_dev(&c.s01.rec, "/S01/TEMP", &dev), TAVIK_NOT_EXIST_DEV);
}

TEST(TreeQueries, ChildBySlotNameIsADirectChildOnly) {
    Chassis c;
    subsystem* child = nullptr;
    EXPECT_EQ(st_find_subsystem(&c.root.rec, "L01", &child), TAVIK_OK);
    EXPECT_EQ(child, &c.l01.rec);
    child = nullptr;
    for (const char* name : {"l01", "L0", "/L01", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(st_find_subsystem(&c.root.rec, name, &child), TAVIK_NOT_EXIST_DEV);
    }
    EXPECT_EQ(st_find_subsystem(&c.s01.rec, "S01", &child), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(child, nullptr);
}

// On a CPLD-managed board a pin group may be named instead of the device that carries it.
TEST(TreeQueries, PlainNameGoesThroughTheGpioGroupsOfACpldManagedBoard) {
    static const gpio_group_map groups[] = {
        {"PS_GROUP_A", "CPLD1"},
        {"PSU_FEED", "RESET_SYS_GP"},
        {"FAN", "NO_SUCH_DEVICE"},
    };
    Chassis c;
    c.root.rec.gpio_grp_map = groups;
    c.root.rec.num_of_gpio_grp = 3;
    struct Case {
        const char* name;
        uint8_t cpld_mgmt;
        tavik_status rc;
        const char* found;
    } cases[] = {
        {"PS", 1, TAVIK_OK, "CPLD1"},  // the first group that begins with it
        {"PSU", 1, TAVIK_OK, "RESET_SYS_GP"},
        {"RESET_SYS_GP", 1, TAVIK_OK, "RESET_SYS_GP"},  // no group: the name as given
        {"FAN", 1, TAVIK_NOT_EXIST_DEV, nullptr},       // a group whose device is missing
        {"PS", 0, TAVIK_NOT_EXIST_DEV, nullptr},        // groups mean nothing elsewhere
        {"CPLD1", 0, TAVIK_OK, "CPLD1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.name << " cpld management " << int(k.cpld_mgmt));
        c.root.rec.has_cpld_mgmt = k.cpld_mgmt;
        i2c_dev* dev = nullptr;
        EXPECT_EQ(st_db_find_int_dev(&c.root.rec, k.name, &dev), k.rc);
        EXPECT_EQ(dev, k.found ? c.root.dev(k.found) : nullptr);
    }
}

TEST(TreeQueries, GroupNameTranslationMatchesTheNameAsAPrefix) {
    static const gpio_group_map groups[] = {
        {"QSFP_RESET", "GP1"},
        {"PS_GROUP_A", "CPLD1"},
        {"PS", "CPLD2"},
    };
    subsystem s;
    s.gpio_grp_map = groups;
    s.num_of_gpio_grp = 3;
    struct Case {
        const char* name;
        tavik_status rc;
        const char* dev;
    } cases[] = {
        {"PS", TAVIK_OK, "CPLD1"},
        {"PS_GROUP_A", TAVIK_OK, "CPLD1"},
        {"QSFP", TAVIK_OK, "GP1"},
        {"", TAVIK_OK, "GP1"},  // every group begins with the empty name
        {"PS_GROUP_AB", TAVIK_UNSUPPORTED_DEV, nullptr},
        {"ps", TAVIK_UNSUPPORTED_DEV, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const char* dev = "stale";
        EXPECT_EQ(st_convert_device_name(&s, k.name, &dev), k.rc);
        if (k.dev)
            EXPECT_STREQ(dev, k.dev);
        else
            EXPECT_EQ(dev, nullptr);
    }
    // Only the first rows of the count are groups.
    s.num_of_gpio_grp = 1;
    const char* dev = nullptr;
    EXPECT_EQ(st_convert_device_name(&s, "PS", &dev), TAVIK_UNSUPPORTED_DEV);
    subsystem bare;
    EXPECT_EQ(st_convert_device_name(&bare, "PS", &dev), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(st_convert_device_name(nullptr, "PS", &dev), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_convert_device_name(&s, "PS", nullptr), TAVIK_BAD_PARAMS);
}

struct FruCase {
    const char* name;
    std::vector<const char*> devs;
    const char* fru;     // expected FRU device, or null
    const char* custom;  // expected custom FRU device; "old" the value it had
};

TEST(TreeQueries, FruEepromDevicesOfABoard) {
    static i2c_dev old_custom;
    const FruCase cases[] = {
        {"fru eeprom", {"TEMP", "FRU_EEPROM", "power-mon"}, "FRU_EEPROM", "old"},
        {"power monitor in its place", {"power-mon", "TEMP"}, "power-mon", "old"},
        {"neither", {"TEMP"}, nullptr, "old"},
        {"custom eeprom", {"FRU_EEPROM_CUSTOM", "FRU_EEPROM"}, "FRU_EEPROM", "FRU_EEPROM_CUSTOM"},
        {"custom only", {"FRU_EEPROM_CUSTOM"}, nullptr, "FRU_EEPROM_CUSTOM"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Node board("L01", "/L01");
        board.add_devs(k.devs);
        i2c_dev stale;
        board.rec.fru_eeprom = &stale;
        board.rec.custom_fru_eeprom = &old_custom;
        EXPECT_EQ(st_find_fru_eeprom_devs(&board.rec), TAVIK_OK);
        EXPECT_EQ(board.rec.fru_eeprom, k.fru ? board.dev(k.fru) : nullptr);
        EXPECT_EQ(board.rec.custom_fru_eeprom,
                  std::string(k.custom) == "old" ? &old_custom : board.dev(k.custom));
    }
    // A broken device list is not "no FRU EEPROM": the failure comes back.
    subsystem broken;
    broken.num_of_i2c_devs = 2;
    i2c_dev stale;
    broken.fru_eeprom = &stale;
    EXPECT_EQ(st_find_fru_eeprom_devs(&broken), TAVIK_INT_ERROR);
    EXPECT_EQ(broken.fru_eeprom, &stale);
    EXPECT_EQ(st_find_fru_eeprom_devs(nullptr), TAVIK_BAD_PARAMS);
}

TEST(TreeQueries, AccessRefusesMissingArgumentsAndBrokenLists) {
    Chassis c;
    i2c_dev* dev = nullptr;
    int32_t count = 9;
    EXPECT_EQ(st_access_db(nullptr, &dev, &count, "/CPLD1", DB_FIND_DEV, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_access_db(&c.root.rec, &dev, nullptr, "/CPLD1", DB_FIND_DEV, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_access_db(&c.root.rec, nullptr, &count, "/CPLD1", DB_FIND_DEV, 0), TAVIK_INT_ERROR);
    EXPECT_EQ(st_access_db(&c.root.rec, nullptr, &count, "CPLD1", DB_FIND_INT_DEV, 0), TAVIK_INT_ERROR);
    EXPECT_EQ(st_access_db(&c.root.rec, &dev, &count, nullptr, DB_FIND_DEV, 0), TAVIK_BAD_PARAMS);
    // A child search without a place for the result fails only when it finds the child.
    EXPECT_EQ(st_access_db(&c.root.rec, nullptr, &count, "S01", DB_FIND_INT_SUBSYSTEM, 0), TAVIK_INT_ERROR);
    EXPECT_EQ(st_access_db(&c.root.rec, nullptr, &count, "S09", DB_FIND_INT_SUBSYSTEM, 0),
              TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(count, 0);

    subsystem broken;
    broken.num_of_subsystems = 1;
    subsystem* child = nullptr;
    EXPECT_EQ(st_find_subsystem(&broken, "S01", &child), TAVIK_INT_ERROR);
    broken.num_of_subsystems = 0;
    broken.num_of_i2c_devs = 1;
    EXPECT_EQ(st_db_find_int_dev(&broken, "TEMP", &dev), TAVIK_INT_ERROR);
}

// The gathering codes are refused at the first device or child the walk meets, so an empty
// subsystem still answers 0 with nothing counted.
TEST(TreeQueries, GatheringCodesAreRefusedWhereTheWalkMeetsARecord) {
    Chassis c;
    subsystem empty;
    Node kids_only;
    Node kid("S01", "/S01");
    kids_only.add_children({&kid});
    for (uint32_t code : {7u, 8u, 9u, 10u, 12u, 14u, 22u, 23u, 200u}) {
        SCOPED_TRACE(code);
        void* list[8] = {};
        int32_t count = 5;
        EXPECT_EQ(st_access_db(&c.root.rec, list, &count, nullptr, code, 8), TAVIK_INT_ERROR);
        EXPECT_EQ(st_access_db(&kids_only.rec, list, &count, nullptr, code, 8), TAVIK_INT_ERROR);
        count = 5;
        EXPECT_EQ(st_access_db(&empty, list, &count, nullptr, code, 8), TAVIK_OK);
        EXPECT_EQ(count, 0);
    }
    for (uint32_t code : {0u, 1u, 2u}) {
        SCOPED_TRACE(code);
        void* found = nullptr;
        int32_t count = 5;
        EXPECT_EQ(st_access_db(&empty, &found, &count, "X", code, 0), TAVIK_NOT_EXIST_DEV);
        EXPECT_EQ(count, 0);
    }
}

TEST(TreeQueries, FailedLookUpPrintsItsCodeAndNames) {
    Chassis c;
    i2c_dev* dev = nullptr;
    std::string text;
    {
        tavik::test::DebugLevel dbg(2);
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(st_db_find_int_dev(&c.s01.rec, "FAN", &dev), TAVIK_NOT_EXIST_DEV);
        text = cap.out();
    }
    EXPECT_EQ(
        text,
        "-D- tavik: st_access_db:  db_access = DB_FIND_INT_DEV, hier_name = FAN, subsystem = /S01, "
        "num_of_devs = 0\n"
        "-D- tavik: st_access_db:  db_access = DB_FIND_INT_DEV Failed, subsystem: /S01, hier_name = FAN\n");
}

// ---- Dry-run trees ----
//
// Expected answers come from the catalogue's board rows. TOLVEK_648 (system 40): the
// management board (type 63) with 22 devices; 68 modules: "CPU Brd" (3 devices, fixed),
// MGMT2 (none), S01..S18 (type 81, 14 devices), L01..L18 (type 82, 21 devices, QSFP
// ports), FAN1..FAN20 (type 68, 4 devices), PS1..PS10 (type 67, 2 devices); every slot but
// "CPU Brd" is detachable. TRILLO (system 61), a fixed box: the board (type 96) with 19
// devices and "CPU Brd" (type 83) with 2. In a dry run no module is present; every device
// keeps its own present flag.

constexpr uint32_t kTolvek648 = 40;
constexpr uint32_t kTrillo = 61;
constexpr int32_t kTolvek648Devs = 22 + 3 + 18 * 14 + 18 * 21 + 20 * 4 + 10 * 2;  // 755

using tavik::test::DryTree;

struct OpenDryTree : DryTree {
    explicit OpenDryTree(uint32_t system) : DryTree(system) { EXPECT_EQ(open(), TAVIK_OK) << system; }
    subsystem* child(const char* slot) {
        subsystem* s = nullptr;
        EXPECT_EQ(st_find_subsystem(root, slot, &s), TAVIK_OK) << slot;
        return s;
    }
    i2c_dev* dev(const char* hier) {
        i2c_dev* d = nullptr;
        EXPECT_EQ(st_db_find_dev(root, hier, &d), TAVIK_OK) << hier;
        return d;
    }
};

const std::vector<std::string> kTrilloDevs = {
    "/S_BRD_CPLD_MUX",
    "/M_BRD_CPLD_MUX",
    "/FRU_EEPROM",
    "/CPLD_TOR",
    "/CPLD_SWB_UNIFIED",
    "/VLM",
    "/acdc-monitor1",
    "/acdc-monitor2",
    "/ASIC VoltMonitor1",
    "/ASIC VoltMonitor2",
    "/Ports AMB temp",
    "/Board AMB temp",
    "/MGMT/FAN1",
    "/MGMT/FAN2",
    "/MGMT/FAN3",
    "/MGMT/FAN4",
    "/MGMT/PS1",
    "/MGMT/PS2",
    "/FW_DEV",
    "/CPU Brd/FRU_EEPROM",
    "/CPU Brd/CPU Core Sensor",
};

TEST(TreeQueriesDry, FixedBoxListsEveryDeviceAndModuleInWalkOrder) {
    tavik::sim::SimScope scope;
    OpenDryTree t(kTrillo);
    std::vector<const char*> names(32, nullptr);
    int32_t count = -1;
    ASSERT_EQ(st_db_devs_names_list(t.root, names.data(), &count, 32), TAVIK_OK);
    ASSERT_EQ(count, int32_t(kTrilloDevs.size()));
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(names[i], kTrilloDevs[i]) << i;
    EXPECT_EQ(names[count], nullptr);

    std::vector<uint32_t> hndls(32, 0);
    ASSERT_EQ(st_db_devs_list(t.root, hndls.data(), &count, 32), TAVIK_OK);
    ASSERT_EQ(count, 21);
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_EQ(hndls[i], 0xFF00 + i) << i;
    EXPECT_EQ(hndls[19], 0x100u);
    EXPECT_EQ(hndls[20], 0x101u);

    ASSERT_EQ(st_db_subsystems_names_list(t.root, names.data(), &count, 32), TAVIK_OK);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "/CPU Brd");
    ASSERT_EQ(st_db_subsystems_list(t.root, hndls.data(), &count, 32), TAVIK_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(hndls[0], 1u);

    // Without an array the same walks only count, and the module lists its own devices.
    for (uint32_t code : {3u, 4u}) {
        EXPECT_EQ(st_access_db(t.root, nullptr, &count, nullptr, code, 0), TAVIK_OK);
        EXPECT_EQ(count, 21) << code;
        EXPECT_EQ(st_access_db(t.child("CPU Brd"), nullptr, &count, nullptr, code, 0), TAVIK_OK);
        EXPECT_EQ(count, 2) << code;
    }
    EXPECT_EQ(st_get_ports_subsystems(t.root, nullptr, &count, 0), TAVIK_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(st_get_num_of_detachable_subsystems(t.root, &count), TAVIK_OK);
    EXPECT_EQ(count, 0);
}

TEST(TreeQueriesDry, ModularChassisListingsAndCounts) {
    tavik::sim::SimScope scope;
    OpenDryTree t(kTolvek648);
    std::vector<const char*> names(kTolvek648Devs, nullptr);
    int32_t count = 0;
    ASSERT_EQ(st_db_devs_names_list(t.root, names.data(), &count, kTolvek648Devs), TAVIK_OK);
    ASSERT_EQ(count, kTolvek648Devs);
    struct At {
        int32_t index;
        const char* name;
    } at[] = {
        {0, "/S_BRD_CPLD_MUX"},
        {21, "/Board AMB temp"},
        {22, "/CPU Brd/FRU_EEPROM"},
        {24, "/CPU Brd/CPU Core Sensor"},
        {25, "/S01/MODULE_I2C_MUX"},
        {38, "/S01/FW_DEV"},
        {39, "/S02/MODULE_I2C_MUX"},
        {25 + 18 * 14, "/L01/MODULE_I2C_MUX"},
        {25 + 18 * 14 + 9, "/L01/QSFP-ASIC1-1"},
        {25 + 18 * 14 + 18 * 21, "/FAN1/FAN"},
        {kTolvek648Devs - 2, "/PS10/FRU_EEPROM"},
        {kTolvek648Devs - 1, "/PS10/PS"},
    };
    for (const At& a : at)
        EXPECT_STREQ(names[a.index], a.name) << a.index;

    std::vector<uint32_t> hndls(kTolvek648Devs, 0);
    ASSERT_EQ(st_db_devs_list(t.root, hndls.data(), &count, kTolvek648Devs), TAVIK_OK);
    EXPECT_EQ(hndls[0], 0xFF00u);
    EXPECT_EQ(hndls[22], 0x100u);
    EXPECT_EQ(hndls[25], 0x300u);                   // S01 is module 3
    EXPECT_EQ(hndls[kTolvek648Devs - 1], 0x4401u);  // PS10 is module 68

    // Modules in pre-order; none has children of its own.
    ASSERT_EQ(st_db_subsystems_names_list(t.root, names.data(), &count, 68), TAVIK_OK);
    ASSERT_EQ(count, 68);
    EXPECT_STREQ(names[0], "/CPU Brd");
    EXPECT_STREQ(names[1], "/MGMT2");
    EXPECT_STREQ(names[2], "/S01");
    EXPECT_STREQ(names[20], "/L01");
    EXPECT_STREQ(names[38], "/FAN1");
    EXPECT_STREQ(names[67], "/PS10");
    ASSERT_EQ(st_db_subsystems_list(t.root, hndls.data(), &count, 68), TAVIK_OK);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(hndls[i], uint32_t(i + 1)) << i;

    std::vector<subsystem*> ports(18, nullptr);
    ASSERT_EQ(st_get_ports_subsystems(t.root, ports.data(), &count, 18), TAVIK_OK);
    ASSERT_EQ(count, 18);
    EXPECT_EQ(ports[0], t.child("L01"));
    EXPECT_EQ(ports[17], t.child("L18"));
    // A leaf carries its own ports.
    ASSERT_EQ(st_get_ports_subsystems(t.child("L05"), ports.data(), &count, 18), TAVIK_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ports[0], t.child("L05"));

    EXPECT_EQ(st_get_num_of_detachable_subsystems(t.root, &count), TAVIK_OK);
    EXPECT_EQ(count, 67);
    EXPECT_EQ(st_get_num_of_detachable_i2c_devs(t.root, &count), TAVIK_OK);
    EXPECT_EQ(count, 0);

    // By type: the 24LC32/24LC02 EEPROMs of dev_type 10: two on the board, one on "CPU
    // Brd", three on each spine, one on each leaf.
    EXPECT_EQ(st_list_devs_by_type(t.root, 10, nullptr, &count, 0), TAVIK_OK);
    EXPECT_EQ(count, 2 + 1 + 18 * 3 + 18);
    ASSERT_EQ(st_list_devs_by_type(t.child("S01"), 10, hndls.data(), &count, 3), TAVIK_OK);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(hndls[0], 0x308u);
    EXPECT_EQ(hndls[1], 0x309u);
    EXPECT_EQ(hndls[2], 0x30Au);
}

// Every list filler, given room for all but one of its elements, writes that many, answers
// TAVIK_ERROR and leaves the element after them alone; with room for all it answers 0.
TEST(TreeQueriesDry, EveryListStopsAtTheCallersRoom) {
    tavik::sim::SimScope scope;
    OpenDryTree t(kTolvek648);
    using Fill = std::function<tavik_status(void* array, int32_t room, int32_t* count)>;
    struct Case {
        const char* what;
        size_t element_size;
        int32_t n;
        Fill fill;
    };
    const uint32_t kTemp = 0x40;
    const Case cases[] = {
        {"device names", sizeof(const char*), kTolvek648Devs,
         [&](void* a, int32_t room, int32_t* n) { return st_access_db(t.root, a, n, nullptr, 3, room); }},
        {"device handles", sizeof(uint32_t), kTolvek648Devs,
         [&](void* a, int32_t room, int32_t* n) { return st_access_db(t.root, a, n, nullptr, 4, room); }},
        {"module names", sizeof(const char*), 68,
         [&](void* a, int32_t room, int32_t* n) { return st_access_db(t.root, a, n, nullptr, 5, room); }},
        {"module handles", sizeof(uint32_t), 68,
         [&](void* a, int32_t room, int32_t* n) { return st_access_db(t.root, a, n, nullptr, 6, room); }},
        {"port modules", sizeof(subsystem*), 18,
         [&](void* a, int32_t room, int32_t* n) { return st_access_db(t.root, a, n, nullptr, 11, room); }},
        {"port modules from the root", sizeof(subsystem*), 18,
         [&](void* a, int32_t room, int32_t* n) {
             return st_get_ports_subsystems(t.root, static_cast<subsystem**>(a), n, room);
         }},
        {"devices by type", sizeof(uint32_t), 75,
         [&](void* a, int32_t room, int32_t* n) {
             return st_list_devs_by_type(t.root, 10, static_cast<uint32_t*>(a), n, room);
         }},
        // Temperature: 3 on the board, 2 on "CPU Brd", 1 per spine, 8 per leaf, 1 per supply.
        {"temperature records", sizeof(temp_info), 3 + 2 + 18 + 18 * 8 + 10,
         [&](void* a, int32_t room, int32_t* n) { return st_gen_get_all(t.root, a, n, 0, 7, room); }},
        {"temperature-capable handles", sizeof(uint32_t), 3 + 2 + 18 + 18 * 8 + 10,
         [&](void* a, int32_t room, int32_t* n) {
             int32_t listed = 0;
             tavik_status rc =
                 st_get_supported_devs(t.root, kTemp, room, 0, static_cast<uint32_t*>(a), n, &listed);
             if (a)
                 *n = listed;  // the list, not the found count, is what the room bounds
             return rc;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t count = -1;
        ASSERT_EQ(c.fill(nullptr, 0, &count), TAVIK_OK);
        ASSERT_EQ(count, c.n);

        std::vector<unsigned char> buf((c.n + 1) * c.element_size, 0xA5);
        count = -1;
        EXPECT_EQ(c.fill(buf.data(), c.n - 1, &count), TAVIK_ERROR);
        EXPECT_EQ(count, c.n - 1);
        for (size_t b = (c.n - 1) * c.element_size; b < buf.size(); ++b)
            ASSERT_EQ(buf[b], 0xA5) << "byte " << b;
        EXPECT_NE(buf[(c.n - 2) * c.element_size], 0xA5);  // the last element that fits was written

        std::fill(buf.begin(), buf.end(), 0xA5);
        EXPECT_EQ(c.fill(buf.data(), c.n, &count), TAVIK_OK);
        EXPECT_EQ(count, c.n);
        EXPECT_EQ(buf[c.n * c.element_size], 0xA5);
    }
}

// Gathering in a dry run: capable devices get a record in walk order. Presence-only gives 0
// on the board and 2 on the absent module; reading now reaches the device layer: the LM75s,
// the switch ASIC, the voltage monitors and the regulators read, the drivers not built yet
// leave 1, and the walk answers 0.
TEST(TreeQueriesDry, GatherersOnAFixedBox) {
    tavik::sim::SimScope scope;
    OpenDryTree t(kTrillo);
    struct Case {
        uint32_t code;
        std::vector<const char*> devs;
    } cases[] = {
        {7, {"/VLM", "/Ports AMB temp", "/Board AMB temp", "/CPU Brd/CPU Core Sensor"}},
        {8, {"/acdc-monitor1", "/acdc-monitor2", "/ASIC VoltMonitor1", "/ASIC VoltMonitor2"}},
        {10, {"/MGMT/FAN1", "/MGMT/FAN2", "/MGMT/FAN3", "/MGMT/FAN4"}},
        {12, {"/MGMT/PS1", "/MGMT/PS2"}},
        {13, {"/acdc-monitor2"}},
        {18, {}},
        {19, {}},
    };
    // Every record begins with the device and keeps its status at the same place for
    // these kinds; a power_info is the largest of them.
    auto status_of = [](uint32_t code, const unsigned char* rec) -> uint32_t {
        switch (code) {
        case 7:
            return reinterpret_cast<const temp_info*>(rec)->query_status;
        case 8:
            return reinterpret_cast<const volt_info*>(rec)->query_status;
        case 10:
            return reinterpret_cast<const fan_speed_info*>(rec)->query_status;
        case 18:
            return reinterpret_cast<const alarm_info*>(rec)->query_status;
        case 19:
            return reinterpret_cast<const battery_capacity_info*>(rec)->query_status;
        default:
            return reinterpret_cast<const power_info*>(rec)->query_status;
        }
    };
    auto size_of = [](uint32_t code) -> size_t {
        switch (code) {
        case 7:
            return sizeof(temp_info);
        case 8:
            return sizeof(volt_info);
        case 10:
            return sizeof(fan_speed_info);
        case 18:
            return sizeof(alarm_info);
        case 19:
            return sizeof(battery_capacity_info);
        default:
            return sizeof(power_info);
        }
    };
    for (const Case& c : cases) {
        for (int read_now : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.code) + (read_now ? " read now" : " presence"));
            const size_t size = size_of(c.code);
            std::vector<unsigned char> recs(8 * size, 0);
            int32_t count = -1;
            ASSERT_EQ(st_gen_get_all(t.root, recs.data(), &count, read_now, c.code, 8), TAVIK_OK);
            ASSERT_EQ(count, int32_t(c.devs.size()));
            for (int32_t i = 0; i < count; ++i) {
                const unsigned char* rec = recs.data() + i * size;
                i2c_dev* dev = *reinterpret_cast<i2c_dev* const*>(rec);
                const bool on_module = std::strncmp(c.devs[i], "/CPU Brd/", 9) == 0;
                // The host CPU's temperatures belong to no device record.
                const bool cpu_temps = read_now && c.code == 7 && on_module;
                if (cpu_temps) {
                    EXPECT_EQ(dev, nullptr);
                } else {
                    ASSERT_NE(dev, nullptr);
                    EXPECT_STREQ(dev->hier_name, c.devs[i]);
                }
                // The LM75s, the switch ASIC's temperature, the voltage monitors and the
                // regulators read in a dry run: the bus, the ASIC's register files and the
                // kernel's files answer without hardware.
                const bool reads_dry = (c.code == 7 && std::strstr(c.devs[i], "AMB temp") != nullptr) ||
                                       (c.code == 7 && std::strcmp(c.devs[i], "/VLM") == 0) ||
                                       std::strstr(c.devs[i], "acdc-monitor") != nullptr ||
                                       (c.code == 8 && std::strstr(c.devs[i], "VoltMonitor") != nullptr);
                // The board's fixed supplies read their AC_OK and HEALTH pins: a dry run's
                // zeros say they have no input (5).
                const bool fixed_supply = std::strncmp(c.devs[i], "/MGMT/PS", 8) == 0;
                EXPECT_EQ(status_of(c.code, rec), read_now    ? (reads_dry      ? 0u
                                                                 : fixed_supply ? 5u
                                                                                : 1u)
                                                  : on_module ? 2u
                                                              : 0u)
                    << c.devs[i];
            }
        }
    }
    // A device whose own flag is clear is not read.
    i2c_dev* vlm = t.dev("/VLM");
    vlm->present = 0;
    std::vector<temp_info> temps(4);
    int32_t count = 0;
    ASSERT_EQ(st_get_all_temp(t.root, temps.data(), &count, 1, 4), TAVIK_OK);
    EXPECT_EQ(temps[0].dev, vlm);
    EXPECT_EQ(temps[0].query_status, 2u);
    EXPECT_EQ(temps[1].query_status, 0u);  // the next one, an LM75, is read
    vlm->present = 1;

    std::string text;
    {
        tavik::test::DebugLevel dbg(1);
        tavik::sim::CapturedOutput cap;
        ASSERT_EQ(st_get_all_fans(t.root, nullptr, &count, 1, 0), TAVIK_OK);
        EXPECT_EQ(count, 4);  // no array: nothing is read
        std::vector<power_info> power(2);
        ASSERT_EQ(st_get_all_power(t.root, power.data(), &count, 1, 2), TAVIK_OK);
        text = cap.out();
    }
    // The board's fixed supplies find their pins on the board's CPLD: no read fails.
    EXPECT_EQ(text, "");
}

// Codes without a child wrapper stop at the first child; the field-engineering power form
// is gathered from a module of its own.
TEST(TreeQueriesDry, GatheringCodesTheChildrenDoNotServe) {
    tavik::sim::SimScope scope;
    OpenDryTree t(kTrillo);
    for (uint32_t code : {9u, 11u, 15u, 16u, 22u, 23u, 3u}) {
        SCOPED_TRACE(code);
        int32_t count = -1;
        EXPECT_EQ(st_gen_get_all(t.root, nullptr, &count, 0, code, 0), TAVIK_INT_ERROR);
    }
    int32_t count = -1;
    EXPECT_EQ(st_gen_get_all(t.child("CPU Brd"), nullptr, &count, 0, 9, 0), TAVIK_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(st_gen_get_all(t.child("CPU Brd"), nullptr, &count, 0, 22, 0), TAVIK_OK);
    EXPECT_EQ(st_gen_get_all(t.child("CPU Brd"), nullptr, &count, 0, 11, 0), TAVIK_INT_ERROR);
    EXPECT_EQ(st_gen_get_all(nullptr, nullptr, &count, 0, 7, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_gen_get_all(t.root, nullptr, nullptr, 0, 7, 0), TAVIK_BAD_PARAMS);
}

TEST(TreeQueriesDry, DevicesByCapabilityKeepOneListAcrossTheTree) {
    tavik::sim::SimScope scope;
    OpenDryTree t(kTrillo);
    const uint32_t kTemp = 0x40, kFans = 0x4;
    uint32_t hndls[8] = {};
    int32_t found = 0, listed = 0;
    ASSERT_EQ(st_get_devs_for_capability(t.root, kTemp, hndls, &found), TAVIK_OK);
    EXPECT_EQ(found, 4);
    EXPECT_EQ(std::vector<uint32_t>(hndls, hndls + 4),
              (std::vector<uint32_t>{0xFF05, 0xFF0A, 0xFF0B, 0x101}));

    // Two masks, one list: the second call goes on where the first stopped.
    ASSERT_EQ(st_get_devs_for_capabilities(t.root, kFans, 8, hndls, &found, &listed), TAVIK_OK);
    EXPECT_EQ(listed, 4);
    ASSERT_EQ(st_get_supported_devs(t.root, kTemp, 8, listed, hndls, &found, &listed), TAVIK_OK);
    EXPECT_EQ(found, 4);
    EXPECT_EQ(listed, 8);
    EXPECT_EQ(std::vector<uint32_t>(hndls, hndls + 8),
              (std::vector<uint32_t>{0xFF0C, 0xFF0D, 0xFF0E, 0xFF0F, 0xFF05, 0xFF0A, 0xFF0B, 0x101}));

    // The maximum equal to the matching devices fits; one short stops at the module's device.
    EXPECT_EQ(st_get_devs_for_capabilities(t.root, kTemp, 4, hndls, &found, &listed), TAVIK_OK);
    std::string text;
    {
        tavik::test::DebugLevel dbg(1);
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(st_get_devs_for_capabilities(t.root, kTemp, 3, hndls, &found, &listed), TAVIK_ERROR);
        text = cap.out();
    }
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(text,
              "-E- tavik: -E- Under:[/CPU Brd->/CPU Brd/CPU Core Sensor] capability:[0x40] more than "
              "max:[3]devices are in the list:[3]!");
    // Without an array only the found count grows.
    EXPECT_EQ(st_get_devs_for_capabilities(t.root, kTemp, 0, nullptr, &found, &listed), TAVIK_OK);
    EXPECT_EQ(found, 4);
    EXPECT_EQ(listed, 0);
}

// The board's two voltage monitors and its two regulators list their rails; the module lists
// fill the module's name and alias themselves.
TEST(TreeQueriesDry, SensorListsOfModules) {
    tavik::sim::SimScope scope;
    OpenDryTree t(kTrillo);
    module_sensors_info info{};
    ASSERT_EQ(st_get_module_volt_sensors(t.root, 0, &info), TAVIK_OK);
    ASSERT_EQ(info.num_of_devs, 4u);
    EXPECT_STREQ(info.devs[0].name, "acdc-monitor1");
    EXPECT_STREQ(info.devs[1].name, "acdc-monitor2");
    EXPECT_STREQ(info.devs[2].name, "ASIC VoltMonitor1");
    EXPECT_EQ(info.num_of_sensors[2], 2u);
    EXPECT_STREQ(info.sensors[2][0].name, "ASIC 0.8V");
    EXPECT_STREQ(info.devs[3].name, "ASIC VoltMonitor2");
    EXPECT_STREQ(info.module_name, "MGMT");
    EXPECT_STREQ(info.module_alias, "Chassis");
    info = module_sensors_info{};
    ASSERT_EQ(st_get_module_same_type_sensors(t.root, SENSOR_KIND_TEMP, 0, &info), TAVIK_OK);
    EXPECT_STREQ(info.module_name, "");

    // An absent module asked for with only-present stays as the caller left it.
    info = module_sensors_info{};
    info.num_of_devs = 77;
    ASSERT_EQ(st_get_module_volt_sensors(t.child("CPU Brd"), 1, &info), TAVIK_OK);
    EXPECT_EQ(info.num_of_devs, 77u);
    EXPECT_EQ(info.module_name, nullptr);

    std::vector<module_sensors_info> all(2);
    uint8_t modules = 9;
    ASSERT_EQ(st_get_all_volt_sensors(t.root, 0, &modules, all.data(), 2), TAVIK_OK);
    EXPECT_EQ(modules, 1);
    ASSERT_EQ(st_get_all_same_type_sensors(t.root, SENSOR_KIND_CURR, 0, &modules, all.data(), 2), TAVIK_OK);
    EXPECT_EQ(modules, 0);
    EXPECT_EQ(st_get_all_volt_sensors(t.root, 0, nullptr, all.data(), 2), TAVIK_BAD_PARAMS);

    uint32_t n = 0;
    sensor_info sensors[MODULE_SENSORS_PER_DEV];
    EXPECT_EQ(st_get_i2c_dev_same_type_sensors(t.root, t.dev("/VLM"), 0, &n, sensors, 20),
              TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(st_get_i2c_dev_same_type_sensors(t.root, nullptr, 1, &n, sensors, 20), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_i2c_dev_volt_sensors(t.root, t.dev("/VLM"), nullptr, sensors, 20), TAVIK_BAD_PARAMS);
}

TEST(TreeQueries, PowerSupplyAndBatteryRelations) {
    Chassis c;
    subsystem& ps = c.s01.rec;
    subsystem& bbu = c.l01.rec;
    uint32_t hndl = 0;
    int32_t count = 7;
    EXPECT_EQ(st_get_dependent_subsystems(&ps, &hndl, &count), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(st_get_depending_subsystem(&bbu, &hndl), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_get_subsystem_alert_device(&ps, &hndl), TAVIK_UNSUPPORTED_DEV);

    ps.dependent = &bbu;
    bbu.depended_on = &ps;
    ps.alert_dev = c.s01.dev("TEMP");
    c.s01.dev("TEMP")->hndl = 0x0101;
    EXPECT_EQ(st_get_dependent_subsystems(&ps, &hndl, &count), TAVIK_OK);
    EXPECT_EQ(hndl, uint32_t(bbu.shndl));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(st_get_depending_subsystem(&bbu, &hndl), TAVIK_OK);
    EXPECT_EQ(hndl, uint32_t(ps.shndl));
    EXPECT_EQ(st_get_subsystem_alert_device(&ps, &hndl), TAVIK_OK);
    EXPECT_EQ(hndl, 0x0101u);
}

TEST(TreeQueries, PortsResetExpanderNameIsItsHierarchicalName) {
    Node card{"L01", "/L01"};
    card.add_devs({"QSFP_SEL_GP", "QSFP_RES_GP"});
    const char* name = "untouched";
    // No reset expander found yet: nothing to name.
    EXPECT_EQ(st_get_ports_reset_gpio_name(&card.rec, &name), TAVIK_BAD_PARAMS);
    EXPECT_STREQ(name, "untouched");

    card.rec.num_of_ports = 1;
    ASSERT_EQ(st_set_qsfp_gpios(&card.rec), TAVIK_OK);
    EXPECT_EQ(st_get_ports_reset_gpio_name(&card.rec, &name), TAVIK_OK);
    EXPECT_STREQ(name, "/L01/QSFP_RES_GP");
    EXPECT_EQ(st_get_ports_reset_gpio_name(&card.rec, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_ports_reset_gpio_name(nullptr, &name), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
