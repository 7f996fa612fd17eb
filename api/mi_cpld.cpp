/*
 * Serves CPLD requests by turning what the caller gives into a record of the opened tree and
 * handing that record to the bus or driver layer. A device is reached by its handle, by its number
 * in the board's table of CPLD names, or by the fixed path of the top-of-rack CPLD; a module is
 * reached by its handle. Nothing is kept between calls: lookups start from the root in the
 * mi_handle, so the handle must come from a successful open.
 */
#include "api/mi_cpld.h"

#include <cstdio>
#include <vector>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "drivers/cpld.h"
#include "tree/catalogue.h"
#include "tree/st_asic_health.h"
#include "tree/st_chip_pass.h"
#include "tree/st_dev_access.h"
#include "tree/st_open.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_resets.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

constexpr int32_t kMaxSubsystems = 1024;
constexpr uint8_t kPnOffset = 5;
// The one module state that lists_cplds accepts; a module in another state, even a nonzero one, is
// left out of the listing.
constexpr uint8_t kModuleOn = 1;

tavik_status resolve_dev(mi_handle* handle, uint32_t dhndl, i2c_dev** dev) {
    CHECK_RC(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, dev));
    return TAVIK_OK;
}

tavik_status resolve_subsys(mi_handle* handle, uint32_t shndl, subsystem** subsys) {
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, subsys));
    return TAVIK_OK;
}

// The path is resolved from `root`. The query also fills a count, which is dropped here: callers
// go by the status and the device pointer.
tavik_status find_dev(subsystem* root, const char* path, i2c_dev** dev) {
    int32_t count = 0;
    CHECK_RC(st_access_db(root, dev, &count, path, DB_FIND_DEV, 0));
    return TAVIK_OK;
}

// The root's CPLD named n-th for its board type (1-based); `use_first` takes the first one
// once the number is checked.
tavik_status root_cpld(mi_handle* handle, uint8_t cpld_num, bool use_first, i2c_dev** dev) {
    CHECK_PARAM(handle);
    subsystem* root = handle->root;
    CHECK_PARAM(root);
    subsystem_devs_info desc{};
    CHECK_RC(st_get_subsystem_devs_extra_info(root, &desc));
    // Zero has to be refused because the table is indexed with cpld_num - 1. With three names, 1
    // to 3 pass; number 3 then picks cpld_names[2], or cpld_names[0] when `use_first` is set.
    if (cpld_num == 0 || cpld_num > desc.num_of_cpld_names || !desc.cpld_names) {
        TAVIK_LOG_E("Incorrect cpld_num %d for subsystem %s\n", cpld_num, text(root->hier_name));
        return TAVIK_BAD_PARAMS;
    }
    char path[128];
    snprintf(path, sizeof(path), "/%s", text(desc.cpld_names[use_first ? 0 : cpld_num - 1]));
    return find_dev(root, path, dev);
}

// Uses a fixed name instead of the board's table, so where the tree has no such device the callers
// return the status of the failed lookup.
tavik_status tor_cpld(mi_handle* handle, i2c_dev** dev) {
    CHECK_PARAM(handle);
    CHECK_PARAM(handle->root);
    return find_dev(handle->root, "/CPLD_TOR", dev);
}

// Names the entry after the module's slot and reads each listed CPLD's version.
tavik_status fill_cpld_entry(subsystem* root, subsystem* subsys, uint32_t hndl, system_comp_entry* entry) {
    *entry = system_comp_entry{};
    CHECK_RC(get_all_cplds(root, subsys, &entry->list));
    // Bounded by the size of `values` as well as by the count. One failed version read ends the
    // function and fails the whole entry.
    for (uint32_t i = 0; i < entry->list.count && i < DEV_NAME_LIST_MAX; ++i)
        CHECK_RC(id_get_cpld_version(subsys, entry->list.names[i], &entry->values[i]));
    entry->hndl = hndl;
    // Borrowed from the tree, so the name must not be used after the handle is closed.
    entry->name = text(subsys->slot.name);
    return TAVIK_OK;
}

