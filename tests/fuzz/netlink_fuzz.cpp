// libFuzzer target over the kernel interrupt service's messages: an input is a run of messages,
// each [sender][length high][length low][bytes], queued on the simulated service and taken by
// the management interface's receive and event decoder on an opened TOLVEK_648 chassis whose
// modules are all subscribed. The action classifier gets the first bytes as its numbers too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "access/bus/netlink_irq.h"
#include "api/irq_classes.h"
#include "api/mi_handle.h"
#include "api/mi_interrupts.h"
#include "api/mi_inventory.h"
#include "api/mi_watchdog.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tree/st_irq_lines.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

constexpr size_t kMaxMessages = 8;
constexpr int kMaxReceives = 2 * kMaxMessages + 1;

struct Chassis {
    Chassis() : guard(sim) {
        if (!tavik::sim::build_chassis(sim, tavik::sim::chassis_type("TOLVEK_648"), chassis) ||
            mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0) != TAVIK_OK ||
            st_interrupts_register_process(handle->root) != TAVIK_OK)
            std::abort();
        std::vector<uint32_t> shndls(1024);
        int32_t count = int32_t(shndls.size());
        if (mi_list_subsystems(handle, 255, shndls.data(), &count) != TAVIK_OK)
            std::abort();
        for (int32_t i = 0; i < count; ++i) {
            mi_subscribe_interrupts(handle, shndls[size_t(i)], 0, 1);
            subsystem* s = nullptr;
            if (st_get_global_subsystem_by_hndl(handle->root, shndls[size_t(i)], &s) == TAVIK_OK)
                subsystems.push_back({s, s->status.simulated});
        }
        sim.netlink().clear_requests();
    }
    // The decoder copies an event's presence byte into its module: each input starts afresh.
    void restore() {
        for (auto& [s, simulated] : subsystems)
            s->status.simulated = simulated;
    }

    tavik::sim::SimHost sim;
    tavik::ScopedHost guard;
    tavik::sim::Chassis chassis;
    mi_handle* handle = nullptr;
    std::vector<std::pair<subsystem*, uint8_t>> subsystems;
};

Chassis& chassis() {
    static Chassis& c = *new Chassis;
    return c;
}

void on_bus_report(tavik_status) {}

// An event list always ends within its two records.
void check_events(const irq_signal_event (&events)[2]) {
    if (events[0].signal_id != IRQ_SIGNAL_NONE && events[1].signal_id != IRQ_SIGNAL_NONE)
        std::abort();
}

void classify(const uint8_t* data, size_t size) {
    if (size < 4)
        return;
    const uint32_t signal = uint32_t(data[0]) << 8 | data[1];
    const irq_action a = irq_classify(signal, data[2], data[3] & 1, (data[3] >> 1) & 3, (data[3] >> 3) & 1);
    if ((a.target == irq_target::by_name || a.target == irq_target::fan) && a.name.empty())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    classify(data, size);

    Chassis& c = chassis();
    tavik::sim::SimNetlink& nl = c.sim.netlink();
    size_t pos = 0;
    for (size_t k = 0; k < kMaxMessages && pos + 3 <= size; ++k) {
        const uint8_t sender = data[pos];
        size_t len = size_t(data[pos + 1]) << 8 | data[pos + 2];
        pos += 3;
        len = std::min(len, size - pos);
        // Sender 0 is the kernel; the others are processes, some of them writing to a group.
        nl.push_raw(std::vector<uint8_t>(data + pos, data + pos + len), sender & 0x7F, sender >> 7);
        pos += len;
    }
    nl.stop();

    std::vector<uint8_t> buf(SYS_IRQ_RX_BUF_LEN, 0);
    for (int i = 0; i < kMaxReceives; ++i) {
        const tavik_status rc = mi_interrupts_rx_handler(c.handle, on_bus_report, buf.data());
        if (rc == TAVIK_OK) {
            irq_signal_event events[2];
            mi_get_all_irq_signals(c.handle, buf.data(), events);
            check_events(events);
        } else if (rc != TAVIK_IRQ_HANDLER_ERR_ON_BUS && rc != TAVIK_IRQ_RECOVERED_ERR_ON_BUS &&
                   rc != TAVIK_IRQ_FALSE_INT_ALARM) {
            break;
        }
    }
    // Every message was taken or dropped: the stopped service has nothing left.
    if (nl.queued() != 0)
        std::abort();
    nl.restart();
    nl.clear_requests();
    c.restore();
    c.sim.clear_transfers();
    return 0;
}
