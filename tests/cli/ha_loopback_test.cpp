// Both sides of the HA link simulation over real TCP on the machine's loopback network, the
// files and programs simulated: an output change reaching the peer, and no echo back.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "cli/ha_sim.h"
#include "cli/loops.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
// ---- Both sides of the link over the machine's loopback network ----

// A TCP port of `addr` that nothing listens on now.
uint16_t free_port(const char* addr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, addr, &a.sin_addr);
    socklen_t len = sizeof(a);
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// A master at 127.0.0.1 and a slave at 127.0.0.2, each with its own register file and log,
// running until the test ends them.
struct TwoSides {
    TwoSides() {
        scope.sim.use_loopback_sockets(true);
        master = ha_link_config_for(HA_ROLE_MASTER);
        slave = ha_link_config_for(HA_ROLE_SLAVE);
        master.own_addr = slave.peer_addr = "127.0.0.1";
        slave.own_addr = master.peer_addr = "127.0.0.2";
        master.own_port = slave.peer_port = free_port("127.0.0.1");
        slave.own_port = master.peer_port = free_port("127.0.0.2");
        master.reg_file = "/regs/master";
        slave.reg_file = "/regs/slave";
        master.log_path = "/regs/ha_master.log";
        slave.log_path = "/regs/ha_slave.log";
        master.period_ms = slave.period_ms = 100;
        scope.sim.add_file(master.reg_file, std::string(0x80, '\0'));
        scope.sim.add_file(slave.reg_file, std::string(0x80, '\0'));
        scope.sim.set_shell("ifconfig mgmt1 127.0.0.1/30 up", 0);
        scope.sim.set_shell("ifconfig mgmt1 127.0.0.2/30 up", 0);
    }
    ~TwoSides() { stop(); }
    void start() {
        master_thread = std::thread([this] { master_rc = ha_loop_run(master, master_term); });
        slave_thread = std::thread([this] { slave_rc = ha_loop_run(slave, slave_term); });
    }
    void stop() {
        master_term = 1;
        slave_term = 1;
        if (master_thread.joinable())
            master_thread.join();
        if (slave_thread.joinable())
            slave_thread.join();
    }
    uint8_t reg(const ha_link_config& side, uint8_t addr) {
        return uint8_t(scope.sim.file(side.reg_file)[addr]);
    }
    void set_reg(const ha_link_config& side, uint8_t addr, uint8_t value) {
        std::string regs = scope.sim.file(side.reg_file);
        regs[addr] = char(value);
        scope.sim.add_file(side.reg_file, regs);
    }
    // Waits up to five seconds of real time for `done`.
    template <typename Done>
    bool wait_for(Done done) {
        for (int i = 0; i < 500 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }
    bool logged(const ha_link_config& side, const std::string& text) {
        return scope.sim.file(side.log_path).find(text) != std::string::npos;
    }
    SimScope scope;
    ha_link_config master, slave;
    std::atomic<uint8_t> master_term{0}, slave_term{0};
    int master_rc = -1, slave_rc = -1;
    std::thread master_thread, slave_thread;
};

// The master's mastership output lands on the slave's master-present input; its reset output
// for the other CPU lands on the slave's own bit and is not sent back.
TEST(HaLoopback, OutputChangesReachThePeer) {
    TwoSides t;
    ASSERT_NE(t.master.own_port, 0);
    ASSERT_NE(t.slave.own_port, 0);
    t.start();
    ASSERT_TRUE(
        t.wait_for([&] { return t.logged(t.master, "connected") && t.logged(t.slave, "connected"); }));
    // Both senders have read their files before a change is made.
    ASSERT_TRUE(t.wait_for(
        [&] { return t.logged(t.master, "HA Init state") && t.logged(t.slave, "HA Init state"); }));

    t.set_reg(t.master, 0x7D, 0x02);
    EXPECT_TRUE(t.wait_for([&] { return (t.reg(t.slave, 0x7C) & 0x02) != 0; }));
    EXPECT_TRUE(t.logged(t.slave, "HA Update signal MASTER_PRESENT (0x7c:1) from 0 to 1"));

    t.set_reg(t.master, 0x7D, 0x82);
    EXPECT_TRUE(t.wait_for([&] { return (t.reg(t.slave, 0x7D) & 0x80) != 0; }));
    // A few periods later the slave has sent nothing of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(t.logged(t.slave, "sends update")) << t.scope.sim.file(t.slave.log_path);
    EXPECT_EQ(t.reg(t.master, 0x7C), 0);
    t.stop();
    EXPECT_EQ(t.master_rc, 0);
    EXPECT_EQ(t.slave_rc, 0);
}

// A master alone (nothing listens at the peer's address) spends its turns on connection
// attempts, and the run, listener included, ends with the last one.
TEST(HaLoopback, TurnsEndALoneSide) {
    SimScope scope;
    scope.sim.use_loopback_sockets(true);
    ha_link_config master = ha_link_config_for(HA_ROLE_MASTER);
    master.own_addr = "127.0.0.1";
    master.peer_addr = "127.0.0.2";
    master.own_port = free_port("127.0.0.1");
    master.peer_port = free_port("127.0.0.2");
    ASSERT_NE(master.own_port, 0);
    ASSERT_NE(master.peer_port, 0);
    master.reg_file = "/regs/master";
    master.log_path = "/regs/ha.log";
    master.period_ms = 100;
    master.turns = 3;
    scope.sim.add_file(master.reg_file, std::string(0x80, '\0'));
    scope.sim.set_shell("ifconfig mgmt1 127.0.0.1/30 up", 0);
    std::atomic<uint8_t> term{0};
    auto run = std::async(std::launch::async, [&] { return ha_loop_run(master, term); });
    const bool ended = run.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended)
        term = 1;
    EXPECT_TRUE(ended) << "the turn limit did not end the run";
    EXPECT_EQ(run.get(), 0);
    EXPECT_EQ(term.load(), 1);
    EXPECT_EQ(scope.sim.file(master.log_path), "Starting HA thread\n");
}

