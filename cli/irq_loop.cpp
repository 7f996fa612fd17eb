// The interrupt service loop of `irq_handler_debug`: start-up, the worker and its event
// handlers, the receive-error callback and the termination steps.

#include "cli/irq_loop.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "access/bus/netlink_irq.h"
#include "api/irq_classes.h"
#include "api/mi_bus.h"
#include "api/mi_chip.h"
#include "api/mi_control.h"
#include "api/mi_handle.h"
#include "api/mi_interrupts.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "api/mi_watchdog.h"
#include "cli/commands.h"
#include "cli/loops.h"
#include "common/enums.h"
#include "common/hex_dump.h"
#include "common/log.h"
#include "common/names.h"
#include "drivers/driver_records.h"
#include "host/host.h"
#include "power/prellix.h"

namespace {

// 1023 is 0x3FF, the ten low bits. Subscribing (last argument 1) and unsubscribing (0) use the
// same mask, so that the second undoes the whole of the first.
constexpr uint32_t k_all_interrupts = 1023;
// Capability bits the loop never asks for on the chassis.
constexpr uint32_t k_caps_not_wanted = 0xC0;
constexpr uint8_t k_main_spine_low[] = {0x91, 0x92};
constexpr uint64_t k_failed_receive_wait_us = 100000;
constexpr uint64_t k_fan_settle_us = 20000;
// With the 20 ms settling time before each reading and again after each push but the last, a fan
// that never turns costs 4 * 20 + 3 * 20 = 140 ms of sleep.
constexpr int k_fan_attempts = 4;
constexpr uint32_t k_fan_power_percent = 60;
// Used twice in the set-up: as the block argument of the PRELLIX write and as the byte that is
// written.
constexpr uint8_t k_prellix_init_block = 8;
constexpr size_t k_prellix_dump_blocks = 256;

// The state shared by the worker, the receive-error callback and the termination routine. The
// start fills it before a worker runs; after that, `events` keeps the three from using the handle
// for their work at the same time, except for the receive itself.
struct irq_loop_data {
    loop_modules mods;
    // Device handle of the PRELLIX, 0 until locate_prellix has looked it up; the set-up, the
    // doorbell handler and the termination use it.
    uint32_t prellix;
    // -1 until mi_connect_interrupts fills it in; the termination passes it on to the disconnect.
    int32_t int_fd;
    // Atomic because event_loop tests it in its loop condition without holding `events`.
    std::atomic<uint8_t> term;
    // Held by the worker's set-up, while an event is handled, and by the termination steps, so
    // that a signal arriving in the middle of either waits for it instead of using the handle
    // beside it: the registration is never made after the termination undid it.
    std::mutex events;
    // What the worker's set-up answered; read after the worker ends.
    tavik_status set_up;
};

// The receive-error callback and the termination routine are given a single number and no context,
// so they can reach the loop's data only through this global.
irq_loop_data g_irq;

irq_set_up_hook_fn g_set_up_hook = nullptr;

// A step's answer, or the test seam's when it has one to give.
tavik_status seam(const char* step, tavik_status rc) {
    // The hook is asked only after the real step succeeded: it can turn a success into a failure,
    // but cannot hide a real failure.
    if (rc == TAVIK_OK && g_set_up_hook)
        return g_set_up_hook(step);
    return rc;
}

bool is_main_spine(uint8_t signal_low) {
    return signal_low == k_main_spine_low[0] || signal_low == k_main_spine_low[1];
}

// The outcome is logged and goes no further, so a failed refresh does not keep the callers from
// their next step. `changed` is needed for the call alone.
void presence_change(mi_handle* handle, uint32_t shndl, uint8_t present, const char* who) {
    uint8_t changed = 0;
    const tavik_status rc = mi_refresh_one_subsystem_presence_change(handle, shndl, present, &changed);
    TAVIK_LOG_N("%s mi_refresh_one_subsystem_presence_change rc = %d %s\n", who, rc, status_name(rc));
}

// The service offers no capability for a module, so a module query ends here.
void module_capability(mi_handle* handle, uint32_t shndl) {
    uint32_t avail = 0;
    uint32_t real = 0;
    mi_get_interrupts_capability(handle, shndl, &avail, &real);
}

// `slave` points at the flag in the loop's own data. Once it is cleared here, dispatch_event
// begins to act on the spine and leaf events it passed over before, and the termination
// unsubscribes the modules too.
tavik_status irq_handler_helper_ha(uint32_t spec, uint8_t* slave) {
    const char* who = "irq_handler_helper_ha";
    if (*slave) {
        if (spec == IRQ_SPEC_MATE_REMOVED)
            TAVIK_LOG_N("%s master management out - gain mastership\n", who);
        *slave = 0;
        return TAVIK_OK;
    }
    if (spec == IRQ_SPEC_MATE_REMOVED)
        TAVIK_LOG_N("%s slave management out - handle slave's spine\n", who);
    else
        TAVIK_LOG_N("%s slave management in - handle sync and slave's spine\n", who);
    return TAVIK_OK;
}

// Unsubscribes first, then refreshes the tree, then switches the module off. A failed step is
// logged and the next one still runs; the answer is TAVIK_OK in each case.
tavik_status irq_handler_helper_remove_leaf_spine(mi_handle* handle, uint32_t shndl, uint8_t signal_low) {
    const char* who = "irq_handler_helper_remove_leaf_spine";
    TAVIK_LOG_N("%s Dynamic unsubscribe module handle=%d\n", who, shndl);
    tavik_status rc = mi_subscribe_interrupts(handle, shndl, k_all_interrupts, 0);
    TAVIK_LOG_N("%s mi_subscribe_interrupts (handle=%d) rc=%d %s\n", who, shndl, rc, status_name(rc));
    if (rc != TAVIK_OK)
        TAVIK_LOG_N("%s subsystem handle %d - interrupts unsubscribe %s\n", who, shndl, status_name(rc));
    else
        TAVIK_LOG_N("%s subsystem handle %d - unsubscribed of interrupts\n", who, shndl);
    // The main spine carries the management's own path: it is never refreshed or switched off
    // from here.
    if (is_main_spine(signal_low)) {
        TAVIK_LOG_N("%s handle main spine\n", who);
        return TAVIK_OK;
    }
    presence_change(handle, shndl, 0, who);
    rc = mi_set_module_power_state(handle, shndl, 0);
    TAVIK_LOG_N("%s mi_set_module_power_state rc = %d\n", who, rc);
    return TAVIK_OK;
}

// The counterpart of the removal: the main spine is subscribed and, as there, gets no presence
// refresh, while another module has its presence refreshed before its capability is queried.
tavik_status irq_handler_helper_insert_leaf_spine(mi_handle* handle, uint32_t shndl, uint8_t signal_low) {
    const char* who = "irq_handler_helper_insert_leaf_spine";
    if (is_main_spine(signal_low)) {
        TAVIK_LOG_N("%s handle main spine\n", who);
        TAVIK_LOG_N("%s Dynamic subscribe module handle=%d\n", who, shndl);
        const tavik_status rc = mi_subscribe_interrupts(handle, shndl, k_all_interrupts, 1);
        TAVIK_TRACE_IRQ("%s mi_subscribe_interrupts (handle=%d) rc=%d %s\n", who, shndl, rc, status_name(rc));
        if (rc == TAVIK_OK)
            module_capability(handle, shndl);
        return TAVIK_OK;
    }
    presence_change(handle, shndl, 1, who);
    TAVIK_LOG_N("%s Dynamic subscribe module handle=%d\n", who, shndl);
    module_capability(handle, shndl);
    return TAVIK_OK;
}

// A fan module just seated may still stand: its first fan is pushed to 60 % until it turns.
void start_inserted_fan(mi_handle* handle, uint32_t shndl) {
    const char* module = nullptr;
    // The null test must stay ahead of the std::string below, which may not be built from a null
    // pointer.
    if (mi_get_subsystem_hier_name(handle, shndl, &module) != TAVIK_OK || !module)
        return;
    // The fan device is looked up by path: the module's hierarchical name with "/FAN" added. A
    // module without such a device is left alone.
    const std::string name = std::string(module) + "/FAN";
    uint32_t dhndl = 0;
    if (mi_get_dev_by_name(handle, name.c_str(), &dhndl) != TAVIK_OK)
        return;
    for (int attempt = 0; attempt < k_fan_attempts; ++attempt) {
        tavik::host().sleep_us(k_fan_settle_us);
        // Cleared for each attempt, so that a failed reading cannot show the speeds of the one
        // before.
        fan_speed_info speeds{};
        tavik_status rc = mi_get_i2c_dev_fan(handle, dhndl, &speeds);
        TAVIK_LOG_N("%s dhndl=%x status=%d num=%d rc=%d %s\n", name.c_str(), dhndl, speeds.query_status,
                    speeds.num_of_fans, rc, status_name(rc));
        // A NaN is a reading too: only an exact 0 says the fan stands.
        if (rc == TAVIK_OK && speeds.query_status == 0 && speeds.speed[0] != 0.0) {
            // Bounded by the array as well as by the reported number, which comes from the device
            // query and may be larger.
            for (uint32_t k = 0; k < speeds.num_of_fans && k < FAN_INFO_FANS; ++k)
                TAVIK_LOG_N("%d speed %.02f\n", k, speeds.speed[k]);
            return;
        }
        rc = mi_set_fan_power(handle, dhndl, 1, k_fan_power_percent, 0);
        TAVIK_LOG_N("mi_set_fan_power rc=%d %s\n", rc, status_name(rc));
        // No wait after the last push, since no reading follows it.
        if (attempt + 1 < k_fan_attempts)
            tavik::host().sleep_us(k_fan_settle_us);
    }
}

tavik_status irq_handler_helper_in_out_fan_ps(mi_handle* handle, uint32_t shndl, uint32_t spec) {
    const char* who = "irq_handler_helper_in_out_fan_ps";
    switch (spec) {
    case IRQ_SPEC_FAN_MODULE_REMOVED:
    case IRQ_SPEC_PS_REMOVED:
        presence_change(handle, shndl, 0, who);
        break;
    case IRQ_SPEC_FAN_MODULE_INSERTED:
    case IRQ_SPEC_PS_INSERTED:
        presence_change(handle, shndl, 1, who);
        // A seated power supply needs the presence refresh alone; the push is for fan modules.
        if (spec == IRQ_SPEC_FAN_MODULE_INSERTED)
            start_inserted_fan(handle, shndl);
        break;
    // dispatch_event also sends IRQ_SPEC_FAN_REMOVED and IRQ_SPEC_FAN_INSERTED here. They concern
    // no module presence and end without action.
    default:
        break;
    }
    return TAVIK_OK;
}

tavik_status irq_handler_helper_asic_health_event(mi_handle* handle, uint32_t shndl, uint32_t spec,
                                                  uint8_t signal_low) {
    // Power-on is completed only for a good ASIC whose signal id ends in 0x21 or 0xFF.
    // IRQ_SPEC_ASIC_BAD, or a good one ending in 0x22, changes nothing.
    if (spec != IRQ_SPEC_ASIC_GOOD || (signal_low != 0x21 && signal_low != 0xFF))
        return TAVIK_OK;
    const tavik_status rc = mi_set_module_power_on_complete(handle, shndl);
    TAVIK_LOG_N("%s mi_set_module_power_on_complete rc = %d %s\n", "irq_handler_helper_asic_health_event", rc,
                status_name(rc));
    return TAVIK_OK;
}

// Goes from the module to its dependent subsystem and reads the alarms there. The module's own
// alert device matters only by existing: without one there is nothing to follow. The "unsupported"
// answers tested here mean that the chain ends and count as success; other failures are returned.
tavik_status irq_handler_helper_alarm(mi_handle* handle, uint32_t shndl) {
    uint32_t alert = 0;
    tavik_status rc = mi_get_subsystem_alert_device(handle, shndl, &alert);
    if (rc == TAVIK_UNSUPPORTED_DEV)
        return TAVIK_OK;
    if (rc != TAVIK_OK)
        return rc;
    uint32_t dependent = 0;
    // `dependent` has room for one handle, and the count passed in says so.
    int32_t count = 1;
    rc = mi_get_dependent_subsystems(handle, shndl, &dependent, &count);
    if (rc == TAVIK_UNSUPPORTED_SUBSYS)
        return TAVIK_OK;
    if (rc != TAVIK_OK)
        return rc;
    tavik_status last = TAVIK_OK;
    // A count of 0 skips the body and leaves TAVIK_OK; a larger count than 1 is cut to the one
    // handle there is room for.
    for (int32_t i = 0; i < count && i < 1; ++i) {
        uint32_t device = 0;
        rc = mi_get_subsystem_alert_device(handle, dependent, &device);
        if (rc == TAVIK_UNSUPPORTED_DEV)
            continue;
        if (rc != TAVIK_OK)
            return rc;
        alarm_info alarms{};
        last = mi_get_i2c_dev_alarms(handle, device, &alarms);
    }
    return last;
}

tavik_status irq_handler_helper_doorbell(mi_handle* handle, uint32_t shndl, uint32_t prellix, uint32_t spec) {
    // A cleared doorbell needs no query; only the assertion asks for the dirty blocks.
    if (spec != IRQ_SPEC_DOORBELL_ASSERTED)
        return TAVIK_OK;
    TAVIK_LOG_D("Doorbel - dirty shndl %x dhndl %x\n", shndl, prellix);
    // Starts at 0 so that a query which fails without setting it prints no bitmap.
    uint32_t dirty_count = 0;
    uint8_t bitmap[32] = {};
    const tavik_status rc = mi_prellix_dirty(handle, prellix, &dirty_count, bitmap);
    TAVIK_LOG_N("Doorbel - dirty rc %d dirty_block_num %d %s\n", rc, dirty_count, status_name(rc));
    if (dirty_count != 0)
        hex_dump(bitmap, sizeof(bitmap), 1);
    return TAVIK_OK;
}

void irq_handler_helper_noop1() {}
void irq_handler_helper_noop2() {}
void irq_handler_helper_noop3() {}

// Called with `events` held, so the helpers must not lock it again. Their answers are dropped: a
// handler that fails does not end the loop, and the next event is still served.
void dispatch_event(irq_loop_data* d, const irq_signal_event& ev) {
    const char* who = "irq_handler_work_func";
    mi_handle* h = d->mods.handle;
    // The low byte tells the signal sources apart: an id of 0x191 gives 0x91, which is_main_spine
    // accepts.
    const uint8_t low = uint8_t(ev.signal_id & 0xFF);
    switch (ev.spec) {
    case IRQ_SPEC_NONE:
        TAVIK_LOG_N("%s false indication\n", who);
        break;
    case IRQ_SPEC_MATE_REMOVED:
    case IRQ_SPEC_MATE_PRESENT:
        TAVIK_LOG_N("%s HA action is required\n", who);
        irq_handler_helper_ha(ev.spec, &d->mods.slave);
        break;
    case IRQ_SPEC_SPINE_REMOVED:
    case IRQ_SPEC_LEAF_REMOVED:
        // In the slave role spine and leaf events are passed over, while the fan, power supply,
        // ASIC, alert and doorbell cases run in both roles.
        if (!d->mods.slave)
            irq_handler_helper_remove_leaf_spine(h, ev.hndl, low);
        break;
    case IRQ_SPEC_SPINE_INSERTED:
    case IRQ_SPEC_LEAF_INSERTED:
        if (!d->mods.slave)
            irq_handler_helper_insert_leaf_spine(h, ev.hndl, low);
        break;
    case IRQ_SPEC_FAN_MODULE_REMOVED:
    case IRQ_SPEC_FAN_MODULE_INSERTED:
    case IRQ_SPEC_FAN_REMOVED:
    case IRQ_SPEC_FAN_INSERTED:
    case IRQ_SPEC_PS_REMOVED:
    case IRQ_SPEC_PS_INSERTED:
        irq_handler_helper_in_out_fan_ps(h, ev.hndl, ev.spec);
        break;
    case IRQ_SPEC_PS_AC_OFF:
    case IRQ_SPEC_PS_AC_ON:
        irq_handler_helper_noop1();
        break;
    case IRQ_SPEC_PS_DC_OFF:
    case IRQ_SPEC_PS_DC_ON:
        irq_handler_helper_noop2();
        break;
    case IRQ_SPEC_PS_TEMP_OFF:
    case IRQ_SPEC_PS_TEMP_ON:
        irq_handler_helper_noop3();
        break;
    case IRQ_SPEC_ASIC_GOOD:
    case IRQ_SPEC_ASIC_BAD:
        irq_handler_helper_asic_health_event(h, ev.hndl, ev.spec, low);
        break;
    case IRQ_SPEC_PS_ALERT_OFF:
    case IRQ_SPEC_PS_ALERT_ON:
        irq_handler_helper_alarm(h, ev.hndl);
        break;
    case IRQ_SPEC_DOORBELL_ASSERTED:
    case IRQ_SPEC_DOORBELL_CLEARED:
        irq_handler_helper_doorbell(h, ev.hndl, d->prellix, ev.spec);
        break;
    default:
        break;
    }
}

// The service reports its own bus trouble through the callback; those are no failed receive.
bool is_bus_report(tavik_status rc) {
    return rc == TAVIK_IRQ_HANDLER_ERR_ON_BUS || rc == TAVIK_IRQ_RECOVERED_ERR_ON_BUS ||
           rc == TAVIK_IRQ_FALSE_INT_ALARM;
}

// Receives one message per turn and handles its events. A turn limit of 0 means to run until
// `term` is set; with a limit of 3 the loop ends after three turns, and a failed receive counts as
// one of them.
void event_loop(irq_loop_data* d) {
    const char* who = "irq_handler_work_func";
    mi_handle* h = d->mods.handle;
    std::vector<uint8_t> buf(SYS_IRQ_RX_BUF_LEN);
    const uint32_t turns = loop_turn_limit();
    for (uint32_t turn = 0; !d->term.load() && (turns == 0 || turn < turns); ++turn) {
        // Cleared before each receive, so that no bytes of an earlier message are left behind a
        // shorter one.
        std::fill(buf.begin(), buf.end(), 0);
        // Called without `events`: the callback handed over locks that mutex itself, and the
        // termination would otherwise have to wait for the receive to end.
        const tavik_status rc = mi_interrupts_rx_handler(h, irq_rx_err_handler_callback, buf.data());
        TAVIK_TRACE_IRQ("%s mod_num=%d\n", who, buf[0]);
        if (rc != TAVIK_OK) {
            // A receive that keeps failing (the service gone) must not spin.
            if (!is_bus_report(rc))
                tavik::host().sleep_us(k_failed_receive_wait_us);
            continue;
        }
        // Taken for one message at a time, so a termination waits for the events in hand at most
        // and not for the whole loop.
        std::lock_guard lock(d->events);
        // The termination may have run between the receive and the lock. The handle's registration
        // is undone by then, so the message is dropped.
        if (d->term.load())
            break;
        // Room for two events per message; IRQ_SIGNAL_NONE ends the list early when there are
        // fewer.
        irq_signal_event events[2] = {};
        mi_get_all_irq_signals(h, buf.data(), events);
        for (const irq_signal_event& ev : events) {
            if (ev.signal_id == IRQ_SIGNAL_NONE)
                break;
            TAVIK_LOG_N("%s hndl=%d signal_id=%x signal_status=%d spec=%d mod_num=%d p_ivec=%p\n", who,
                        ev.hndl, ev.signal_id, ev.signal_status, ev.spec, buf[0],
                        static_cast<const void*>(&ev));
            dispatch_event(d, ev);
        }
    }
    TAVIK_TRACE_IRQ("%s terminated %d\n", who, d->term.load());
}

// The chassis' capabilities and subscription, once the process is registered with the kernel
// interrupt service. A failed step prints its trace line whatever the debug level and answers
// its status.
tavik_status subscribe_chassis(irq_loop_data* d) {
    const char* who = "irq_handler_work_func";
    loop_modules* mods = &d->mods;
    mi_handle* h = mods->handle;
    // Slot 0 of the module table is the chassis; the modules follow from slot 1.
    const uint32_t root = mods->handles[0];
    uint32_t avail = 0;
    uint32_t real = 0;
    tavik_status rc =
        seam("mi_get_interrupts_capability", mi_get_interrupts_capability(h, root, &avail, &real));
    // The second argument forces the line out on a failure; on a success the debug level decides.
    loop_trace(mods, rc != TAVIK_OK,
               "%s mi_get_interrupts_capability rc=%d int_cap_avail=0x%08x int_cap_real=0x%08x %s\n", who, rc,
               avail, real, status_name(rc));
    if (rc != TAVIK_OK)
        return rc;
    // What is asked for is the available set without bits 0xC0: 0x3FF available becomes 0x33F
    // requested. `real` is just traced.
    rc = seam("mi_set_interrupts_capability",
              mi_set_interrupts_capability(h, root, avail & ~k_caps_not_wanted));
    if (rc != TAVIK_OK) {
        loop_trace(mods, true, "%s mi_set_interrupts_capability rc=%d %s\n", who, rc, status_name(rc));
        return rc;
    }
    rc = seam("mi_subscribe_interrupts", mi_subscribe_interrupts(h, root, k_all_interrupts, 1));
    loop_trace(mods, rc != TAVIK_OK, "%s mi_subscribe_interrupts rc=%d %s\n", who, rc, status_name(rc));
    return rc;
}

// The worker's connection, registration and subscription with the kernel interrupt service,
// then the PRELLIX's start. A failed step prints its trace line whatever the debug level and
// ends the set-up with its status; the service is left holding no registration of a process
// that will not take its messages.
tavik_status set_up_worker(irq_loop_data* d) {
    // Runs with `events` held by the worker. The order is connect, register, subscribe, and a
    // failure undoes what was done in reverse: a failed subscription unregisters and disconnects,
    // a failed registration only disconnects.
    const char* who = "irq_handler_work_func";
    loop_modules* mods = &d->mods;
    mi_handle* h = mods->handle;
    int32_t int_line = 0;
    d->int_fd = -1;
    tavik_status rc = mi_connect_interrupts(h, &int_line, &d->int_fd);
    loop_trace(mods, rc != TAVIK_OK, "%s mi_connect_interrupts rc=%d int_line=%d int_fd=%d %s\n", who, rc,
               int_line, d->int_fd, status_name(rc));
    if (rc != TAVIK_OK)
        return rc;
    rc = mi_interrupts_register_process(h);
    loop_trace(mods, rc != TAVIK_OK, "%s mi_interrupts_register_process rc=%d %s\n", who, rc,
               status_name(rc));
    if (rc == TAVIK_OK) {
        rc = subscribe_chassis(d);
        if (rc != TAVIK_OK)
            mi_interrupts_unregister_process(h);
    }
    if (rc != TAVIK_OK) {
        mi_disconnect_interrupts(h, d->int_fd);
        return rc;
    }
    // The master also queries each leaf and spine in the table; a slave leaves them alone, as it
    // does with their events.
    if (!d->mods.slave) {
        for (uint32_t i = 1; i < LOOP_MAX_MODULES; ++i) {
            if (!loop_is_leaf_or_spine(d->mods.types[i]))
                continue;
            TAVIK_TRACE_IRQ("%s Subscribe spine or leaf (handle=%d)\n", who, d->mods.handles[i]);
            module_capability(h, d->mods.handles[i]);
        }
    }
    // locate_prellix writes this type into slot 0 when it meets such a subsystem, so the test asks
    // whether a PRELLIX was looked for at start-up.
    if (d->mods.types[0] == SUBSYS_ZM185) {
        // The write has to lie between startinit and stopinit. From here on failures are logged
        // only: the interrupt subscription stands, and the loop runs even if the PRELLIX does not
        // answer.
        rc = mi_prellix_startinit(h, d->prellix);
        TAVIK_LOG_N("PRELLIX startinit %d\n", rc);
        uint8_t data = k_prellix_init_block;
        rc = mi_prellix_write(h, d->prellix, k_prellix_init_block, 1, &data);
        TAVIK_LOG_N("PRELLIX write %d\n", rc);
        // Closes the initialisation with the low byte of the write's status, so rc must still hold
        // the write's answer here; the termination passes 0 instead.
        rc = mi_prellix_stopinit(h, d->prellix, uint8_t(rc & 0xFF));
        TAVIK_LOG_N("PRELLIX stopinit %d\n", rc);
        std::vector<prellix_block> blocks(k_prellix_dump_blocks);
        rc = mi_dump_prellix(h, d->prellix, blocks.data(), 1);
        TAVIK_LOG_N("Dump PRELLIX device content %d\n", rc);
    }
    return TAVIK_OK;
}

// Has the signature of a thread routine, but irq_loop_work also calls it directly. The outcome is
// left in d->set_up, and the return value says nothing.
void* irq_handler_work_func(void* arg) {
    irq_loop_data* d = static_cast<irq_loop_data*>(arg);
    {
        // The block ends the lock before event_loop starts: the loop locks the same mutex, which
        // is not recursive, and would block on itself.
        std::lock_guard lock(d->events);
        // A termination that came first has unsubscribed and unregistered already: registering
        // now would leave the service delivering to a process on its way out.
        d->set_up = d->term.load() ? TAVIK_OK : set_up_worker(d);
    }
    // After an early termination set_up is TAVIK_OK as well; event_loop then sees `term` in its
    // condition and returns before any receive.
    if (d->set_up == TAVIK_OK)
        event_loop(d);
    return nullptr;
}

// From the first subsystem of type 84 on, every listed module locates the PRELLIX again.
void locate_prellix(loop_modules* mods, uint32_t index, void* ctx) {
    // Handed to loop_start_up with the loop data as context. The type is kept in slot 0, so the
    // mark made for one module holds for those that follow, whatever their own type.
    irq_loop_data* d = static_cast<irq_loop_data*>(ctx);
    uint32_t type = 0;
    mi_get_subsystem_type(mods->handle, mods->handles[index], &type);
    if (type == SUBSYS_ZM185)
        mods->types[0] = SUBSYS_ZM185;
    if (mods->types[0] != SUBSYS_ZM185)
        return;
    // Both lookups are logged and cannot fail the start-up. The bay id is for the log alone; the
    // device handle stays in the loop data.
    tavik_status rc = mi_get_dev_by_name(mods->handle, "/PRELLIX", &d->prellix);
    TAVIK_LOG_N("Locate PRELLIX device %d\n", rc);
    uint8_t bay = 0;
    rc = mi_get_prellix_bayid(mods->handle, d->prellix, &bay);
    TAVIK_LOG_N("Get bay Id %d\n", rc);
    TAVIK_LOG_N("K-Moth blade bay Id %d\n", bay);
}

}  // namespace

