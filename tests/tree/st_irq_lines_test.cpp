// The tree's side of kernel interrupts on the simulated service: registration on the root's
// socket, module subscriptions by slot bus and position, and the CPLD interrupt lines.
#include "tree/st_irq_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "access/bus/netlink_irq.h"
#include "access/mh_map.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "sim/watchdogs.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::NetlinkRequest;
using tavik::sim::SimScope;

// Writes the path of each CPLD line into its row. snprintf cuts a path that is too long and still
// ends it with a null. "__empty__" marks a row with no line.
void set_lines(subsystem& s, const char* a, const char* b, const char* c) {
    const char* lines[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        snprintf(s.irq_lines[i], sizeof(s.irq_lines[i]), "%s", lines[i]);
}

// A root with the leaf cards /L01 (handle 5) and /L03 (handle 7, slot bus 12), the spine
// card /S01 (handle 9) and a fan module (handle 11).
struct Chassis {
    Chassis() {
        root.shndl = ROOT_SHNDL;
        // The map must exist before the first add(). EXPECT is used because a gtest ASSERT returns
        // from the function, which a constructor cannot do.
        EXPECT_EQ(mh_create(&root.subsystems_map, 8), TAVIK_OK);
        add(l01, 5, "/L01", SUBSYS_ZM161, 10);
        add(l03, 7, "/L03", SUBSYS_ZM161, 12);
        add(s01, 9, "/S01", SUBSYS_ZM160, 20);
        add(fan, 11, "/FAN1", SUBSYS_ZM153, 30);
    }
    // Runs while the simulated host is still alive, since the members are destroyed after this
    // body. The release must accept a root that has no socket: some tests never register, and one
    // has released already.
    ~Chassis() {
        st_release_irq(&root);
        mh_destroy(root.subsystems_map);
    }
    void add(subsystem& s, uint8_t shndl, const char* name, uint32_t type, uint16_t bus) {
        s.shndl = shndl;
        s.parent = &root;
        // Copies the name with its terminator into a writable buffer. When `names` grows, the
        // inner vectors are moved and keep their buffers, so earlier hier_name pointers stay
        // valid.
        names.emplace_back(name, name + strlen(name) + 1);
        s.hier_name = names.back().data();
        s.slot.subsystem_type = type;
        s.slot.bus_id = bus;
        EXPECT_EQ(mh_add_member(root.subsystems_map, shndl, &s), TAVIK_OK);
    }
    std::vector<NetlinkRequest> requests() { return s.sim.netlink().requests(); }

    // Declared first, so it is set up before the records and destroyed after them.
    SimScope s;
    subsystem root, l01, l03, s01, fan;
    std::vector<std::vector<char>> names;
};

// Reads the first four payload bytes in host order; the payload must hold at least that many.
uint32_t payload32(const NetlinkRequest& r) {
    uint32_t v = 0;
    memcpy(&v, r.payload.data(), 4);
    return v;
}

TEST(IrqSubscribe, LeafAndSpineCardsGoOnTheRootsSocketByBusAndPosition) {
    Chassis c;
    ASSERT_EQ(st_interrupts_register_process(&c.root), TAVIK_OK);
    // Drops whatever registration sent, so the indexes below count subscription messages only.
    c.s.sim.netlink().clear_requests();

    EXPECT_EQ(st_subscribe_interrupts(&c.l03, 7, 0, 1), TAVIK_OK);
    EXPECT_EQ(c.l03.subscribed, 1);
    EXPECT_EQ(st_subscribe_interrupts(&c.l03, 7, 0, 1), TAVIK_OK);  // already subscribed: no message
    EXPECT_EQ(st_subscribe_interrupts(&c.s01, 9, 0, 1), TAVIK_OK);
    EXPECT_EQ(st_subscribe_interrupts(&c.fan, 11, 0, 1), TAVIK_OK);  // its flag only
    EXPECT_EQ(c.fan.subscribed, 1);
    EXPECT_EQ(st_subscribe_interrupts(&c.l03, 7, 0, 0), TAVIK_OK);
    EXPECT_EQ(c.l03.subscribed, 0);

    auto reqs = c.requests();
    // Five successful calls give three messages: the repeated subscribe and the fan module send
    // nothing.
    ASSERT_EQ(reqs.size(), 3u);
    // The high byte is the card's slot bus (0x0C is 12 for L03, 0x14 is 20 for S01); the low byte
    // is 0x14 to subscribe and 0x15 to unsubscribe.
    EXPECT_EQ(reqs[0].type, 0x0C14);
    // L03's position counted from the first leaf card, L01: bus 12 - 10 = 2. S01, the only spine
    // card, is at position 0.
    EXPECT_EQ(payload32(reqs[0]), 2u);
    EXPECT_EQ(reqs[1].type, 0x1414);
    EXPECT_EQ(payload32(reqs[1]), 0u);
    EXPECT_EQ(reqs[2].type, 0x0C15);
    EXPECT_EQ(payload32(reqs[2]), 2u);
    for (const auto& r : reqs)
        EXPECT_EQ(r.fd, c.root.nl_hndl->fd);
}

TEST(IrqSubscribe, FailuresLeaveTheFlagAsItWas) {
    Chassis c;
    // The root never registered: there is no socket to send on.
    EXPECT_EQ(st_subscribe_interrupts(&c.l03, 7, 0, 1), TAVIK_BAD_PARAMS);
    EXPECT_EQ(c.l03.subscribed, 0);
    ASSERT_EQ(st_interrupts_register_process(&c.root), TAVIK_OK);
    // The socket is there now, so the failure comes from the send; the flag may change only after
    // a send succeeds.
    c.s.sim.netlink().fail_sends(EIO);
    EXPECT_EQ(st_subscribe_interrupts(&c.l03, 7, 0, 1), TAVIK_ERROR);
    EXPECT_EQ(c.l03.subscribed, 0);
    // Sends work again, so the next failure can only come from the position look-up.
    c.s.sim.netlink().fail_sends(0);
    c.l01.hier_name = nullptr;  // no first leaf to count positions from
    EXPECT_EQ(st_subscribe_interrupts(&c.l03, 7, 0, 1), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(c.l03.subscribed, 0);
}

TEST(IrqSubscribe, RootSocketLivesFromRegistrationToRelease) {
    Chassis c;
    ASSERT_EQ(st_interrupts_register_process(&c.root), TAVIK_OK);
    EXPECT_EQ(c.s.sim.netlink().open_sockets(), 1u);
    // Queues a message for the receive handler, which reports this type as an error on the bus.
    c.s.sim.netlink().push(0x16, {});
    uint8_t buf[SYS_IRQ_RX_BUF_LEN] = {};
    EXPECT_EQ(st_interrupts_rx_handler(&c.root, buf), TAVIK_IRQ_HANDLER_ERR_ON_BUS);
    EXPECT_EQ(st_interrupts_unregister_process(&c.root), TAVIK_OK);
    EXPECT_EQ(c.s.sim.netlink().open_sockets(), 0u);
    // Registering again after an unregister must open a new socket; this one is then closed by the
    // release, which also clears the handle.
    ASSERT_EQ(st_interrupts_register_process(&c.root), TAVIK_OK);
    st_release_irq(&c.root);
    EXPECT_EQ(c.root.nl_hndl, nullptr);
    EXPECT_EQ(c.s.sim.netlink().open_sockets(), 0u);
}

TEST(IrqLines, ConnectChoosesTheFirstDefinedLine) {
    SimScope s;
    tavik::sim::SimWatchdogs devices;
    devices.install_lines(s.sim, {0, 1});
    irq_map map{};
    subsystem sys;
    sys.irq_map_sys = &map;
    set_lines(sys, "__empty__", "/dev/cpld/cpld1", "__empty__");
    int32_t line = 0, fd = -1;
    ASSERT_EQ(st_connect_interrupts(&sys, &line, &fd), TAVIK_OK);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(sys.irq_line, 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(st_disable_interrupts(&sys, fd), TAVIK_OK);
    EXPECT_EQ(devices.line_requests(1), std::vector<unsigned long>{ST_IRQ_LINE_DISABLE});
    EXPECT_EQ(s.sim.close(fd), -1);  // the disable closed it

    line = 2;
    EXPECT_EQ(st_connect_interrupts(&sys, &line, &fd), TAVIK_BAD_PARAMS);  // not defined
    line = 3;
    EXPECT_EQ(st_connect_interrupts(&sys, &line, &fd), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_connect_interrupts(&sys, nullptr, &fd), TAVIK_BAD_PARAMS);

    set_lines(sys, "/dev/cpld/cpld0", "__empty__", "__empty__");
    line = -1;
    // A marker value that shows whether connect writes `fd`.
    fd = -5;
    s.sim.reset_calls();
    ASSERT_EQ(st_connect_interrupts(&sys, &line, &fd), TAVIK_OK);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(fd, -5);  // line 0 is taken without an open
    EXPECT_EQ(s.sim.calls().files, 0u);

    set_lines(sys, "__empty__", "__empty__", "__empty__");
    line = 0;
    EXPECT_EQ(st_connect_interrupts(&sys, &line, &fd), TAVIK_BAD_PARAMS);
    sys.irq_map_sys = nullptr;
    // The rows are still all empty, yet the status differs from the one above: the missing map is
    // noticed before the lines are looked at.
    EXPECT_EQ(st_connect_interrupts(&sys, &line, &fd), TAVIK_NO_IRQ_CAPABILITY);
    EXPECT_EQ(st_disable_interrupts(&sys, -1), TAVIK_BAD_PARAMS);
}

TEST(IrqLines, EnableOpensOnlyLinesTheRecordHolds) {
    SimScope s;
    tavik::sim::SimWatchdogs devices;
    devices.install_lines(s.sim, {0, 1});
    subsystem sys;
    set_lines(sys, "/dev/cpld/cpld0", "/dev/cpld/cpld1", "__empty__");
    EXPECT_EQ(st_enable_interrupts(&sys, 1), TAVIK_OK);
    EXPECT_EQ(devices.line_requests(1), std::vector<unsigned long>{ST_IRQ_LINE_ENABLE});
    EXPECT_EQ(st_enable_interrupts(&sys, 2), TAVIK_ERROR);  // "__empty__" does not open
    // Index 2 was in range and failed at the open; 3 and -1 must be refused before any file call.
    s.sim.reset_calls();
    EXPECT_EQ(st_enable_interrupts(&sys, 3), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_enable_interrupts(&sys, -1), TAVIK_BAD_PARAMS);
    EXPECT_EQ(s.sim.calls().files, 0u);
}

TEST(IrqLines, SignalIdsAndCapabilitiesOfTheBoardsMap) {
    Chassis c;
    irq_map map{};
    map.int_cap_avail = 0x400003;
    // The last row and last column of the table, with a value too large for one byte.
    map.rows[43].sig[7] = 327;
    map.rows[0].sig[0] = 39;
    c.root.irq_map_sys = &map;
    c.l03.irq_map_sys = &map;
    uint32_t sig = 0;
    // Handle 255 means the record passed in; another handle, such as 7 for L03, is looked up among
    // the root's members.
    EXPECT_EQ(st_get_subsystem_irq_signals(&c.root, 255, 43, 7, &sig), TAVIK_OK);
    EXPECT_EQ(sig, 327u);
    EXPECT_EQ(st_get_subsystem_irq_signals(&c.root, 7, 0, 0, &sig), TAVIK_OK);
    EXPECT_EQ(sig, 39u);
    // Row 44 and, below, column 8 are each one past the end.
    EXPECT_EQ(st_get_subsystem_irq_signals(&c.root, 255, 44, 0, &sig), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_subsystem_irq_signals(&c.root, 255, 0, 8, &sig), TAVIK_BAD_PARAMS);
    EXPECT_NE(st_get_subsystem_irq_signals(&c.root, 40, 0, 0, &sig), TAVIK_OK);
    EXPECT_EQ(st_get_subsystem_irq_signals(&c.l01, 255, 0, 0, &sig), TAVIK_BAD_PARAMS);  // no map

    EXPECT_EQ(st_set_interrupts_capability(&c.root, 0x8), TAVIK_OK);
    uint32_t avail = 0, set = 0;
    EXPECT_EQ(st_get_interrupts_capability(&c.root, &avail, &set), TAVIK_OK);
    // The available set is not the map's raw word 0x400003, while the set value comes back as it
    // was given.
    EXPECT_EQ(avail, 0x9u);
    EXPECT_EQ(set, 0x8u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
