// The management handle's inventory calls on dry-run trees of a modular chassis
// (TOLVEK_648) and of a fixed box (ZM171): look-ups by name, alias and handle, the system
// type and FRU, and the device and module attributes behind the generic getters.
#include "api/mi_inventory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "access/dev_cap.h"
#include "access/fru.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "common/names.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/subsystem.h"

namespace {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;

// A dry-run handle of one system, opened as the front end's --dryrun -no_fru_detect does.
struct DryHandle {
    explicit DryHandle(int32_t system, int32_t flags = 0x82) {
        unsetenv("TAVIK_DEBUG");
        rc = mi_opend(&handle, system, &stream, nullptr, 0, flags, nullptr, 0, 0);
    }
    ~DryHandle() {
        if (handle)
            mi_close(handle);
    }
    SimScope scope;
    bus_stream stream{-1};
    mi_handle* handle = nullptr;
    tavik_status rc;
};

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
        uint8_t addr = 0xEE, width = 0xEE, present = 0xEE, detachable = 0xEE;
        EXPECT_EQ(mi_get_i2c_dev_slv_addr(h, dhndl, &addr), TAVIK_OK) << where;
        EXPECT_EQ(addr, row.addr) << where;
        EXPECT_EQ(mi_get_i2c_dev_addr_width(h, dhndl, &width), TAVIK_OK) << where;
        EXPECT_EQ(width, row.width) << where;
        EXPECT_EQ(mi_get_i2c_dev_present(h, dhndl, &present), TAVIK_OK) << where;
        EXPECT_EQ(present, row.present) << where;
        EXPECT_EQ(mi_get_i2c_dev_detachable(h, dhndl, &detachable), TAVIK_OK) << where;
        EXPECT_EQ(detachable, 0) << where;
        if (row.parent == 255) {
            uint16_t bus = 0;
            EXPECT_EQ(mi_get_parent_bus_num(h, dhndl, &bus), TAVIK_OK) << where;
            EXPECT_EQ(bus, row.bus) << where;
        }
        uint32_t parent = 0;
        EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(h, dhndl, &parent), TAVIK_OK) << where;
        EXPECT_EQ(parent, row.parent) << where;
        subsystem* rec = nullptr;
        EXPECT_EQ(mi_get_i2c_dev_parent_subsystem_rec(h, dhndl, &rec), TAVIK_OK) << where;
        ASSERT_NE(rec, nullptr) << where;
        EXPECT_EQ(rec->shndl, row.parent) << where;
    }

    // Names match whole and byte for byte, from the root down.
    uint32_t dhndl = 0x1234;
    for (const char* name : {"FRU_EEPROM", "/fru_eeprom", "/S01", "/CPU Brd/", "", "/PS10/PS ", "/PS11/PS"}) {
        EXPECT_EQ(mi_get_dev_by_name(h, name, &dhndl), TAVIK_NOT_EXIST_DEV) << name;
    }
    EXPECT_EQ(dhndl, 0x1234u);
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
    EXPECT_NE(mi_get_i2c_dev_type(h, 0x030e, &type), TAVIK_OK);
    EXPECT_NE(mi_get_i2c_dev_type(h, 0xff16, &type), TAVIK_OK);
    EXPECT_EQ(mi_get_i2c_dev_type(h, 0x0300, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_i2c_dev_gen(h, 0x0300, &type, nullptr), TAVIK_BAD_PARAMS);
    uint8_t buf[2] = {};
    EXPECT_EQ(mi_read_dev_addr(h, 0x4500, 0, 2, buf), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_read_dev_addr(h, 0xff13, 0, 2, nullptr), TAVIK_BAD_PARAMS);

    // The parent handle is read from the device handle alone.
    uint32_t parent = 0;
    EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(h, 0x0305, &parent), TAVIK_OK);
    EXPECT_EQ(parent, 3u);
    EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(h, 0x4577, &parent), TAVIK_OK);
    EXPECT_EQ(parent, 0x45u);
    EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(nullptr, 0x0305, &parent), TAVIK_OK);
    EXPECT_EQ(mi_get_i2c_dev_parent_subsystem(h, 0x0305, nullptr), TAVIK_BAD_PARAMS);
}