// A module listed with its CPLDs: CPLD management, present and powered.
bool lists_cplds(subsystem* subsys) {
    // A query that fails counts as a no: the module is skipped and the listing goes on. The tests
    // stop at the first no, so the power state is asked only of a managed module that is present.
    uint32_t managed = 0;
    uint8_t present = 0, state = 0;
    return st_has_cpld_mgmt(subsys, &managed) == TAVIK_OK && managed == 1 &&
           st_get_is_present(subsys, &present) == TAVIK_OK && present &&
           st_get_module_state(subsys, &state) == TAVIK_OK && state == kModuleOn;
}

}  // namespace

tavik_status mi_cpld_get(mi_handle* handle, uint32_t dhndl, uint16_t offset, uint8_t* value) {
    CHECK_PARAM(handle);
    CHECK_PARAM(value);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return com_bus_read(dev, dev->mfile, offset, value, 1, dev->dev_info.slave_addr, dev->width);
}

tavik_status mi_cpld_set(mi_handle* handle, uint32_t dhndl, uint16_t offset, uint8_t value) {
    CHECK_PARAM(handle);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return com_bus_write(dev, dev->mfile, offset, &value, 1, dev->dev_info.slave_addr, dev->width);
}

tavik_status mi_cpld_get_total_num(mi_handle* handle, uint32_t shndl, uint8_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    *count = 0;
    // A module without a device list counts as having no CPLDs, and the answer is still TAVIK_OK.
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (!id_is_cpld_dev(dev))
            continue;
        ++*count;
        if (tavik_dbg_on(2))
            printf("\t%d Cpld device %s\n", *count, text(dev->hier_name));
    }
    return TAVIK_OK;
}

tavik_status mi_cpld_get_version(mi_handle* handle, uint8_t cpld_num, uint8_t* version) {
    CHECK_PARAM(version);
    i2c_dev* dev = nullptr;
    CHECK_RC(root_cpld(handle, cpld_num, false, &dev));
    // The version is read at offset 33 on this one board type and at 0 on the others. handle->root
    // needs no check here because root_cpld has already refused a null handle or root.
    const uint8_t offset = handle->root->slot.subsystem_type == SUBSYS_ZM187 ? 33 : 0;
    return id_cpld_get_version(dev, cpld_num, offset, version);
}

tavik_status mi_cpld_get_pn(mi_handle* handle, uint8_t cpld_num, uint16_t* pn) {
    CHECK_PARAM(pn);
    i2c_dev* dev = nullptr;
    CHECK_RC(root_cpld(handle, cpld_num, false, &dev));
    return id_cpld_get_pn(dev, cpld_num, kPnOffset, pn);
}

tavik_status mi_cpld_set_upgrade(mi_handle* handle, uint8_t cpld_num, uint8_t enable) {
    i2c_dev* dev = nullptr;
    // For number 3 the device is still the board's first CPLD, while the driver is given the 3.
    CHECK_RC(root_cpld(handle, cpld_num, true, &dev));
    return id_cpld_set_upgrade(dev, cpld_num, enable);
}

tavik_status mi_get_cpld_version(mi_handle* handle, uint32_t shndl, const char* cpld_name, uint8_t* version) {
    CHECK_PARAM(handle);
    CHECK_PARAM(cpld_name);
    CHECK_PARAM(version);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    return id_get_cpld_version(subsys, cpld_name, version);
}

tavik_status mi_get_all_cplds(mi_handle* handle, uint32_t shndl, dev_name_list* list) {
    CHECK_PARAM(handle);
    CHECK_PARAM(list);
    *list = dev_name_list{};
    // The list was emptied before this lookup, so a bad handle leaves the caller with an empty
    // list, not an old one.
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    return get_all_cplds(handle->root, subsys, list);
}