// nullptr takes the hook out again, and the steps then answer for themselves.
void irq_loop_set_set_up_hook(irq_set_up_hook_fn fn) {
    g_set_up_hook = fn;
}

// Must not be called by a thread that holds `events`, since it locks the mutex for the bus check
// and the reset: no event is handled and no termination runs while the bus is being reset.
void irq_rx_err_handler_callback(tavik_status status) {
    irq_loop_data* d = &g_irq;
    TAVIK_LOG_N("%s called ret=%d %s\n", __func__, status, status_name(status));
    // These two reports need no work on the bus, so they return before the lock and the check.
    if (status == TAVIK_IRQ_RECOVERED_ERR_ON_BUS || status == TAVIK_IRQ_FALSE_INT_ALARM) {
        TAVIK_LOG_N("Handle system health\n");
        return;
    }
    std::lock_guard lock(d->events);
    mi_handle* h = d->mods.handle;
    const tavik_status stuck = mi_is_main_bus_stuck(h);
    // Only the exact "stuck" status leads to a reset. Any other answer, a failed check included,
    // leaves the bus as it is.
    if (stuck != TAVIK_I2C_BUS_IS_STUCK) {
        TAVIK_LOG_N("i2c bus is not stuck\n");
        return;
    }
    TAVIK_LOG_N("i2c bus is stuck\n");
    if (mi_reset_i2c_bus(h) != TAVIK_OK)
        TAVIK_LOG_N("i2c bus reset failed\n");
    else
        TAVIK_LOG_N("i2c bus is reset\n");
}

