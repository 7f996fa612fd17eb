// The identifiers the management interface takes from FRU fields: the byte orders of MACs and
// GUIDs, both forms of a module's identifiers on hand-written blocks, a field of the chassis
// FRU, and the checks around a module's identifiers on a simulated chassis.
#include "api/mi_control.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "access/fru/fru.h"
#include "api/mi_bus.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimScope;

using Bytes = std::vector<uint8_t>;

// Both converters take the FRU value as an integer and write it most significant byte first,
// whatever the host's byte order. The GUID keeps all eight bytes, while the MAC drops the top 16
// bits: 0x0102030405060708 gives the MAC 03 04 05 06 07 08, and the 0xFFFF at the top of the third
// value shows only in its GUID.
TEST(MacGroups, ByteOrdersOfMacsAndGuids) {
    struct Case {
        uint64_t value;
        Bytes mac;
        Bytes guid;
    };
    const Case cases[] = {
        {0x0102030405060708, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0x00007CFE90112233,
         {0x7C, 0xFE, 0x90, 0x11, 0x22, 0x33},
         {0, 0, 0x7C, 0xFE, 0x90, 0x11, 0x22, 0x33}},
        {0xFFFF000000000001, {0, 0, 0, 0, 0, 1}, {0xFF, 0xFF, 0, 0, 0, 0, 0, 1}},
        {0, Bytes(6, 0), Bytes(8, 0)},
    };
    for (const Case& c : cases) {
        uint8_t mac[6] = {};
        uint8_t guid[8] = {};
        mac_from_fru_value(c.value, mac);
        guid_from_fru_value(c.value, guid);
        EXPECT_EQ(Bytes(mac, mac + 6), c.mac) << std::hex << c.value;
        EXPECT_EQ(Bytes(guid, guid + 8), c.guid) << std::hex << c.value;
    }
}

// One block of integer fields, as the FRU reader hands them out.
fru_block_fields block(const std::vector<std::pair<const char*, uint64_t>>& fields) {
    // The value initialisation matters, since num_of_fields has to start at 0 for the loop below.
    // The list given must fit in b.fields.
    fru_block_fields b{};
    for (const auto& [name, value] : fields) {
        // The one expression picks the next free slot and counts it, so the fields keep the order
        // of the list.
        fru_field& f = b.fields[b.num_of_fields++];
        snprintf(f.name, sizeof(f.name), "%s", name);
        f.value = value;
        f.kind = FRU_VALUE_BE;
    }
    return b;
}

using Records = std::array<mac_grp_info, MAC_GRP_MAX_RECORDS>;

// What the caller's buffer holds before the call, so that a field left alone shows.
Records preset() {
    // The fill covers the whole array, padding included, because check() compares it byte by byte.
    // No expected value holds the byte 0xEE, so a write cannot be mistaken for the preset.
    Records r;
    memset(r.data(), 0xEE, sizeof(r));
    return r;
}

// Not 0, so that an expected asic_idx of 5 or 6 cannot be confused with a plain record index of 0
// or 1.
constexpr uint8_t kFirstAsic = 5;

// One row for check(): the blocks go into mi_macs_from_fru, and the status, the count and the
// records that come out are compared with the rest of the row.
struct MacCase {
    const char* what;
    // The outer vector is the list of FRU blocks, the inner one the name and value pairs of one
    // block.
    std::vector<std::vector<std::pair<const char*, uint64_t>>> blocks;
    tavik_status rc;
    int32_t count;                       // the count given is 0
    std::function<void(Records&)> want;  // the changes to the preset
};

// Runs one row. The expected records start from the same preset as the real ones and get only the
// row's changes, so a write to another field or to a later record fails the comparison as much as
// a missing one.
void check(const MacCase& c) {
    std::vector<fru_block_fields> blocks;
    for (const auto& fields : c.blocks)
        blocks.push_back(block(fields));
    Records got = preset();
    int32_t count = 0;
    EXPECT_EQ(mi_macs_from_fru(blocks.data(), int32_t(blocks.size()), kFirstAsic, &count, got.data()), c.rc)
        << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    Records want = preset();
    c.want(want);
    // All MAC_GRP_MAX_RECORDS records are compared, not just the counted ones, as some rows expect
    // bytes to be written in a record that is not counted.
    EXPECT_EQ(memcmp(got.data(), want.data(), sizeof(Records)), 0) << c.what;
}

