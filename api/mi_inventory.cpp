/*
 * Answers questions about the open tree by turning a handle, name or alias into a subsystem or
 * device record and running a tree or device accessor on it. The single-value calls share two
 * generic functions, which check the arguments, resolve the handle from the root and call the
 * accessor through a typed adapter. List calls with an array take its room from *count or a
 * separate maximum and report through *count. Names and FRU blocks leave as pointers, with no copy
 * made here. The code does not lock the handle's mutex, so a caller that needs a stable tree
 * during a refresh must arrange that itself.
 */
#include "api/mi_inventory.h"

#include <algorithm>
#include <cstring>

#include "access/device/dev_cap.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "common/log.h"
#include "tree/st_dev_access.h"
#include "tree/st_device_services.h"
#include "tree/st_inventory.h"
#include "tree/st_module_power.h"
#include "tree/st_open.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"

namespace {

// The device layer's accessors take a const record and a typed output; the generic getter
// hands both over untyped.
template <class T, tavik_status (*Get)(const i2c_dev*, T*)>
tavik_status dev_getter(i2c_dev* dev, void* out) {
    // The cast restores the type that the void pointer hides, so out has to point to a T. For a
    // name T is const char*, and the caller passes a const char**.
    return Get(dev, static_cast<T*>(out));
}

// The accessor is a template argument rather than a captured value, so each instantiation is an
// ordinary function whose address can be passed as the getter.
template <class T, tavik_status (*Get)(subsystem*, T*)>
tavik_status subsys_getter(subsystem* subsys, void* out) {
    return Get(subsys, static_cast<T*>(out));
}

// Follows the same contract as dev_getter, with out pointing to a subsystem pointer.
tavik_status get_parent_subsystem(i2c_dev* dev, void* out) {
    return id_get_parent_subsystem(dev, static_cast<subsystem**>(out));
}

tavik_status resolve_subsys(mi_handle* handle, uint32_t shndl, subsystem** subsys) {
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, subsys));
    return TAVIK_OK;
}

// A call without an array only counts: the count it brings is no room, whatever its value.
int32_t room_of(const void* array, int32_t count) {
    return array ? count : 0;
}

tavik_status resolve_dev(mi_handle* handle, uint32_t dhndl, i2c_dev** dev) {
    CHECK_RC(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, dev));
    return TAVIK_OK;
}

// The system a board belongs to when the tree holds that board alone.
struct board_system {
    uint32_t board;
    int32_t system;
};
// mi_get_system_type takes the first row whose board matches, so a board should appear once.
// Several boards may share a system: SUBSYS_ZM114 and SUBSYS_CPU_X86 both give SYS_ZM115, so a
// system does not identify its board.
constexpr board_system k_board_systems[] = {
    {SUBSYS_ZM102_MGMT, SYS_ZM102},    {SUBSYS_ZM114, SYS_ZM115}, {SUBSYS_CPU_X86, SYS_ZM115},
    {SUBSYS_CPU_X86_COMEX, SYS_ZM115}, {SUBSYS_ZM164, SYS_ZM165}, {SUBSYS_ZM180, SYS_ZM181},
};

}  // namespace

// ---- Look-up by name ----

tavik_status mi_get_dev_by_name(mi_handle* handle, const char* name, uint32_t* dhndl) {
    CHECK_PARAM(handle);
    CHECK_PARAM(name);
    CHECK_PARAM(dhndl);
    i2c_dev* dev = nullptr;
    int32_t count = 0;
    // st_access_db handles several kinds of request, and DB_FIND_DEV selects the search by name.
    // The count only satisfies its signature and is not used afterwards.
    CHECK_RC(st_access_db(handle->root, &dev, &count, name, DB_FIND_DEV, 0));
    return id_get_dev_hndl(dev, dhndl);
}

tavik_status mi_get_subsystem_name_by_alias(mi_handle* handle, const char* alias, const char** name) {
    CHECK_PARAM(handle);
    CHECK_PARAM(alias);
    CHECK_PARAM(name);
    uint32_t shndl = 0;
    CHECK_RC(st_get_subsystem_hndl_by_alias(handle->root, alias, &shndl));
    subsystem* subsys = nullptr;
    // The alias search yields a handle, not a record, so a second look-up is needed before the
    // display name can be read.
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    return st_get_display_name(subsys, name);
}

