// The simulated chassis of every buildable system: the system and its management board found
// from the EEPROMs, the device list of a found system against the dry run of the named one, and
// the chassis' options (a pulled module, one powered off, a corrupt FRU, a stuck bus).
#include "sim/chassis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "access/bus/orvn_i2c.h"
#include "access/fru/fru.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tests/common/debug_level.h"
#include "tree/catalogue.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Chassis;
using tavik::sim::ChassisOptions;
using tavik::sim::SimScope;
using tavik::test::run_cli;

// The whole chassis, opened as tavik opens it without a system name.
struct Opened {
    explicit Opened(tavik::sim::SimHost& sim, int32_t system, const ChassisOptions& options = {}) {
        built = tavik::sim::build_chassis(sim, system, chassis, options);
        if (built) {
            // The errors of the modules' opens, kept for the test to read.
            tavik::test::DebugLevel level(1);
            tavik::sim::CapturedOutput quiet;
            rc = mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0);
            log = quiet.out();
        }
    }
    ~Opened() {
        if (handle)
            mi_close(handle);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    subsystem* module(const std::string& slot) const {
        for (int32_t i = 0; handle && i < handle->root->num_of_subsystems; ++i) {
            subsystem* child = handle->root->subsystems_list[i];
            if (child && child->slot.name && slot == child->slot.name)
                return child;
        }
        return nullptr;
    }

    bool built = false;
    std::string log;  // what the open printed
    Chassis chassis;
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
};

fru_field field_of(const fru_block_fields* blocks, int32_t count, const char* name) {
    fru_field field{};
    std::snprintf(field.name, sizeof(field.name), "%s", name);
    if (com_get_fru_field(&field, blocks, uint32_t(count > 0 ? count : 0)) != TAVIK_OK)
        return fru_field{};
    return field;
}

uint32_t hw_mgt_id_of(const fru_block_fields* blocks, int32_t count) {
    return uint32_t(field_of(blocks, count, "HW_MGT_ID").value);
}

struct System {
    int32_t type;
    const char* name;   // as -s takes it; null when tavik has no name for it
    uint32_t mgmt;      // the management board
    uint32_t board_id;  // HW_MGT_ID of the management board's FRU
    uint32_t image_id;  // HW_MGT_ID of the system image EEPROM; 0: the root has none
    int32_t found;      // the system detection finds
};

// The identifiers, by hand from the identifier maps: the first identifier of each board and
// chassis. Only the TOLVEK management boards (63, 87) carry a system image EEPROM; the others
// take the chassis their board pairs with, so system 58 is found as 44, whose board it shares.
// clang-format off
const std::vector<System> k_systems = {
    {32, "HOSKETX",     49,  0x39, 0,    32}, {33, "ZM128",       50,  0x3A, 0,    33},
    {36, "ZM153",       56,  0x3F, 0,    36}, {37, "ZM154",       57,  0x40, 0,    37},
    {39, "ZM158",       62,  0x45, 0,    39}, {40, "TOLVEK_648",  63,  0x46, 0x46, 40},
    {41, "TOLVEK_324",  63,  0x46, 0x47, 41}, {42, "TOLVEK_216",  63,  0x46, 0x48, 42},
    {43, "TOLVEK_108",  63,  0x46, 0x49, 43}, {44, "ZM169",       71,  0x50, 0,    44},
    {45, "ZM198",       72,  0x51, 0,    45}, {46, "ZM156",       73,  0x52, 0,    46},
    {47, "ZM155",       74,  0x53, 0,    47}, {49, "ZM170",       76,  0x57, 0,    49},
    {50, "ZM159",       77,  0x58, 0,    50}, {51, "ZM171",       78,  0x59, 0,    51},
    {52, "ZM172",       79,  0x5A, 0,    52}, {54, "TALVORN",     84,  0x5F, 0,    54},
    {55, "Lunkett",     86,  0x62, 0,    55}, {56, "ZM181",       87,  0x65, 0x65, 56},
    {57, "ZM182",       87,  0x65, 0x66, 57}, {58, nullptr,       71,  0x50, 0,    44},
    {59, "ROSKAR",      94,  0x63, 0,    59}, {60, "MOSKEV",      95,  0x64, 0,    60},
    {61, "TRILLO",      96,  0x6B, 0,    61}, {62, "VESPIN",      100, 0x70, 0,    62},
    {63, "CALDOR",      101, 0x73, 0,    63}, {64, "VESPIN_100G", 102, 0x74, 0,    64},
};
// clang-format on

