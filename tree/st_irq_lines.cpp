// The tree's side of kernel-delivered interrupts: the root holds the one netlink socket of
// the system; leaf and spine cards are subscribed on it by their slot bus and position.

#include "tree/st_irq_lines.h"

#include <fcntl.h>

#include <cstring>

#include "access/bus/netlink_irq.h"
#include "common/enums.h"
#include "common/log.h"
#include "host/host.h"
#include "tree/catalogue.h"
#include "tree/st_inventory.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

bool is_spine(uint32_t type) {
    return type == SUBSYS_ZM160 || type == SUBSYS_ZM162 || type == SUBSYS_ZM178;
}

bool is_leaf(uint32_t type) {
    return type == SUBSYS_ZM161 || type == SUBSYS_ZM163 || type == SUBSYS_ZM179;
}

// A line counts as undefined when its path begins with the placeholder, since just the first 9
// characters are compared. `line` is used as an index unchecked, so callers must keep it within 0
// to ST_IRQ_LINES - 1.
bool line_defined(const subsystem* subsys, int line) {
    return strncmp(subsys->irq_lines[line], "__empty__", 9) != 0;
}

const char* name_of(const subsystem* subsys) {
    return subsys->hier_name ? subsys->hier_name : "";
}

}  // namespace

// The socket record is created on the first call and reused by later ones; st_release_irq frees
// it. The line handed over is the one st_connect_interrupts stored in irq_line, so connecting has
// to come first for the choice to count.
tavik_status st_interrupts_register_process(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (!subsys->nl_hndl)
        subsys->nl_hndl = new sys_irq_sock{};
    return system_interrupts_register_process(subsys->irq_line, subsys->nl_hndl);
}

// The socket record itself stays attached to the subsystem; st_release_irq closes and frees it.
tavik_status st_interrupts_unregister_process(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return system_interrupts_unregister_process(subsys->nl_hndl);
}

tavik_status st_interrupts_rx_handler(subsystem* subsys, uint8_t* buf) {
    CHECK_PARAM(subsys);
    TAVIK_TRACE_IRQ("Subsystem %s nl_hndl=%p\n", name_of(subsys), static_cast<void*>(subsys->nl_hndl));
    return system_interrupts_rx_handler(subsys->nl_hndl, buf);
}

// The `subscribed` flag makes this idempotent: a request that matches it returns before anything
// is sent.
tavik_status st_subscribe_interrupts(subsystem* subsys, uint32_t hndl, uint32_t mask, int32_t enable) {
    (void)mask;
    CHECK_PARAM(subsys);
    // Any nonzero `enable` becomes 1, so that it can be compared with the stored flag.
    uint8_t wanted = enable ? 1 : 0;
    if (subsys->subscribed == wanted)
        return TAVIK_OK;
    uint32_t type = subsys->slot.subsystem_type;
    if (is_spine(type) || is_leaf(type)) {
        subsystem* parent = subsys->parent;
        CHECK_PARAM(parent);
        uint32_t first = 0;
        // The handle of the first card of the same kind is the base for the position: if "/S01"
        // has handle 40, the spine with handle 42 is subscribed as position 2.
        CHECK_RC(st_get_subsytem_by_name(parent, is_spine(type) ? "/S01" : "/L01", &first));
        auto position = static_cast<uint8_t>((hndl - first) % 256);
        CHECK_RC(system_interrupts_module_subscribe(parent->nl_hndl, subsys->slot.bus_id, position, enable));
    }
    // Reached after the socket call succeeded, so a failed subscription leaves the old flag and
    // can be tried again.
    subsys->subscribed = wanted;
    return TAVIK_OK;
}

tavik_status st_subscribe_ha_interrupts(subsystem* subsys, uint32_t hndl) {
    (void)subsys, (void)hndl;
    return TAVIK_OK;
}

// Takes a line number and opens the device just for this one request, unlike
// st_disable_interrupts, which takes an open descriptor.
tavik_status st_enable_interrupts(subsystem* subsys, int32_t line) {
    CHECK_PARAM(subsys);
    // The record holds three lines; any other number names no device.
    CHECK_PARAM(line >= 0 && line < ST_IRQ_LINES);
    auto& h = tavik::host();
    int fd = h.open(subsys->irq_lines[line], O_RDWR | O_SYNC);
    if (fd < 0)
        return TAVIK_ERROR;
    int rc = h.ioctl(fd, ST_IRQ_LINE_ENABLE, nullptr);
    // Closed before the result is judged, so a failed ioctl does not leak the descriptor.
    h.close(fd);
    return rc < 0 ? TAVIK_ERROR : TAVIK_OK;
}

