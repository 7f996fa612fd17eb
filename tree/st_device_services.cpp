// The subsystem record's fields as the device layer sees them.

#include "tree/st_device_services.h"

#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "tree/st_devices.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {

bool is_dry_run_root(const subsystem* s) {
    return s && s->shndl == ROOT_SHNDL && s->status.no_hw;
}

}  // namespace

tavik_status st_get_dev_rows(const subsystem* subsys, const i2c_dev_desc** rows, uint32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(rows);
    CHECK_PARAM(count);
    *rows = subsys->dev_rows;
    *count = subsys->dev_rows ? subsys->num_of_dev_rows : 0;
    return TAVIK_OK;
}

tavik_status st_get_subsystem_type(const subsystem* subsys, uint32_t* type) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(type);
    *type = subsys->slot.subsystem_type;
    return TAVIK_OK;
}

tavik_status st_set_alert_dev(subsystem* subsys, i2c_dev* dev) {
    CHECK_PARAM(subsys);
    subsys->alert_dev = dev;
    return TAVIK_OK;
}

tavik_status st_release_alert_dev(subsystem* subsys, const i2c_dev* dev) {
    CHECK_PARAM(subsys);
    if (subsys->alert_dev == dev)
        subsys->alert_dev = nullptr;
    return TAVIK_OK;
}

int st_is_present(const subsystem* subsys) {
    return subsys && subsys->status.is_present ? 1 : 0;
}

int st_is_dry_run(const subsystem* subsys) {
    if (!subsys)
        return 0;
    // A temporary record made while a dry-run tree is built carries neither the root's
    // handle nor a parent; the tree it belongs to answers for it.
    if (subsys->tree && subsys->tree->dry_run)
        return 1;
    return is_dry_run_root(subsys) || is_dry_run_root(subsys->parent) ? 1 : 0;
}

int st_is_i2c_master(const subsystem* subsys) {
    if (!subsys)
        return 0;
    if (subsys->shndl == ROOT_SHNDL)
        return subsys->status.master_mode ? 1 : 0;
    return subsys->parent && subsys->parent->status.master_mode && subsys->status.is_present ? 1 : 0;
}

tavik_status st_get_i2c_bus_num(subsystem* subsys, uint16_t channel, int32_t bus_kind, uint16_t* bus) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(bus);
    if (bus_kind == 2) {
        *bus = 0;
        return TAVIK_OK;
    }
    TAVIK_LOG_D("-D- module_bus = %d, dev_bus = %d\n", subsys->bus_num, channel);
    // The same rule that placed the device's row when its record was opened.
    i2c_dev_desc row{};
    row.bus_id = channel;
    row.bus_type = BUS_TYPE_I2C;
    *bus = st_dev_bus(subsys->slot.bus_id, subsys->bus_num, row);
    return TAVIK_OK;
}

const cpld_pin_index* st_get_cpld_pin_index(subsystem* subsys, const cpld_reg_map* map) {
    return subsys ? st_tree_cpld_pin_index(subsys->tree, map) : nullptr;
}
