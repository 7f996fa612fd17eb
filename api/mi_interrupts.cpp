// The kernel-interrupt operations of the management interface: receive, decode and the
// interrupt lines, on the handle's root.

#include "api/mi_interrupts.h"

#include <cstring>

#include "access/bus/id_maps.h"
#include "access/bus/netlink_irq.h"
#include "api/irq_classes.h"
#include "api/mi_cpld.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/log.h"
#include "tree/catalogue.h"
#include "tree/st_irq_lines.h"
#include "tree/st_ps_readings.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

// Readers stop at the signal id, so the other fields hold only neutral values.
irq_signal_event end_record() {
    return {0, IRQ_SIGNAL_NONE, 0, IRQ_SPEC_NONE};
}

// The first child of the root whose main bus is `nr`.
tavik_status module_on_bus(subsystem* root, uint32_t nr, uint32_t* hndl) {
    subsystem** children = nullptr;
    int32_t count = 0;
    CHECK_RC(st_get_children_list(root, &children, &count));
    for (int32_t i = 0; i < count; ++i) {
        // Slots in the children list can be null, so the pointer is tested before its bus number.
        // If two children had the same bus, the lower index would win.
        if (children[i] && children[i]->bus_num == nr) {
            *hndl = children[i]->shndl;
            return TAVIK_OK;
        }
    }
    // Without a match *hndl keeps the caller's value.
    return TAVIK_ERROR;
}

const char* on_off(uint8_t status) {
    return status ? "ON" : "OFF";
}

// The state lines a module's event leaves in the log.
void log_event(const char* name, uint32_t hndl, const irq_signal_event& ev) {
    int h = int(hndl);
    uint8_t st = ev.signal_status;
    // The supplies' health lines read "off" for a set status.
    const char* health = st ? "off" : "on";
    // The status byte picks the wording in these lines, except for ASIC health, which goes by the
    // spec itself. A spec with no case here leaves no line.
    switch (ev.spec) {
    case IRQ_SPEC_MATE_REMOVED:
    case IRQ_SPEC_MATE_PRESENT:
        TAVIK_LOG_D("Other management: %s\n", st ? "present" : "removed");
        break;
    case IRQ_SPEC_SPINE_REMOVED:
    case IRQ_SPEC_SPINE_INSERTED:
    case IRQ_SPEC_LEAF_REMOVED:
    case IRQ_SPEC_LEAF_INSERTED:
        TAVIK_LOG_D("%s %d: %s (%s)\n", name, h, st ? "Inserted" : "Removed",
                    int_signal_name(int32_t(ev.signal_id)));
        break;
    case IRQ_SPEC_FAN_MODULE_REMOVED:
    case IRQ_SPEC_FAN_MODULE_INSERTED:
    case IRQ_SPEC_FAN_REMOVED:
    case IRQ_SPEC_FAN_INSERTED:
        TAVIK_LOG_D("On subsystem %s handle %d: FAN %s\n", name, h, st ? "Inserted" : "Removed");
        break;
    case IRQ_SPEC_PS_REMOVED:
    case IRQ_SPEC_PS_INSERTED:
        TAVIK_LOG_N("Subsystem %s handle %d: %s\n", name, h, st ? "Inserted" : "Removed");
        break;
    case IRQ_SPEC_PS_AC_OFF:
    case IRQ_SPEC_PS_AC_ON:
        TAVIK_LOG_D("Subsystem %s handle %d: PG AC OK %s\n", name, h, health);
        break;
    case IRQ_SPEC_PS_DC_OFF:
    case IRQ_SPEC_PS_DC_ON:
        TAVIK_LOG_D("Subsystem %s handle %d: PG DC OK %s\n", name, h, health);
        break;
    case IRQ_SPEC_PS_TEMP_OFF:
    case IRQ_SPEC_PS_TEMP_ON:
        TAVIK_LOG_D("Subsystem %s handle %d: Temperature Alarm %s\n", name, h, health);
        break;
    case IRQ_SPEC_ASIC_GOOD:
    case IRQ_SPEC_ASIC_BAD:
        TAVIK_LOG_D("Subsystem %s handle %d: ASIC health %s\n", name, h,
                    ev.spec == IRQ_SPEC_ASIC_GOOD ? "good" : "bad");
        break;
    case IRQ_SPEC_DOORBELL_ASSERTED:
    case IRQ_SPEC_DOORBELL_CLEARED:
        TAVIK_LOG_D("Subsystem %s handle %d: doorbell %s\n", name, h, st ? "asserted" : "cleared");
        break;
    default:
        break;
    }
}

