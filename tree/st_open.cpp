/*
 * Builds one subsystem record of the tree and, when asked, the subsystems below it, undoing its
 * partial work if a stage fails. Callers that want a module kept in the tree despite failure enter
 * through st_open_wrap, which goes through retry_st_open to st_open and, when that fails, opens
 * the module once more marked fatal. Within st_open the order matters: name, detection, devices,
 * switches, board set-up, then children. A root creates the context that its whole tree shares; a
 * child borrows its parent's. The small getters at the end read the finished record.
 */
#include "tree/st_open.h"

#include <cstdio>
#include <memory>
#include <new>

#include "access/bus/com.h"
#include "access/fru/fru.h"
#include "access/mh_map.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "common/timestamp.h"
#include "tree/catalogue.h"
#include "tree/st_bus_owner.h"
#include "tree/st_detect.h"
#include "tree/st_devices.h"
#include "tree/st_hw_setup.h"
#include "tree/st_interrupts.h"
#include "tree/st_leds.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/tree_context.h"

namespace {

// How far an open got: its clean-up undoes the stages in reverse order.
enum class Built {
    // The order of the values is significant, because undo_open compares with >=. A new stage
    // belongs at the point where st_open reaches it.
    record,
    name,
    detected,
    devices,
    switches,
    board,
};

struct OpenWork {
    subsystem* rec = nullptr;
    // Owned by the open, not by the record: freed by undo_open on failure and by st_open itself on
    // success.
    st_switch_inst* switches = nullptr;
    uint32_t num_of_switches = 0;
    Built built = Built::record;
};

void undo_open(OpenWork& w) {
    subsystem* s = w.rec;
    if (!s)
        return;
    // Master mode taken by this open and the children it built go with it.
    release_i2c_chassis_master_mode(s);
    // Runs whatever stage was reached, so it has to cope with a record that has no children yet.
    // Children go before the parent's devices and names.
    st_close_free_subsystems(s, s->num_of_subsystems);
    st_close_hw_hook(s);
    if (w.built >= Built::board)
        st_free_leds(s);
    // If, for example, st_get_switches_info_inst fails, built is still devices: the devices below
    // are destroyed, but no switch list or LED record is touched.
    if (w.built >= Built::switches)
        st_free_switches_info(w.switches);
    if (w.built >= Built::devices)
        st_destroy_i2c_devs(s, 0);
    fru_free_fields(&s->fru_fields);
    s->num_of_fru_fields = 0;
    fru_free_fields(&s->sys_fru_fields);
    s->num_of_sys_fru_fields = 0;
    com_free_str(s->hier_name);
    delete s;
    w.rec = nullptr;
}

// The time stamp goes to the trace log, while the line with the caller's position and name goes to
// standard output.
void trace_time_stamp(const char* what, int line, const char* name) {
    if (!tavik_ts_trace_on())
        return;
    char stamp[64] = {};
    format_time_stamp(stamp, sizeof(stamp));
    TAVIK_TRACE_TS("-> %s", stamp);
    printf("%s(%d) %s %s\n", "st_open", line, name, what);
}

// A child counts as dry when its parent is, even if its own status does not set no_hw.
bool is_dry_open(const subsystem* parent, const subsystem_status& status) {
    return status.no_hw || (parent && st_is_dryrun(parent));
}

}  // namespace

tavik_status st_init_main_bus(subsystem* subsys) {
    CHECK_PARAM(subsys);
    subsys->bus_num = subsys->slot.bus_id;
    return TAVIK_OK;
}