tavik_status mi_get_subsystem_alias_by_name(mi_handle* handle, const char* name, const char** alias) {
    CHECK_PARAM(handle);
    CHECK_PARAM(name);
    CHECK_PARAM(alias);
    const char* root_name = nullptr;
    CHECK_RC(st_get_hier_name(handle->root, &root_name));
    // No caller asks for another name; one that does gets the root as well.
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, ROOT_SHNDL, &subsys));
    return st_get_alias_name(subsys, alias);
}

tavik_status mi_get_subsystem_by_name(mi_handle* handle, const char* name, uint32_t* shndl) {
    CHECK_PARAM(handle);
    CHECK_PARAM(name);
    CHECK_PARAM(shndl);
    const char* root_name = nullptr;
    CHECK_RC(st_get_hier_name(handle->root, &root_name));
    // The root is compared by its exact name before the tree is searched. A root without a name
    // skips the comparison, since strcmp must not be given null, and the search then decides
    // alone.
    if (root_name && strcmp(root_name, name) == 0)
        return st_get_subsystem_hndl(handle->root, shndl);
    return st_get_subsytem_by_name(handle->root, name, shndl);
}

// ---- Lists ----

tavik_status mi_list_devs(mi_handle* handle, uint32_t shndl, uint32_t* dhndls, int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    // room_of is evaluated before the call starts, so the incoming *count is taken as the array's
    // room even though the same variable then receives the result.
    return st_db_devs_list(subsys, dhndls, count, room_of(dhndls, *count));
}

tavik_status mi_list_devs_by_type(mi_handle* handle, uint32_t shndl, uint32_t type, uint32_t* dhndls,
                                  int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    return st_list_devs_by_type(subsys, type, dhndls, count, room_of(dhndls, *count));
}

tavik_status mi_list_devs_names(mi_handle* handle, subsystem* subsys, const char** names, int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    // A null subsystem means the whole tree. The handle serves only to supply that root, and a
    // given record is used without checking that it belongs to this handle.
    return st_db_devs_names_list(subsys ? subsys : handle->root, names, count, room_of(names, *count));
}

tavik_status mi_list_subsystems(mi_handle* handle, uint32_t shndl, uint32_t* shndls, int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    // The room is saved first because the tree call below overwrites *count with its result.
    int32_t room = *count;
    if (shndls) {
        // The start handle needs a slot of its own, so an array with no room is refused here
        // before anything is written to it.
        if (room < 1) {
            *count = 0;
            return TAVIK_ERROR;
        }
        // The start handle is stored before it is resolved. If it turns out to be unknown, element
        // 0 is already written and *count still holds the room, so callers must test the status
        // before reading either.
        shndls[0] = shndl;
    }
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    // The tree fills the array from element 1 and gets one slot less. With room 4 it may store 3
    // handles; if it reports 2, the final count is 3. With room 1 it gets no room at all, and when
    // it answers TAVIK_ERROR with count 0 the caller still sees 1. A call without an array adds
    // the start handle in the same way.
    tavik_status rc =
        st_db_subsystems_list(subsys, shndls ? shndls + 1 : nullptr, count, shndls ? room - 1 : 0);
    // The start handle is in the array already, so it counts when the rest ran out of room.
    if (rc == TAVIK_OK || (rc == TAVIK_ERROR && shndls))
        ++*count;
    CHECK_RC(rc);
    return TAVIK_OK;
}

tavik_status mi_list_subsystems_names(mi_handle* handle, subsystem* subsys, const char** names,
                                      int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    return st_db_subsystems_names_list(subsys ? subsys : handle->root, names, count, room_of(names, *count));
}