// Settles the module an event is about; only a chassis fan with no module of either name fails.
tavik_status retarget(mi_handle* handle, const irq_action& action, uint32_t* hndl) {
    uint32_t found = 0;
    switch (action.target) {
    case irq_target::keep:
        return TAVIK_OK;
    case irq_target::chassis:
        *hndl = ROOT_SHNDL;
        return TAVIK_OK;
    case irq_target::by_name:
        // A failed look-up is not an error here: *hndl stays on the module that raised the event,
        // and the event is still reported for it.
        if (mi_get_subsystem_by_name(handle, action.name.c_str(), &found) == TAVIK_OK)
            *hndl = found;
        return TAVIK_OK;
    case irq_target::fan:
        // The fallback name is tried only when the first one fails. *hndl is written after a
        // success, so a failure of both leaves it unchanged and ends the decode.
        if (mi_get_subsystem_by_name(handle, action.name.c_str(), &found) != TAVIK_OK)
            CHECK_RC(mi_get_subsystem_by_name(handle, action.fallback.c_str(), &found));
        *hndl = found;
        return TAVIK_OK;
    }
    return TAVIK_OK;
}

tavik_status decode(mi_handle* handle, uint8_t* buf, irq_signal_event* ev) {
    sys_irq_nl_event nl;
    // The record lies at an offset inside a byte buffer, so it is copied out rather than read
    // through a cast pointer, which might be misaligned. The copy also comes before buf[0] is
    // overwritten.
    memcpy(&nl, buf + SYS_IRQ_EVENT_OFFSET, sizeof(nl));
    buf[0] = 1;
    ev->hndl = 0;
    subsystem* root = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, ROOT_SHNDL, &root));

    auto nr = int32_t(nl.nr);
    uint32_t hndl = ROOT_SHNDL;
    // Bus 0, or a number that is negative as int32_t, skips the search and leaves the event on the
    // root. A bus of 12 is looked for among the children, and without a match the decode stops
    // while ev->hndl is still 0.
    if (nr > 0 && module_on_bus(root, nl.nr, &hndl) != TAVIK_OK) {
        TAVIK_LOG_D("No module on bus %d\n", nr);
        return TAVIK_ERROR;
    }
    ev->hndl = hndl;
    const char* name = nullptr;
    CHECK_RC(mi_get_subsystem_hier_name(handle, hndl, &name));
    // The name goes to a %s below, which must not receive a null pointer.
    if (!name)
        name = "";
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(root, hndl, &subsys));
    // An unsubscribed module is not an error. The signal id still holds the end mark set by
    // mi_get_all_irq_signals, so its caller gets TAVIK_OK and an empty list.
    if (!subsys->subscribed)
        return TAVIK_OK;

    ev->spec = IRQ_SPEC_NONE;
    ev->signal_status = nl.event;
    char label[SYS_IRQ_LABEL_LEN + 1];
    sys_irq_label_text(nl, label);
    uint32_t signal = IRQ_SIGNAL_NONE;
    // The index is stored before the result is tested. If the label is unknown,
    // mi_get_all_irq_signals puts the end mark back, so an unresolved id never appears as an
    // event.
    int rc = com_get_signal_index_by_name(label, &signal, uint32_t(root->status.system_type), nr);
    ev->signal_id = signal;
    if (rc != 0)
        return tavik_status(rc);

    uint32_t system_class = root->system_class;
    int32_t fixed = 0;
    // For system class 1 the fixed query is skipped and irq_classify gets false. For other classes
    // a failing query ends the decode, although the signal is already known.
    if (system_class != 1) {
        TAVIK_LOG_N("For subsystem %s (handle %d) signal %s status %s\n", name, int(hndl),
                    int_signal_name(int32_t(signal)), on_off(nl.event));
        CHECK_RC(mi_is_fixed(handle, &fixed));
    }
    // The classification has to see the module the bus number led to, so it runs before retarget
    // can replace hndl. From there on the event, the log line and the presence byte all concern
    // the new module.
    irq_action action = irq_classify(signal, nl.event, hndl == ROOT_SHNDL, system_class, fixed != 0);
    ev->spec = action.spec;
    CHECK_RC(retarget(handle, action, &hndl));
    ev->hndl = hndl;

    subsystem* target = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(root, hndl, &target));
    // The variable name belongs to the module first found by bus, so after a retarget the target's
    // own name is preferred and the old one only fills in for a null.
    log_event(target->hier_name ? target->hier_name : name, hndl, *ev);
    // The presence check of the tree reads this byte back.
    if (nl.presence)
        target->status.simulated = nl.presence;
    return TAVIK_OK;
}

}  // namespace

tavik_status mi_interrupts_register_process(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_interrupts_register_process(handle->root);
}

tavik_status mi_interrupts_unregister_process(mi_handle* handle) {
    CHECK_PARAM(handle);
    return st_interrupts_unregister_process(handle->root);
}

