#pragma once

// Finding and describing what the open tree holds: devices and modules by name, alias and
// handle, the system type and FRU, and single attributes through two generic getters.
// Strings handed out point into the tree's records; the caller neither copies nor frees
// them. Nothing here locks the handle: the calls read the tree in place.

#include <cstdint>

#include "access/i2c_dev.h"
#include "common/status.h"

struct mi_handle;
struct subsystem;
struct fru_block_fields;

using mi_subsystem_getter = tavik_status (*)(subsystem* subsys, void* out);

// ---- Look-up by name ----

// The device of that hierarchical name anywhere in the tree; TAVIK_NOT_EXIST_DEV when none.
tavik_status mi_get_dev_by_name(mi_handle* handle, const char* name, uint32_t* dhndl);
// The display name of the root's direct child with that alias.
tavik_status mi_get_subsystem_name_by_alias(mi_handle* handle, const char* alias, const char** name);
// Only the root's name selects anything; every name answers the root's alias.
tavik_status mi_get_subsystem_alias_by_name(mi_handle* handle, const char* name, const char** alias);
// The root for its own name, else a direct child of the root by hierarchical name.
tavik_status mi_get_subsystem_by_name(mi_handle* handle, const char* name, uint32_t* shndl);

// ---- System-wide ----

// The type stored at open, 65 and 66 included.
tavik_status mi_get_system_int_type(mi_handle* handle, int32_t* type);
// The stored type for a tree opened in full; after an open without modules the system that
// the root's board belongs to, TAVIK_UNSUPPORTED_SYS (and 66) when the board names none.
tavik_status mi_get_system_type(mi_handle* handle, int32_t* type);
tavik_status mi_get_root_subsystem(mi_handle* handle, uint32_t* shndl);
tavik_status mi_get_root_hier_name(subsystem* subsys, const char** name);
// The handle's own blocks (freed at its close), or the failed status of their read.
tavik_status mi_get_system_fru(mi_handle* handle, fru_block_fields** blocks, int32_t* count);

// ---- Generic getters and their bound wrappers ----

tavik_status mi_get_subsystem_gen(mi_handle* handle, uint32_t shndl, void* out, mi_subsystem_getter getter);
tavik_status mi_get_i2c_dev_gen(mi_handle* handle, uint32_t dhndl, void* out, id_dev_getter getter);

tavik_status mi_get_subsystem_hier_name(mi_handle* handle, uint32_t shndl, const char** name);
tavik_status mi_get_subsystem_display_name(mi_handle* handle, uint32_t shndl, const char** name);
tavik_status mi_get_subsystem_alias_name(mi_handle* handle, uint32_t shndl, const char** alias);
tavik_status mi_get_subsystem_num_of_ext_ports(mi_handle* handle, uint32_t shndl, int32_t* count);
tavik_status mi_get_subsystem_last_power_status(mi_handle* handle, uint32_t shndl, uint8_t* status);
tavik_status mi_get_subsystem_is_bad_fru(mi_handle* handle, uint32_t shndl, uint8_t* bad);
tavik_status mi_get_subsystem_delta_power_consumption(mi_handle* handle, uint32_t shndl, int32_t* delta);

tavik_status mi_get_i2c_dev_hier_name(mi_handle* handle, uint32_t dhndl, const char** name);
tavik_status mi_get_i2c_dev_present(mi_handle* handle, uint32_t dhndl, uint8_t* present);
tavik_status mi_get_i2c_dev_type(mi_handle* handle, uint32_t dhndl, uint32_t* type);
tavik_status mi_get_i2c_dev_slv_addr(mi_handle* handle, uint32_t dhndl, uint8_t* addr);
tavik_status mi_get_i2c_dev_addr_width(mi_handle* handle, uint32_t dhndl, uint8_t* width);
tavik_status mi_get_i2c_dev_desc(mi_handle* handle, uint32_t dhndl, const char** desc);
tavik_status mi_get_i2c_dev_parent_subsystem_rec(mi_handle* handle, uint32_t dhndl, subsystem** subsys);

// ---- Further per-subsystem and per-device calls ----

// 0 for a device that is always there; any other detachable code is refused with
// TAVIK_INT_ERROR and left in *flag.
tavik_status mi_get_i2c_dev_detachable(mi_handle* handle, uint32_t dhndl, uint8_t* flag);
// Always slot 0, whatever the handle.
tavik_status mi_get_subsystem_slot_number(mi_handle* handle, uint32_t shndl, uint8_t* slot);
tavik_status mi_set_subsystem_last_power_status(mi_handle* handle, uint32_t shndl, uint32_t status);
// Stores the low byte as the present flag.
tavik_status mi_set_subsystem_presence_status(mi_handle* handle, uint32_t shndl, uint32_t present);
// The module's FRU blocks, owned by the tree record.
tavik_status mi_get_susbsystem_fru(mi_handle* handle, uint32_t shndl, fru_block_fields** blocks,
                                   int32_t* count);
// The number of switch ASICs goes out first, so it stays written when the index read fails.
tavik_status mi_get_subsystem_asic_idx_num(mi_handle* handle, uint32_t shndl, uint8_t* first, uint8_t* num);
// A raw read of the device's registers, with no presence check.
tavik_status mi_read_dev_addr(mi_handle* handle, uint32_t dhndl, uint32_t offset, uint32_t length,
                              uint8_t* buf);
tavik_status mi_get_parent_bus_num(mi_handle* handle, uint32_t dhndl, uint16_t* bus);
// The subsystem handle inside the device handle, without looking at the tree.
tavik_status mi_get_i2c_dev_parent_subsystem(mi_handle* handle, uint32_t dhndl, uint32_t* shndl);
tavik_status mi_get_device_capabilities(mi_handle* handle, uint32_t dhndl, uint32_t* caps);