tavik_status mi_get_devs_for_capability(mi_handle* handle, uint32_t shndl, uint32_t mask, uint32_t* dhndls,
                                        int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    // Counting without an array goes through a separate tree call, and the incoming *count is not
    // used as a limit.
    if (!dhndls)
        return st_get_devs_for_capability(subsys, mask, nullptr, count);
    int32_t written = 0;
    // The limit is the smaller of the caller's room and ST_MAX_CAPABLE_DEVS, so a larger array
    // does not raise it. It is computed before the call, which then reuses *count for its result.
    tavik_status rc = st_get_devs_for_capabilities(subsys, mask, std::min(*count, ST_MAX_CAPABLE_DEVS),
                                                   dhndls, count, &written);
    // On success *count stays as the tree set it. On failure it is replaced by the number of
    // handles actually stored, so the caller knows how much of the array is valid.
    if (rc != TAVIK_OK)
        *count = written;
    return rc;
}

tavik_status mi_get_devs_for_capabilities(mi_handle* handle, uint32_t shndl, uint32_t mask, int32_t max,
                                          uint32_t* dhndls, int32_t* count, int32_t* written) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    CHECK_PARAM(written);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    // Unlike mi_get_devs_for_capability, this variant passes the caller's maximum on without a cap
    // and returns the count and the number written separately, whatever the status.
    return st_get_devs_for_capabilities(subsys, mask, max, dhndls, count, written);
}

// ---- System-wide ----

tavik_status mi_get_system_int_type(mi_handle* handle, int32_t* type) {
    CHECK_PARAM(handle);
    CHECK_PARAM(type);
    *type = handle->system_type;
    return TAVIK_OK;
}

tavik_status mi_get_system_type(mi_handle* handle, int32_t* type) {
    CHECK_PARAM(handle);
    CHECK_PARAM(type);
    uint8_t full_open = 0;
    CHECK_RC(st_get_full_open(handle->root, &full_open));
    // The type stored in the handle is used only when the root is fully open. Otherwise the answer
    // is derived from the root's board type through the table.
    if (full_open)
        return mi_get_system_int_type(handle, type);
    uint32_t board = 0;
    CHECK_RC(st_get_type(handle->root, &board));
    // A root of type SUBSYS_ZM164, for example, stops at its row and gives SYS_ZM165.
    for (const board_system& row : k_board_systems) {
        if (row.board == board) {
            *type = row.system;
            return TAVIK_OK;
        }
    }
    *type = SYS_UNKNOWN;
    // The output is set to SYS_UNKNOWN as well as the error being returned, so it never keeps a
    // stale value on this path.
    return TAVIK_UNSUPPORTED_SYS;
}

tavik_status mi_get_root_subsystem(mi_handle* handle, uint32_t* shndl) {
    CHECK_PARAM(handle);
    CHECK_PARAM(shndl);
    return st_get_subsystem_hndl(handle->root, shndl);
}

tavik_status mi_get_root_hier_name(subsystem* subsys, const char** name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    return st_get_hier_name(subsys, name);
}

tavik_status mi_get_system_fru(mi_handle* handle, fru_block_fields** blocks, int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(blocks);
    CHECK_PARAM(count);
    // The read was made at open and its status kept, so a failure then is returned again by each
    // call, with both outputs untouched. On success the blocks still belong to the handle: callers
    // must not free them or use them after the close.
    CHECK_RC(handle->sys_fru_status);
    *blocks = handle->sys_fru;
    *count = handle->sys_fru_count;
    return TAVIK_OK;
}

// ---- Generic getters ----

tavik_status mi_get_subsystem_gen(mi_handle* handle, uint32_t shndl, void* out, mi_subsystem_getter getter) {
    // These checks serve the thin wrappers below, which pass their pointers on unchecked. A null
    // output is therefore refused before the tree is searched.
    CHECK_PARAM(handle);
    CHECK_PARAM(out);
    CHECK_PARAM(getter);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    return getter(subsys, out);
}

tavik_status mi_get_i2c_dev_gen(mi_handle* handle, uint32_t dhndl, void* out, id_dev_getter getter) {
    CHECK_PARAM(handle);
    CHECK_PARAM(out);
    CHECK_PARAM(getter);
    i2c_dev* dev = nullptr;
    // An unknown device handle ends the call here, so the getter is not run and the output keeps
    // its old value.
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return getter(dev, out);
}