tavik_status st_open_hw_hook(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

// On success *out holds the new record; on a failure after the parameter checks it stays null and
// everything built here is released. failed_reason is optional and is first set to the incoming
// reason, so the caller gets a defined value even when a parameter is rejected.
tavik_status st_open(subsystem** out, const subsystem_slot* slot, bus_stream* mfile, bus_stream* mfile2,
                     const char* parent_hier_name, subsystem* parent, subsystem_status status, uint8_t force,
                     uint64_t open_arg, uint8_t* failed_reason) {
    if (failed_reason)
        *failed_reason = status.fatal_reason;
    CHECK_PARAM(out);
    CHECK_PARAM(mfile);
    CHECK_PARAM(parent_hier_name);
    *out = nullptr;
    trace_time_stamp("start", __LINE__, parent_hier_name);

    // A root makes the tree's context before anything can reach the hardware; a child
    // takes its parent's.
    std::unique_ptr<TreeContext> own_ctx;
    // Stays owned by the root: a child only stores the pointer and must not outlive the root.
    TreeContext* ctx = parent ? parent->tree : nullptr;
    if (!parent) {
        // Held by a local owner until the open succeeds. The fail path runs undo_open before this
        // owner is destroyed, so the clean-up can still use the record's tree pointer.
        own_ctx.reset(new (std::nothrow) TreeContext());
        if (!own_ctx)
            return TAVIK_MEM_ERROR;
        own_ctx->dry_run = status.no_hw != 0;
        own_ctx->ignore_powered = g_tavik_dbg.ignore_powered != 0;
        ctx = own_ctx.get();
    }

    OpenWork w;
    // The reason is read from the record before undo_open deletes it. Without a record, the reason
    // passed in is reported.
    auto fail = [&](tavik_status rc) {
        LOG_CHECK_RC(rc);
        if (failed_reason)
            *failed_reason = w.rec ? w.rec->status.fatal_reason : status.fatal_reason;
        undo_open(w);
        return rc;
    };

    w.rec = new (std::nothrow) subsystem();
    if (!w.rec)
        return fail(TAVIK_MEM_ERROR);
    subsystem* s = w.rec;
    s->tree = ctx;
    s->shndl = st_take_shndl(ctx, parent);
    s->mfile = mfile;
    s->mfile2 = mfile2;
    s->status = status;
    s->status.is_powered_on = st_pwr_value_to_state(status.power_value);
    s->side = 4;
    s->fru_status = 0;
    if (slot)
        s->slot = *slot;
    s->parent = parent;
    s->open_arg = open_arg;

    tavik_status rc = com_build_hier_name(&s->hier_name, parent_hier_name, s->slot.name);
    if (rc != TAVIK_OK)
        return fail(rc);
    w.built = Built::name;
    if ((rc = st_init_display_name(s)) != TAVIK_OK)
        return fail(rc);

    // Governs the later hardware set-up and the interrupt pins. It is separate from
    // st_is_disabled, which decides on FRU reading and on the access given to st_create_i2c_devs.
    uint8_t enable_i2c_access = !st_is_unusable(s);
    // With ignore_powered set, any power value other than 2 turns access off, though the record is
    // still built.
    if (ctx && ctx->ignore_powered && status.power_value != 2) {
        TAVIK_LOG_D("Ignore Powered modules %s\n", text(s->hier_name));
        enable_i2c_access = 0;
    }
    const uint8_t read_fru = !st_is_disabled(s) && !status.ignore_fru;
    s->bus_num = 1;
    st_init_main_bus(s);

    subsystem_devs_info desc{};
    rc = st_detect_current_module(s, read_fru, status.index, &desc);
    if (rc != TAVIK_OK) {
        TAVIK_LOG_N("Subsystem \"%s\" VPD is not ready for autodetect - retry\n", text(s->hier_name));
        // Stored in the record so that fail can pass it out; st_open_wrap then keeps it in the
        // fatal record.
        if (st_is_fru_content_error(rc) != TAVIK_OK)
            s->status.fatal_reason = VPD_CORRUPT;
        // The two bus conditions keep their own codes so the caller can tell them apart; every
        // other detection error becomes TAVIK_AUTO_DETECT_FAILED.
        if (rc != TAVIK_I2C_BUS_IS_STUCK && rc != TAVIK_I2C_RECOVERED_AFTER_HANG)
            rc = TAVIK_AUTO_DETECT_FAILED;
        return fail(rc);
    }
    w.built = Built::detected;
    if (desc.mgmt_slots && desc.num_of_mgmt_slots) {
        s->two_mgmt = 1;
        // Only the root gets the hash, while two_mgmt is set on any subsystem whose descriptor
        // lists management slots.
        if (!parent) {
            s->module_hash.reset(new (std::nothrow) st_module_hash());
            if (!s->module_hash)
                return fail(TAVIK_MEM_ERROR);
            st_module_hash_init(s->module_hash.get());
        }
    }

    if ((rc = st_open_hw_hook(s)) != TAVIK_OK)
        return fail(rc);
    // The record keeps a pointer to the descriptor's rows, not a copy, so the rows must outlive
    // this function even though desc does not.
    s->dev_rows = desc.devs;
    s->num_of_dev_rows = desc.num_of_devs;
    if ((rc = st_create_i2c_devs(s, &desc, !st_is_disabled(s), force)) != TAVIK_OK)
        return fail(rc);
    w.built = Built::devices;
    if ((rc = st_get_switches_info_inst(s, &w.switches, &w.num_of_switches)) != TAVIK_OK)
        return fail(rc);
    w.built = Built::switches;
    TAVIK_LOG_D(
        "%s(%d): hier_name = %s, enable_i2c_access = %d, num_of_switches = %d\n            "
        "num_of_i2c_devs = %d,  num_of_subsystems = %d, num_of_ports = %d\n",
        "st_open", __LINE__, text(s->hier_name), enable_i2c_access, w.num_of_switches, s->num_of_i2c_devs,
        s->num_of_subsystems, s->num_of_ports);

    rc = st_init_sw_info(s, &desc);
    w.built = Built::board;  // a failing set-up may have made LED records already
    if (rc != TAVIK_OK)
        return fail(rc);
    // Takes enable_i2c_access by address, so it has to run before st_init_hw_info, which uses the
    // resulting value.
    if ((rc = update_power_state(s, &enable_i2c_access, force)) != TAVIK_OK)
        return fail(rc);
    TAVIK_LOG_D(
        "%s(%d): hier_name = %s, enable_i2c_access = %d, num_of_switches = %d\n num_of_i2c_devs = %d,  "
        "num_of_subsystems = %d, num_of_ports = %d dis=%d ha_open %d full_open %d pres %d fatal %d ignore "
        "%d err_det %d\n",
        "st_open", __LINE__, text(s->hier_name), enable_i2c_access, w.num_of_switches, s->num_of_i2c_devs,
        s->num_of_subsystems, s->num_of_ports, st_is_disabled(s), s->status.ha_open, s->status.full_open,
        s->status.is_present, s->status.is_fatal, s->status.is_ignored, 0);
    rc = st_init_hw_info(s, &desc, status.ha_open, enable_i2c_access, !st_is_disabled(s), force);
    if (rc != TAVIK_OK)
        return fail(rc);

    // A given system type is enough to build children. Master mode is taken only for a full open
    // with hardware, and before the children are created.
    if (status.full_open || status.given_system_type) {
        if (!s->status.no_hw && status.full_open) {
            obtain_i2c_chassis_master_mode(s);
        }
        rc = st_create_subsystems(s, w.switches, w.num_of_switches, status.ignore_fru, status.use_interrupts,
                                  status.master_mode, status.no_hw, nullptr, 0, status.given_system_type);
        if (rc != TAVIK_OK)
            return fail(rc);
        if (enable_i2c_access && !st_is_dryrun(s) && (rc = init_interrupts_gpio(s)) != TAVIK_OK)
            return fail(rc);
    }

    trace_time_stamp("end", __LINE__, parent_hier_name);
    st_free_switches_info(w.switches);
    // Handles come from the context shared by the tree, so a child's open must not reset them
    // while the root is still being built.
    if (!parent)
        st_reset_shndl(ctx);
    own_ctx.release();  // the root owns it from here; st_close of the root deletes it
    *out = s;
    return TAVIK_OK;
}

// Makes at most four attempts, that is one open and three retries, and returns the last error. A
// dry open gets a single attempt.
tavik_status retry_st_open(subsystem** out, const subsystem_slot* slot, bus_stream* mfile, bus_stream* mfile2,
                           const char* parent_hier_name, subsystem* parent, subsystem_status status,
                           uint8_t force, uint64_t open_arg, uint8_t* failed_reason) {
    if (is_dry_open(parent, status))
        return st_open(out, slot, mfile, mfile2, parent_hier_name, parent, status, force, open_arg,
                       failed_reason);
    constexpr int attempts = 4;
    tavik_status rc = TAVIK_OK;
    const char* name = slot ? text(slot->name) : "";
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            // A failure of this check ends the retries at once, and its code replaces the one from
            // the failed open.
            CHECK_RC(com_check_bus_stuck(parent));
            i2c_dev** devs = nullptr;
            int32_t count = 0;
            // Clears the cached switch state of the parent's devices before the next attempt, so
            // that it does not rely on what the failed one left there. A parent whose device list
            // cannot be read is skipped without error.
            if (parent && st_get_devs_list(parent, &devs, &count) == TAVIK_OK) {
                for (int32_t i = 0; devs && i < count; ++i)
                    id_switch_clean_cashe(devs[i]);
            }
        }
        rc = st_open(out, slot, mfile, mfile2, parent_hier_name, parent, status, force, open_arg,
                     failed_reason);
        if (rc == TAVIK_OK)
            return TAVIK_OK;
        if (attempt < attempts - 1)
            TAVIK_LOG_N("st_open of subsystem \"%s\" retry %d due to %s\n", name, attempt + 1,
                        status_name(rc));
        else
            TAVIK_LOG_E("st_open of subsystem \"%s\" retry number %d failed due to %s\n", name, attempts - 1,
                        status_name(rc));
    }
    return rc;
}

