// The netlink interrupt client on the simulated interrupt service: the requests it sends,
// what its receive takes and drops, and the vocabulary tables of the interrupt mask.
#include "access/bus/netlink_irq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::NetlinkRequest;
using tavik::sim::SimNetlink;
using tavik::sim::SimScope;

// Runs the interrupt client against a simulated netlink service that records the requests sent,
// plays back queued messages and can be told to fail. Most send and receive tests start from this
// fixture: a registered socket takes messages pushed into the simulation, and the receive writes
// an accepted event into a buffer filled with 0xAA, so a dropped message is recognised by the
// filling still being whole. The later tests need no socket: they check how interrupt mask bits
// map to capability bits, which names belong to which values, and which lines a mask prints.
struct Client {
    SimScope s;
    sys_irq_sock sock;
    std::vector<uint8_t> buf = std::vector<uint8_t>(SYS_IRQ_RX_BUF_LEN, 0xAA);
    SimNetlink& nl() { return s.sim.netlink(); }
    tavik_status receive() { return system_interrupts_rx_handler(&sock, buf.data()); }
    bool buf_untouched() const {
        for (uint8_t b : buf)
            if (b != 0xAA)
                return false;
        return true;
    }
};

// Copies the first four bytes in host byte order. A shorter payload also gives 0, which is a valid
// expected value, so callers must check the payload size separately.
uint32_t payload32(const NetlinkRequest& r) {
    uint32_t v = 0;
    if (r.payload.size() >= 4)
        memcpy(&v, r.payload.data(), 4);
    return v;
}

// The counter starts at 0 and moves on only after a successful send: register takes 0, the two
// subscriptions 1 and 2, and unregister 3, because the failed subscription in between used up no
// number.
TEST(NetlinkIrqSend, RegisterSubscribeAndUnregisterCarryTypesPayloadsAndSequence) {
    Client c;
    ASSERT_EQ(system_interrupts_register_process(0, &c.sock), TAVIK_OK);
    EXPECT_EQ(c.sock.state, SYS_IRQ_REGISTERED);
    ASSERT_EQ(system_interrupts_module_subscribe(&c.sock, 3, 2, 1), TAVIK_OK);
    ASSERT_EQ(system_interrupts_module_subscribe(&c.sock, 3, 2, 0), TAVIK_OK);

    c.nl().fail_sends(EIO);
    EXPECT_EQ(system_interrupts_module_subscribe(&c.sock, 3, 2, 1), TAVIK_ERROR);
    EXPECT_EQ(c.sock.seq, 3u);  // a failed send keeps the counter
    c.nl().fail_sends(0);
    ASSERT_EQ(system_interrupts_unregister_process(&c.sock), TAVIK_OK);
    EXPECT_EQ(c.sock.state, SYS_IRQ_UNREGISTERED);
    EXPECT_EQ(c.nl().open_sockets(), 0u);

    auto reqs = c.nl().requests();
    ASSERT_EQ(reqs.size(), 4u);
    // A subscription packs its first number into the high byte of the type and sends the second as
    // payload: 3, 2 gives 0x0314 with payload 2. The last argument picks the low byte, 0x14 for 1
    // and 0x15 for 0. The failed send has no entry here.
    const struct {
        uint16_t type;
        uint32_t payload;
    } want[] = {{0x11, 0}, {0x0314, 2}, {0x0315, 2}, {0x12, 0}};
    for (size_t i = 0; i < reqs.size(); ++i) {
        SCOPED_TRACE(i);
        // A 16-byte netlink header plus the 4-byte payload.
        EXPECT_EQ(reqs[i].len, 20u);
        EXPECT_EQ(reqs[i].payload.size(), 4u);
        EXPECT_EQ(reqs[i].type, want[i].type);
        EXPECT_EQ(payload32(reqs[i]), want[i].payload);
        // Flag value 1 is NLM_F_REQUEST, which netlink expects on messages sent to the kernel.
        EXPECT_EQ(reqs[i].flags, 1);
        EXPECT_EQ(reqs[i].seq, i);
        EXPECT_EQ(reqs[i].pid, uint32_t(c.s.sim.getpid()));
    }
}

