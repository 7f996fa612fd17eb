// The subsystem record's fields as the device layer sees them.

#include "tree/st_device_services.h"

#include <utility>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "tree/st_devices.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {

// Needs both the root handle and no_hw, so a module's own no_hw flag does not make it a dry run.
bool is_dry_run_root(const subsystem* s) {
    return s && s->shndl == ROOT_SHNDL && s->status.no_hw;
}

}  // namespace

// The count is forced to 0 while no rows are set, so a caller can loop on it without testing the
// pointer first.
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

// A device that was replaced in the meantime changes nothing: if A was recorded and then B,
// releasing A leaves B in place and still answers TAVIK_OK.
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
    // Looks one level up only: a record two levels below the root gets its answer from the tree's
    // flag above.
    return is_dry_run_root(subsys) || is_dry_run_root(subsys->parent) ? 1 : 0;
}

int st_is_i2c_master(const subsystem* subsys) {
    if (!subsys)
        return 0;
    if (subsys->shndl == ROOT_SHNDL)
        return subsys->status.master_mode ? 1 : 0;
    // The module's own master_mode is not consulted, and a module without a parent answers 0.
    return subsys->parent && subsys->parent->status.master_mode && subsys->status.is_present ? 1 : 0;
}

tavik_status st_get_i2c_bus_num(subsystem* subsys, uint16_t channel, int32_t bus_kind, uint16_t* bus) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(bus);
    // Kind 2 is answered before any bus is composed, so the channel has no influence on it.
    if (bus_kind == 2) {
        *bus = 0;
        return TAVIK_OK;
    }
    TAVIK_LOG_D("-D- module_bus = %d, dev_bus = %d\n", subsys->bus_num, channel);
    // The same rule that placed the device's row when its record was opened.
    i2c_dev_desc row{};
    // st_dev_bus reads just these two fields, so the rest of the row may stay zero. With slot bus
    // 2, channel 3 gives 0x0203; channel 0 gives plain 2 when bus_num is not 0.
    row.bus_id = channel;
    row.bus_type = BUS_TYPE_I2C;
    *bus = st_dev_bus(subsys->slot.bus_id, subsys->bus_num, row);
    return TAVIK_OK;
}

// While st_create_i2c_devs is still opening devices the list is already set but the count is 0, so
// a caller in that window sees no devices. Destroying the devices clears both, so ask again
// instead of keeping the pointer.
tavik_status st_get_i2c_devs(const subsystem* subsys, i2c_dev*** devs, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(devs);
    CHECK_PARAM(count);
    *devs = subsys->i2c_devs_list;
    *count = subsys->i2c_devs_list ? subsys->num_of_i2c_devs : 0;
    return TAVIK_OK;
}

subsystem* st_get_parent(const subsystem* subsys) {
    return subsys ? subsys->parent : nullptr;
}

tavik_status st_get_slot_name(const subsystem* subsys, const char** name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    *name = subsys->slot.name;
    return TAVIK_OK;
}

tavik_status st_get_bus_num(const subsystem* subsys, uint16_t* bus) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(bus);
    *bus = subsys->bus_num;
    return TAVIK_OK;
}

tavik_status st_get_ps_analog_scale(const subsystem* subsys, st_ps_analog_scale* scale) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(scale);
    scale->curr_gain = subsys->ps_curr_gain;
    scale->curr_offset = subsys->ps_curr_offset;
    scale->temp_gain = subsys->ps_temp_gain;
    scale->rated_power = subsys->ps_rated_power;
    return TAVIK_OK;
}

cpld_reg_map* st_get_tree_cpld_map(const subsystem* subsys, const cpld_reg_map* map) {
    return subsys ? st_tree_cpld_map(subsys->tree, map) : nullptr;
}

int st_has_cmdif_hndl(const subsystem* subsys) {
    return subsys && subsys->cmdif_hndl[0] ? 1 : 0;
}

tavik_status st_install_expected_volt_reader(subsystem* subsys, st_expected_volt_fn read, void* asic_ctx) {
    CHECK_PARAM(subsys);
    // The first installer wins. A later one also gets TAVIK_OK and is not remembered, so it does
    // not step in when the first is released.
    if (!subsys->exp_volt_cb) {
        subsys->exp_volt_cb = read;
        subsys->exp_volt_ctx = asic_ctx;
    }
    return TAVIK_OK;
}

