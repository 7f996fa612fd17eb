// The kernel-interrupt operations of the management interface: decoding notifications on a
// small tree, the receive's bus-error callback, signals by interrupt vector and line checks.
#include "api/mi_interrupts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "access/bus/netlink_irq.h"
#include "access/mh_map.h"
#include "api/irq_classes.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "sim/watchdogs.h"
#include "tree/catalogue.h"
#include "tree/st_irq_lines.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimNetlink;
using tavik::sim::SimScope;

// A root with supplies /PS3 (3), /PS10 (10), /PS13 (13), the leaf cards /L03 (7, main bus
// 12, subscribed) and /L05 (9, bus 14, not subscribed), fan modules /FAN5 (20) and /FAN (21).
struct Tree {
    // Order matters: the map must exist before add() can enter a child in it, and the root gets
    // its fields first so that a test can change single ones, such as system_class, before it
    // decodes. The child buses 40 to 44, 12 and 14 all differ, so a bus number selects one card at
    // most.
    Tree() {
        root.shndl = ROOT_SHNDL;
        root.subscribed = 1;
        root.system_class = 2;
        EXPECT_EQ(mh_create(&root.subsystems_map, 16), TAVIK_OK);
        add(3, "/PS3", 40);
        add(10, "/PS10", 41);
        add(13, "/PS13", 42);
        add(7, "/L03", 12).subscribed = 1;
        add(9, "/L05", 14);
        add(20, "/FAN5", 43);
        add(21, "/FAN", 44);
        handle.root = &root;
    }
    // Releases the root's interrupt state while the map and the children still exist; the children
    // go only after this body, when the deque is destroyed. It also runs for tests that register
    // and never unregister, such as the receive test.
    ~Tree() {
        st_release_irq(&root);
        mh_destroy(root.subsystems_map);
    }
    // The map keeps the address of the new child, so that address must stay valid while later
    // children are added. A deque's emplace_back never moves existing elements; a vector would,
    // and leave the map with dangling pointers. The name pointer refers to a string literal, so
    // nothing may write to it or free it.
    subsystem& add(uint8_t shndl, const char* name, uint16_t bus) {
        subsystem& s = children.emplace_back();
        s.shndl = shndl;
        s.parent = &root;
        s.bus_num = bus;
        s.hier_name = const_cast<char*>(name);
        EXPECT_EQ(mh_add_member(root.subsystems_map, shndl, &s), TAVIK_OK);
        return s;
    }
    // A missing handle records a failure but does not stop the test, so the root is returned just
    // to have a valid reference.
    subsystem& child(uint8_t shndl) {
        for (auto& s : children)
            if (s.shndl == shndl)
                return s;
        ADD_FAILURE() << "no child " << int(shndl);
        return root;
    }
    // Decodes one kernel event of `label` for module bus `nr`.
    tavik_status decode(const char* label, uint32_t nr, uint8_t event, uint8_t presence = 0) {
        // The buffer is zeroed for each decode and the payload starts SYS_IRQ_EVENT_OFFSET bytes
        // in; the bytes before it stay zero.
        buf.assign(SYS_IRQ_RX_BUF_LEN, 0);
        auto ev = SimNetlink::event_payload(label, nr, event, presence);
        memcpy(buf.data() + SYS_IRQ_EVENT_OFFSET, ev.data(), ev.size());
        // The 0xAA pattern replaces what an earlier decode left, so that neither an old event nor
        // an old end record can pass for a new one.
        for (auto& e : events)
            e = {0xAA, 0xAA, 0xAA, 0xAA};
        return mi_get_all_irq_signals(&handle, buf.data(), events);
    }

    // Declared first, so the simulated host is constructed before the other members and destroyed
    // after them.
    SimScope s;
    subsystem root;
    std::deque<subsystem> children;
    mi_handle handle;
    std::vector<uint8_t> buf;
    // Room for the single event a notification yields plus the end record behind it.
    irq_signal_event events[2];
};

// The expected content of one irq_signal_event, compared field by field.
struct Ev {
    uint32_t hndl, signal;
    uint8_t status;
    uint32_t spec;
};