TEST(Chassis, EverySystemIsFoundFromItsEeproms) {
    for (const System& s : k_systems) {
        const std::string where = "system " + std::to_string(s.type);
        SimScope scope;
        Opened o(scope.sim, s.type);
        ASSERT_TRUE(o.built) << where;
        ASSERT_EQ(o.rc, TAVIK_OK) << where;
        int32_t found = -1;
        EXPECT_EQ(mi_get_system_type(o.handle, &found), TAVIK_OK);
        EXPECT_EQ(found, s.found) << where;
        subsystem* root = o.handle->root;
        EXPECT_EQ(root->slot.subsystem_type, s.mgmt) << where;
        EXPECT_EQ(hw_mgt_id_of(root->fru_fields, root->num_of_fru_fields), s.board_id) << where;
        EXPECT_EQ(hw_mgt_id_of(root->sys_fru_fields, root->num_of_sys_fru_fields), s.image_id) << where;
        // Every module is seated and opens, the supplies healthy, and the battery units that
        // their supplies report seated present. A module without a FRU EEPROM has FRU status 3.
        for (int32_t i = 0; i < root->num_of_subsystems; ++i) {
            subsystem* m = root->subsystems_list[i];
            const uint32_t type = m->slot.subsystem_type;
            const std::string at = where + " " + m->slot.name;
            EXPECT_EQ(m->status.is_present, 1) << at;
            EXPECT_EQ(m->status.is_fatal, 0) << at;
            if (o.chassis.supplies.count(m->slot.name)) {
                EXPECT_EQ(m->status.health, 1) << at;
            }
            subsystem_devs_info desc{};
            board_settings settings{};
            ASSERT_EQ(st_lookup_subsystem_devs_info(type, s.mgmt, &desc, &settings), TAVIK_OK) << at;
            const i2c_dev_desc* fru = nullptr;
            const bool has_fru =
                st_find_i2c_dev_info(desc.devs, desc.num_of_devs, "FRU_EEPROM", &fru) == TAVIK_OK;
            if (m->status.is_present && !m->status.is_fatal) {
                EXPECT_EQ(m->fru_status, has_fru ? 0 : int32_t(TAVIK_UNSUPPORTED_SUBSYS)) << at;
            }
        }
        // A healthy chassis answers every transfer.
        for (const auto& t : scope.sim.transfers())
            EXPECT_GE(t.result, 0) << where << " bus " << t.bus << " address " << t.msgs.front().addr;
    }
}

// The list of a chassis found by itself is the list of the dry run of the named system, every
// device present: the catalogue rows, the detection and the models agree.
TEST(Chassis, FoundSystemListsTheDevicesOfTheNamedOne) {
    for (const System& s : k_systems) {
        if (!s.name)
            continue;  // no name to give the dry run
        std::string dry;
        {
            SimScope scope;
            auto r = run_cli({"--dryrun", "-no_fru_detect", "-s", s.name, "show", "devs", "-v"});
            ASSERT_EQ(r.status, 0) << s.name;
            dry = r.out;
        }
        SimScope scope;
        Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, s.type, chassis)) << s.name;
        auto r = run_cli({"show", "devs", "-v"});
        EXPECT_EQ(r.status, 0) << s.name;
        std::string expected;
        size_t start = 0;
        while (start < dry.size()) {
            size_t end = dry.find('\n', start);
            end = end == std::string::npos ? dry.size() : end + 1;
            std::string line = dry.substr(start, end - start);
            start = end;
            const size_t pres = line.find(" No  ");
            if (pres != std::string::npos)
                line.replace(pres, 5, " Yes ");
            expected += line;
        }
        EXPECT_EQ(r.out, expected) << s.name;
    }
}