tavik_status mi_interrupts_rx_handler(mi_handle* handle, mi_irq_err_callback cb, uint8_t* buf) {
    CHECK_PARAM(handle);
    tavik_status rc = st_interrupts_rx_handler(handle->root, buf);
    bool bus_report = rc == TAVIK_IRQ_HANDLER_ERR_ON_BUS || rc == TAVIK_IRQ_RECOVERED_ERR_ON_BUS ||
                      rc == TAVIK_IRQ_FALSE_INT_ALARM;
    // The callback runs synchronously, before the caller sees the status. It is only an extra
    // report: the same code is still returned, and other failures do not reach it.
    if (cb && bus_report)
        cb(rc);
    return rc;
}

tavik_status mi_get_all_irq_signals(mi_handle* handle, uint8_t* buf, irq_signal_event* events) {
    CHECK_PARAM(handle);
    CHECK_PARAM(buf);
    CHECK_PARAM(events);
    // The terminator goes in before the decode, because several of its early returns never touch
    // the signal id. Whichever return is taken, the first record is then either an event or the
    // end.
    events[0] = end_record();
    tavik_status rc = decode(handle, buf, &events[0]);
    // An event is listed only when its signal was classified; any early answer ends the
    // list at the first record.
    if (rc != TAVIK_OK || events[0].signal_id == IRQ_SIGNAL_NONE)
        events[0].signal_id = IRQ_SIGNAL_NONE;
    else
        events[1] = end_record();
    return rc;
}

tavik_status mi_get_subsystem_irq_signals(mi_handle* handle, uint32_t shndl, uint32_t row,
                                          const uint8_t vector[3], subsystem_irq_signal* out,
                                          uint8_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    CHECK_PARAM(vector && out);
    *count = 0;
    TAVIK_TRACE_IRQ("Subsystem handle %u row %u vector 0x%02x status 0x%02x simulation 0x%02x\n", shndl, row,
                    vector[0], vector[1], vector[2]);
    for (uint8_t k = 0; k < IRQ_ROW_SIGNALS; ++k) {
        auto bit = uint8_t(1u << k);
        // With vector[0] = 0x05 and vector[1] = 0x04, bits 0 and 2 are handled and two entries
        // result, with statuses 0 and 4. A set status is therefore the bit's own value, not 1, and
        // has to be tested as nonzero.
        if (!(vector[0] & bit))
            continue;
        uint32_t signal = 0;
        // A failed look-up stops the loop, but *count already covers the entries stored so far,
        // since it grows only after an entry is complete.
        CHECK_RC(st_get_subsystem_irq_signals(handle->root, shndl, row, k, &signal));
        out[*count] = {signal, uint8_t(vector[1] & bit)};
        ++*count;
    }
    return TAVIK_OK;
}

tavik_status mi_get_interrupts(mi_handle* handle, st_int_info* out, uint32_t capacity, int32_t* count,
                               uint32_t int_mode) {
    CHECK_PARAM(handle);
    return st_get_interrupts(handle->root, out, capacity, count, int_mode);
}

tavik_status mi_enable_interrupts(mi_handle* handle, uint32_t line) {
    CHECK_PARAM(handle);
    // A system has three lines; any other number must not reach a device path.
    CHECK_PARAM(line < uint32_t(ST_IRQ_LINES));
    // The range test was made on the unsigned value, so 0xFFFFFFFF is refused there and cannot
    // arrive here as -1.
    return st_enable_interrupts(handle->root, int32_t(line));
}

tavik_status mi_connect_interrupts(mi_handle* handle, int32_t* line, int32_t* fd) {
    (void)line;
    CHECK_PARAM(handle);
    CHECK_PARAM(fd);
    return TAVIK_OK;
}

tavik_status mi_disconnect_interrupts(mi_handle* handle, int32_t fd) {
    (void)fd;
    CHECK_PARAM(handle);
    return TAVIK_OK;
}

tavik_status mi_get_interrupts_digest(mi_handle* handle, uint32_t shndl, uint32_t* digest, uint32_t* mask) {
    CHECK_PARAM(handle);
    CHECK_PARAM(digest && mask);
    return st_get_interrupts_digest(handle->root, shndl, digest, mask);
}

tavik_status mi_get_interrupts_capability(mi_handle* handle, uint32_t shndl, uint32_t* available,
                                          uint32_t* set) {
    (void)shndl, (void)available, (void)set;
    CHECK_PARAM(handle);
    return TAVIK_OK;
}

tavik_status mi_set_interrupts_capability(mi_handle* handle, uint32_t shndl, uint32_t caps) {
    (void)shndl, (void)caps;
    CHECK_PARAM(handle);
    return TAVIK_OK;
}

tavik_status mi_set_interrupts(mi_handle* handle, uint32_t shndl, uint32_t mask) {
    (void)shndl, (void)mask;
    CHECK_PARAM(handle);
    return TAVIK_OK;
}

// The class and the parameter error share one return value, so a caller has to rule out
// TAVIK_BAD_PARAMS before using the result as a class.
int32_t get_system_class(mi_handle* handle) {
    CHECK_PARAM(handle && handle->root);
    return int32_t(handle->root->system_class);
}
