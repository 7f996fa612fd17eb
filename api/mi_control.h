#pragma once

// Identity data the management interface takes from FRU fields: one field of the chassis FRU,
// and the MAC addresses and GUIDs assigned to a module's switch ASICs.

#include <cstdint>

#include "common/status.h"

struct mi_handle;
struct fru_field;
struct fru_block_fields;

// The records a module's identifiers fill at most: one per MAC group.
constexpr int MAC_GRP_MAX_RECORDS = 2;

// Identifiers of one switch ASIC. A FRU with UID fields fills the identifier fields of one
// record (the count -1); a FRU with base MAC fields fills the group fields of one record per
// group (the count 0, 1 or 2). Fields of the other form, and fields whose FRU field is
// missing, are left as the caller set them. GUIDs and MACs hold their bytes most significant
// first, except the base system GUID, which holds the 64-bit value in host byte order.
struct mac_grp_info {
    // Identifier form.
    uint8_t guid_node[8];
    uint8_t guid_base_sys[8];
    uint8_t base_port_mac[6];
    uint8_t base_fw_mac[6];
    uint8_t base_swid_mac[6];
    uint8_t base_ipox_mac[6];
    uint8_t base_fcf_mac[6];
    uint8_t base_roce_mac[6];
    // Group form.
    uint8_t base_mac[6];
    uint16_t mac_range;
    uint8_t base_guid[8];
    // The switch ASIC the record belongs to.
    uint8_t asic_idx;
};

// A 64-bit FRU value as a MAC address: its low 48 bits, most significant byte first.
void mac_from_fru_value(uint64_t value, uint8_t mac[6]);
// A 64-bit FRU value as a GUID: its eight bytes, most significant first.
void guid_from_fru_value(uint64_t value, uint8_t guid[8]);

// The identifiers in the FRU `blocks`, the first group belonging to ASIC `asic_idx` and each
// further group to the next ASIC. `records` has room for MAC_GRP_MAX_RECORDS; *rec_count is
// set to -1 for the identifier form and counted up once per group (the caller zeroes it).
// A FRU with neither form leaves both alone. Group 2 without its range or GUID is still
// counted, and answers TAVIK_NOT_EXIST_FRU_INFO_FIELD.
tavik_status mi_macs_from_fru(const fru_block_fields* blocks, int32_t count, uint8_t asic_idx,
                              int32_t* rec_count, mac_grp_info* records);

// The field named in `field` of the chassis FRU; the status of the chassis FRU's read at
// open when that failed.
tavik_status mi_get_system_fru_field(mi_handle* handle, fru_field* field);
// The identifiers of the module `shndl` (255: the chassis, from the chassis FRU) from the FRU
// read at open; TAVIK_NOT_EXIST_SUBSYS for an absent module. A failed read of the chassis FRU
// fails every module; a failed read of the module's own FRU fails the module.
tavik_status mi_get_subsystem_macs(mi_handle* handle, uint32_t shndl, int32_t* rec_count,
                                   mac_grp_info* records);