// Locks a mutex and prints, neither of which is allowed in an asynchronous signal handler, so it
// has to run on an ordinary thread. It takes the set-up back: PRELLIX, modules, chassis, then
// registration and connection.
void irq_thread_termination(int signum) {
    irq_loop_data* d = &g_irq;
    std::lock_guard lock(d->events);
    mi_handle* h = d->mods.handle;
    TAVIK_TRACE_IRQ("%s signum=%d received\n", __func__, signum);
    printf("%s %d\n", __func__, signum);
    TAVIK_TRACE_IRQ("%s unsubscribe interrupt\n", __func__);
    if (!d->mods.slave) {
        if (d->mods.types[0] == SUBSYS_ZM185) {
            const tavik_status rc = mi_prellix_stopinit(h, d->prellix, 0);
            TAVIK_LOG_N("PRELLIX stopinit %d\n", rc);
        }
        tavik_status rc = TAVIK_OK;
        for (uint32_t i = 1; i < LOOP_MAX_MODULES; ++i) {
            if (!loop_is_leaf_or_spine(d->mods.types[i]))
                continue;
            TAVIK_TRACE_IRQ("%s unsubscribe subscribed module handle=%d\n", __func__, d->mods.handles[i]);
            // After the first failure the remaining modules are not tried, but each still gets its
            // trace line, with that first status. The chassis is unsubscribed below in any case.
            if (rc == TAVIK_OK)
                rc = mi_subscribe_interrupts(h, d->mods.handles[i], k_all_interrupts, 0);
            TAVIK_TRACE_IRQ("%s mi_subscribe_interrupts (handle=%d) rc=%d\n", __func__, d->mods.handles[i],
                            rc);
        }
    }
    // Done in both roles, because subscribe_chassis subscribes the chassis for a slave too.
    mi_subscribe_interrupts(h, d->mods.handles[0], k_all_interrupts, 0);
    // Set while `events` is held: a worker waiting for the lock with a message finds it on its
    // second test and drops the message.
    d->term = 1;
    mi_interrupts_unregister_process(h);
    const tavik_status rc = mi_disconnect_interrupts(h, d->int_fd);
    TAVIK_TRACE_IRQ("%s mi_disconnect_interrupts rc=%d int_fd=%d\n", __func__, rc, d->int_fd);
}

