// Both sides of the HA link simulation over real TCP on the machine's loopback network, the
// files and programs simulated: an output change reaching the peer, and no echo back.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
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

}  // namespace
