// The management handle's inventory calls on dry-run trees of a modular chassis
// (TOLVEK_648) and of a fixed box (ZM171): look-ups by name, alias and handle, the system
// type and FRU, the device and module attributes behind the generic getters, the lists with
// the room they are given, and the module FRU field.
#include "api/mi_inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "access/device/dev_cap.h"
#include "access/fru/fru.h"
#include "access/fru/fru_formats.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "common/names.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;

// A dry-run handle of one system, opened as the front end's --dryrun -no_fru_detect does.
struct DryHandle {
    // Clears TAVIK_DEBUG before the open, so a value set in the shell cannot affect it. The result
    // is stored because a constructor cannot use the ASSERT macros: each test must assert rc
    // before it uses the handle.
    explicit DryHandle(int32_t system, int32_t flags = 0x82) {
        unsetenv("TAVIK_DEBUG");
        rc = mi_opend(&handle, system, &stream, nullptr, 0, flags, nullptr, 0, 0);
    }
    // A failed open may leave the handle null, and then there is nothing to close. The body runs
    // before the members are destroyed, so the stream and the simulated host are still there
    // during mi_close.
    ~DryHandle() {
        if (handle)
            mi_close(handle);
    }
    // Declared ahead of the handle, so the simulated host is in place when the constructor opens
    // the system.
    SimScope scope;
    bus_stream stream{-1};
    mi_handle* handle = nullptr;
    tavik_status rc;
};

// The expected attributes of one device. A device handle is the module's handle in the high byte
// and the device's index in the low one: 0x150e is device 14 of module 21, and 0xff0a is device 10
// of the root, whose handle is 255.
struct DevRow {
    const char* name;
    uint32_t dhndl;
    const char* type;
    uint8_t addr;
    uint16_t bus;
    uint8_t width;
    uint8_t present;
    uint32_t parent;
};

// Rows of the management board ZM164 (root) and of the modules in the TOLVEK_648 slots:
// CPU Brd is handle 1, S01..S18 are 3..20, L01..L18 21..38, FAN1..FAN20 39..58, PS1..PS10
// 59..68. Modules of a dry run are absent, so are their devices.
// clang-format off
const DevRow k_tolvek_devs[] = {
    {"/S_BRD_CPLD_MUX",          0xff00, "CPLD_MUX2",        0x00, 0,    0, 1, 255},
    {"/KW",                      0xff0a, "KW",               0x48, 91,   4, 1, 255},
    {"/asic1-volt-mon1",         0xff0b, "UCD9224",          0x27, 92,   0, 1, 255},
    {"/pcie-switch-temp",        0xff10, "LM90",             0x4c, 96,   0, 1, 255},
    {"/SWB AMB temp",            0xff12, "LM75",             0x49, 8,    1, 1, 255},
    {"/FRU_EEPROM",              0xff13, "24LC32",           0x51, 8,    2, 1, 255},
    {"/SYS_IMG_GUID",            0xff14, "24LC32",           0x51, 84,   2, 1, 255},
    {"/Board AMB temp",          0xff15, "LM75",             0x49, 17,   1, 1, 255},
    {"/CPU Brd/FRU_EEPROM",      0x0100, "24LC32",           0x51, 0x10, 2, 0, 1},
    {"/CPU Brd/CPU Core Sensor", 0x0102, "CPU_CORE_SENSORS", 0x00, 0,    0, 0, 1},
    {"/L01/QSFP-ASIC2-3",        0x150e, "LM75",             0x4e, 0,    1, 0, 21},
    {"/L18/FRU_EEPROM",          0x2613, "24LC32",           0x51, 0,    2, 0, 38},
    {"/PS1/PS",                  0x3b01, "PMBUS_PS_TOLV",    0x10, 0,    0, 0, 59},
};
// clang-format on

TEST(MiInventory, DevicesByNameAndTheirAttributesOnTolvek648) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    // The look-up by name comes first and is asserted, because the handle it returns feeds every
    // getter below it.
    for (const DevRow& row : k_tolvek_devs) {
        std::string where = row.name;
        uint32_t dhndl = 0;
        ASSERT_EQ(mi_get_dev_by_name(h, row.name, &dhndl), TAVIK_OK) << where;
        EXPECT_EQ(dhndl, row.dhndl) << where;
        const char* hier = nullptr;
        EXPECT_EQ(mi_get_i2c_dev_hier_name(h, dhndl, &hier), TAVIK_OK) << where;
        EXPECT_STREQ(hier, row.name);
        uint32_t type = 0;
        EXPECT_EQ(mi_get_i2c_dev_type(h, dhndl, &type), TAVIK_OK) << where;
        EXPECT_STREQ(dev_type_name(int(type)), row.type) << where;
        // 0xEE occurs in no row, so a getter that answers TAVIK_OK without writing its output is
        // noticed.
        uint8_t addr = 0xEE, width = 0xEE, present = 0xEE, detachable = 0xEE;
        EXPECT_EQ(mi_get_i2c_dev_slv_addr(h, dhndl, &addr), TAVIK_OK) << where;
        EXPECT_EQ(addr, row.addr) << where;
        EXPECT_EQ(mi_get_i2c_dev_addr_width(h, dhndl, &width), TAVIK_OK) << where;
        EXPECT_EQ(width, row.width) << where;
        EXPECT_EQ(mi_get_i2c_dev_present(h, dhndl, &present), TAVIK_OK) << where;
        EXPECT_EQ(present, row.present) << where;
        EXPECT_EQ(mi_get_i2c_dev_detachable(h, dhndl, &detachable), TAVIK_OK) << where;
        EXPECT_EQ(detachable, 0) << where;
        // The bus is compared only for the root's own devices; the bus column of module rows is
        // not checked.
        if (row.parent == 255) {
            uint16_t bus = 0;
            EXPECT_EQ(mi_get_parent_bus_num(h, dhndl, &bus), TAVIK_OK) << where;
            EXPECT_EQ(bus, row.bus) << where;
        }
        uint32_t parent = 0;
        EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(h, dhndl, &parent), TAVIK_OK) << where;
        EXPECT_EQ(parent, row.parent) << where;
        // The owner is asked for twice, as a number above and as a record here, and both must lead
        // to the same module.
        subsystem* rec = nullptr;
        EXPECT_EQ(mi_get_i2c_dev_parent_subsystem_rec(h, dhndl, &rec), TAVIK_OK) << where;
        ASSERT_NE(rec, nullptr) << where;
        EXPECT_EQ(rec->shndl, row.parent) << where;
    }

    // Names match whole and byte for byte, from the root down.
    uint32_t dhndl = 0x1234;
    // In order: no leading slash, wrong case, a module and not a device, a trailing slash, the
    // empty name, a trailing space, and a supply that is one past the last.
    for (const char* name : {"FRU_EEPROM", "/fru_eeprom", "/S01", "/CPU Brd/", "", "/PS10/PS ", "/PS11/PS"}) {
        EXPECT_EQ(mi_get_dev_by_name(h, name, &dhndl), TAVIK_NOT_EXIST_DEV) << name;
    }
    // None of the failed look-ups may touch the output, so it still holds its starting value.
    EXPECT_EQ(dhndl, 0x1234u);
    // Null is tried for the name, the output and the handle in turn, with the other two valid.
    EXPECT_EQ(mi_get_dev_by_name(h, nullptr, &dhndl), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_dev_by_name(h, "/KW", nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_dev_by_name(nullptr, "/KW", &dhndl), TAVIK_BAD_PARAMS);

    const char* desc = nullptr;
    EXPECT_EQ(mi_get_i2c_dev_desc(h, 0xff13, &desc), TAVIK_OK);
    EXPECT_STREQ(desc, "Serial EEPROM 4k bytes");

    // The capability set of a device: an EEPROM holds a FRU, a hot-swap controller measures
    // voltage and consumed power, a temperature sensor temperature.
    dev_cap caps = 0;
    EXPECT_EQ(mi_get_device_capabilities(h, 0xff13, &caps), TAVIK_OK);
    EXPECT_EQ(caps, uint32_t(DEV_CAP_VPD));
    EXPECT_EQ(mi_get_device_capabilities(h, 0xff0c, &caps), TAVIK_OK);
    EXPECT_EQ(caps, uint32_t(DEV_CAP_VOLT | DEV_CAP_CONSUMED_POWER));
    EXPECT_EQ(mi_get_device_capabilities(h, 0xff15, &caps), TAVIK_OK);
    EXPECT_EQ(caps, uint32_t(DEV_CAP_TEMP));
}

