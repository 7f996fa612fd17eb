#pragma once

// Finding and describing what the open tree holds: devices and modules by name, alias and
// handle, the system type and FRU, and single attributes through two generic getters.
// Strings handed out point into the tree's records; the caller neither copies nor frees
// them. Nothing here locks the handle: the calls read the tree in place.

#include <cstdint>

#include "access/record/i2c_dev.h"
#include "common/status.h"

struct mi_handle;
struct subsystem;
struct fru_block_fields;
struct fru_field;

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

// ---- Lists ----
//
// The count is in and out: with an array it says the room in elements; it comes back as the
// number of elements of the list. Without an array the call only counts. An element that
// does not fit ends the list with TAVIK_ERROR and the count of those written.

// Handles of the devices of the subtree: the module's own in index order, then each child's.
tavik_status mi_list_devs(mi_handle* handle, uint32_t shndl, uint32_t* dhndls, int32_t* count);
tavik_status mi_list_devs_by_type(mi_handle* handle, uint32_t shndl, uint32_t type, uint32_t* dhndls,
                                  int32_t* count);
// Hierarchical names of the devices of the subtree of `subsys` (the root when null).
tavik_status mi_list_devs_names(mi_handle* handle, subsystem* subsys, const char** names, int32_t* count);
// The start handle as given, then the subsystems below it; the count includes the start.
tavik_status mi_list_subsystems(mi_handle* handle, uint32_t shndl, uint32_t* shndls, int32_t* count);
// Hierarchical names of the subsystems below `subsys` (the root when null), without it.
tavik_status mi_list_subsystems_names(mi_handle* handle, subsystem* subsys, const char** names,
                                      int32_t* count);
// Devices whose capability set shares a bit with `mask`; the room is also bounded by
// ST_MAX_CAPABLE_DEVS.
tavik_status mi_get_devs_for_capability(mi_handle* handle, uint32_t shndl, uint32_t mask, uint32_t* dhndls,
                                        int32_t* count);
// As above with the room given as `max`: *count counts the matches (all of them without an
// array), *written the handles stored.
tavik_status mi_get_devs_for_capabilities(mi_handle* handle, uint32_t shndl, uint32_t mask, int32_t max,
                                          uint32_t* dhndls, int32_t* count, int32_t* written);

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
tavik_status mi_get_subsystem_is_present(mi_handle* handle, uint32_t shndl, uint8_t* present);
tavik_status mi_get_subsystem_type(mi_handle* handle, uint32_t shndl, uint32_t* type);
tavik_status mi_get_subsystem_is_detachable(mi_handle* handle, uint32_t shndl, uint8_t* detachable);
tavik_status mi_get_subsystem_is_fatal(mi_handle* handle, uint32_t shndl, uint8_t* fatal);
tavik_status mi_get_subsystem_hw_rev(mi_handle* handle, uint32_t shndl, uint8_t* rev);
tavik_status mi_get_subsystem_is_powered_on(mi_handle* handle, uint32_t shndl, uint8_t* powered);
tavik_status mi_get_subsystem_is_ignored(mi_handle* handle, uint32_t shndl, uint8_t* ignored);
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
tavik_status mi_get_subsystem_fatal_reason(mi_handle* handle, uint32_t shndl, uint8_t* reason);
// The field named in `field` of a present module's FRU; TAVIK_NOT_EXIST_SUBSYS when the
// module is absent.
tavik_status mi_get_subsystem_fru_field(mi_handle* handle, uint32_t shndl, fru_field* field);
// `subsys` (the root when null) into *resolved; TAVIK_NOT_EXIST_SUBSYS unless it is present.
tavik_status mi_common_get(mi_handle* handle, subsystem* subsys, subsystem** resolved);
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