struct TurnLimit {
    explicit TurnLimit(uint32_t n) { loop_set_turn_limit(n); }
    ~TurnLimit() { loop_set_turn_limit(0); }
};

// The command under the turn limit, on the simulated host: the log is created, the slave's
// address goes to mgmt1, the link addresses (outside the loopback network) cannot be bound,
// and the run ends with 0. A second run finds the log and does nothing; a failing ifconfig
// answers its status.
TEST(HaLoopDebug, RunsUnderTheTurnLimit) {
    SimScope scope;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis));
    scope.sim.use_loopback_sockets(true);
    if (!scope.sim.exists("/tmp"))
        scope.sim.add_dir("/tmp");
    scope.sim.set_shell("ifconfig mgmt1 169.254.3.2/30 up", 0);
    TurnLimit turns(2);

    auto run = std::async(std::launch::async, [] {
        return tavik::test::run_cli({"ha_loop_debug", "slave1"});
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto first = run.get();
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(scope.sim.file("/tmp/ha.log"), "Starting HA thread\n");
    EXPECT_EQ(scope.sim.shell_runs(), std::vector<std::string>{"ifconfig mgmt1 169.254.3.2/30 up"});

    EXPECT_EQ(tavik::test::run_cli({"ha_loop_debug", "slave1"}).status, 0);
    EXPECT_EQ(scope.sim.run_count(), 1u);

    scope.sim.remove_path("/tmp/ha.log");
    scope.sim.set_shell("ifconfig mgmt1 169.254.3.1/30 up", 4);
    CapturedOutput cap;
    EXPECT_NE(ha_loop_start(HA_ROLE_MASTER), 0);
    EXPECT_NE(cap.err().find("Failed to config mgmt1 for ha simulation\n"), std::string::npos);
    EXPECT_EQ(scope.sim.run_count(), 2u);
}

// ---- One side under test, the test playing its peer with plain sockets ----

// A TCP connection to `addr`:`port` from the address `from`; -1 when refused.
int connect_from(const char* from, const char* addr, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    inet_pton(AF_INET, from, &own.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, addr, &to.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof(own)) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end closed `fd` within two seconds.
bool closed_by_peer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0)
        return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

// Reads one whole message within two seconds.
bool receive_message(int fd, uint8_t (&msg)[HA_MSG_SIZE]) {
    size_t got = 0;
    while (got < HA_MSG_SIZE) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        const ssize_t n = ::recv(fd, msg + got, HA_MSG_SIZE - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

bool send_message(int fd, const std::vector<ha_entry>& entries, uint8_t count = 0xFF) {
    uint8_t msg[HA_MSG_SIZE];
    ha_encode_message(entries, msg);
    if (count != 0xFF)
        msg[0] = count;
    return ::send(fd, msg, sizeof(msg), MSG_NOSIGNAL) == ssize_t(sizeof(msg));
}

// The slave at 127.0.0.2 with a register file of `size` bytes; its peer's address is the
// test's 127.0.0.1, where the test may listen for the slave's sender.
struct OneSide {
    explicit OneSide(size_t size = 0x80) {
        scope.sim.use_loopback_sockets(true);
        side = ha_link_config_for(HA_ROLE_SLAVE);
        side.own_addr = "127.0.0.2";
        side.peer_addr = "127.0.0.1";
        side.own_port = free_port("127.0.0.2");
        side.peer_port = free_port("127.0.0.1");
        side.reg_file = "/regs/slave";
        side.log_path = "/regs/ha.log";
        side.period_ms = 100;
        scope.sim.add_file(side.reg_file, std::string(size, '\0'));
        scope.sim.set_shell("ifconfig mgmt1 127.0.0.2/30 up", 0);
    }
    ~OneSide() {
        term = 1;
        if (thread.joinable())
            thread.join();
        if (listen_fd >= 0)
            ::close(listen_fd);
    }
    void start() {
        thread = std::thread([this] { rc = ha_loop_run(side, term); });
    }
    // The test's listener at the peer's address, for the side's sender.
    bool listen_as_peer() {
        listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(side.peer_port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        const int on = 1;
        ::setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        return ::bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
               ::listen(listen_fd, 2) == 0;
    }
    int accept_sender() {
        pollfd p{listen_fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0)
            return -1;
        return ::accept(listen_fd, nullptr, nullptr);
    }
    // The side's listener, from the named peer's address; retried while it starts.
    int connect_as_peer(const char* from = "127.0.0.1") {
        for (int i = 0; i < 300; ++i) {
            const int fd = connect_from(from, "127.0.0.2", side.own_port);
            if (fd >= 0)
                return fd;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string regs() { return scope.sim.file(side.reg_file); }
    size_t updates_logged() {
        const std::string log = scope.sim.file(side.log_path);
        size_t count = 0;
        for (size_t at = log.find("HA Update signal mode"); at != std::string::npos;
             at = log.find("HA Update signal mode", at + 1))
            ++count;
        return count;
    }
    bool wait_for_updates(size_t n) {
        for (int i = 0; i < 500 && updates_logged() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return updates_logged() >= n;
    }
    SimScope scope;
    ha_link_config side;
    std::atomic<uint8_t> term{0};
    int rc = -1;
    int listen_fd = -1;
    std::thread thread;
};

// The listener turns away a caller that is not the named peer and goes on accepting; from the
// peer, a malformed message changes nothing, and after the peer closes its connection the
// next one is served.
TEST(HaLink, ListenerServesOnlyThePeer) {
    OneSide t;
    ASSERT_NE(t.side.own_port, 0);
    t.start();
    const int stranger = t.connect_as_peer("127.0.0.3");
    ASSERT_GE(stranger, 0);
    EXPECT_TRUE(closed_by_peer(stranger));
    ::close(stranger);

    // MASTER_IND of the peer lands on this side's MASTER_PRESENT (0x7C bit 1).
    const std::vector<ha_entry> master_ind = {{0x7D, 1, 1, 5}};
    int fd = t.connect_as_peer();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_message(fd, master_ind, 13));
    // The listener takes messages in order: once the next one is in, the first is done.
    ASSERT_TRUE(send_message(fd, {{0x7D, 2, 1, 6}}));
    ASSERT_TRUE(t.wait_for_updates(2));
    for (int i = 0; i < 100 && t.regs()[0x7C] == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string expected(0x80, '\0');
    expected[0x7C] = 0x04;  // HA_SUPPORT_IND2 only: the message of 13 entries was dropped
    EXPECT_EQ(t.regs(), expected);
    ::close(fd);

    fd = t.connect_as_peer();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_message(fd, master_ind));
    ASSERT_TRUE(t.wait_for_updates(3));
    for (int i = 0; i < 100 && t.regs()[0x7C] != 0x06; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(t.regs()[0x7C], 0x06);
    ::close(fd);
}

// A register file too short for the HA registers cannot be read: a message writes nothing.
TEST(HaLink, ShortRegisterFileIsNotWritten) {
    OneSide t(0x7D);
    t.start();
    const int fd = t.connect_as_peer();
    ASSERT_GE(fd, 0);
    CapturedOutput cap;
    ASSERT_TRUE(send_message(fd, {{0x7D, 1, 1, 5}}));
    ASSERT_TRUE(send_message(fd, {{0x7D, 2, 1, 6}}));
    EXPECT_TRUE(t.wait_for_updates(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(t.regs(), std::string(0x7D, '\0'));
    ::close(fd);
    t.term = 1;
    t.thread.join();
    EXPECT_NE(cap.err().find("update_ha_signal Failed read /regs/slave\n"), std::string::npos);
}

// The sender survives its peer going away (no SIGPIPE) and connects again; a change made then
// goes out on the new connection, once.
TEST(HaLink, SenderReconnectsAfterThePeerCloses) {
    OneSide t;
    ASSERT_TRUE(t.listen_as_peer());
    t.start();
    int fd = t.accept_sender();
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 300 && t.scope.sim.file(t.side.log_path).find("HA Init state") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(fd);
    fd = t.accept_sender();
    ASSERT_GE(fd, 0);
    std::string regs = t.regs();
    regs[0x7D] = 0x02;  // MASTER_IND
    t.scope.sim.add_file(t.side.reg_file, regs);

    uint8_t msg[HA_MSG_SIZE];
    ASSERT_TRUE(receive_message(fd, msg));
    std::vector<ha_entry> entries;
    ASSERT_TRUE(ha_parse_message(msg, &entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].index, 5);
    EXPECT_EQ(entries[0].value, 1);
    // Committed once out: the next periods send nothing.
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 400), 0);
    ::close(fd);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