TEST(MiInventory, DeviceHandlesThatNameNothing) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    uint32_t type = 0;
    // No child 69 in the map; S01 has 14 devices; the root has 22.
    EXPECT_EQ(mi_get_i2c_dev_type(h, 0x4500, &type), TAVIK_HASH_NOT_EXIST_MEM);
    // Indexes start at 0, so these are the first ones past the end: 0x0e is 14 on S01, whose last
    // is 13, and 0x16 is 22 on the root, whose last is 21.
    EXPECT_NE(mi_get_i2c_dev_type(h, 0x030e, &type), TAVIK_OK);
    EXPECT_NE(mi_get_i2c_dev_type(h, 0xff16, &type), TAVIK_OK);
    EXPECT_EQ(mi_get_i2c_dev_type(h, 0x0300, nullptr), TAVIK_BAD_PARAMS);
    // The generic getter needs both of its last two arguments; here the output is valid and the
    // refusal comes from the other.
    EXPECT_EQ(mi_get_i2c_dev_gen(h, 0x0300, &type, nullptr), TAVIK_BAD_PARAMS);
    uint8_t buf[2] = {};
    EXPECT_EQ(mi_read_dev_addr(h, 0x4500, 0, 2, buf), TAVIK_HASH_NOT_EXIST_MEM);
    // Device 0xff13 exists, so the refusal can only come from the null buffer.
    EXPECT_EQ(mi_read_dev_addr(h, 0xff13, 0, 2, nullptr), TAVIK_BAD_PARAMS);

    // The parent handle is read from the device handle alone.
    uint32_t parent = 0;
    EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(h, 0x0305, &parent), TAVIK_OK);
    EXPECT_EQ(parent, 3u);
    // The owner is the handle shifted right by 8 bits: 0x4577 gives 0x45, although no module 69
    // exists. Success here therefore does not prove that the device or its module is there.
    EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(h, 0x4577, &parent), TAVIK_OK);
    EXPECT_EQ(parent, 0x45u);
    EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(nullptr, 0x0305, &parent), TAVIK_OK);
    EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(h, 0x0305, nullptr), TAVIK_BAD_PARAMS);
}

TEST(MiInventory, DetachableCodes) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    // List index 0x0a is device handle 0xff0a, which is the 65290 printed in the expected message.
    i2c_dev* kw = t.handle->root->i2c_devs_list[0x0a];
    struct Case {
        uint8_t code;
        tavik_status rc;
        uint8_t flag;
    };
    // clang-format off
    const Case cases[] = {
        {0, TAVIK_OK, 0}, {2, TAVIK_OK, 0}, {17, TAVIK_OK, 0}, {32, TAVIK_OK, 0},
        {1, TAVIK_INT_ERROR, 1}, {3, TAVIK_INT_ERROR, 3}, {128, TAVIK_INT_ERROR, 128},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The code is written straight into the live record. Codes 0, 2, 17 and 32 read back as
        // flag 0, while 1, 3 and 128 come back unchanged along with TAVIK_INT_ERROR, so a caller
        // finds an output written even on failure.
        kw->dev_info.detachable = c.code;
        uint8_t flag = 0xEE;
        std::string text;
        {
            // Raises the debug level and captures output for this one call. The text must be
            // copied out before the block ends, because the capture object is gone after it.
            DebugLevel dbg(1);
            CapturedOutput cap;
            EXPECT_EQ(mi_get_i2c_dev_detachable(t.handle, 0xff0a, &flag), c.rc) << int(c.code);
            text = cap.out();
        }
        EXPECT_EQ(flag, c.flag) << int(c.code);
        // An accepted code must print nothing at all, even at this debug level.
        std::string expected =
            c.rc ? "-E- tavik: Illegal is_detachble filed (" + std::to_string(c.code) + ") on device 65290\n"
                 : "";
        EXPECT_EQ(text, expected) << int(c.code);
    }
}

// The expected names, handle, alias and external port count of one module, used for both the
// chassis and the fixed box.
struct SubsysRow {
    const char* hier;
    uint32_t shndl;
    const char* alias;
    int32_t ports;
};

// clang-format off
const SubsysRow k_tolvek_subsystems[] = {
    {"/CPU Brd", 1,  "CPU Brd", 0},
    {"/MGMT2",   2,  "MGMT2",   0},
    {"/S01",     3,  "Spine01", 0},
    {"/S18",     20, "Spine18", 0},
    {"/L01",     21, "Leaf01",  6},
    {"/L18",     38, "Leaf18",  6},
    {"/FAN1",    39, "FAN1",    0},
    {"/FAN20",   58, "FAN20",   0},
    {"/PS1",     59, "PS1",     0},
    {"/PS10",    68, "PS10",    0},
};
// clang-format on