// TAVIK_OK does not prove that the module works: it is also the answer when only the fatal record
// could be built. Callers must look at status.is_fatal to tell the two apart.
tavik_status st_open_wrap(subsystem** out, const subsystem_slot* slot, bus_stream* mfile, bus_stream* mfile2,
                          const char* parent_hier_name, subsystem* parent, subsystem_status status,
                          uint8_t force, uint64_t open_arg, uint8_t* failed_reason) {
    // Each attempt resets this to the incoming reason before it starts, so what remains comes from
    // the last st_open that ran.
    uint8_t reason = status.fatal_reason;
    tavik_status rc =
        retry_st_open(out, slot, mfile, mfile2, parent_hier_name, parent, status, force, open_arg, &reason);
    if (rc == TAVIK_OK)
        return TAVIK_OK;
    TAVIK_LOG_E("Fatal of subsystem \"%s/%s\" is because of %s ptr=%p\n", text(parent_hier_name),
                slot ? text(slot->name) : "", status_name(rc), out ? static_cast<void*>(*out) : nullptr);
    // The module stays in the tree, without device access, showing why it failed.
    status.is_fatal = 1;
    status.fatal_reason = reason;
    // Calls st_open directly, without retries. If this open fails too, its error is returned and
    // the module gets no record.
    return st_open(out, slot, mfile, mfile2, parent_hier_name, parent, status, force, open_arg,
                   failed_reason);
}

