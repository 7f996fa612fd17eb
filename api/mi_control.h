#pragma once

// The control calls of the management interface: fan power, LEDs and GPIO expanders by
// handle, and the identity data it takes from FRU fields (one field of the chassis FRU, and
// the MAC addresses and GUIDs assigned to a module's switch ASICs).

#include <cstdint>

#include "common/status.h"

struct mi_handle;
struct i2c_dev;
struct fru_field;
struct fru_block_fields;

struct subsystem;

// ---- Fans, LEDs and GPIO expanders ----
// The power of tach `tach` (from 1) of the fan device `dhndl`, set through the fan's
// controller; TAVIK_NOT_EXIST_DEV for an absent fan. Only the low byte of `set_max_power`
// counts.
tavik_status mi_set_fan_power(mi_handle* handle, uint32_t dhndl, uint32_t tach, uint32_t power,
                              uint32_t set_max_power);
// The controller's own number for tach `tach` of fan `dhndl`: a switch ASIC keeps a table of
// its fans; every other controller, the CPLD ones too, takes the tach number as it is.
tavik_status get_tach_id_from_index(i2c_dev* ctrl, uint32_t dhndl, uint32_t tach, uint8_t* tach_id);
// The colour (a led_color) of LED `led_name` of module `shndl` (255 the chassis root).
tavik_status mi_set_led(mi_handle* handle, uint32_t shndl, const char* led_name, uint32_t color);
// The expander's direction and output registers written from its pin table.
tavik_status mi_init_gpio(mi_handle* handle, uint32_t dhndl);
// Drives output pin `pin` of the expander (any pin name on a CPLD) to `value`.
tavik_status mi_set_gpio_pin(mi_handle* handle, uint32_t dhndl, const char* pin, uint8_t value);

// ---- Counts, management side and slots ----
tavik_status mi_get_num_of_detachable_subsystems(mi_handle* handle, int32_t* count);
tavik_status mi_get_num_of_detachable_i2c_devs(mi_handle* handle, int32_t* count);
// The side value kept in the root's status.
tavik_status mi_get_mgmt_side(mi_handle* handle, int32_t* side);
// 0 on a system with one management board, else 1 or 2 by the side.
tavik_status mi_get_slot_number(mi_handle* handle, uint8_t* slot);
// The slot number read through the slot-number pin of `subsys` (the root when null), from 1;
// TAVIK_NOT_EXIST_SUBSYS for an absent module, TAVIK_UNSUPPORTED_SUBSYS without such a pin.
tavik_status mi_get_slot_num_wv(mi_handle* handle, subsystem* subsys, uint8_t* slot);
// Not there: prints its notice and answers TAVIK_ERROR, writing nothing.
tavik_status mi_get_ports_subsystems(mi_handle* handle, uint32_t* shndls, int32_t* count);

// ---- Switch ASICs and the open mode ----
// The handle of the module's own switch ASIC device (named "ZM109");
// TAVIK_UNSUPPORTED_SUBSYS when it has none.
tavik_status mi_get_main_orvn_dev(mi_handle* handle, uint32_t shndl, uint32_t* dhndl);
// 0 when the device is a switch ASIC.
tavik_status mi_is_orvn_dev(i2c_dev* dev);
// 1 when the tree was opened as the bus master (in full).
tavik_status mi_is_master_open(mi_handle* handle, uint8_t* master);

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
// Without `blocks`, *count becomes the number of blocks of the chassis FRU. With them, every
// block is copied when `room` holds them all, and *count is their number; when it does not,
// nothing is copied, *count is still the number needed, and the answer is TAVIK_ERROR.
tavik_status mi_get_system_all_fru_fields(mi_handle* handle, fru_block_fields* blocks, int32_t room,
                                          int32_t* count);
// The chassis FRU field "UID1" as it is stored (no byte reordering).
tavik_status mi_get_system_sys_img_guid(mi_handle* handle, uint64_t* guid);
// The identifiers of the module `shndl` (255: the chassis, from the chassis FRU) from the FRU
// read at open; TAVIK_NOT_EXIST_SUBSYS for an absent module. A failed read of the chassis FRU
// fails every module; a failed read of the module's own FRU fails the module.
tavik_status mi_get_subsystem_macs(mi_handle* handle, uint32_t shndl, int32_t* rec_count,
                                   mac_grp_info* records);
