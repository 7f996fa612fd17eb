/*
 * Answers questions about a subsystem record, mostly from fields filled in earlier, so many calls
 * are a parameter check and a copy of one value. The FRU calls differ in ownership: some lend the
 * record's own blocks, while the device and system EEPROM calls hand out blocks that the caller
 * must free. The system EEPROM call picks its source in steps, from the system-image device down
 * to the board's own FRU. Lookups by name and by alias share one search over the direct children
 * and differ only in the test they pass to it.
 */
#include "tree/st_inventory.h"

#include <cstring>

#include "access/fru/fru.h"
#include "access/fru/fru_device.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "tree/st_dev_access.h"
#include "tree/st_device_services.h"
#include "tree/st_open.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

constexpr const char* k_sys_img_dev = "SYS_IMG_GUID";

// Walks the children in list order, skips empty slots and returns the handle of the first one that
// `match` accepts. `hndl` is not written when none matches, so callers must look at the status
// first.
template <class Match>
tavik_status find_child(subsystem* subsys, uint32_t* hndl, Match match) {
    subsystem** children = nullptr;
    int32_t count = 0;
    CHECK_RC(st_get_children_list(subsys, &children, &count));
    for (int32_t i = 0; i < count; ++i) {
        if (children[i] && match(children[i]))
            return st_get_subsystem_hndl(children[i], hndl);
    }
    CHECK_RC(TAVIK_NOT_EXIST_SUBSYS);
    return TAVIK_NOT_EXIST_SUBSYS;
}

}  // namespace

tavik_status st_get_full_open(subsystem* subsys, uint8_t* full_open) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(full_open);
    *full_open = subsys->status.full_open;
    return TAVIK_OK;
}

tavik_status st_get_system_type(subsystem* subsys, uint32_t* type) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(type);
    *type = static_cast<uint32_t>(subsys->status.system_type);
    return TAVIK_OK;
}

tavik_status st_get_num_of_ext_ports(subsystem* subsys, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    *count = static_cast<int32_t>(subsys->num_of_ports);
    return TAVIK_OK;
}

tavik_status st_get_last_power_status(subsystem* subsys, uint8_t* status) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(status);
    *status = subsys->last_pwr_status;
    return TAVIK_OK;
}

// Only records the value for st_get_last_power_status; it does not switch power or touch
// `status.is_powered_on`.
tavik_status st_set_last_power_status(subsystem* subsys, uint8_t status) {
    CHECK_PARAM(subsys);
    subsys->last_pwr_status = status;
    return TAVIK_OK;
}

tavik_status st_set_presence_status(subsystem* subsys, uint8_t present) {
    CHECK_PARAM(subsys);
    // Logged before the type test below, so the message also appears for a module that keeps its
    // own presence status.
    TAVIK_LOG_D("SW presence status for %s (0x%02x) changed by application from %d to %d\n",
                subsys->slot.name ? subsys->slot.name : "", subsys->shndl, subsys->status.is_present,
                present);
    if (subsys->slot.subsystem_type != SUBSYS_WARDEL_BBU_PS)
        subsys->status.is_present = present;
    return TAVIK_OK;
}

tavik_status st_get_is_bad_fru(subsystem* subsys, uint8_t* bad) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(bad);
    *bad = subsys->status.is_bad_fru;
    return TAVIK_OK;
}

tavik_status st_get_fru(subsystem* subsys, fru_block_fields** blocks, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(blocks);
    CHECK_PARAM(count);
    if (subsys->status.is_fatal)
        return TAVIK_FATAL_SUBSYSTEM;
    if (subsys->status.is_powered_on == 0)
        return TAVIK_POWERED_OFF_SUBSYS;
    // The status stored when the FRU was read becomes the answer of this call, and the outputs are
    // written only once it is good.
    CHECK_RC(static_cast<tavik_status>(subsys->fru_status));
    *blocks = subsys->fru_fields;
    *count = subsys->num_of_fru_fields;
    return TAVIK_OK;
}

tavik_status st_get_fru_fields(subsystem* subsys, const fru_block_fields** blocks, int32_t* count,
                               int32_t* fru_status) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(blocks);
    CHECK_PARAM(count);
    CHECK_PARAM(fru_status);
    *blocks = subsys->fru_fields;
    *count = subsys->num_of_fru_fields;
    *fru_status = subsys->fru_status;
    return TAVIK_OK;
}