// The string belongs to the record, so the caller must not free it or use it after the subsystem
// is closed.
tavik_status st_get_hier_name(subsystem* subsys, const char** out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    *out = subsys->hier_name;
    return TAVIK_OK;
}

// Lends the record's own string. When there is none, the answer is TAVIK_INT_ERROR and *out is
// left untouched.
tavik_status st_get_display_name(subsystem* subsys, const char** out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    if (!subsys->display_name)
        return TAVIK_INT_ERROR;
    *out = subsys->display_name;
    return TAVIK_OK;
}

// The alias comes from the slot copied in at open; a slot without one answers TAVIK_INT_ERROR and
// leaves *out as it was.
tavik_status st_get_alias_name(subsystem* subsys, const char** out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    if (!subsys->slot.alias)
        return TAVIK_INT_ERROR;
    *out = subsys->slot.alias;
    return TAVIK_OK;
}

// Answers the state kept in the record, without reading the hardware. st_open first derives it
// from the status's power_value.
tavik_status st_get_module_state(subsystem* subsys, uint8_t* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    *out = subsys->status.is_powered_on;
    return TAVIK_OK;
}

// The count is the record's num_of_asics; no device is accessed.
tavik_status st_get_num_of_orvn_devs(subsystem* subsys, uint32_t* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    *out = subsys->num_of_asics;
    return TAVIK_OK;
}