// ZM171 with one supply pulled, a fan tray whose FRU holds no layout and a supply whose EEPROM
// names an unknown maker: the open goes on, and each module shows what happened to it.
TEST(Chassis, PulledModuleAndBadFrus) {
    SimScope scope;
    ChassisOptions options;
    options.pulled = {"PS2"};
    options.corrupt_fru = {"FAN1", "PS1"};
    Opened o(scope.sim, SYS_ZM171, options);
    ASSERT_EQ(o.rc, TAVIK_OK);

    subsystem* ps2 = o.module("PS2");
    ASSERT_NE(ps2, nullptr);
    EXPECT_EQ(ps2->status.is_present, 0);
    EXPECT_EQ(ps2->num_of_fru_fields, 0);
    // The slot is empty: nothing answers at the supply's addresses.
    EXPECT_EQ(scope.sim.chip(4, 0x51), nullptr);
    for (const auto& t : scope.sim.transfers())
        EXPECT_FALSE(t.bus == 4 && t.msgs.front().addr == 0x51) << "PS2 was read";

    // A fan tray's type comes from its FRU: bytes of no layout fail its detection, and the tray
    // stays in the tree as a fatal module with the reason.
    subsystem* fan1 = o.module("FAN1");
    ASSERT_NE(fan1, nullptr);
    EXPECT_EQ(fan1->status.is_present, 1);
    EXPECT_EQ(fan1->status.is_fatal, 1);
    EXPECT_EQ(fan1->status.fatal_reason, VPD_CORRUPT);
    EXPECT_EQ(fan1->fru_fields, nullptr);

    // A supply is not detected: its map reads, but only the known makers are accepted.
    subsystem* ps1 = o.module("PS1");
    ASSERT_NE(ps1, nullptr);
    EXPECT_EQ(ps1->status.is_present, 1);
    EXPECT_EQ(ps1->status.is_fatal, 1);
    EXPECT_EQ(ps1->slot.subsystem_type, uint32_t(SUBSYS_PS_58));
    EXPECT_NE(o.log.find("Fatal of subsystem \"/PS1\" is because of TAVIK_UNSUPPORTED_SUBSYS"),
              std::string::npos)
        << o.log;

    for (const char* healthy : {"FAN2", "FAN3", "FAN4", "CPU Brd"}) {
        subsystem* m = o.module(healthy);
        ASSERT_NE(m, nullptr) << healthy;
        EXPECT_EQ(m->status.is_present, 1) << healthy;
        EXPECT_EQ(m->status.is_fatal, 0) << healthy;
        EXPECT_NE(m->fru_fields, nullptr) << healthy;
    }
}

// ZM181's cards: one switched off, one pulled, the rest seated and powered; a supply's EEPROM
// reads through the supply's own map.
TEST(Chassis, PowerAndPresenceLinesOfTheCards) {
    SimScope scope;
    ChassisOptions options;
    options.powered_off = {"S01", "L01"};
    options.pulled = {"S02"};
    Opened o(scope.sim, SYS_ZM181, options);
    ASSERT_EQ(o.rc, TAVIK_OK);
    struct Want {
        const char* slot;
        uint8_t present;
        uint8_t powered;
    };
    for (const Want& w :
         {Want{"S01", 1, 0}, Want{"L01", 1, 0}, Want{"S02", 0, 0}, Want{"S03", 1, 1}, Want{"L20", 1, 1}}) {
        subsystem* m = o.module(w.slot);
        ASSERT_NE(m, nullptr) << w.slot;
        EXPECT_EQ(m->status.is_present, w.present) << w.slot;
        EXPECT_EQ(m->status.is_powered_on, w.powered) << w.slot;
        EXPECT_EQ(m->status.is_fatal, 0) << w.slot;
    }
    subsystem* ps = o.module("PS3");
    ASSERT_NE(ps, nullptr);
    EXPECT_STREQ(field_of(ps->fru_fields, ps->num_of_fru_fields, "SN").text, "SIMPS3");
    EXPECT_STREQ(field_of(ps->fru_fields, ps->num_of_fru_fields, "MANUFACTER").text, "DELTA");
}

// Detection on a chassis whose bus 8 is stuck: the read of the management board's FRU fails
// before any device record exists, so one attempt ends in 21; the handle's retry then probes
// the bus, finds it stuck and gives up with 43. Nothing stays allocated (the sanitizer run).
TEST(Chassis, StuckBusDuringDetection) {
    for (bool retries : {false, true}) {
        SimScope scope;
        Chassis chassis;
        ChassisOptions options;
        options.stuck_buses = {8};
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis, options));
        mi_handle* handle = nullptr;
        tavik_status rc = TAVIK_OK;
        {
            tavik::sim::CapturedOutput quiet;
            if (retries) {
                rc = mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0);
            } else {
                bus_stream* main = bus_stream_open("/dev/i2c-1");
                rc = mi_opend_int(&handle, SYS_UNDEFINED, main, nullptr, 0, 0, nullptr, 0, 0);
                bus_stream_close(main);
            }
        }
        EXPECT_EQ(rc, retries ? TAVIK_I2C_BUS_IS_STUCK : TAVIK_AUTO_DETECT_FAILED);
        EXPECT_EQ(handle, nullptr);
        // Five reads of the FRU, and with the retry five probes of the stuck bus.
        EXPECT_EQ(scope.sim.transfer_count(), retries ? 10u : 5u);
        for (const auto& t : scope.sim.transfers()) {
            EXPECT_EQ(t.bus, 8);
            EXPECT_EQ(t.msgs.front().addr, 0x51);
        }
    }
}