// Two steps decide the handle. The bus number picks the starting module: 0 the root, 12 /L03, 14
// /L05, 99 none. A supply, leaf or chassis fan signal from the root then moves on to the module it
// names, so "psu3" on bus 0 ends at handle 3, while "fan5" on bus 12 stays at handle 7.
TEST(MiInterrupts, DecodesOneNotificationIntoAnEventAndItsModule) {
    struct Case {
        const char* what;
        uint32_t system_class;
        uint32_t root_type;  // SUBSYS_ZM127: the supplies are no modules of their own
        const char* label;
        uint32_t nr;
        uint8_t event;
        tavik_status rc;
        std::vector<Ev> listed;  // before the end record
    };
    const Case cases[] = {
        {"doorbell, class 1", 1, 0, "doorbell", 0, 1, TAVIK_OK, {{255, 327, 1, IRQ_SPEC_DOORBELL_ASSERTED}}},
        {"supply on class 1: not classified", 1, 0, "psu3", 0, 1, TAVIK_OK, {{255, 39, 1, 0}}},
        {"supply inserted", 2, 0, "psu3", 0, 1, TAVIK_OK, {{3, 39, 1, IRQ_SPEC_PS_INSERTED}}},
        {"supply 13 removed", 2, 0, "psu13", 0, 0, TAVIK_OK, {{13, 332, 0, IRQ_SPEC_PS_REMOVED}}},
        {"supply 10 DC good", 2, 0, "pwr10", 0, 1, TAVIK_OK, {{10, 58, 1, IRQ_SPEC_PS_DC_ON}}},
        {"DC good, fixed supplies",
         2,
         SUBSYS_ZM127,
         "pwr10",
         0,
         0,
         TAVIK_OK,
         {{255, 58, 0, IRQ_SPEC_PS_DC_OFF}}},
        {"supply of no module keeps the root",
         2,
         0,
         "psu4",
         0,
         1,
         TAVIK_OK,
         {{255, 40, 1, IRQ_SPEC_PS_INSERTED}}},
        {"leaf 3 present", 2, 0, "leaf3", 0, 1, TAVIK_OK, {{7, 111, 1, IRQ_SPEC_LEAF_INSERTED}}},
        {"chassis fan 5", 2, 0, "fan5", 0, 1, TAVIK_OK, {{20, 77, 1, IRQ_SPEC_FAN_MODULE_INSERTED}}},
        {"chassis fan 7 falls back to /FAN",
         2,
         0,
         "fan7",
         0,
         0,
         TAVIK_OK,
         {{21, 79, 0, IRQ_SPEC_FAN_MODULE_REMOVED}}},
        {"fan on a module: no look-up", 2, 0, "fan5", 12, 1, TAVIK_OK, {{7, 77, 1, IRQ_SPEC_FAN_INSERTED}}},
        {"no module on the bus", 2, 0, "psu3", 99, 1, TAVIK_ERROR, {}},
        {"module not subscribed", 2, 0, "psu3", 14, 1, TAVIK_OK, {}},
        {"unknown label", 2, 0, "bogus", 0, 1, TAVIK_ERROR, {}},
    };
    // Each case gets its own tree, because a case changes the root's class and type and a decode
    // can store a presence byte in a module.
    for (const auto& c : cases) {
        Tree t;
        t.root.system_class = c.system_class;
        t.root.slot.subsystem_type = c.root_type;
        EXPECT_EQ(t.decode(c.label, c.nr, c.event), c.rc) << c.what;
        // decode() zeroed this byte, and it is expected to be 1 afterwards in every case, those
        // that return TAVIK_ERROR included.
        EXPECT_EQ(t.buf[0], 1) << c.what;
        for (size_t i = 0; i < c.listed.size(); ++i) {
            const auto& e = t.events[i];
            EXPECT_EQ(e.hndl, c.listed[i].hndl) << c.what;
            EXPECT_EQ(e.signal_id, c.listed[i].signal) << c.what;
            EXPECT_EQ(e.signal_status, c.listed[i].status) << c.what;
            EXPECT_EQ(e.spec, c.listed[i].spec) << c.what;
        }
        // The end record follows the last event: index 1 after one event, index 0 for failed
        // look-ups and for the card that is not subscribed.
        EXPECT_EQ(t.events[c.listed.size()].signal_id, IRQ_SIGNAL_NONE) << c.what;
    }
}