tavik_status st_release_expected_volt_reader(subsystem* subsys, const void* asic_ctx) {
    CHECK_PARAM(subsys);
    // Compared by context and not by function, because two drivers may pass the same function with
    // different contexts.
    if (subsys->exp_volt_ctx == asic_ctx) {
        subsys->exp_volt_cb = nullptr;
        subsys->exp_volt_ctx = nullptr;
    }
    return TAVIK_OK;
}

int st_has_expected_volt_reader(const subsystem* subsys) {
    return subsys && subsys->exp_volt_cb ? 1 : 0;
}

tavik_status st_read_expected_volt(subsystem* subsys, double* volts) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(volts);
    // Without a reader *volts is left as the caller had it, so the status must be checked before
    // the value is used.
    if (!subsys->exp_volt_cb)
        return TAVIK_UNSUPPORTED_DEV;
    return subsys->exp_volt_cb(subsys->exp_volt_ctx, volts);
}

tavik_status st_get_exp_core_volt(const subsystem* subsys, double* volts) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(volts);
    *volts = subsys->exp_core_volt;
    return TAVIK_OK;
}

tavik_status st_set_exp_core_volt(subsystem* subsys, double volts) {
    CHECK_PARAM(subsys);
    subsys->exp_core_volt = volts;
    return TAVIK_OK;
}

// The brace list fills st_ps_flags by position and must follow the struct's field order. The first
// four fields are all uint8_t, so swapping two of them would compile without complaint.
tavik_status st_get_ps_flags(const subsystem* subsys, st_ps_flags* flags) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(flags);
    *flags = {subsys->status.health, subsys->no_fan, subsys->compute_power, subsys->bbu_present,
              subsys->fru_capacity};
    return TAVIK_OK;
}

tavik_status st_set_ps_stored_health(subsystem* subsys, uint8_t health) {
    CHECK_PARAM(subsys);
    subsys->status.health = health;
    return TAVIK_OK;
}

// Both flags are written together: a caller that wants to change one must pass the current value
// of the other.
tavik_status st_set_ps_power_flags(subsystem* subsys, uint8_t no_fan, uint8_t compute_power) {
    CHECK_PARAM(subsys);
    subsys->no_fan = no_fan;
    subsys->compute_power = compute_power;
    return TAVIK_OK;
}

tavik_status st_set_bbu_present(subsystem* subsys, uint8_t present) {
    CHECK_PARAM(subsys);
    subsys->bbu_present = present;
    return TAVIK_OK;
}

tavik_status st_set_fatal(subsystem* subsys) {
    CHECK_PARAM(subsys);
    subsys->status.is_fatal = 1;
    return TAVIK_OK;
}

const cpld_pin_index* st_get_cpld_pin_index(subsystem* subsys, const cpld_reg_map* map) {
    return subsys ? st_tree_cpld_pin_index(subsys->tree, map) : nullptr;
}

// The returned pointer refers to an element of a vector. A later call with the same rows but a new
// name table may grow that vector and move its elements, so use the pointer before asking again.
std::shared_ptr<sysfs_attr[]>* st_get_sysfs_attr_list(subsystem* subsys, const void* rows,
                                                      const void* names) {
    if (!subsys || !subsys->tree || !rows)
        return nullptr;
    // One small table per first row, keyed by the name table.
    using lists_by_names = std::vector<std::pair<const void*, std::shared_ptr<sysfs_attr[]>>>;
    // The key is the address of the first row, so two tables with equal contents at different
    // addresses keep separate lists.
    lists_by_names& lists = subsys->tree->state_for<lists_by_names>(rows);
    for (auto& [n, list] : lists) {
        // Name tables are also matched by address, not by the text they hold.
        if (n == names)
            return &list;
    }
    return &lists.emplace_back(names, nullptr).second;
}

tavik_status st_set_pending_refresh(subsystem* subsys) {
    CHECK_PARAM(subsys);
    subsys->pending_refresh = 1;
    return TAVIK_OK;
}