TEST(MiInventory, ModulesByNameAliasAndHandleOnTolvek648) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    // Each row is reached three ways: by path to the handle, by alias to the display name, and by
    // handle to all its attributes.
    for (const SubsysRow& row : k_tolvek_subsystems) {
        std::string where = row.hier;
        uint32_t shndl = 0;
        EXPECT_EQ(mi_get_subsystem_by_name(h, row.hier, &shndl), TAVIK_OK) << where;
        EXPECT_EQ(shndl, row.shndl) << where;
        const char* text = nullptr;
        // A dry run does not know the management slot it sits in, so it counts as the second
        // one: the slot "MGMT2" holds the other, the first management board.
        const char* display = where == "/MGMT2" ? "MGMT1" : row.hier;
        // The alias leads to the display name, not to the path. They differ for one row only: the
        // alias "MGMT2" yields "MGMT1".
        EXPECT_EQ(mi_get_subsystem_name_by_alias(h, row.alias, &text), TAVIK_OK) << where;
        EXPECT_STREQ(text, display) << where;
        EXPECT_EQ(mi_get_subsystem_hier_name(h, row.shndl, &text), TAVIK_OK) << where;
        EXPECT_STREQ(text, row.hier) << where;
        EXPECT_EQ(mi_get_subsystem_display_name(h, row.shndl, &text), TAVIK_OK) << where;
        EXPECT_STREQ(text, display) << where;
        EXPECT_EQ(mi_get_subsystem_alias_name(h, row.shndl, &text), TAVIK_OK) << where;
        EXPECT_STREQ(text, row.alias) << where;
        int32_t ports = -1;
        EXPECT_EQ(mi_get_subsystem_num_of_ext_ports(h, row.shndl, &ports), TAVIK_OK) << where;
        EXPECT_EQ(ports, row.ports) << where;
        uint8_t bad = 0xEE;
        EXPECT_EQ(mi_get_subsystem_is_bad_fru(h, row.shndl, &bad), TAVIK_OK) << where;
        EXPECT_EQ(bad, 0) << where;
    }

    // The root: its own empty name, and its alias for every name asked.
    uint32_t shndl = 0;
    // The root's path is the empty string, so an empty name is a valid request and finds handle
    // 255.
    EXPECT_EQ(mi_get_subsystem_by_name(h, "", &shndl), TAVIK_OK);
    EXPECT_EQ(shndl, 255u);
    EXPECT_EQ(mi_get_root_subsystem(h, &shndl), TAVIK_OK);
    EXPECT_EQ(shndl, 255u);
    const char* text = nullptr;
    // Takes the root's record where the neighbouring calls take a handle.
    EXPECT_EQ(mi_get_root_hier_name(h->root, &text), TAVIK_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(mi_get_subsystem_display_name(h, 255, &text), TAVIK_OK);
    EXPECT_STREQ(text, "MGMT");
    for (const char* name : {"", "/S01"}) {
        text = nullptr;
        EXPECT_EQ(mi_get_subsystem_alias_by_name(h, name, &text), TAVIK_OK) << name;
        EXPECT_STREQ(text, "Chassis") << name;
    }

    // Slot names, the root's alias and names a level too deep select nothing.
    shndl = 77;
    // "/S19" and "/FAN21" are one past the last slot of their kind, and "/s01" differs from a real
    // path only in case.
    for (const char* name : {"S01", "/S19", "/FAN21", "/CPU Brd/FRU_EEPROM", "/s01"}) {
        EXPECT_EQ(mi_get_subsystem_by_name(h, name, &shndl), TAVIK_NOT_EXIST_SUBSYS) << name;
    }
    // The failed look-ups left the output as it was.
    EXPECT_EQ(shndl, 77u);
    // The root's alias is not searched, so "Chassis" finds nothing although the root carries it.
    // "S01" is a slot name whose alias is "Spine01", and aliases are case-sensitive too.
    for (const char* alias : {"Chassis", "S01", "Spine19", "spine01", ""}) {
        text = nullptr;
        EXPECT_EQ(mi_get_subsystem_name_by_alias(h, alias, &text), TAVIK_NOT_EXIST_SUBSYS) << alias;
        EXPECT_EQ(text, nullptr) << alias;
    }
    // Modules run from 1 to 68, so 0, 69 and 254 are in no slot. 0x1FF fails as well, although its
    // low byte is 255: the root answers only to the full value 255.
    for (uint32_t bad : {0u, 69u, 254u, 0x1FFu}) {
        EXPECT_EQ(mi_get_subsystem_hier_name(h, bad, &text), TAVIK_HASH_NOT_EXIST_MEM) << bad;
    }
    // Handles are looked up by their low byte.
    EXPECT_EQ(mi_get_subsystem_hier_name(h, 0x103, &text), TAVIK_OK);
    EXPECT_STREQ(text, "/S01");
    // The output is valid here; the missing last argument alone causes the refusal.
    EXPECT_EQ(mi_get_subsystem_gen(h, 3, &text, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_subsystem_by_name(h, nullptr, &shndl), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_subsystem_name_by_alias(h, "PS1", nullptr), TAVIK_BAD_PARAMS);

    // A module without a display name answers the getter's own status.
    h->root->subsystems_list[0]->display_name = nullptr;
    // The alias is found, but the name behind it is null, so the status is TAVIK_INT_ERROR and not
    // the one for an unknown alias. Asking by handle gives the same answer.
    EXPECT_EQ(mi_get_subsystem_name_by_alias(h, "CPU Brd", &text), TAVIK_INT_ERROR);
    EXPECT_EQ(mi_get_subsystem_display_name(h, 1, &text), TAVIK_INT_ERROR);
}

TEST(MiInventory, SlotNumberAndLastPowerStatus) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    // The slot number is 0 for every handle tried, including 69 and 0xFFFF, which name no module.
    // A successful answer therefore says nothing about whether the module exists.
    for (uint32_t shndl : {1u, 255u, 69u, 0xFFFFu}) {
        uint8_t slot = 0xEE;
        EXPECT_EQ(mi_get_subsystem_slot_number(h, shndl, &slot), TAVIK_OK) << shndl;
        EXPECT_EQ(slot, 0) << shndl;
    }
    EXPECT_EQ(mi_get_subsystem_slot_number(h, 1, nullptr), TAVIK_BAD_PARAMS);

    // Only the low byte of the status is kept.
    EXPECT_EQ(mi_set_subsystem_last_power_status(h, 21, 0x101), TAVIK_OK);
    EXPECT_EQ(mi_set_subsystem_last_power_status(h, 255, 0), TAVIK_OK);
    uint8_t status = 0xEE;
    // 0x101 was stored for module 21, and its low byte 1 comes back.
    EXPECT_EQ(mi_get_subsystem_last_power_status(h, 21, &status), TAVIK_OK);
    EXPECT_EQ(status, 1);
    // Module 22 was never set and still reads 0, so the status belongs to one module and is not
    // shared.
    EXPECT_EQ(mi_get_subsystem_last_power_status(h, 22, &status), TAVIK_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mi_set_subsystem_last_power_status(h, 69, 1), TAVIK_HASH_NOT_EXIST_MEM);
}

// The ASIC count and first ASIC index of a module and of the management board: a card
// numbers its ASICs from its base, the type-63 board from 254.
TEST(MiInventory, AsicIndexAndCountOfAModule) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    // The list starts at index 0 and the handles at 1, so index 20 is handle 21. The value needs
    // more than one byte to show that the count is cut down to its low byte.
    h->root->subsystems_list[20]->num_of_asics = 0x102;  // L01
    uint8_t first = 0xEE, num = 0xEE;
    EXPECT_EQ(mi_get_subsystem_asic_idx_num(h, 21, &first, &num), TAVIK_OK);
    EXPECT_EQ(num, 2);  // the low byte
    EXPECT_EQ(first, 73);
    EXPECT_EQ(mi_get_subsystem_asic_idx_num(h, ROOT_SHNDL, &first, &num), TAVIK_OK);
    EXPECT_EQ(first, 254);
    EXPECT_EQ(mi_get_subsystem_asic_idx_num(h, 69, &first, &num), TAVIK_HASH_NOT_EXIST_MEM);
    // The first of the two outputs is missing; having the other is not enough.
    EXPECT_EQ(mi_get_subsystem_asic_idx_num(h, 21, nullptr, &num), TAVIK_BAD_PARAMS);
}

// The module power and module FRU calls resolve the handle and then ask the tree calls that
// are not built yet; their answer comes back unchanged.
TEST(MiInventory, CallsOverTreePartsNotBuiltYet) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    int32_t delta = 0;
    EXPECT_EQ(mi_get_subsystem_delta_power_consumption(h, 21, &delta), TAVIK_OK);
    EXPECT_EQ(mi_get_subsystem_delta_power_consumption(h, 69, &delta), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_set_subsystem_presence_status(h, 69, 1), TAVIK_HASH_NOT_EXIST_MEM);
}

// One open and the two answers expected of it: the type stored in the handle, and the type worked
// out when it is asked for. The status in the row belongs to the second call, since the first is
// expected to succeed in every case.
struct SystemTypeCase {
    int32_t flags;
    int32_t given;
    tavik_status rc;
    int32_t stored;
    int32_t answered;
};