TEST(MiInterrupts, ChassisFanWithNoModuleOfEitherNameFailsWithTheListEnded) {
    Tree t;
    // Fan 7 has no /FAN7, so the look-up falls back to /FAN, which this rename takes away.
    // "/FAN-TRAY" merely begins with that name and must not match.
    t.child(21).hier_name = const_cast<char*>("/FAN-TRAY");
    EXPECT_EQ(t.decode("fan7", 0, 1), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(t.events[0].signal_id, IRQ_SIGNAL_NONE);
}

TEST(MiInterrupts, PresenceByteLandsOnTheFinalModule) {
    Tree t;
    // The event enters at the root on bus 0 and ends at /L03, so the byte belongs in handle 7 and
    // the root's own field stays 0.
    EXPECT_EQ(t.decode("leaf3", 0, 1, 0x2), TAVIK_OK);
    EXPECT_EQ(t.child(7).status.simulated, 0x2);
    EXPECT_EQ(t.root.status.simulated, 0);
    // A zero byte leaves what an earlier event stored.
    EXPECT_EQ(t.decode("leaf3", 0, 0, 0), TAVIK_OK);
    EXPECT_EQ(t.child(7).status.simulated, 0x2);
}

// The callback is a plain function that gets only the status, so it has to record into a global.
std::vector<tavik_status> g_reported;
void record_report(tavik_status rc) {
    g_reported.push_back(rc);
}

// A bus report is both passed to the callback and returned as the status; with no callback the
// status is still returned. An ordinary interrupt returns TAVIK_OK and never reaches the callback.
TEST(MiInterrupts, ReceiveHandsBusReportsToTheCallbackFirst) {
    struct Case {
        uint16_t type;
        bool with_callback;
        tavik_status rc;
        std::vector<tavik_status> reported;
    };
    const Case cases[] = {
        {SYS_IRQ_NL_RECOVERED, true, TAVIK_IRQ_RECOVERED_ERR_ON_BUS, {TAVIK_IRQ_RECOVERED_ERR_ON_BUS}},
        {SYS_IRQ_NL_HANDLER_ERR, true, TAVIK_IRQ_HANDLER_ERR_ON_BUS, {TAVIK_IRQ_HANDLER_ERR_ON_BUS}},
        {SYS_IRQ_NL_FALSE_ALARM, true, TAVIK_IRQ_FALSE_INT_ALARM, {TAVIK_IRQ_FALSE_INT_ALARM}},
        {SYS_IRQ_NL_RECOVERED, false, TAVIK_IRQ_RECOVERED_ERR_ON_BUS, {}},
        {SYS_IRQ_NL_INTERRUPT, true, TAVIK_OK, {}},
    };
    for (const auto& c : cases) {
        Tree t;
        // Registration comes before the receive because it sets up the root's socket, from which
        // the pushed messages are read.
        ASSERT_EQ(st_interrupts_register_process(&t.root), TAVIK_OK);
        auto& nl = t.s.sim.netlink();
        // Only the interrupt message carries an event; the bus reports are told apart by their
        // type and have an empty payload.
        if (c.type == SYS_IRQ_NL_INTERRUPT)
            nl.push(c.type, SimNetlink::event_payload("psu3", 0, 1));
        else
            nl.push(c.type, {});
        // The record outlives a case, so it must be emptied or the next comparison would see old
        // reports.
        g_reported.clear();
        std::vector<uint8_t> buf(SYS_IRQ_RX_BUF_LEN, 0);
        EXPECT_EQ(mi_interrupts_rx_handler(&t.handle, c.with_callback ? record_report : nullptr, buf.data()),
                  c.rc)
            << c.type;
        EXPECT_EQ(g_reported, c.reported) << c.type;
    }
}

// The first vector byte selects positions in row 4 and the second holds their status. 0x05 has
// bits 0 and 2 set, giving sig[0] = 39 and sig[2] = 327. Masked with 0x04, bit 0 yields status 0
// and bit 2 yields 4: the status is the bit in its place, not reduced to 1.
TEST(MiInterrupts, VectorBitsPickRowPositionsWithTheirOwnStatusBit) {
    Tree t;
    irq_map map{};
    map.rows[4].sig[0] = 39;
    map.rows[4].sig[2] = 327;
    t.root.irq_map_sys = &map;
    const uint8_t vector[3] = {0x05, 0x04, 0};
    subsystem_irq_signal out[8] = {};
    // Starts at a value that cannot be the right count, so the call has to write it.
    uint8_t count = 0xFF;
    ASSERT_EQ(mi_get_subsystem_irq_signals(&t.handle, 255, 4, vector, out, &count), TAVIK_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(out[0].signal_id, 39u);
    EXPECT_EQ(out[0].status, 0);
    EXPECT_EQ(out[1].signal_id, 327u);
    EXPECT_EQ(out[1].status, 4);

    // A module without a map fails the first look-up; the count says what was listed.
    const uint8_t one[3] = {0x01, 0x01, 0};
    EXPECT_EQ(mi_get_subsystem_irq_signals(&t.handle, 7, 4, one, out, &count), TAVIK_BAD_PARAMS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mi_get_subsystem_irq_signals(&t.handle, 255, 4, nullptr, out, &count), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_subsystem_irq_signals(&t.handle, 255, 4, vector, nullptr, &count), TAVIK_BAD_PARAMS);
}

TEST(MiInterrupts, EnableOpensOnlyTheThreeLines) {
    SimScope s;
    tavik::sim::SimWatchdogs devices;
    devices.install_lines(s.sim, {1});
    subsystem root;
    root.shndl = ROOT_SHNDL;
    const char* lines[3] = {"__empty__", "/dev/cpld/cpld1", "__empty__"};
    for (int i = 0; i < 3; ++i)
        snprintf(root.irq_lines[i], sizeof(root.irq_lines[i]), "%s", lines[i]);
    mi_handle handle;
    handle.root = &root;
    EXPECT_EQ(mi_enable_interrupts(&handle, 1), TAVIK_OK);
    EXPECT_EQ(devices.line_requests(1), std::vector<unsigned long>{ST_IRQ_LINE_ENABLE});
    // Clears the calls made by the successful enable, so the file count at the end covers the
    // refused lines alone.
    s.sim.reset_calls();
    // The valid lines are 0 to 2, so 3 is the first one past the end, and the other value is -1
    // seen as unsigned.
    for (uint32_t line : {3u, 0xFFFFFFFFu})
        EXPECT_EQ(mi_enable_interrupts(&handle, line), TAVIK_BAD_PARAMS) << line;
    EXPECT_EQ(s.sim.calls().files, 0u);
}

TEST(MiInterrupts, RegistrationGoesOnTheRootsSocket) {
    Tree t;
    auto& nl = t.s.sim.netlink();
    ASSERT_EQ(mi_interrupts_register_process(&t.handle), TAVIK_OK);
    ASSERT_NE(t.root.nl_hndl, nullptr);
    EXPECT_EQ(nl.open_sockets(), 1u);
    EXPECT_EQ(mi_interrupts_unregister_process(&t.handle), TAVIK_OK);
    EXPECT_EQ(nl.open_sockets(), 0u);
    // Read before the second registration below, so the list holds exactly one register and one
    // unregister, in that order.
    auto reqs = nl.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].type, SYS_IRQ_NL_REGISTER);
    EXPECT_EQ(reqs[1].type, SYS_IRQ_NL_UNREGISTER);
    // A failed send still closes the socket and says so.
    ASSERT_EQ(mi_interrupts_register_process(&t.handle), TAVIK_OK);
    // Sends start to fail only after the registration has gone through, so the error hits the
    // unregister request alone.
    nl.fail_sends(EIO);
    EXPECT_EQ(mi_interrupts_unregister_process(&t.handle), TAVIK_ERROR);
    EXPECT_EQ(nl.open_sockets(), 0u);
}