// Copies as many bytes as the literal has, so the literal must match the field's length: 6 for a
// MAC, 8 for a GUID.
void set(uint8_t* field, const Bytes& bytes) {
    memcpy(field, bytes.data(), bytes.size());
}

// With UID fields present only the first record is filled, and the count comes back as -1 instead
// of a number of records. A caller has to test for -1 before using the count as a loop limit.
TEST(MacGroups, IdentifierForm) {
    // UID0 written most significant byte first, unlike UID1 below.
    const Bytes guid0 = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    // The base system GUID is the value in host byte order.
    const uint64_t uid1 = 0x2122232425262728;
    Bytes guid1(8);
    // Copying the integer's own bytes keeps the expectation right on either kind of host; on a
    // little-endian one the first byte is 0x28.
    memcpy(guid1.data(), &uid1, 8);
    // UID2 has 0xAAAA in its top 16 bits, which must not reach the MAC 00 00 00 00 00 02. One row
    // splits this list after UID2, so the lookup has to go on into the next block, and adds a
    // third block whose BASE_MAC_1 must lose against the UID form.
    const std::vector<std::pair<const char*, uint64_t>> all = {
        {"UID0", 0x1112131415161718}, {"UID1", 0x2122232425262728}, {"UID2", 0xAAAA000000000002},
        {"UID3", 0x0000000000000003}, {"UID4", 0x0000000000000004}, {"UID5", 0x0000000000000005},
        {"UID6", 0x0000000000000006}, {"UID7", 0x00007CFE90000007},
    };
    const MacCase cases[] = {
        {"UID0 and UID1 only: the MACs stay as they were",
         {{{"GUID_TYPE", 1}, {"UID0", 0x1112131415161718}, {"UID1", 0x2122232425262728}}},
         TAVIK_OK,
         -1,
         [&](Records& r) {
             set(r[0].guid_node, guid0);
             set(r[0].guid_base_sys, guid1);
             r[0].asic_idx = kFirstAsic;
         }},
        {"all eight, spread over two blocks; the group fields stay as they were",
         {{all.begin(), all.begin() + 3}, {all.begin() + 3, all.end()}, {{"BASE_MAC_1", 9}}},
         TAVIK_OK,
         -1,
         [&](Records& r) {
             set(r[0].guid_node, guid0);
             set(r[0].guid_base_sys, guid1);
             set(r[0].base_port_mac, {0, 0, 0, 0, 0, 2});
             set(r[0].base_fw_mac, {0, 0, 0, 0, 0, 3});
             set(r[0].base_swid_mac, {0, 0, 0, 0, 0, 4});
             set(r[0].base_ipox_mac, {0, 0, 0, 0, 0, 5});
             set(r[0].base_fcf_mac, {0, 0, 0, 0, 0, 6});
             set(r[0].base_roce_mac, {0x7C, 0xFE, 0x90, 0, 0, 7});
             r[0].asic_idx = kFirstAsic;
         }},
        {"the first missing field ends the list",
         {{{"UID0", 0x1112131415161718}, {"UID1", 0x2122232425262728}, {"UID2", 2}, {"UID4", 4}}},
         TAVIK_OK,
         -1,
         [&](Records& r) {
             set(r[0].guid_node, guid0);
             set(r[0].guid_base_sys, guid1);
             set(r[0].base_port_mac, {0, 0, 0, 0, 0, 2});
             // UID3 is missing, so UID4 is not used although it is there, and base_swid_mac keeps
             // its preset bytes.
             r[0].asic_idx = kFirstAsic;
         }},
    };
    for (const MacCase& c : cases)
        check(c);
}