// The two calls agree after a full open of a system. After an open without modules the stored type
// is SYS_UNKNOWN and only mi_get_system_type derives one from the root's board. When it cannot, it
// returns TAVIK_UNSUPPORTED_SYS and the output still has to read SYS_UNKNOWN.
TEST(MiInventory, SystemTypeOfFullAndPartialOpens) {
    // clang-format off
    const SystemTypeCase cases[] = {
        {0x82, SYS_ZM165,            TAVIK_OK,              SYS_ZM165,   SYS_ZM165},
        {0x82, SYS_ZM171,            TAVIK_OK,              SYS_ZM171,   SYS_ZM171},
        // Without modules the root's board decides: ZM164 belongs to ZM165.
        {0x83, SYS_ZM165,            TAVIK_OK,              SYS_UNKNOWN, SYS_ZM165},
        {0x83, SYS_ZM181,            TAVIK_OK,              SYS_UNKNOWN, SYS_ZM181},
        {0x87, SUBSYS_CPU_X86,       TAVIK_OK,              SYS_UNKNOWN, SYS_ZM115},
        {0x87, SUBSYS_CPU_X86_COMEX, TAVIK_OK,              SYS_UNKNOWN, SYS_ZM115},
        {0x83, SYS_ZM171,            TAVIK_UNSUPPORTED_SYS, SYS_UNKNOWN, SYS_UNKNOWN},
        {0x87, SUBSYS_CPU_BOARD,     TAVIK_UNSUPPORTED_SYS, SYS_UNKNOWN, SYS_UNKNOWN},
        // A single board opened in full keeps the stored answer.
        {0x86, SUBSYS_CPU_X86,       TAVIK_OK,              SYS_UNKNOWN, SYS_UNKNOWN},
    };
    // clang-format on
    for (const SystemTypeCase& c : cases) {
        std::string where = "flags " + std::to_string(c.flags) + " type " + std::to_string(c.given);
        DryHandle t(c.given, c.flags);
        ASSERT_EQ(t.rc, TAVIK_OK) << where;
        int32_t type = -1;
        EXPECT_EQ(mi_get_system_int_type(t.handle, &type), TAVIK_OK) << where;
        EXPECT_EQ(type, c.stored) << where;
        // Reset so that the second call must write its own answer and cannot pass on the first
        // one's.
        type = -1;
        EXPECT_EQ(mi_get_system_type(t.handle, &type), c.rc) << where;
        EXPECT_EQ(type, c.answered) << where;
    }
}

TEST(MiInventory, SystemFruBelongsToTheHandle) {
    DryHandle t(SYS_ZM171);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    // A made-up non-null address, never followed: the call has to replace it with null for the
    // check to pass.
    fru_block_fields* blocks = reinterpret_cast<fru_block_fields*>(0x1);
    int32_t count = -1;
    // A dry run reads no FRU.
    EXPECT_EQ(mi_get_system_fru(h, &blocks, &count), TAVIK_OK);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, 0);

    // Puts two blocks on the handle by hand, since a dry run has none. The test itself frees
    // nothing.
    h->sys_fru = fru_alloc_fields(2);
    h->sys_fru_count = 2;
    EXPECT_EQ(mi_get_system_fru(h, &blocks, &count), TAVIK_OK);
    // The same address comes back, not a copy, so a caller must not free it or use it after the
    // handle has let the array go.
    EXPECT_EQ(blocks, h->sys_fru);
    EXPECT_EQ(count, 2);

    // A failed read at open is answered instead, and nothing is written.
    h->sys_fru_status = TAVIK_UNSUPPORTED_FRU_FORMAT;
    blocks = nullptr;
    count = -1;
    EXPECT_EQ(mi_get_system_fru(h, &blocks, &count), TAVIK_UNSUPPORTED_FRU_FORMAT);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, -1);
    // The failed read status is still set at this point, yet the answer is TAVIK_BAD_PARAMS: the
    // arguments are checked before the stored status is reported.
    EXPECT_EQ(mi_get_system_fru(h, nullptr, &count), TAVIK_BAD_PARAMS);
}

// clang-format off
const DevRow k_fixed_box_devs[] = {
    {"/FRU_EEPROM",         0xff02, "24LC32",       0x51, 8, 2, 1, 255},
    {"/Board AMB temp",     0xff0b, "TMP102",       0x49, 6, 1, 1, 255},
    {"/CPU Brd/FRU_EEPROM", 0x0100, "24LC32",       0x51, 0, 2, 0, 1},
    {"/FAN1/FRU_EEPROM",    0x0200, "24LC32",       0x50, 0, 2, 0, 2},
    {"/FAN4/FAN",           0x0501, "WARDEL_FAN",   0x03, 0, 0, 0, 5},
    {"/PS1/FRU_EEPROM",     0x0600, "24LC02",       0x50, 0, 1, 0, 6},
    {"/PS2/power-mon",      0x0701, "PMBUS_PS",     0x59, 0, 0, 0, 7},
    {"/PS2/FAN",            0x0702, "PMBUS_PS_FAN", 0x59, 0, 0, 0, 7},
};
// clang-format on