// Puts the shared data back to its initial state, so that a second run in the same process does
// not see the last one's `term` or status. The resets come before loop_start_up, which is given
// locate_prellix to fill in the PRELLIX handle and the type in slot 0.
tavik_status irq_loop_start(uint8_t mode) {
    irq_loop_data* d = &g_irq;
    d->mods = {};
    d->prellix = 0;
    d->int_fd = -1;
    d->term = 0;
    d->set_up = TAVIK_OK;
    TAVIK_LOG_N("%s started in mode %s (%d)\n", "irq_work_thread_create", mode ? "slave" : "master", mode);
    return loop_start_up(&d->mods, mode, nullptr, locate_prellix, d);
}

// Runs the worker on the calling thread, after irq_loop_start has succeeded, and answers the
// status of its set-up, not that of the last receive.
tavik_status irq_loop_work() {
    irq_handler_work_func(&g_irq);
    return g_irq.set_up;
}

void irq_loop_release() {
    loop_shut_down(&g_irq.mods);
}

// With a turn limit the loop runs on the calling thread, without a termination watch, and ends by
// itself. Without one it runs on a worker thread until a termination, and this function waits for
// that.
tavik_status irq_work_thread_create(uint8_t mode) {
    irq_loop_data* d = &g_irq;
    const tavik_status rc = irq_loop_start(mode);
    if (rc != TAVIK_OK)
        return rc;
    if (loop_turn_limit() != 0) {
        const tavik_status worked = irq_loop_work();
        irq_loop_release();
        return worked;
    }
    // The watch starts before the worker, so that there is no moment in which the worker is
    // registered and a signal goes unheeded. The price is that a termination can come before the
    // set-up, which the worker tests for.
    if (loop_watch_termination(irq_thread_termination) != TAVIK_OK) {
        loop_trace(&d->mods, true, "%s: the termination thread could not start\n", __func__);
        loop_close_streams(&d->mods);
        return TAVIK_ERROR;
    }
    pthread_t worker;
    if (pthread_create(&worker, nullptr, irq_handler_work_func, d) != 0) {
        loop_trace(&d->mods, true, "%s: the worker thread could not start\n", __func__);
        loop_close_streams(&d->mods);
        return TAVIK_ERROR;
    }
    // The join has to come before set_up is read and the streams are closed: the worker writes the
    // one and may still log to the others.
    pthread_join(worker, nullptr);
    loop_close_streams(&d->mods);
    return d->set_up;
}

// A bad mode word or a dry run is turned away before irq_loop_start, so neither touches the
// chassis or the shared data.
tavik_status cli::cmd_irq_handler_debug(int argc, char** argv) {
    uint8_t mode = 0;
    if (loop_mode_word("irq_handler_debug", argc, argv, &mode) != 0)
        return tavik_status(-1);
    if (const tavik_status rc = loop_refuse_dry_run("irq_handler_debug"); rc != TAVIK_OK)
        return rc;
    return irq_work_thread_create(mode);
}