// Each group of BASE_MAC, MAC_RANGE and BASE_GUID fills one record. The records are packed from
// index 0, and a record's ASIC is the first ASIC plus its index.
TEST(MacGroups, GroupForm) {
    const uint64_t mac1 = 0x00007CFE90112233;
    const uint64_t mac2 = 0x00007CFE90114455;
    const Bytes mac1_bytes = {0x7C, 0xFE, 0x90, 0x11, 0x22, 0x33};
    const Bytes mac2_bytes = {0x7C, 0xFE, 0x90, 0x11, 0x44, 0x55};
    const uint64_t guid1 = 0x0002C90300A0B0C0;
    const Bytes guid1_bytes = {0x00, 0x02, 0xC9, 0x03, 0x00, 0xA0, 0xB0, 0xC0};
    const uint64_t guid2 = 0x0002C90300A0B0D0;
    const Bytes guid2_bytes = {0x00, 0x02, 0xC9, 0x03, 0x00, 0xA0, 0xB0, 0xD0};
    const MacCase cases[] = {
        {"two full groups, one ASIC each",
         {{{"BASE_MAC_1", mac1},
           {"MAC_RANGE_1", 0x10040},
           {"BASE_GUID_1", guid1},
           {"BASE_MAC_2", mac2},
           {"MAC_RANGE_2", 2},
           {"BASE_GUID_2", guid2}}},
         TAVIK_OK,
         2,
         [&](Records& r) {
             set(r[0].base_mac, mac1_bytes);
             // 0x10040 is wider than the field: 0x10040 & 0xFFFF = 0x40.
             r[0].mac_range = 0x40;  // the low 16 bits
             set(r[0].base_guid, guid1_bytes);
             r[0].asic_idx = kFirstAsic;
             set(r[1].base_mac, mac2_bytes);
             r[1].mac_range = 2;
             set(r[1].base_guid, guid2_bytes);
             // Second record, so 5 + 1 = 6.
             r[1].asic_idx = kFirstAsic + 1;
         }},
        {"only group 2: it fills the first record with the first ASIC",
         {{{"BASE_MAC_2", mac2}, {"MAC_RANGE_2", 2}, {"BASE_GUID_2", guid2}}},
         TAVIK_OK,
         1,
         [&](Records& r) {
             set(r[0].base_mac, mac2_bytes);
             r[0].mac_range = 2;
             set(r[0].base_guid, guid2_bytes);
             // The ASIC follows the record and not the group's number: group 2 gets 5 here, not 6.
             r[0].asic_idx = kFirstAsic;
         }},
        {"range 0 and no GUID in group 1 ends the list uncounted, group 2 unread",
         {{{"BASE_MAC_1", mac1}, {"MAC_RANGE_1", 0}, {"BASE_MAC_2", mac2}, {"MAC_RANGE_2", 2}}},
         TAVIK_OK,
         0,
         [&](Records& r) {
             set(r[0].base_mac, mac1_bytes);
             // The MAC and the range are written before the list is found to end, but asic_idx is
             // not, so it keeps its preset.
             r[0].mac_range = 0;
         }},
        {"range 0 and an all-zero GUID end the list uncounted",
         {{{"BASE_MAC_1", mac1}, {"MAC_RANGE_1", 0}, {"BASE_GUID_1", 0}}},
         TAVIK_OK,
         0,
         [&](Records& r) {
             set(r[0].base_mac, mac1_bytes);
             r[0].mac_range = 0;
             set(r[0].base_guid, Bytes(8, 0));
         }},
        {"neither form: nothing counted, the first range cleared",
         {{{"SN", 1}, {"GUID_TYPE", 1}}},
         TAVIK_OK,
         0,
         [&](Records& r) { r[0].mac_range = 0; }},
        {"group 1 without its range is counted without range or GUID",
         {{{"BASE_MAC_1", mac1}}},
         TAVIK_OK,
         1,
         [&](Records& r) {
             set(r[0].base_mac, mac1_bytes);
             // A missing range in group 1 reads as 0, whereas in group 2 it leaves the field
             // alone, as the last row shows.
             r[0].mac_range = 0;
             // The record counts despite its range of 0, because the range field is absent. A
             // range field that is present and holds 0, with no GUID, ends the list instead.
             r[0].asic_idx = kFirstAsic;
         }},
        // The layout of minor version 16 has no GUIDs: its second group is written and
        // counted, and the missing GUID is the answer.
        {"group 2 without its GUID",
         {{{"GUID_TYPE", 1},
           {"BASE_MAC_1", mac1},
           {"MAC_RANGE_1", 64},
           {"BASE_MAC_2", mac2},
           {"MAC_RANGE_2", 2}}},
         TAVIK_NOT_EXIST_FRU_INFO_FIELD,
         2,
         [&](Records& r) {
             set(r[0].base_mac, mac1_bytes);
             r[0].mac_range = 64;
             // Group 1 may lack its GUID without an error; its range of 64 is enough for it to
             // count.
             r[0].asic_idx = kFirstAsic;
             set(r[1].base_mac, mac2_bytes);
             r[1].mac_range = 2;
             // The error status does not undo the record: it is complete up to the GUID, has its
             // ASIC, and is in the count of 2.
             r[1].asic_idx = kFirstAsic + 1;
         }},
        {"group 2 without its range keeps the range the caller's buffer held",
         {{{"BASE_MAC_1", mac1}, {"MAC_RANGE_1", 64}, {"BASE_GUID_1", guid1}, {"BASE_MAC_2", mac2}}},
         TAVIK_NOT_EXIST_FRU_INFO_FIELD,
         2,
         [&](Records& r) {
             set(r[0].base_mac, mac1_bytes);
             r[0].mac_range = 64;
             set(r[0].base_guid, guid1_bytes);
             r[0].asic_idx = kFirstAsic;
             set(r[1].base_mac, mac2_bytes);
             // mac_range is left out of the expectation on purpose, so the test demands the 0xEE
             // bytes there and in base_guid.
             r[1].asic_idx = kFirstAsic + 1;
         }},
    };
    for (const MacCase& c : cases)
        check(c);

    Records r = preset();
    int32_t count = 0;
    // No blocks at all is a valid input, even with a null pointer, and gives an empty result.
    EXPECT_EQ(mi_macs_from_fru(nullptr, 0, 0, &count, r.data()), TAVIK_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mi_macs_from_fru(nullptr, 0, 0, nullptr, r.data()), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_macs_from_fru(nullptr, 0, 0, &count, nullptr), TAVIK_BAD_PARAMS);
}