TEST(MiInventory, DetachableCodes) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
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
        kw->dev_info.detachable = c.code;
        uint8_t flag = 0xEE;
        std::string text;
        {
            DebugLevel dbg(1);
            CapturedOutput cap;
            EXPECT_EQ(mi_get_i2c_dev_detachable(t.handle, 0xff0a, &flag), c.rc) << int(c.code);
            text = cap.out();
        }
        EXPECT_EQ(flag, c.flag) << int(c.code);
        std::string expected =
            c.rc ? "-E- tavik: Illegal is_detachble filed (" + std::to_string(c.code) + ") on device 65290\n"
                 : "";
        EXPECT_EQ(text, expected) << int(c.code);
    }
}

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
    for (const SubsysRow& row : k_tolvek_subsystems) {
        std::string where = row.hier;
        uint32_t shndl = 0;
        EXPECT_EQ(mi_get_subsystem_by_name(h, row.hier, &shndl), TAVIK_OK) << where;
        EXPECT_EQ(shndl, row.shndl) << where;
        const char* text = nullptr;
        EXPECT_EQ(mi_get_subsystem_name_by_alias(h, row.alias, &text), TAVIK_OK) << where;
        EXPECT_STREQ(text, row.hier) << where;
        EXPECT_EQ(mi_get_subsystem_hier_name(h, row.shndl, &text), TAVIK_OK) << where;
        EXPECT_STREQ(text, row.hier) << where;
        EXPECT_EQ(mi_get_subsystem_display_name(h, row.shndl, &text), TAVIK_OK) << where;
        EXPECT_STREQ(text, row.hier) << where;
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
    EXPECT_EQ(mi_get_subsystem_by_name(h, "", &shndl), TAVIK_OK);
    EXPECT_EQ(shndl, 255u);
    EXPECT_EQ(mi_get_root_subsystem(h, &shndl), TAVIK_OK);
    EXPECT_EQ(shndl, 255u);
    const char* text = nullptr;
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
    for (const char* name : {"S01", "/S19", "/FAN21", "/CPU Brd/FRU_EEPROM", "/s01"}) {
        EXPECT_EQ(mi_get_subsystem_by_name(h, name, &shndl), TAVIK_NOT_EXIST_SUBSYS) << name;
    }
    EXPECT_EQ(shndl, 77u);
    for (const char* alias : {"Chassis", "S01", "Spine19", "spine01", ""}) {
        text = nullptr;
        EXPECT_EQ(mi_get_subsystem_name_by_alias(h, alias, &text), TAVIK_NOT_EXIST_SUBSYS) << alias;
        EXPECT_EQ(text, nullptr) << alias;
    }
    for (uint32_t bad : {0u, 69u, 254u, 0x1FFu}) {
        EXPECT_EQ(mi_get_subsystem_hier_name(h, bad, &text), TAVIK_HASH_NOT_EXIST_MEM) << bad;
    }
    // Handles are looked up by their low byte.
    EXPECT_EQ(mi_get_subsystem_hier_name(h, 0x103, &text), TAVIK_OK);
    EXPECT_STREQ(text, "/S01");
    EXPECT_EQ(mi_get_subsystem_gen(h, 3, &text, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_subsystem_by_name(h, nullptr, &shndl), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_subsystem_name_by_alias(h, "PS1", nullptr), TAVIK_BAD_PARAMS);

    // A module without a display name answers the getter's own status.
    h->root->subsystems_list[0]->display_name = nullptr;
    EXPECT_EQ(mi_get_subsystem_name_by_alias(h, "CPU Brd", &text), TAVIK_INT_ERROR);
    EXPECT_EQ(mi_get_subsystem_display_name(h, 1, &text), TAVIK_INT_ERROR);
}

TEST(MiInventory, SlotNumberAndLastPowerStatus) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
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
    EXPECT_EQ(mi_get_subsystem_last_power_status(h, 21, &status), TAVIK_OK);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(mi_get_subsystem_last_power_status(h, 22, &status), TAVIK_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mi_set_subsystem_last_power_status(h, 69, 1), TAVIK_HASH_NOT_EXIST_MEM);
}

