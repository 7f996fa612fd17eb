// Tree look-ups by name (devices, children, FRU EEPROMs) and GPIO-group name translation, on a hand-built
// tree.
#include "tree/st_queries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/i2c_dev.h"
#include "access/mh_map.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/catalogue.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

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

}  // namespace