// Bind and send fail when a socket already exists, so registration has to close it again before it
// returns the error; the count of open sockets shows that.
TEST(NetlinkIrqSend, EveryFailedRegistrationStepLeavesNoSocket) {
    const struct {
        const char* step;
        void (*fail)(SimNetlink&);
    } steps[] = {
        {"socket", [](SimNetlink& n) { n.fail_socket(EACCES); }},
        {"bind", [](SimNetlink& n) { n.fail_bind(EADDRINUSE); }},
        {"send", [](SimNetlink& n) { n.fail_sends(ECONNREFUSED); }},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.step);
        // A new client for each step keeps one injected failure from reaching the next step.
        Client c;
        st.fail(c.nl());
        EXPECT_EQ(system_interrupts_register_process(0, &c.sock), TAVIK_ERROR);
        EXPECT_EQ(c.nl().open_sockets(), 0u);
        EXPECT_NE(c.sock.state, SYS_IRQ_REGISTERED);
    }
    EXPECT_EQ(system_interrupts_unregister_process(nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(system_interrupts_module_subscribe(nullptr, 3, 2, 1), TAVIK_BAD_PARAMS);
}

// Each case queues one message and then a false-alarm notice: a message the client drops
// lets the receive go on to the notice (86).
TEST(NetlinkIrqReceive, OnlyWholeMessagesFromTheKernelAreTaken) {
    // The payload is 56 bytes, so a whole event message is 16 + 56 = 72 bytes. The length cases
    // lie on either side of that: 60 is too short for an event, and 200 claims more than was
    // received.
    const auto event = SimNetlink::event_payload("psu3", 0, 1);
    const struct {
        const char* name;
        uint16_t type;
        size_t payload_len;
        uint32_t sender;
        uint32_t nlmsg_len;  // 0: the true length
        tavik_status want;
        bool stored;
    } cases[] = {
        {"kernel event, 72 bytes", 0x13, 56, 0, 0, TAVIK_OK, true},
        {"forged sender", 0x13, 56, 4243, 0, TAVIK_IRQ_FALSE_INT_ALARM, false},
        {"length short of an event", 0x13, 56, 0, 60, TAVIK_IRQ_FALSE_INT_ALARM, false},
        {"length beyond the bytes received", 0x13, 56, 0, 200, TAVIK_IRQ_FALSE_INT_ALARM, false},
        {"event without its payload", 0x13, 0, 0, 0, TAVIK_IRQ_FALSE_INT_ALARM, false},
        {"handler error, header alone", 0x16, 0, 0, 0, TAVIK_IRQ_HANDLER_ERR_ON_BUS, false},
        {"bus error cleared", 0x17, 0, 0, 0, TAVIK_IRQ_RECOVERED_ERR_ON_BUS, false},
        {"forged handler error", 0x16, 0, 77, 0, TAVIK_IRQ_FALSE_INT_ALARM, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Client c;
        ASSERT_EQ(system_interrupts_register_process(0, &c.sock), TAVIK_OK);
        // Takes the leading payload_len bytes of the event: 56 for a full one, 0 for a bare
        // header. A bare header is enough for types 0x16 and 0x17 but not for an event.
        std::vector<uint8_t> payload(event.begin(), event.begin() + k.payload_len);
        c.nl().push(k.type, payload, k.sender, k.nlmsg_len);
        c.nl().push(0x18, {});
        EXPECT_EQ(c.receive(), k.want);
        if (k.stored) {
            // The event lands behind a gap of SYS_IRQ_EVENT_OFFSET bytes at the front of the
            // buffer, and the receive must leave that gap as it was.
            EXPECT_TRUE(std::equal(event.begin(), event.end(), c.buf.begin() + SYS_IRQ_EVENT_OFFSET));
            EXPECT_TRUE(std::all_of(c.buf.begin(), c.buf.begin() + SYS_IRQ_EVENT_OFFSET,
                                    [](uint8_t b) { return b == 0xAA; }));
        } else {
            EXPECT_TRUE(c.buf_untouched());
        }
    }
}

// A datagram of zero bytes holds not even a header, so there is no type to read from it. The
// answer must come from the 0x18 message queued behind it.
TEST(NetlinkIrqReceive, AnEmptyDatagramIsDroppedNotTakenAsAnEvent) {
    Client c;
    ASSERT_EQ(system_interrupts_register_process(0, &c.sock), TAVIK_OK);
    c.nl().push_raw({});
    c.nl().push(0x18, {});
    EXPECT_EQ(c.receive(), TAVIK_IRQ_FALSE_INT_ALARM);
    EXPECT_TRUE(c.buf_untouched());
}

TEST(NetlinkIrqReceive, DroppedMessagesLeaveADebugLine) {
    Client c;
    ASSERT_EQ(system_interrupts_register_process(0, &c.sock), TAVIK_OK);
    c.nl().push(0x13, SimNetlink::event_payload("leaf12", 0, 0), 4243);
    // This message is accepted and ends the receive, which would otherwise go on waiting after the
    // drop.
    c.nl().push(0x17, {});
    std::string out;
    {
        // The block limits the raised debug level and the capture to the one receive; the text is
        // copied out while the capture still exists.
        tavik::test::DebugLevel dbg(2);
        CapturedOutput cap;
        EXPECT_EQ(c.receive(), TAVIK_IRQ_RECOVERED_ERR_ON_BUS);
        out = cap.out();
    }
    // The size counts the header too: 16 + 56 = 72.
    EXPECT_NE(out.find("dropped a message of 72 bytes from port 4243"), std::string::npos) << out;
}

TEST(NetlinkIrqReceive, FailedReceiveAndReceivesAfterUnregistration) {
    Client c;
    ASSERT_EQ(system_interrupts_register_process(0, &c.sock), TAVIK_OK);
    c.nl().stop();
    EXPECT_EQ(c.receive(), -1);  // the receive's own result
    c.nl().restart();

    // The socket stays open while the loop's receive still waits on it.
    c.sock.state = SYS_IRQ_UNREGISTERED;
    // The message is received but not delivered: the state decides the result, and the buffer
    // keeps its filling.
    c.nl().push(0x13, SimNetlink::event_payload("fan3", 0, 1));
    EXPECT_EQ(c.receive(), TAVIK_SOCKET_FD_ALREADY_RELEASED);
    EXPECT_TRUE(c.buf_untouched());
    c.nl().stop();
    // The same failing receive gave -1 while registered; in the unregistered state it is reported
    // as a socket error.
    EXPECT_EQ(c.receive(), TAVIK_SOCKET_ERR);
    // Puts back the state that registration left, so the unregister below starts from a registered
    // client.
    c.sock.state = SYS_IRQ_REGISTERED;
    EXPECT_EQ(system_interrupts_unregister_process(&c.sock), TAVIK_OK);
    EXPECT_EQ(c.receive(), TAVIK_SOCKET_ERR);
}

TEST(NetlinkIrqReceive, LabelWithoutTerminatorGivesItsFortyFourCharacters) {
    sys_irq_nl_event ev{};
    memset(ev.label, 'x', sizeof(ev.label));
    ev.nr = 0x12345678;  // the bytes behind the label are no part of it
    // One byte more than the label, because a label that fills its field has no terminator of its
    // own and the copy must add one.
    char text[SYS_IRQ_LABEL_LEN + 1];
    sys_irq_label_text(ev, text);
    EXPECT_EQ(std::string(text), std::string(44, 'x'));
    // Nine bytes include the terminator. The x characters left behind it in the field must not
    // show up in the text.
    memcpy(ev.label, "doorbell", 9);
    sys_irq_label_text(ev, text);
    EXPECT_STREQ(text, "doorbell");
}

TEST(NetlinkIrqOpen, InterruptIdsNameTheirCpldFiles) {
    SimScope s;
    s.sim.add_file("/dev/cpld/cpld0", "");
    // A value that no open returns, so an untouched descriptor can be told from a written one.
    int32_t fd = -7;
    uint32_t id = 0;
    EXPECT_EQ(system_interrupts_open(&id, &fd), TAVIK_OK);
    EXPECT_EQ(fd, -7);  // id 0 opens nothing
    id = 2;
    ASSERT_EQ(system_interrupts_open(&id, &fd), TAVIK_OK);
    EXPECT_GE(fd, 0);
    s.sim.close(fd);
    id = 1;  // "/dev/cpld/cpld1" is missing
    EXPECT_EQ(system_interrupts_open(&id, &fd), TAVIK_INT_ERROR);
    id = 4;
    EXPECT_EQ(system_interrupts_open(&id, &fd), TAVIK_INT_ERROR);
    EXPECT_EQ(system_interrupts_open(nullptr, &fd), TAVIK_BAD_PARAMS);
}

// Any bit of a group raises that group's single capability bit: 0x78 holds mask bits 3 to 6 and
// gives only bit 16. A full mask gives all 18 capability bits, 0x3FFFF.
TEST(IrqCapabilities, MaskGroupsMapToCapabilityBits) {
    const struct {
        uint64_t mask;
        uint32_t caps;
    } cases[] = {
        {0x3, 0x8},          {0xC000000000000000, 0x20000},
        {0x100000, 0x1000},                            // the leaf presence summary alone
        {0x400000, 0x1},                               // fan presence 1_8
        {0x40000000, 0x100},                           // HA far end
        {0x78, 0x10000},                               // aggregation
        {0x0, 0x0},          {~uint64_t{0}, 0x3FFFF},  // every group
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mask);
        EXPECT_EQ(irq_caps_of_mask(k.mask), k.caps);
    }
    // The way back needs the board's available mask as second argument, since one capability
    // stands for several mask bits; the result is the group's bits cut down to those available.
    EXPECT_EQ(irq_mask_of_caps(0x1, 0x400000), 0x400000u);
    EXPECT_EQ(irq_mask_of_caps(0x0, ~uint64_t{0}), 0u);
    EXPECT_EQ(irq_mask_of_caps(0x8, 0x1), 0x1u);  // only what the board has
}

TEST(IrqCapabilities, SystemMapDefaultMapAndNone) {
    irq_map sys{};
    sys.int_cap_avail = 0x400003;
    irq_map def{};
    def.int_cap_avail = 0x100000;
    // Start values that no expected result equals, so an output left unwritten fails the check.
    uint32_t avail = 99, set = 99;

    EXPECT_EQ(system_get_interrupts_capability(&sys, &def, 0x3, &avail, &set), TAVIK_OK);
    // 0x400000 gives capability 0x1 and 0x3 gives 0x8, together 0x9. The enabled mask 0x3 alone
    // gives 0x8.
    EXPECT_EQ(avail, 0x9u);
    EXPECT_EQ(set, 0x8u);
    EXPECT_EQ(system_get_interrupts_capability(nullptr, &def, 0, &avail, &set), TAVIK_OK);
    EXPECT_EQ(avail, 0x1000u);
    // With no map at all the call succeeds and reports zero for both, even though the enabled mask
    // is 0x3. A map that is present but empty is an error instead.
    EXPECT_EQ(system_get_interrupts_capability(nullptr, nullptr, 0x3, &avail, &set), TAVIK_OK);
    EXPECT_EQ(avail, 0u);
    EXPECT_EQ(set, 0u);
    irq_map empty{};
    EXPECT_EQ(system_get_interrupts_capability(&empty, nullptr, 0, &avail, &set), TAVIK_NO_IRQ_CAPABILITY);

    // The mask carries over from call to call: capability 0x1 adds 0x400000, 0x0 adds nothing, and
    // 0x8 adds 0x3, giving 0x400003.
    uint64_t real = 0;
    EXPECT_EQ(system_set_interrupts_capability(&sys, &real, 0x1), TAVIK_OK);
    EXPECT_EQ(real, 0x400000u);
    EXPECT_EQ(system_set_interrupts_capability(&sys, &real, 0x0), TAVIK_OK);
    EXPECT_EQ(real, 0x400000u);  // bits are never taken away
    EXPECT_EQ(system_set_interrupts_capability(&sys, &real, 0x8), TAVIK_OK);
    EXPECT_EQ(real, 0x400003u);
    EXPECT_EQ(system_set_interrupts_capability(&empty, &real, 0x1), TAVIK_NO_IRQ_CAPABILITY);
    EXPECT_EQ(system_set_interrupts_capability(nullptr, &real, 0x1), TAVIK_BAD_PARAMS);
}

// Names are compared exactly, including the trailing spaces and apostrophes some of them carry.
// Each table is also asked for the value after its last entry (352, 46, 17), which must give
// UNKNOWN.
TEST(IrqNames, TablesByValue) {
    const struct {
        const char* (*lookup)(int32_t);
        int32_t value;
        const char* name;
    } cases[] = {
        {int_signal_name, 0, "none_sig"},
        {int_signal_name, 5, "aggr_m_mezz_main_brd_int3"},
        {int_signal_name, 36, "asic_fan_err "},
        {int_signal_name, 37, "ps1_prsnt"},
        {int_signal_name, 92, "fan20_prsnt"},
        {int_signal_name, 93, "pw_good_0_85 "},
        {int_signal_name, 105, "wd1_int"},
        {int_signal_name, 109, "leaf01_prsnt"},
        {int_signal_name, 162, "spine18_prsnt"},
        {int_signal_name, 198, "leaf36_int"},
        {int_signal_name, 222, "mate_mgmt_prsnt"},
        {int_signal_name, 234, "ps12_pg_fru_ac_ok"},
        {int_signal_name, 253, "ps12_alert"},
        {int_signal_name, 291, "fan1_int"},
        {int_signal_name, 316, "se_error0"},
        {int_signal_name, 327, "doorbell"},
        {int_signal_name, 332, "ps13_prsnt"},
        {int_signal_name, 351, "ps16_alert"},
        {int_signal_name, 352, "UNKNOWN"},
        {int_line_name, 0, "Interrupt PSs 1'"},
        {int_line_name, 20, "Present Leafs' 1_8"},
        {int_line_name, 28, "Present Fans' 1_8"},
        {int_line_name, 45, "PS2 alert"},
        {int_line_name, 46, "UNKNOWN"},
        {int_cap_name, 0, "Present FAN signals capability"},
        {int_cap_name, 16, "Aggregation signals capability"},
        {int_cap_name, 17, "UNKNOWN"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_STREQ(k.lookup(k.value), k.name);
    }
    // A type that is not in the table is shown as its decimal number: 0x17 is 23.
    EXPECT_STREQ(nl_type_name(g_sys_irq_nl_types, g_sys_irq_nl_types_count, 0x17), "#23");
    EXPECT_STREQ(nl_type_name(g_sys_irq_nl_types, g_sys_irq_nl_types_count, 0x13), "SYS_IRQ_NL_INTERRUPT");
    EXPECT_STREQ(nl_type_name(g_sys_irq_nl_types, g_sys_irq_nl_types_count, 2), "NETLINK_SYS_IRQ_SOCK");
}

TEST(IrqNames, DigestPrintsGroupsOnlyUnderTheirSummaryBit) {
    tavik::test::DebugLevel dbg(2);
    std::string out;
    {
        CapturedOutput cap;
        // leaf presence 1_8 with its summary; leaf interrupt 1_8 without; PS presence pair 2.
        system_interrupts_dump_mask((uint64_t{1} << 20) | (uint64_t{1} << 32) | (uint64_t{1} << 37) |
                                    (uint64_t{1} << 55) | (uint64_t{1} << 50) | (uint64_t{1} << 63));
        out = cap.out();
    }
    // Compares the whole output, so a line for the group without its summary bit would fail the
    // test. Six bits are set, but only three lines may appear.
    EXPECT_EQ(out,
              "-IRQ- tavik: Present PSs' 2\n"
              "-IRQ- tavik: Present Leafs' 1_8\n"
              "-IRQ- tavik: PS2 alert\n");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