// In this wrapper and those that follow, the template's type has to equal what the last parameter
// points to. The compiler cannot check this through the void pointer: a uint32_t getter given the
// address of a uint8_t would compile and write four bytes into one.
tavik_status mi_get_subsystem_hier_name(mi_handle* handle, uint32_t shndl, const char** name) {
    return mi_get_subsystem_gen(handle, shndl, name, subsys_getter<const char*, st_get_hier_name>);
}

tavik_status mi_get_subsystem_display_name(mi_handle* handle, uint32_t shndl, const char** name) {
    return mi_get_subsystem_gen(handle, shndl, name, subsys_getter<const char*, st_get_display_name>);
}

tavik_status mi_get_subsystem_alias_name(mi_handle* handle, uint32_t shndl, const char** alias) {
    return mi_get_subsystem_gen(handle, shndl, alias, subsys_getter<const char*, st_get_alias_name>);
}

tavik_status mi_get_subsystem_is_present(mi_handle* handle, uint32_t shndl, uint8_t* present) {
    return mi_get_subsystem_gen(handle, shndl, present, subsys_getter<uint8_t, st_get_is_present>);
}

tavik_status mi_get_subsystem_type(mi_handle* handle, uint32_t shndl, uint32_t* type) {
    return mi_get_subsystem_gen(handle, shndl, type, subsys_getter<uint32_t, st_get_type>);
}

tavik_status mi_get_subsystem_is_detachable(mi_handle* handle, uint32_t shndl, uint8_t* detachable) {
    return mi_get_subsystem_gen(handle, shndl, detachable, subsys_getter<uint8_t, st_get_is_detachable>);
}

tavik_status mi_get_subsystem_is_fatal(mi_handle* handle, uint32_t shndl, uint8_t* fatal) {
    return mi_get_subsystem_gen(handle, shndl, fatal, subsys_getter<uint8_t, st_get_is_fatal>);
}

tavik_status mi_get_subsystem_hw_rev(mi_handle* handle, uint32_t shndl, uint8_t* rev) {
    return mi_get_subsystem_gen(handle, shndl, rev, subsys_getter<uint8_t, st_get_hw_rev>);
}

tavik_status mi_get_subsystem_is_powered_on(mi_handle* handle, uint32_t shndl, uint8_t* powered) {
    return mi_get_subsystem_gen(handle, shndl, powered, subsys_getter<uint8_t, st_get_is_powered_on>);
}

tavik_status mi_get_subsystem_is_ignored(mi_handle* handle, uint32_t shndl, uint8_t* ignored) {
    return mi_get_subsystem_gen(handle, shndl, ignored, subsys_getter<uint8_t, st_get_is_ignored>);
}

tavik_status mi_get_subsystem_num_of_ext_ports(mi_handle* handle, uint32_t shndl, int32_t* count) {
    return mi_get_subsystem_gen(handle, shndl, count, subsys_getter<int32_t, st_get_num_of_ext_ports>);
}

tavik_status mi_get_subsystem_last_power_status(mi_handle* handle, uint32_t shndl, uint8_t* status) {
    return mi_get_subsystem_gen(handle, shndl, status, subsys_getter<uint8_t, st_get_last_power_status>);
}

tavik_status mi_get_subsystem_is_bad_fru(mi_handle* handle, uint32_t shndl, uint8_t* bad) {
    return mi_get_subsystem_gen(handle, shndl, bad, subsys_getter<uint8_t, st_get_is_bad_fru>);
}

tavik_status mi_get_subsystem_delta_power_consumption(mi_handle* handle, uint32_t shndl, int32_t* delta) {
    return mi_get_subsystem_gen(handle, shndl, delta,
                                subsys_getter<int32_t, st_get_subsystem_delta_power_consumption>);
}

tavik_status mi_get_i2c_dev_hier_name(mi_handle* handle, uint32_t dhndl, const char** name) {
    return mi_get_i2c_dev_gen(handle, dhndl, name, dev_getter<const char*, id_get_hier_name>);
}