// Takes ownership of `fd`: it is closed whether or not the ioctl succeeds, so the caller must not
// use or close it afterwards.
tavik_status st_disable_interrupts(subsystem* subsys, int32_t fd) {
    (void)subsys;
    CHECK_PARAM(fd >= 0);
    auto& h = tavik::host();
    int rc = h.ioctl(fd, ST_IRQ_LINE_DISABLE, nullptr);
    h.close(fd);
    return rc < 0 ? TAVIK_ERROR : TAVIK_OK;
}

tavik_status st_connect_interrupts(subsystem* subsys, int32_t* line, int32_t* fd) {
    CHECK_PARAM(subsys);
    if (!subsys->irq_map_sys)
        return TAVIK_NO_IRQ_CAPABILITY;
    if (!line) {
        TAVIK_LOG_E("Interrupt line is NULL pointer\n");
        return TAVIK_BAD_PARAMS;
    }
    CHECK_PARAM(fd);
    int32_t chosen = *line;
    if (chosen > 2) {
        TAVIK_LOG_E("Interrupt line %d is out of range %d\n", chosen, ST_IRQ_LINES);
        return TAVIK_BAD_PARAMS;
    }
    if (chosen <= 0) {
        chosen = -1;
        for (int n = 0; n < ST_IRQ_LINES && chosen < 0; ++n) {
            if (line_defined(subsys, n))
                chosen = n;
        }
        if (chosen < 0) {
            TAVIK_LOG_E("No interrupt line is defined not for system of type %d\n",
                        int(subsys->slot.subsystem_type));
            return TAVIK_BAD_PARAMS;
        }
    } else if (!line_defined(subsys, chosen)) {
        TAVIK_LOG_E("Interrupt line %d is not defined for system\n", chosen);
        return TAVIK_BAD_PARAMS;
    }
    const char* path = subsys->irq_lines[chosen];
    // For this path nothing is opened and *fd keeps the caller's value, though the call still
    // succeeds. A caller that wants to tell the cases apart must set *fd beforehand.
    if (strcmp(path, "/dev/cpld/cpld0") != 0) {
        *fd = tavik::host().open(path, O_RDWR | O_SYNC);
        TAVIK_TRACE_IRQ("Opened interrupt descriptor file %s for line=%d - fd=%d\n", path, chosen, *fd);
        if (*fd < 0) {
            TAVIK_LOG_E("fail to open interrupt descriptor file %s for line %d - %d\n", path, chosen, *fd);
            return TAVIK_INT_ERROR;
        }
    }
    // Stored once the device is open, so a failed connect keeps the earlier line for
    // st_interrupts_register_process.
    subsys->irq_line = chosen;
    *line = chosen;
    return TAVIK_OK;
}

tavik_status st_get_interrupts_capability(subsystem* subsys, uint32_t* available, uint32_t* set) {
    CHECK_PARAM(subsys);
    return system_get_interrupts_capability(subsys->irq_map_sys, subsys->irq_map_def, subsys->int_cap_real,
                                            available, set);
}

// The status of the capability call is dropped; st_get_interrupts_capability shows what is in
// force.
tavik_status st_set_interrupts_capability(subsystem* subsys, uint32_t caps) {
    CHECK_PARAM(subsys);
    (void)system_set_interrupts_capability(subsys->irq_map_sys, &subsys->int_cap_real, caps);
    return TAVIK_OK;
}

tavik_status st_get_subsystem_irq_signals(subsystem* subsys, uint32_t hndl, uint32_t row, uint8_t position,
                                          uint32_t* signal) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(signal);
    // Both values are unsigned, so the upper bounds alone keep the table access below in range.
    CHECK_PARAM(row < IRQ_MAP_ROWS && position < IRQ_ROW_SIGNALS);
    subsystem* target = subsys;
    if (hndl != ROOT_SHNDL)
        CHECK_RC(st_get_subsystem_by_hndl(subsys, hndl, &target));
    // Tested on the target, not on `subsys`: the board found by handle may have no IRQ map.
    CHECK_PARAM(target && target->irq_map_sys);
    *signal = target->irq_map_sys->rows[row].sig[position];
    TAVIK_TRACE_IRQ("%s row %u position %u signal %u (%s)\n", name_of(target), row, position, *signal,
                    int_signal_name(int32_t(*signal)));
    return TAVIK_OK;
}

tavik_status st_print_subsystem_hndl(subsystem* subsys) {
    CHECK_PARAM(subsys);
    TAVIK_TRACE_IRQ("Subsystem %s subsystem=%p shndl=%d\n", name_of(subsys), static_cast<void*>(subsys),
                    subsys->shndl);
    return TAVIK_OK;
}

// Clearing the pointer makes a second call do nothing and lets a later registration start with a
// fresh record.
void st_release_irq(subsystem* subsys) {
    if (!subsys || !subsys->nl_hndl)
        return;
    const int32_t fd = subsys->nl_hndl->fd;
    if (fd >= 0)
        tavik::host().close(fd);
    delete subsys->nl_hndl;
    subsys->nl_hndl = nullptr;
}