// ZM171 on the simulated host, found from its EEPROMs: its chassis FRU is the management
// board's.
struct Zm171 {
    explicit Zm171(const tavik::sim::ChassisOptions& options = {}) {
        // The chassis has to stand before the open, which gets SYS_UNDEFINED and must detect the
        // system from the simulated EEPROMs. EXPECT is used because the fatal ASSERT macros cannot
        // be used in a constructor.
        EXPECT_TRUE(tavik::sim::build_chassis(s.sim, SYS_ZM171, chassis, options));
        tavik::sim::CapturedOutput quiet;
        EXPECT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0), TAVIK_OK);
    }
    ~Zm171() {
        // The handle is null when the open failed.
        if (handle)
            mi_close(handle);
    }
    // A copy would close the same handle a second time.
    Zm171(const Zm171&) = delete;
    Zm171& operator=(const Zm171&) = delete;

    // Finds a direct child of the root by its slot name; deeper modules are not searched.
    subsystem* module(const std::string& slot) const {
        for (int32_t i = 0; i < handle->root->num_of_subsystems; ++i) {
            subsystem* child = handle->root->subsystems_list[i];
            // The null test comes first, since comparing a std::string with a null pointer is
            // undefined.
            if (child->slot.name && slot == child->slot.name)
                return child;
        }
        ADD_FAILURE() << "no module " << slot;
        // The failure is already recorded, and returning the root lets callers that go straight on
        // to ->shndl continue without a null pointer.
        return handle->root;
    }

    // The destructor's body runs before the members are destroyed, so the simulated host still
    // exists while mi_close works.
    SimScope s;
    tavik::sim::Chassis chassis;
    mi_handle* handle = nullptr;
};