TEST(MiInventory, FixedBox) {
    DryHandle t(SYS_ZM171);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    // This loop compares the handle, type, address and presence; the width, bus and parent columns
    // of these rows are not checked.
    for (const DevRow& row : k_fixed_box_devs) {
        uint32_t dhndl = 0;
        ASSERT_EQ(mi_get_dev_by_name(h, row.name, &dhndl), TAVIK_OK) << row.name;
        EXPECT_EQ(dhndl, row.dhndl) << row.name;
        uint32_t type = 0;
        EXPECT_EQ(mi_get_i2c_dev_type(h, dhndl, &type), TAVIK_OK) << row.name;
        EXPECT_STREQ(dev_type_name(int(type)), row.type) << row.name;
        uint8_t addr = 0, present = 0xEE;
        EXPECT_EQ(mi_get_i2c_dev_slv_addr(h, dhndl, &addr), TAVIK_OK) << row.name;
        EXPECT_EQ(addr, row.addr) << row.name;
        EXPECT_EQ(mi_get_i2c_dev_present(h, dhndl, &present), TAVIK_OK) << row.name;
        EXPECT_EQ(present, row.present) << row.name;
    }
    // clang-format off
    const SubsysRow modules[] = {
        {"/CPU Brd", 1, "CPU Brd", 0}, {"/FAN1", 2, "FAN1", 0}, {"/FAN4", 5, "FAN4", 0},
        {"/PS1",     6, "PS1",     0}, {"/PS2",  7, "PS2",  0},
    };
    // clang-format on
    for (const SubsysRow& row : modules) {
        uint32_t shndl = 0;
        EXPECT_EQ(mi_get_subsystem_by_name(h, row.hier, &shndl), TAVIK_OK) << row.hier;
        EXPECT_EQ(shndl, row.shndl) << row.hier;
        const char* name = nullptr;
        EXPECT_EQ(mi_get_subsystem_name_by_alias(h, row.alias, &name), TAVIK_OK) << row.hier;
        EXPECT_STREQ(name, row.hier) << row.hier;
    }
    uint32_t shndl = 0;
    // The box has four fans and no spine slots, so both paths are valid on the chassis or one step
    // too far, and neither exists here.
    EXPECT_EQ(mi_get_subsystem_by_name(h, "/FAN5", &shndl), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(mi_get_subsystem_by_name(h, "/S01", &shndl), TAVIK_NOT_EXIST_SUBSYS);
}

// ---- Lists ----

std::vector<uint32_t> fixed_box_dev_handles() {
    // The root's 13 rows, the CPU board's 2, 2 per fan and 3 per power supply.
    std::vector<uint32_t> all;
    // The root's handles run from 0xff00 to 0xff0c.
    for (uint32_t i = 0; i < 13; ++i)
        all.push_back(0xff00 + i);
    // The module rows add 16 handles, 29 in all. They follow module order, and device order within
    // each module.
    for (uint32_t dhndl : {0x0100u, 0x0101u, 0x0200u, 0x0201u, 0x0300u, 0x0301u, 0x0400u, 0x0401u, 0x0500u,
                           0x0501u, 0x0600u, 0x0601u, 0x0602u, 0x0700u, 0x0701u, 0x0702u})
        all.push_back(dhndl);
    return all;
}

// Parallel to the handle list above: entry i names the device of handle i. Entry 13, for example,
// is the CPU board's EEPROM with handle 0x0100. A row added to one list needs its partner in the
// other.
const std::vector<std::string> k_fixed_box_dev_names = {
    "/S_BRD_CPLD_MUX",
    "/M_BRD_CPLD_MUX",
    "/FRU_EEPROM",
    "/CPLD_TOR",
    "/CPLD_SWB_UNIFIED",
    "/acdc-monitor1",
    "/acdc-monitor2",
    "/VLM",
    "/ASICVoltMonitor1",
    "/ASICVoltMonitor2",
    "/Ports AMB temp",
    "/Board AMB temp",
    "/FW_DEV",
    "/CPU Brd/FRU_EEPROM",
    "/CPU Brd/CPU Core Sensor",
    "/FAN1/FRU_EEPROM",
    "/FAN1/FAN",
    "/FAN2/FRU_EEPROM",
    "/FAN2/FAN",
    "/FAN3/FRU_EEPROM",
    "/FAN3/FAN",
    "/FAN4/FRU_EEPROM",
    "/FAN4/FAN",
    "/PS1/FRU_EEPROM",
    "/PS1/power-mon",
    "/PS1/FAN",
    "/PS2/FRU_EEPROM",
    "/PS2/power-mon",
    "/PS2/FAN",
};

// Counts first, then fills an array of exactly that size.
std::vector<uint32_t> handles_of(tavik_status (*call)(mi_handle*, uint32_t, uint32_t*, int32_t*),
                                 mi_handle* h, uint32_t shndl) {
    // The first call, without an array, only counts. The clamp at 0 keeps a negative count from
    // turning into a huge vector size, and the count is passed on unchanged as the room for the
    // second call. Entries left unwritten keep 0xDEAD and show up in the caller's comparison.
    int32_t count = 0;
    EXPECT_EQ(call(h, shndl, nullptr, &count), TAVIK_OK) << shndl;
    std::vector<uint32_t> out(size_t(std::max(count, 0)), 0xDEAD);
    EXPECT_EQ(call(h, shndl, out.data(), &count), TAVIK_OK) << shndl;
    EXPECT_EQ(size_t(count), out.size()) << shndl;
    return out;
}

// The same two passes for the name lists, which take a module's record in place of its handle; a
// null record stands for the root.
std::vector<std::string> names_of(tavik_status (*call)(mi_handle*, subsystem*, const char**, int32_t*),
                                  mi_handle* h, subsystem* subsys) {
    int32_t count = 0;
    EXPECT_EQ(call(h, subsys, nullptr, &count), TAVIK_OK);
    std::vector<const char*> out(size_t(std::max(count, 0)), nullptr);
    EXPECT_EQ(call(h, subsys, out.data(), &count), TAVIK_OK);
    EXPECT_EQ(size_t(count), out.size());
    std::vector<std::string> names;
    // Building a std::string from a null pointer is undefined, so a missing name is replaced by
    // visible text.
    for (const char* name : out)
        names.push_back(name ? name : "<null>");
    return names;
}

// A list starts with the given module's own devices, then goes through its children in slot order.
// Starting at a module without children gives that module's devices alone.
TEST(MiInventoryLists, FixedBoxInTreeOrder) {
    DryHandle t(SYS_ZM171);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    EXPECT_EQ(handles_of(mi_list_devs, h, 255), fixed_box_dev_handles());
    EXPECT_EQ(names_of(mi_list_devs_names, h, nullptr), k_fixed_box_dev_names);
    EXPECT_EQ(names_of(mi_list_devs_names, h, h->root), k_fixed_box_dev_names);
    EXPECT_EQ(handles_of(mi_list_devs, h, 7), (std::vector<uint32_t>{0x0700, 0x0701, 0x0702}));
    // List index 6 is handle 7, the last module of the box.
    subsystem* ps2 = h->root->subsystems_list[6];
    EXPECT_EQ(names_of(mi_list_devs_names, h, ps2),
              (std::vector<std::string>{"/PS2/FRU_EEPROM", "/PS2/power-mon", "/PS2/FAN"}));

    // The start handle goes first, as given, and counts.
    EXPECT_EQ(handles_of(mi_list_subsystems, h, 255), (std::vector<uint32_t>{255, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(handles_of(mi_list_subsystems, h, 5), (std::vector<uint32_t>{5}));
    // Module 5 is found by the low byte, but the list shows 0x105 exactly as the caller passed it.
    EXPECT_EQ(handles_of(mi_list_subsystems, h, 0x105), (std::vector<uint32_t>{0x105}));
    // The name list leaves out the starting module, so it has 7 entries where the handle list has
    // 8. For a module without children it is therefore empty, while the handle list still holds
    // the module itself.
    EXPECT_EQ(names_of(mi_list_subsystems_names, h, nullptr),
              (std::vector<std::string>{"/CPU Brd", "/FAN1", "/FAN2", "/FAN3", "/FAN4", "/PS1", "/PS2"}));
    EXPECT_EQ(names_of(mi_list_subsystems_names, h, ps2), std::vector<std::string>{});

    // A starting module, a device type and the handles expected from the search, in tree order. An
    // empty list is a successful result too.
    struct ByType {
        uint32_t shndl;
        uint32_t type;
        std::vector<uint32_t> dhndls;
    };
    const ByType by_type[] = {
        {255, TMP102, {0xff0a, 0xff0b}},
        {255, DEV_24LC02, {0x0600, 0x0700}},
        {255, DEV_24LC32, {0xff02, 0x0100, 0x0200, 0x0300, 0x0400, 0x0500}},
        {255, PMBUS_PS, {0x0601, 0x0701}},
        {7, PMBUS_PS, {0x0701}},
        {1, TMP102, {}},
        {255, LM75, {}},
    };
    // Each search counts first and then fills an array with one spare element, which has to keep
    // its guard value. The size is asserted because the later steps depend on it.
    for (const ByType& c : by_type) {
        int32_t count = -1;
        ASSERT_EQ(mi_list_devs_by_type(h, c.shndl, c.type, nullptr, &count), TAVIK_OK) << c.type;
        ASSERT_EQ(size_t(count), c.dhndls.size()) << c.type;
        std::vector<uint32_t> got(c.dhndls.size() + 1, 0xDEAD);
        EXPECT_EQ(mi_list_devs_by_type(h, c.shndl, c.type, got.data(), &count), TAVIK_OK) << c.type;
        EXPECT_EQ(got.back(), 0xDEADu) << c.type;
        got.pop_back();
        EXPECT_EQ(got, c.dhndls) << c.type;
    }

    // The EEPROMs are the devices that hold a FRU.
    const std::vector<uint32_t> vpd = {0xff02, 0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600, 0x0700};
    int32_t count = 0;
    // The count of 8 is kept on purpose: it is the room offered to the filling call below.
    ASSERT_EQ(mi_get_devs_for_capability(h, 255, DEV_CAP_VPD, nullptr, &count), TAVIK_OK);
    ASSERT_EQ(count, 8);
    std::vector<uint32_t> got(8, 0xDEAD);
    EXPECT_EQ(mi_get_devs_for_capability(h, 255, DEV_CAP_VPD, got.data(), &count), TAVIK_OK);
    EXPECT_EQ(got, vpd);
    // This variant takes the maximum by value and reports two numbers. Without an array it has
    // found 8 and written 0, even though the maximum is 0.
    int32_t found = -1, written = -1;
    EXPECT_EQ(mi_get_devs_for_capabilities(h, 255, DEV_CAP_VPD, 0, nullptr, &found, &written), TAVIK_OK);
    EXPECT_EQ(found, 8);
    EXPECT_EQ(written, 0);
    got.assign(8, 0xDEAD);
    EXPECT_EQ(mi_get_devs_for_capabilities(h, 255, DEV_CAP_VPD, 8, got.data(), &found, &written), TAVIK_OK);
    EXPECT_EQ(found, 8);
    EXPECT_EQ(written, 8);
    EXPECT_EQ(got, vpd);
    // Only the first element is rewritten here; the other seven still hold the earlier results, so
    // just got[0] is compared.
    EXPECT_EQ(mi_get_devs_for_capabilities(h, 6, DEV_CAP_VPD, 8, got.data(), &found, &written), TAVIK_OK);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(got[0], 0x0600u);
    // Finding no capable device is success with a count of 0, not an error.
    EXPECT_EQ(mi_get_devs_for_capability(h, 1, DEV_CAP_BATTERY, nullptr, &count), TAVIK_OK);
    EXPECT_EQ(count, 0);
}

TEST(MiInventoryLists, Tolvek648CountsAndSubtrees) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    // 22 on the management board, 3 on the CPU board, none on MGMT2, 14 per spine, 21 per
    // leaf, 4 per fan, 2 per power supply.
    std::vector<uint32_t> all = handles_of(mi_list_devs, h, 255);
    // The sum is 22 + 3 + 252 + 378 + 80 + 20 = 755 devices.
    ASSERT_EQ(all.size(), 22u + 3 + 18 * 14 + 18 * 21 + 20 * 4 + 10 * 2);
    EXPECT_EQ(all[0], 0xff00u);
    EXPECT_EQ(all[21], 0xff15u);
    EXPECT_EQ(all[22], 0x0100u);
    // The root's 22 and the CPU board's 3 fill entries 0 to 24. MGMT2 has no devices, so entry 25
    // is already the first device of S01, module 3.
    EXPECT_EQ(all[25], 0x0300u);
    // 0x44 is module 68, the last supply, and 01 its second and last device.
    EXPECT_EQ(all.back(), 0x4401u);
    std::vector<std::string> names = names_of(mi_list_devs_names, h, nullptr);
    // The entries below are only valid if both lists have the same length, hence the assertion.
    ASSERT_EQ(names.size(), all.size());
    EXPECT_EQ(names[25], "/S01/MODULE_I2C_MUX");
    EXPECT_EQ(names.back(), "/PS10/PS");

    std::vector<uint32_t> s01;
    for (uint32_t i = 0; i < 14; ++i)
        s01.push_back(0x0300 + i);
    EXPECT_EQ(handles_of(mi_list_devs, h, 3), s01);
    EXPECT_EQ(handles_of(mi_list_devs, h, 2), std::vector<uint32_t>{});

    std::vector<uint32_t> subsystems = handles_of(mi_list_subsystems, h, 255);
    // The root and its 68 modules.
    ASSERT_EQ(subsystems.size(), 69u);
    // Modules are numbered in list order, so beyond the root each handle equals its own position.
    for (uint32_t i = 1; i < 69; ++i)
        EXPECT_EQ(subsystems[i], i);
    EXPECT_EQ(subsystems[0], 255u);
    std::vector<std::string> sub_names = names_of(mi_list_subsystems_names, h, nullptr);
    ASSERT_EQ(sub_names.size(), 68u);
    EXPECT_EQ(sub_names[0], "/CPU Brd");
    EXPECT_EQ(sub_names[20], "/L01");
    EXPECT_EQ(sub_names[67], "/PS10");

    // Two LM75 on the management board and six on every leaf.
    int32_t count = 0;
    EXPECT_EQ(mi_list_devs_by_type(h, 255, LM75, nullptr, &count), TAVIK_OK);
    // 2 + 108 = 110 sensors.
    EXPECT_EQ(count, 2 + 18 * 6);
    // Offers one element more than the leaf needs. The count must come down from 7 to 6 and the
    // seventh element must stay untouched, so the count on return is what was written and not the
    // room.
    std::vector<uint32_t> got(7, 0xDEAD);
    count = 7;
    EXPECT_EQ(mi_list_devs_by_type(h, 21, LM75, got.data(), &count), TAVIK_OK);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(got, (std::vector<uint32_t>{0x1509, 0x150a, 0x150b, 0x150c, 0x150d, 0x150e, 0xDEAD}));

    // FRU holders: 2 on the management board, 1 on the CPU board, 3 per spine, 1 per leaf,
    // fan and power supply.
    EXPECT_EQ(mi_get_devs_for_capability(h, 255, DEV_CAP_VPD, nullptr, &count), TAVIK_OK);
    // 2 + 1 + 54 + 18 + 20 + 10 = 105, the number the room checks use further down.
    EXPECT_EQ(count, 2 + 1 + 18 * 3 + 18 + 20 + 10);
    // Again one element more than needed: three handles are written and the guard stays in the
    // fourth.
    got.assign(4, 0xDEAD);
    count = 4;
    EXPECT_EQ(mi_get_devs_for_capability(h, 3, DEV_CAP_VPD, got.data(), &count), TAVIK_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(got, (std::vector<uint32_t>{0x0308, 0x0309, 0x030a, 0xDEAD}));

    // Both values lie just outside the modules 1 to 68. Every call that takes a starting handle
    // has to give the same status, even when it is only asked to count.
    for (auto bad : {0u, 69u}) {
        count = 3;
        EXPECT_EQ(mi_list_devs(h, bad, nullptr, &count), TAVIK_HASH_NOT_EXIST_MEM) << bad;
        EXPECT_EQ(mi_list_devs_by_type(h, bad, LM75, nullptr, &count), TAVIK_HASH_NOT_EXIST_MEM) << bad;
        EXPECT_EQ(mi_list_subsystems(h, bad, nullptr, &count), TAVIK_HASH_NOT_EXIST_MEM) << bad;
        EXPECT_EQ(mi_get_devs_for_capability(h, bad, DEV_CAP_VPD, nullptr, &count), TAVIK_HASH_NOT_EXIST_MEM);
        int32_t written = 0;
        EXPECT_EQ(mi_get_devs_for_capabilities(h, bad, DEV_CAP_VPD, 1, nullptr, &count, &written),
                  TAVIK_HASH_NOT_EXIST_MEM);
    }
    // A real variable serves as the array in several calls, so their refusal comes from the
    // missing count alone.
    uint32_t one = 0;
    EXPECT_EQ(mi_list_devs(h, 255, &one, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_list_devs(nullptr, 255, nullptr, &count), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_list_devs_by_type(h, 255, LM75, &one, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_list_devs_names(h, nullptr, nullptr, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_list_subsystems(h, 255, &one, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_list_subsystems_names(nullptr, nullptr, nullptr, &count), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_devs_for_capability(h, 255, DEV_CAP_VPD, &one, nullptr), TAVIK_BAD_PARAMS);
    // Both counters are required: first the written one is missing, then the found one.
    EXPECT_EQ(mi_get_devs_for_capabilities(h, 255, DEV_CAP_VPD, 1, &one, &count, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_devs_for_capabilities(h, 255, DEV_CAP_VPD, 1, &one, nullptr, &count), TAVIK_BAD_PARAMS);
}

// A list call of the form (array or null, count in and out) run with the room given.
template <class T>
using ListCall = std::function<tavik_status(T* array, int32_t* count)>;

// Without an array the call counts N whatever the count held; room N answers 0 with N;
// room N-1 answers TAVIK_ERROR with N-1 written and the element after them untouched.
template <class T>
void check_room(const char* what, ListCall<T> call, T guard, size_t expected_n) {
    // All list calls share these checks, so the name is attached to each failure to tell them
    // apart.
    SCOPED_TRACE(what);
    // Without an array the incoming count means nothing, whatever its value.
    for (int32_t in : {0, -5, 1000, INT32_MIN, INT32_MAX}) {
        int32_t count = in;
        // An assertion that fails here leaves only this helper; the calling test goes on with its
        // next list.
        ASSERT_EQ(call(nullptr, &count), TAVIK_OK);
        ASSERT_EQ(size_t(count), expected_n);
    }
    const int32_t n = int32_t(expected_n);
    // One element beyond the expected number holds the guard that reveals a write past the end.
    // The guard must be a value no list can contain.
    std::vector<T> full(expected_n + 1, guard);
    int32_t count = n;
    ASSERT_EQ(call(full.data(), &count), TAVIK_OK);
    EXPECT_EQ(count, n);
    EXPECT_EQ(full[expected_n], guard);

    // Room is offered for one element less than needed. With N = 1 that means room 0, and the loop
    // below then compares nothing. N must be at least 1, because the index N - 1 would wrap around
    // at 0.
    std::vector<T> short_list(expected_n + 1, guard);
    count = n - 1;
    EXPECT_EQ(call(short_list.data(), &count), TAVIK_ERROR);
    EXPECT_EQ(count, n - 1);
    EXPECT_EQ(short_list[expected_n - 1], guard);
    // Written as i + 1 < N and not i < N - 1, since the unsigned subtraction would wrap at 0. The
    // entries that fit must match the full list, so a short array gets the start of the list.
    for (size_t i = 0; i + 1 < expected_n; ++i)
        ASSERT_EQ(short_list[i], full[i]) << i;

    // No room at all: nothing written.
    T one = guard;
    count = 0;
    // The array pointer is valid and the room is 0, which must be an error. Only a null array
    // turns the call into a count.
    EXPECT_EQ(call(&one, &count), TAVIK_ERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(one, guard);
}

TEST(MiInventoryLists, RoomOnTolvek648) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    const uint32_t guard = 0xDEADBEEF;
    // Names are compared by address, not by text, so this pointer is recognised even if a device
    // had the same name.
    const char* const name_guard = "guard";
    const size_t devs = 22 + 3 + 18 * 14 + 18 * 21 + 20 * 4 + 10 * 2;

    // The element type has to be spelled out, because a lambda does not let the compiler deduce it
    // through std::function.
    check_room<uint32_t>(
        "devices", [&](uint32_t* a, int32_t* n) { return mi_list_devs(h, 255, a, n); }, guard, devs);
    check_room<uint32_t>(
        "devices of a leaf", [&](uint32_t* a, int32_t* n) { return mi_list_devs(h, 21, a, n); }, guard, 21);
    check_room<uint32_t>(
        "LM75s", [&](uint32_t* a, int32_t* n) { return mi_list_devs_by_type(h, 255, LM75, a, n); }, guard,
        2 + 18 * 6);
    check_room<const char*>(
        "device names", [&](const char** a, int32_t* n) { return mi_list_devs_names(h, nullptr, a, n); },
        name_guard, devs);
    check_room<uint32_t>(
        "subsystems", [&](uint32_t* a, int32_t* n) { return mi_list_subsystems(h, 255, a, n); }, guard, 69);
    // The smallest list, N = 1: with one element less there is no room left, and nothing may be
    // written.
    check_room<uint32_t>(
        "a leaf alone", [&](uint32_t* a, int32_t* n) { return mi_list_subsystems(h, 21, a, n); }, guard, 1);
    check_room<const char*>(
        "subsystem names",
        [&](const char** a, int32_t* n) { return mi_list_subsystems_names(h, nullptr, a, n); }, name_guard,
        68);
    check_room<uint32_t>(
        "FRU holders",
        [&](uint32_t* a, int32_t* n) { return mi_get_devs_for_capability(h, 255, DEV_CAP_VPD, a, n); }, guard,
        105);
    check_room<uint32_t>(
        "FRU holders up to a maximum",
        [&](uint32_t* a, int32_t* n) {
            // Adapts a call with a maximum and two counters to the single count used by the
            // helper: the count goes in as the maximum, and comes back as found without an array
            // or as written with one.
            int32_t found = -1, written = -1;
            tavik_status rc = mi_get_devs_for_capabilities(h, 255, DEV_CAP_VPD, *n, a, &found, &written);
            if (a) {
                // With an array the search stops when it is full, so found equals written. With
                // room for 104 both are 104 and not 105; the true total is known only from a call
                // without an array.
                EXPECT_EQ(found, written);
            }
            *n = a ? written : found;
            return rc;
        },
        guard, 105);

    // However much room is offered, no more than 384 capable devices are written: voltage,
    // temperature and FRU devices alone make 418 (14 per leaf, 7 per spine, 2 per fan).
    const uint32_t mask = DEV_CAP_VOLT | DEV_CAP_TEMP | DEV_CAP_VPD;
    int32_t count = 0;
    EXPECT_EQ(mi_get_devs_for_capability(h, 255, mask, nullptr, &count), TAVIK_OK);
    // The mask selects devices that have at least one of its capabilities. The sum is 252 + 126 +
    // 40 = 418, a lower limit since other modules add more.
    EXPECT_GE(count, 418);
    std::vector<uint32_t> many(500, guard);
    // Room for 500 would hold the 418, yet the call stops at 384 and answers TAVIK_ERROR. A caller
    // has to treat that status as a cut list, even when its array was large enough.
    count = 500;
    EXPECT_EQ(mi_get_devs_for_capability(h, 255, mask, many.data(), &count), TAVIK_ERROR);
    EXPECT_EQ(count, 384);
    // Entries 384 and 383 lie on either side of the limit: the first must still be the guard, the
    // second must have been written.
    EXPECT_EQ(many[384], guard);
    EXPECT_NE(many[383], guard);
}

// ---- Module attributes ----

struct ModuleFields {
    uint32_t shndl;
    uint32_t type;
    // The rows fill these in by position and all seven have the same type, so a swapped pair would
    // compile without any complaint.
    uint8_t present, detachable, fatal, hw_rev, powered, ignored, fatal_reason;
};

TEST(MiInventory, ModuleFieldsOnTolvek648) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    // The chassis is present and has no power control of its own; the modules of a dry run
    // are absent and off. Only the CPU board sits in a fixed slot.
    // clang-format off
    const ModuleFields rows[] = {
        {255, SUBSYS_ZM164,      1, 0, 0, 0, 2, 0, 0},
        {1,   SUBSYS_CPU_BOARD,  0, 0, 0, 0, 0, 0, 0},
        {2,   SUBSYS_ZM164_64,   0, 1, 0, 0, 0, 0, 0},
        {3,   SUBSYS_ZM162,      0, 1, 0, 0, 0, 0, 0},
        {21,  SUBSYS_ZM163,      0, 1, 0, 0, 0, 0, 0},
        {39,  SUBSYS_TOLVEK_FAN, 0, 1, 0, 0, 0, 0, 0},
        {68,  SUBSYS_TOLVEK_PS,  0, 1, 0, 0, 0, 0, 0},
    };
    // clang-format on
    for (const ModuleFields& r : rows) {
        SCOPED_TRACE(r.shndl);
        uint32_t type = 0;
        // No row expects 0xEE, so an output left unwritten fails its comparison.
        uint8_t present = 0xEE, detachable = 0xEE, fatal = 0xEE, rev = 0xEE, powered = 0xEE, ignored = 0xEE,
                reason = 0xEE;
        EXPECT_EQ(mi_get_subsystem_type(h, r.shndl, &type), TAVIK_OK);
        EXPECT_EQ(type, r.type);
        EXPECT_EQ(mi_get_subsystem_is_present(h, r.shndl, &present), TAVIK_OK);
        EXPECT_EQ(present, r.present);
        EXPECT_EQ(mi_get_subsystem_is_detachable(h, r.shndl, &detachable), TAVIK_OK);
        EXPECT_EQ(detachable, r.detachable);
        EXPECT_EQ(mi_get_subsystem_is_fatal(h, r.shndl, &fatal), TAVIK_OK);
        EXPECT_EQ(fatal, r.fatal);
        EXPECT_EQ(mi_get_subsystem_hw_rev(h, r.shndl, &rev), TAVIK_OK);
        EXPECT_EQ(rev, r.hw_rev);
        EXPECT_EQ(mi_get_subsystem_is_powered_on(h, r.shndl, &powered), TAVIK_OK);
        EXPECT_EQ(powered, r.powered);
        EXPECT_EQ(mi_get_subsystem_is_ignored(h, r.shndl, &ignored), TAVIK_OK);
        EXPECT_EQ(ignored, r.ignored);
        EXPECT_EQ(mi_get_subsystem_fatal_reason(h, r.shndl, &reason), TAVIK_OK);
        EXPECT_EQ(reason, r.fatal_reason);
    }

    // Each wrapper reads its own field of the record.
    subsystem* leaf = h->root->subsystems_list[20];
    // These values are set by hand because a dry run leaves the fields at 0. The reason, power and
    // revision get 4, 2 and 7, so a wrapper that reads one of the others is noticed.
    leaf->status.is_fatal = 1;
    leaf->status.fatal_reason = 4;
    leaf->status.is_ignored = 1;
    leaf->status.is_powered_on = 2;
    leaf->hw_rev = 7;
    // One variable serves all five reads. The expected values 1, 4, 1, 2, 7 differ from one read
    // to the next, so a call that writes nothing cannot pass with the old value.
    uint8_t value = 0;
    EXPECT_EQ(mi_get_subsystem_is_fatal(h, 21, &value), TAVIK_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(mi_get_subsystem_fatal_reason(h, 21, &value), TAVIK_OK);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(mi_get_subsystem_is_ignored(h, 21, &value), TAVIK_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(mi_get_subsystem_is_powered_on(h, 21, &value), TAVIK_OK);
    // The power state comes back as stored, here 2, and is not reduced to on or off; the root
    // reads 2 as well.
    EXPECT_EQ(value, 2);
    EXPECT_EQ(mi_get_subsystem_hw_rev(h, 21, &value), TAVIK_OK);
    EXPECT_EQ(value, 7);

    uint32_t type = 0;
    EXPECT_EQ(mi_get_subsystem_type(h, 69, &type), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_subsystem_is_present(h, 69, &value), TAVIK_HASH_NOT_EXIST_MEM);
    // Module 21 exists, so the missing output is the only cause of the refusal.
    EXPECT_EQ(mi_get_subsystem_fatal_reason(h, 21, nullptr), TAVIK_BAD_PARAMS);
}

TEST(MiInventory, CommonFirstStepAndModuleFruField) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    subsystem* leaf = h->root->subsystems_list[20];

    subsystem* resolved = nullptr;
    // A null record selects the root, which is present even in a dry run, so the step succeeds.
    EXPECT_EQ(mi_common_get(h, nullptr, &resolved), TAVIK_OK);
    EXPECT_EQ(resolved, h->root);
    // Cleared so that the next check can tell a fresh write from the root left over. On failure
    // the caller may therefore find a module in its output and must go by the status.
    resolved = nullptr;
    EXPECT_EQ(mi_common_get(h, leaf, &resolved), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(resolved, leaf);  // written before the presence is asked
    EXPECT_EQ(mi_common_get(h, nullptr, nullptr), TAVIK_BAD_PARAMS);

    fru_field field{};
    // The name is the question and the text the answer, both in the same struct.
    std::snprintf(field.name, sizeof(field.name), "SN");
    // An absent module is refused before its FRU is looked at.
    EXPECT_EQ(mi_get_subsystem_fru_field(h, 21, &field), TAVIK_NOT_EXIST_SUBSYS);
    // An unknown handle gives TAVIK_NOT_EXIST_SUBSYS here, not the TAVIK_HASH_NOT_EXIST_MEM of the
    // plain getters. A caller cannot tell an empty slot from a handle that does not exist.
    EXPECT_EQ(mi_get_subsystem_fru_field(h, 69, &field), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(mi_get_subsystem_fru_field(h, 21, nullptr), TAVIK_BAD_PARAMS);

    // Marks the leaf present by hand. From here on the presence check passes and the later checks
    // decide the answer.
    leaf->status.is_present = 1;
    EXPECT_EQ(mi_common_get(h, leaf, &resolved), TAVIK_OK);
    // Present, but a dry run read no FRU.
    EXPECT_EQ(mi_get_subsystem_fru_field(h, 21, &field), TAVIK_NOT_EXIST_FRU_INFO_FIELD);
    leaf->fru_fields = fru_alloc_fields(2);
    leaf->num_of_fru_fields = 2;
    // The field goes into the second of the two blocks, so the search has to look past the first.
    leaf->fru_fields[1].num_of_fields = 1;
    std::snprintf(leaf->fru_fields[1].fields[0].name, sizeof(field.name), "SN");
    std::snprintf(leaf->fru_fields[1].fields[0].text, sizeof(field.text), "LEAF-0001");
    EXPECT_EQ(mi_get_subsystem_fru_field(h, 21, &field), TAVIK_OK);
    EXPECT_STREQ(field.text, "LEAF-0001");
    // The matching field is still there, but a failed FRU status takes its place and is returned
    // as it is.
    leaf->fru_status = TAVIK_CR_ERROR;
    EXPECT_EQ(mi_get_subsystem_fru_field(h, 21, &field), TAVIK_CR_ERROR);
    // Cleared so that the next answer comes from the fatal flag alone. That flag also blocks the
    // read, although the field is intact and the module present.
    leaf->fru_status = 0;
    leaf->status.is_fatal = 1;
    EXPECT_EQ(mi_get_subsystem_fru_field(h, 21, &field), TAVIK_FATAL_SUBSYSTEM);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