tavik_status st_get_parent_bus_num(subsystem* subsys, uint16_t* bus) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(bus);
    *bus = subsys->bus_num;
    return TAVIK_OK;
}

// A device that cannot be found fails the call before any output is written, whereas a decoding
// problem is reported through `fru_status`; callers need to check both.
tavik_status st_get_fru_info(subsystem* subsys, const char* dev_name, fru_block_fields** out, int32_t* count,
                             int32_t* fru_status) {
    i2c_dev* dev = nullptr;
    CHECK_RC(st_db_find_int_dev(subsys, dev_name, &dev));
    return id_get_fru_info(dev, out, count, fru_status);
}

tavik_status st_get_system_eeprom(subsystem* subsys, fru_block_fields** out, int32_t* count,
                                  int32_t* fru_status) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    CHECK_PARAM(count);
    CHECK_PARAM(fru_status);
    i2c_dev* sys_img = nullptr;
    // A failed lookup is taken to mean that the board has no such device and selects the board's
    // own FRU; it is not reported as an error.
    bool has_sys_img = st_db_find_int_dev(subsys, k_sys_img_dev, &sys_img) == TAVIK_OK;
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    if (has_sys_img) {
        // Blocks already held by the record are copied instead of lent, because the caller frees
        // the result in every case. Handing out the record's pointer would leave the record with
        // freed memory.
        if (subsys->sys_fru_fields) {
            CHECK_RC(copy_fru_info(out, count, subsys->sys_fru_fields, subsys->num_of_sys_fru_fields));
            *fru_status = TAVIK_OK;
            return TAVIK_OK;
        }
        return st_get_fru_info(subsys, k_sys_img_dev, out, count, fru_status);
    }
    // A bad chassis FRU is reported in `fru_status` while the call answers TAVIK_OK; `out` and
    // `count` are left as they were, so read `fru_status` before using them.
    if (subsys->fru_status != TAVIK_OK) {
        TAVIK_LOG_E("Bad chassis FRU info status: %s\n", status_name(subsys->fru_status));
        *fru_status = subsys->fru_status;
        return TAVIK_OK;
    }
    CHECK_RC(st_get_subsystem_all_vpd_field(subsys, out, count));
    *fru_status = *count == 0 ? TAVIK_UNSUPPORTED_FRU_FORMAT : TAVIK_OK;
    return TAVIK_OK;
}

// `out` is set only after the whole copy has succeeded, and a partial copy is freed first.
// `out_count` is written earlier, so it says nothing about success; go by the returned status.
tavik_status copy_fru_info(fru_block_fields** out, int32_t* out_count, const fru_block_fields* fields,
                           int32_t count) {
    CHECK_PARAM(out);
    CHECK_PARAM(out_count);
    CHECK_PARAM(fields);
    *out_count = count;
    fru_block_fields* copy = fru_alloc_fields(count);
    if (!copy)
        return TAVIK_MEM_ERROR;
    tavik_status rc = fru_copy_blocks(copy, fields, count);
    if (rc != TAVIK_OK) {
        fru_free_fields(&copy);
        CHECK_RC(rc);
    }
    *out = copy;
    return TAVIK_OK;
}

tavik_status st_get_subsytem_by_name(subsystem* subsys, const char* hier_name, uint32_t* hndl) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(hier_name);
    CHECK_PARAM(hndl);
    return find_child(subsys, hndl, [hier_name](subsystem* child) {
        const char* name = nullptr;
        // A child whose name cannot be read, or is null, counts as no match, so the search goes on
        // to the next child.
        return st_get_hier_name(child, &name) == TAVIK_OK && name && strcmp(name, hier_name) == 0;
    });
}

tavik_status st_get_subsystem_hndl_by_alias(subsystem* subsys, const char* alias, uint32_t* hndl) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(alias);
    CHECK_PARAM(hndl);
    return find_child(subsys, hndl, [alias](subsystem* child) {
        // Slots without an alias are passed over before strcmp, which must not be given a null
        // pointer.
        return child->slot.alias && strcmp(child->slot.alias, alias) == 0;
    });
}

// Lends the record's pointer; the caller does not own the subsystem.
tavik_status id_get_parent_subsystem(i2c_dev* dev, subsystem** out) {
    CHECK_PARAM(dev);
    CHECK_PARAM(out);
    *out = dev->parent_subsystem;
    return TAVIK_OK;
}
