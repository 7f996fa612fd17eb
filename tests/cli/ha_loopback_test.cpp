// Both sides of the HA link simulation over real TCP on the machine's loopback network, the
// files and programs simulated: an output change reaching the peer, and no echo back.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cli/ha_sim.h"
#include "sim/sim_host.h"

namespace {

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

}  // namespace