tavik_status mi_get_i2c_dev_present(mi_handle* handle, uint32_t dhndl, uint8_t* present) {
    return mi_get_i2c_dev_gen(handle, dhndl, present, dev_getter<uint8_t, id_get_present>);
}

tavik_status mi_get_i2c_dev_type(mi_handle* handle, uint32_t dhndl, uint32_t* type) {
    return mi_get_i2c_dev_gen(handle, dhndl, type, dev_getter<uint32_t, id_get_type>);
}

tavik_status mi_get_i2c_dev_slv_addr(mi_handle* handle, uint32_t dhndl, uint8_t* addr) {
    return mi_get_i2c_dev_gen(handle, dhndl, addr, dev_getter<uint8_t, id_get_slv_addr>);
}

tavik_status mi_get_i2c_dev_addr_width(mi_handle* handle, uint32_t dhndl, uint8_t* width) {
    return mi_get_i2c_dev_gen(handle, dhndl, width, dev_getter<uint8_t, id_get_addr_width>);
}

tavik_status mi_get_i2c_dev_desc(mi_handle* handle, uint32_t dhndl, const char** desc) {
    return mi_get_i2c_dev_gen(handle, dhndl, desc, dev_getter<const char*, id_get_desc>);
}

// Hands out the record itself, for callers that go on working with the tree.
// mi_get_i2c_dev_parent_subsystem gives the parent's handle instead.
tavik_status mi_get_i2c_dev_parent_subsystem_rec(mi_handle* handle, uint32_t dhndl, subsystem** subsys) {
    return mi_get_i2c_dev_gen(handle, dhndl, subsys, get_parent_subsystem);
}

// ---- Further per-subsystem and per-device calls ----

tavik_status mi_get_i2c_dev_detachable(mi_handle* handle, uint32_t dhndl, uint8_t* flag) {
    CHECK_PARAM(flag);
    CHECK_RC(mi_get_i2c_dev_gen(handle, dhndl, flag, dev_getter<uint8_t, id_get_detachable>));
    // Four stored values are accepted and all are reported as 0, so a successful call always
    // yields 0. A stored 17 becomes 0, while a 5 is logged and fails with TAVIK_INT_ERROR, leaving
    // 5 in *flag.
    switch (*flag) {
    case 0:
    case 2:
    case 17:
    case 32:
        *flag = 0;
        return TAVIK_OK;
    default:
        TAVIK_LOG_E("Illegal is_detachble filed (%d) on device %d\n", *flag, dhndl);
        return TAVIK_INT_ERROR;
    }
}

// The answer is 0 for any module. Neither the handle nor the subsystem number is looked at, so an
// unknown module also succeeds.
tavik_status mi_get_subsystem_slot_number(mi_handle* /*handle*/, uint32_t /*shndl*/, uint8_t* slot) {
    CHECK_PARAM(slot);
    *slot = 0;
    return TAVIK_OK;
}

tavik_status mi_get_subsystem_fatal_reason(mi_handle* handle, uint32_t shndl, uint8_t* reason) {
    return mi_get_subsystem_gen(handle, shndl, reason, subsys_getter<uint8_t, st_get_fatal_reason>);
}

tavik_status mi_get_subsystem_fru_field(mi_handle* handle, uint32_t shndl, fru_field* field) {
    CHECK_PARAM(field);
    uint8_t present = 0;
    // A failed presence query and an absent module give the same answer. Even a null handle or an
    // unknown number is thus reported as TAVIK_NOT_EXIST_SUBSYS rather than with its own code.
    if (mi_get_subsystem_is_present(handle, shndl, &present) != TAVIK_OK || !present)
        return TAVIK_NOT_EXIST_SUBSYS;
    return mi_get_subsystem_gen(handle, shndl, field, subsys_getter<fru_field, st_get_subsystem_vpd_field>);
}