// A supply's EEPROM is read through the map its chassis gives it: the own map when the EEPROM
// carries "ORVN", else the map of the vendor the chassis was built with (B for board 74, A for
// board 71). The images place each field where that map reads it.
TEST(Chassis, SupplyFruThroughTheMapOfItsChassis) {
    auto image = [](std::vector<std::pair<size_t, std::string>> fields) {
        std::vector<uint8_t> bytes(256, 0x00);  // texts padded with zeros
        for (const auto& [offset, text] : fields)
            std::copy(text.begin(), text.end(), bytes.begin() + long(offset));
        return bytes;
    };
    struct Case {
        int32_t system;
        std::vector<uint8_t> eeprom;
        const char* sn;
        const char* pn;
    };
    const std::vector<Case> cases = {
        {SYS_ZM155, image({{12, "DELTA"}, {137, "ORVN"}, {141, "OWN-SN-0001"}, {165, "OWN-PN-01"}}),
         "OWN-SN-0001", "OWN-PN-01"},
        {SYS_ZM155, image({{12, "DELTA"}, {18, "DPS-1100AB-1A"}, {43, "S1"}, {47, "DLT12345678901"}}),
         "DLT12345678901", "DPS-1100AB-1A"},
        {SYS_ZM169, image({{12, "ORVPS"}, {18, "OPS-1100A-1"}, {41, "A3"}, {45, "OPS98765432101"}}),
         "OPS98765432101", "OPS-1100A-1"},
    };
    for (const Case& c : cases) {
        SimScope scope;
        Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, c.system, chassis));
        auto& eeprom = chassis.frus.at("PS1").chip;
        std::fill(eeprom->mem().begin(), eeprom->mem().end(), 0xFF);
        eeprom->set(0, c.eeprom);
        mi_handle* handle = nullptr;
        {
            tavik::sim::CapturedOutput quiet;
            ASSERT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0),
                      TAVIK_OK);
        }
        subsystem* ps = nullptr;
        for (int32_t i = 0; i < handle->root->num_of_subsystems; ++i)
            if (std::string(handle->root->subsystems_list[i]->slot.name) == "PS1")
                ps = handle->root->subsystems_list[i];
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(ps->status.is_fatal, 0) << c.sn;
        EXPECT_STREQ(field_of(ps->fru_fields, ps->num_of_fru_fields, "SN").text, c.sn);
        EXPECT_STREQ(field_of(ps->fru_fields, ps->num_of_fru_fields, "PN").text, c.pn);
        mi_close(handle);
    }
}

// A supply EEPROM that fails every read of its "ORVN" probe tells nothing of its layout: the
// open retries the module instead of reading the EEPROM through the vendor map, whose fields
// would be the 0xFF bytes of the own layout. A read that keeps failing makes it fatal.
TEST(Chassis, SupplyProbeThatFailsToReadIsNoOtherLayout) {
    for (int failures : {5, -1}) {
        SCOPED_TRACE(failures);
        SimScope scope;
        Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
        const Chassis::Fru& eeprom = chassis.frus.at("PS1");
        const std::vector<uint8_t> sn = eeprom.chip->get(141, 6);
        tavik::sim::I2cFault fault;
        fault.reg = 137;  // the offset of "ORVN" in the own layout
        fault.times = failures;
        scope.sim.add_fault(eeprom.bus, eeprom.addr, fault);
        mi_handle* handle = nullptr;
        {
            tavik::sim::CapturedOutput quiet;
            ASSERT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0),
                      TAVIK_OK);
        }
        subsystem* ps = nullptr;
        for (int32_t i = 0; i < handle->root->num_of_subsystems; ++i)
            if (std::string(handle->root->subsystems_list[i]->slot.name) == "PS1")
                ps = handle->root->subsystems_list[i];
        ASSERT_NE(ps, nullptr);
        const fru_field read_sn = field_of(ps->fru_fields, ps->num_of_fru_fields, "SN");
        for (const char* name : {"PN", "REV", "SN"}) {
            const fru_field f = field_of(ps->fru_fields, ps->num_of_fru_fields, name);
            EXPECT_EQ(std::string(f.text).find('\xFF'), std::string::npos) << name;
        }
        if (failures > 0) {
            EXPECT_EQ(ps->status.is_fatal, 0);
            EXPECT_EQ(ps->fru_status, 0);
            EXPECT_EQ(std::string(read_sn.text), std::string(sn.begin(), sn.end()));
        } else {
            EXPECT_EQ(ps->status.is_fatal, 1);
        }
        mi_close(handle);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