tavik_status mi_get_all_system_cplds(mi_handle* handle, int32_t max, uint32_t* count,
                                     system_comp_entry* entries) {
    CHECK_PARAM(handle);
    CHECK_PARAM(entries);
    CHECK_PARAM(count);
    // At least one place is needed because the root's entry goes to entries[0] without asking
    // lists_cplds.
    if (max <= 0)
        return TAVIK_BAD_PARAMS;
    *count = 0;
    subsystem* root = nullptr;
    CHECK_RC(resolve_subsys(handle, ROOT_SHNDL, &root));
    std::vector<uint32_t> shndls(kMaxSubsystems, 0);
    int32_t num = 0;
    CHECK_RC(st_db_subsystems_list(root, shndls.data(), &num, kMaxSubsystems));
    CHECK_RC(fill_cpld_entry(root, root, ROOT_SHNDL, &entries[0]));
    *count = 1;
    for (int32_t i = 0; i < num; ++i) {
        subsystem* subsys = nullptr;
        CHECK_RC(resolve_subsys(handle, shndls[size_t(i)], &subsys));
        if (!lists_cplds(subsys))
            continue;
        // Tested after the filter, so skipped modules use no room. With max 2 the root and one
        // module fit; a second listed module ends the call with *count at 2.
        if (*count >= static_cast<uint32_t>(max))
            return TAVIK_BAD_PARAMS;
        CHECK_RC(fill_cpld_entry(root, subsys, shndls[size_t(i)], &entries[*count]));
        // Raised only once the entry is complete, so after an error *count covers just the
        // finished entries.
        ++*count;
    }
    return TAVIK_OK;
}

tavik_status mi_update_cpld(mi_handle* handle, uint32_t shndl, const char* cpld_name,
                            const char* image_path) {
    CHECK_PARAM(handle);
    CHECK_PARAM(cpld_name);
    CHECK_PARAM(image_path);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    return id_update_cpld(subsys, cpld_name, image_path);
}

tavik_status mi_cpld_write_reg_with_mask(mi_handle* handle, const char* reg_name, uint32_t op, uint8_t mask,
                                         uint8_t* value) {
    CHECK_PARAM(reg_name);
    CHECK_PARAM(value);
    i2c_dev* tor = nullptr;
    CHECK_RC(tor_cpld(handle, &tor));
    // The CPLD is looked up before `op` is examined, so an unknown op still fails where the device
    // is missing. `mask` matters only for op 2.
    switch (op) {
    case 0:
        return id_cpld_read_reg(tor, reg_name, value);
    case 1:
        return id_cpld_write_reg(tor, reg_name, value);
    case 2:
        return id_cpld_write_reg_with_mask(tor, reg_name, mask, value);
    default:
        return TAVIK_OK;
    }
}

tavik_status mi_cpld_toggle_reg(mi_handle* handle, const char* reg_name, uint8_t mask, uint32_t unused) {
    CHECK_PARAM(reg_name);
    i2c_dev* tor = nullptr;
    CHECK_RC(tor_cpld(handle, &tor));
    return id_cpld_toggle_reg(tor, reg_name, mask, unused);
}

tavik_status mi_get_sw_health(mi_handle* handle, uint32_t shndl, uint32_t* health, uint32_t asic_index) {
    CHECK_PARAM(handle);
    CHECK_PARAM(health);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    return st_get_sw_health(subsys, health, asic_index);
}

tavik_status mi_cpld_get_fan_direction(mi_handle* handle, uint8_t fan_index, uint32_t* direction) {
    CHECK_PARAM(handle);
    CHECK_PARAM(direction);
    if (fan_index == 0 || fan_index > 8)
        return TAVIK_BAD_PARAMS;
    int32_t dir = 0;
    // The tree fills a signed value, so it goes through a local; *direction stays untouched when
    // the query fails.
    CHECK_RC(st_get_fan_direction_by_index(handle->root, fan_index, &dir));
    *direction = static_cast<uint32_t>(dir);
    return TAVIK_OK;
}

tavik_status mi_is_fixed(mi_handle* handle, int32_t* fixed) {
    CHECK_PARAM(handle);
    CHECK_PARAM(fixed);
    subsystem* root = nullptr;
    CHECK_RC(resolve_subsys(handle, ROOT_SHNDL, &root));
    // The status is ignored, so only a null argument or a failed lookup of the root makes this
    // call fail.
    st_is_fixed(root, fixed);
    return TAVIK_OK;
}