TEST(MiControl, ChassisFruField) {
    Zm171 z;
    fru_field field{};
    // The field is input and output at once: the name selects it, and the call fills in the rest.
    snprintf(field.name, sizeof(field.name), "SN");
    ASSERT_EQ(mi_get_system_fru_field(z.handle, &field), TAVIK_OK);
    EXPECT_STREQ(field.text, "SIMMGMT");
    snprintf(field.name, sizeof(field.name), "UID0");
    EXPECT_EQ(mi_get_system_fru_field(z.handle, &field), TAVIK_NOT_EXIST_FRU_INFO_FIELD);

    // The stored status is answered before the fields are searched, so SN, found a moment ago, now
    // fails.
    z.handle->sys_fru_status = TAVIK_BAD_FRU_FORMAT;
    snprintf(field.name, sizeof(field.name), "SN");
    EXPECT_EQ(mi_get_system_fru_field(z.handle, &field), TAVIK_BAD_FRU_FORMAT);
    // The stored status is still bad here, which shows that the arguments are checked before it.
    EXPECT_EQ(mi_get_system_fru_field(z.handle, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_system_fru_field(nullptr, &field), TAVIK_BAD_PARAMS);
}

// The checks before the identifiers are derived: a failed one writes neither the count nor
// the records.
TEST(MiControl, ModuleIdentifiersChecks) {
    tavik::sim::ChassisOptions options;
    options.pulled = {"PS2"};
    Zm171 z(options);
    uint32_t fan2 = z.module("FAN2")->shndl;
    // A pulled module keeps its record and its handle in the tree, so it can be asked for.
    uint32_t ps2 = z.module("PS2")->shndl;
    Records r = preset();
    const Records untouched = r;
    int32_t count = 0;
    {
        // The calls that succeed get their own buffers, because r and count must show only what
        // the failing calls did.
        Records ok = preset();
        int32_t ok_count = 0;
        EXPECT_EQ(mi_get_subsystem_macs(z.handle, ROOT_SHNDL, &ok_count, ok.data()), TAVIK_OK);
        EXPECT_EQ(mi_get_subsystem_macs(z.handle, fan2, &ok_count, ok.data()), TAVIK_OK);
    }
    // An empty slot and a handle that belongs to no module give the same status.
    EXPECT_EQ(mi_get_subsystem_macs(z.handle, ps2, &count, r.data()), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(mi_get_subsystem_macs(z.handle, 200, &count, r.data()), TAVIK_NOT_EXIST_SUBSYS);

    // A module whose FRU could not be read answers that read's status.
    z.module("FAN2")->fru_status = TAVIK_BAD_FRU_FORMAT;
    EXPECT_EQ(mi_get_subsystem_macs(z.handle, fan2, &count, r.data()), TAVIK_BAD_FRU_FORMAT);
    // A chassis FRU that could not be read fails the modules too.
    z.handle->sys_fru_status = TAVIK_UNSUPPORTED_FRU_FORMAT;
    EXPECT_EQ(mi_get_subsystem_macs(z.handle, ROOT_SHNDL, &count, r.data()), TAVIK_UNSUPPORTED_FRU_FORMAT);
    // PS2 answered TAVIK_NOT_EXIST_SUBSYS above; the chassis status is therefore tested before the
    // module's presence.
    EXPECT_EQ(mi_get_subsystem_macs(z.handle, ps2, &count, r.data()), TAVIK_UNSUPPORTED_FRU_FORMAT);

    // The chassis status is still bad, so TAVIK_BAD_PARAMS also shows that the null checks come
    // first.
    EXPECT_EQ(mi_get_subsystem_macs(z.handle, ROOT_SHNDL, nullptr, r.data()), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_subsystem_macs(z.handle, ROOT_SHNDL, &count, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_subsystem_macs(nullptr, ROOT_SHNDL, &count, r.data()), TAVIK_BAD_PARAMS);
    // Checked once at the end, for the failing calls together.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(memcmp(r.data(), untouched.data(), sizeof(Records)), 0);
}

TEST(MiBus, ModuleParentBus) {
    Zm171 z;
    for (const char* slot : {"PS1", "PS2", "FAN1"}) {
        subsystem* m = z.module(slot);
        uint16_t bus = 0;
        ASSERT_EQ(mi_get_subsystem_parent_bus(z.handle, m->shndl, &bus), TAVIK_OK) << slot;
        EXPECT_EQ(bus, m->bus_num) << slot;
    }
    uint16_t bus = 0;
    // The same unknown handle gives TAVIK_NOT_EXIST_SUBSYS from mi_get_subsystem_macs, so callers
    // of both must expect two statuses.
    EXPECT_EQ(mi_get_subsystem_parent_bus(z.handle, 200, &bus), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_subsystem_parent_bus(z.handle, ROOT_SHNDL, nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