// The module power, module FRU and ASIC index calls resolve the handle and then ask the tree
// calls that are not built yet; their answer comes back unchanged.
TEST(MiInventory, CallsOverTreePartsNotBuiltYet) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    h->root->subsystems_list[20]->num_of_asics = 0x102;  // L01
    uint8_t first = 0xEE, num = 0xEE;
    EXPECT_EQ(mi_get_subsystem_asic_idx_num(h, 21, &first, &num), TAVIK_UNSUPPORTED_FEATURE);
    EXPECT_EQ(num, 2);  // the low byte, written before the index is asked
    EXPECT_EQ(first, 0xEE);
    EXPECT_EQ(mi_get_subsystem_asic_idx_num(h, 69, &first, &num), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_subsystem_asic_idx_num(h, 21, nullptr, &num), TAVIK_BAD_PARAMS);

    int32_t delta = 0;
    EXPECT_EQ(mi_get_subsystem_delta_power_consumption(h, 21, &delta), TAVIK_UNSUPPORTED_FEATURE);
    EXPECT_EQ(mi_get_subsystem_delta_power_consumption(h, 69, &delta), TAVIK_HASH_NOT_EXIST_MEM);
    fru_block_fields* blocks = nullptr;
    int32_t count = 0;
    EXPECT_EQ(mi_get_susbsystem_fru(h, 21, &blocks, &count), TAVIK_UNSUPPORTED_FEATURE);
    EXPECT_EQ(mi_get_susbsystem_fru(h, 69, &blocks, &count), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_susbsystem_fru(h, 21, nullptr, &count), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_set_subsystem_presence_status(h, 69, 1), TAVIK_HASH_NOT_EXIST_MEM);
}

struct SystemTypeCase {
    int32_t flags;
    int32_t given;
    tavik_status rc;
    int32_t stored;
    int32_t answered;
};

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
        type = -1;
        EXPECT_EQ(mi_get_system_type(t.handle, &type), c.rc) << where;
        EXPECT_EQ(type, c.answered) << where;
    }
}

TEST(MiInventory, SystemFruBelongsToTheHandle) {
    DryHandle t(SYS_ZM171);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    fru_block_fields* blocks = reinterpret_cast<fru_block_fields*>(0x1);
    int32_t count = -1;
    // A dry run reads no FRU.
    EXPECT_EQ(mi_get_system_fru(h, &blocks, &count), TAVIK_OK);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, 0);

    h->sys_fru = fru_alloc_fields(2);
    h->sys_fru_count = 2;
    EXPECT_EQ(mi_get_system_fru(h, &blocks, &count), TAVIK_OK);
    EXPECT_EQ(blocks, h->sys_fru);
    EXPECT_EQ(count, 2);

    // A failed read at open is answered instead, and nothing is written.
    h->sys_fru_status = TAVIK_UNSUPPORTED_FRU_FORMAT;
    blocks = nullptr;
    count = -1;
    EXPECT_EQ(mi_get_system_fru(h, &blocks, &count), TAVIK_UNSUPPORTED_FRU_FORMAT);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(count, -1);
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
    EXPECT_EQ(mi_get_subsystem_by_name(h, "/FAN5", &shndl), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(mi_get_subsystem_by_name(h, "/S01", &shndl), TAVIK_NOT_EXIST_SUBSYS);
}

}  // namespace