tavik_status mi_common_get(mi_handle* handle, subsystem* subsys, subsystem** resolved) {
    CHECK_PARAM(handle);
    CHECK_PARAM(resolved);
    *resolved = subsys ? subsys : handle->root;
    uint32_t shndl = 0;
    // The record is turned back into its handle number because the presence getter looks modules
    // up by number. *resolved is already set at this point, so a nonnull result does not mean that
    // the module is present.
    CHECK_RC(st_get_subsystem_hndl(*resolved, &shndl));
    uint8_t present = 0;
    if (mi_get_subsystem_is_present(handle, shndl, &present) != TAVIK_OK || !present)
        return TAVIK_NOT_EXIST_SUBSYS;
    return TAVIK_OK;
}

tavik_status mi_set_subsystem_last_power_status(mi_handle* handle, uint32_t shndl, uint32_t status) {
    CHECK_PARAM(handle);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    // Only the low eight bits reach the tree: 0x101 would be stored as 1, so callers must keep the
    // status within a byte.
    return st_set_last_power_status(subsys, static_cast<uint8_t>(status));
}

tavik_status mi_set_subsystem_presence_status(mi_handle* handle, uint32_t shndl, uint32_t present) {
    CHECK_PARAM(handle);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    // The same narrowing applies here, and 0x100 would arrive as 0, meaning that a nonzero
    // argument can turn into a zero presence.
    return st_set_presence_status(subsys, static_cast<uint8_t>(present));
}

tavik_status mi_get_susbsystem_fru(mi_handle* handle, uint32_t shndl, fru_block_fields** blocks,
                                   int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(blocks);
    CHECK_PARAM(count);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    // The blocks come from the module's record in the tree, whereas mi_get_system_fru returns the
    // chassis blocks kept in the handle.
    return st_get_fru(subsys, blocks, count);
}

tavik_status mi_get_subsystem_asic_idx_num(mi_handle* handle, uint32_t shndl, uint8_t* first, uint8_t* num) {
    CHECK_PARAM(handle);
    CHECK_PARAM(first);
    CHECK_PARAM(num);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, &subsys));
    uint32_t asics = 0;
    // The count arrives as 32 bits and is narrowed to a byte for *num. *num is written before the
    // index is looked up, so when that second look-up fails it has already changed.
    CHECK_RC(st_get_num_of_orvn_devs(subsys, &asics));
    *num = static_cast<uint8_t>(asics);
    CHECK_RC(st_get_asic_idx(subsys, first));
    const char* display = nullptr;
    // The name is wanted only for the log line, so its status is ignored and a null is printed as
    // an empty string. A missing name must not fail a query whose results are already complete.
    st_get_display_name(subsys, &display);
    TAVIK_LOG_D("%s Subsystem %s has %d orvn_devs, first asic_idx %d\n", __func__, display ? display : "",
                int(asics), int(*first));
    return TAVIK_OK;
}

tavik_status mi_read_dev_addr(mi_handle* handle, uint32_t dhndl, uint32_t offset, uint32_t length,
                              uint8_t* buf) {
    CHECK_PARAM(handle);
    CHECK_PARAM(buf);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    // Offset and length are passed on without a range check here, and buf has to hold length
    // bytes.
    return id_read_addr(dev, offset, buf, length);
}

tavik_status mi_get_parent_bus_num(mi_handle* handle, uint32_t dhndl, uint16_t* bus) {
    CHECK_PARAM(handle);
    CHECK_PARAM(bus);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return id_get_parent_bus_num(dev, bus);
}

tavik_status mi_get_i2c_dev_parent_subsystem(mi_handle* /*handle*/, uint32_t dhndl, uint32_t* shndl) {
    CHECK_PARAM(shndl);
    // The parent is worked out from the device handle alone, without the tree. The call therefore
    // works with a null management handle and does not show that the device exists in an open
    // tree.
    return id_get_parent_hndl_by_dev_hndl(dhndl, shndl);
}

tavik_status mi_get_device_capabilities(mi_handle* handle, uint32_t dhndl, uint32_t* caps) {
    CHECK_PARAM(handle);
    CHECK_PARAM(caps);
    i2c_dev* dev = nullptr;
    // The device is resolved against the open tree first, so an unknown handle fails before the
    // device layer is asked and *caps is left as it was.
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return id_get_dev_cap(dev, caps);
}
