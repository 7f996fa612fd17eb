#pragma once

// The management interface's CPLD calls: raw register access by device handle, named
// registers of the top-of-rack CPLD, the CPLDs of a module and of the whole system with their
// versions, part numbers, upgrade mode and field upgrade, the ASIC health and the fan
// direction a CPLD reports, and whether the system is a fixed one.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct mi_handle;

// One subsystem's line of a system-wide listing: its CPLDs (or regulators) and one byte each
// (a version, or a regulator status).
struct system_comp_entry {
    const char* name;  // the tree's text: the slot's name, empty for the root
    uint32_t hndl;     // 255 for the root
    uint8_t values[DEV_NAME_LIST_MAX];
    dev_name_list list;
};

// One byte at `offset` of the device, no presence check.
tavik_status mi_cpld_get(mi_handle* handle, uint32_t dhndl, uint16_t offset, uint8_t* value);
tavik_status mi_cpld_set(mi_handle* handle, uint32_t dhndl, uint16_t offset, uint8_t value);
// The CPLD devices of the module itself (not of its children).
tavik_status mi_cpld_get_total_num(mi_handle* handle, uint32_t shndl, uint8_t* count);
// CPLD `cpld_num` (1 to the number the root's board names) of the root.
tavik_status mi_cpld_get_version(mi_handle* handle, uint8_t cpld_num, uint8_t* version);
tavik_status mi_cpld_get_pn(mi_handle* handle, uint8_t cpld_num, uint16_t* pn);
// The number is checked as above, but the register is always that of the board's first CPLD.
tavik_status mi_cpld_set_upgrade(mi_handle* handle, uint8_t cpld_num, uint8_t enable);
tavik_status mi_get_cpld_version(mi_handle* handle, uint32_t shndl, const char* cpld_name, uint8_t* version);
tavik_status mi_get_all_cplds(mi_handle* handle, uint32_t shndl, dev_name_list* list);
// The root's entry, then one per present, powered module with CPLD management; at most `max`
// entries (one more is refused with TAVIK_BAD_PARAMS, those written kept).
tavik_status mi_get_all_system_cplds(mi_handle* handle, int32_t max, uint32_t* count,
                                     system_comp_entry* entries);
tavik_status mi_update_cpld(mi_handle* handle, uint32_t shndl, const char* cpld_name, const char* image_path);
// On the top-of-rack CPLD: `op` 0 reads the named register into *value, 1 writes it, 2 writes
// it keeping the register's bits under `mask`; another op does nothing.
tavik_status mi_cpld_write_reg_with_mask(mi_handle* handle, const char* reg_name, uint32_t op, uint8_t mask,
                                         uint8_t* value);
// Flips the named register's bits outside `mask`.
tavik_status mi_cpld_toggle_reg(mi_handle* handle, const char* reg_name, uint8_t mask, uint32_t unused);
// The switch health (an asic_health value) of the module's ASIC `asic_index`, its index among
// the tree's ASICs, read from the board's health pins.
tavik_status mi_get_sw_health(mi_handle* handle, uint32_t shndl, uint32_t* health, uint32_t asic_index);
// Fan 1 to 8 of the board: a fan_direction.
tavik_status mi_cpld_get_fan_direction(mi_handle* handle, uint8_t fan_index, uint32_t* direction);
// Answers 0 whatever the tree said; *fixed is 1 for the fixed systems.
tavik_status mi_is_fixed(mi_handle* handle, int32_t* fixed);