// The loop relies on these answering 0 and leaving what it passed: a capability reported
// here would make it subscribe leaf and spine cards on its own.
TEST(MiInterrupts, LineDigestAndCapabilityCallsLeaveTheirOutputsAlone) {
    Tree t;
    // The root gets a map and a line path, so a call that did look at them would find something to
    // report.
    irq_map map{};
    map.rows[0].sig[0] = 39;
    t.root.irq_map_sys = &map;
    snprintf(t.root.irq_lines[1], sizeof(t.root.irq_lines[1]), "%s", "/dev/cpld/cpld1");
    // From here on the hardware calls must stay at zero, which the total below checks for the
    // whole group at once.
    t.s.sim.reset_calls();

    int32_t line = 1, fd = -1;
    EXPECT_EQ(mi_connect_interrupts(&t.handle, &line, &fd), TAVIK_OK);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(fd, -1);
    // The line pointer may be null, while the descriptor pointer may not.
    EXPECT_EQ(mi_connect_interrupts(&t.handle, nullptr, &fd), TAVIK_OK);
    EXPECT_EQ(mi_connect_interrupts(&t.handle, &line, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_disconnect_interrupts(&t.handle, -1), TAVIK_OK);

    // Two different patterns, checked only after all the calls, show that none of them wrote or
    // swapped an output.
    uint32_t a = 0x5A5A, b = 0xA5A5;
    EXPECT_EQ(mi_get_interrupts_digest(&t.handle, 7, &a, &b), TAVIK_OK);
    EXPECT_EQ(mi_get_interrupts_digest(&t.handle, 7, &a, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_interrupts_digest(&t.handle, 7, nullptr, &b), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_interrupts_capability(&t.handle, 7, &a, &b), TAVIK_OK);
    EXPECT_EQ(mi_set_interrupts_capability(&t.handle, 255, 0xFFFF), TAVIK_OK);
    EXPECT_EQ(mi_set_interrupts(&t.handle, 255, 0xFFFF), TAVIK_OK);
    EXPECT_EQ(a, 0x5A5Au);
    EXPECT_EQ(b, 0xA5A5u);
    EXPECT_EQ(t.root.int_cap_real, 0u);
    EXPECT_EQ(t.root.subscribed, 1);
    EXPECT_EQ(t.s.sim.total_hardware_calls(), 0u);

    // The class and the error share one return value: with a null root the function returns
    // TAVIK_BAD_PARAMS in place of a class.
    EXPECT_EQ(get_system_class(&t.handle), 2);
    t.root.system_class = 1;
    EXPECT_EQ(get_system_class(&t.handle), 1);
    t.handle.root = nullptr;
    EXPECT_EQ(get_system_class(&t.handle), TAVIK_BAD_PARAMS);
    t.handle.root = &t.root;
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
