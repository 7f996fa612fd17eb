// The HA link simulation: which received messages are taken, the role word of ha_loop_debug,
// the link's set-up, the log file's refusals, and the command's word count.

#include "cli/ha_sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;

struct Entry {
    uint8_t reg, bit, value, index;
};

std::vector<uint8_t> message(uint8_t count, const std::vector<Entry>& entries) {
    std::vector<uint8_t> msg(HA_MSG_SIZE, 0);
    msg[0] = count;
    for (size_t k = 0; k < entries.size() && 1 + 4 * k + 3 < HA_MSG_SIZE; ++k) {
        msg[1 + 4 * k] = entries[k].reg;
        msg[2 + 4 * k] = entries[k].bit;
        msg[3 + 4 * k] = entries[k].value;
        msg[4 + 4 * k] = entries[k].index;
    }
    return msg;
}

// Only the outputs 5 to 11, each at its own register and bit with a value of one bit, are
// taken; one bad entry drops the whole message.
TEST(HaMessage, TakenOrDropped) {
    const Entry master_ind{0x7D, 1, 1, 5};
    const Entry reset_other{0x7D, 7, 0, 11};
    std::vector<Entry> twelve;
    for (uint8_t i = 0; i < 12; ++i)
        twelve.push_back(master_ind);
    struct Case {
        const char* what;
        std::vector<uint8_t> msg;
        bool taken;
        size_t entries;
    };
    const Case cases[] = {
        {"empty", message(0, {}), true, 0},
        {"one output", message(1, {master_ind}), true, 1},
        {"two outputs", message(2, {master_ind, reset_other}), true, 2},
        {"twelve entries", message(12, twelve), true, 12},
        {"count 13", message(13, twelve), false, 0},
        {"count 255", message(255, {master_ind}), false, 0},
        {"index 12", message(1, {{0x7D, 7, 1, 12}}), false, 0},
        {"an input's index", message(1, {{0x7C, 1, 1, 0}}), false, 0},
        {"register of another row", message(1, {{0x7C, 1, 1, 5}}), false, 0},
        {"bit of another row", message(1, {{0x7D, 2, 1, 5}}), false, 0},
        {"bit 8", message(1, {{0x7D, 8, 1, 5}}), false, 0},
        {"value 2", message(1, {{0x7D, 1, 2, 5}}), false, 0},
        {"second entry bad", message(2, {master_ind, {0x7D, 1, 1, 6}}), false, 0},
    };
    for (const Case& c : cases) {
        std::vector<ha_entry> entries(3);
        EXPECT_EQ(ha_parse_message(c.msg.data(), &entries), c.taken) << c.what;
        EXPECT_EQ(entries.size(), c.entries) << c.what;
    }
}

// A message built from entries parses back to them; the outputs 5 to 9 cross to the inputs.
TEST(HaMessage, EncodeParseAndCrossing) {
    const std::vector<ha_entry> sent = {{0x7D, 1, 1, 5}, {0x7D, 5, 0, 9}, {0x7D, 7, 1, 11}};
    uint8_t msg[HA_MSG_SIZE];
    std::memset(msg, 0xAA, sizeof(msg));
    ha_encode_message(sent, msg);
    EXPECT_EQ(msg[0], 3);
    EXPECT_EQ(msg[HA_MSG_SIZE - 1], 0);
    std::vector<ha_entry> got;
    ASSERT_TRUE(ha_parse_message(msg, &got));
    ASSERT_EQ(got.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(got[k].index, sent[k].index);
        EXPECT_EQ(got[k].value, sent[k].value);
    }
    EXPECT_EQ(ha_signal_index_lookup(got[0]), 0);  // the peer's mastership: MASTER_PRESENT
    EXPECT_EQ(ha_signal_index_lookup(got[1]), 4);
    EXPECT_EQ(ha_signal_index_lookup(got[2]), -1);  // lands on its own bit
    EXPECT_STREQ(g_ha_signals[0].name, "MASTER_PRESENT");
    EXPECT_EQ(g_ha_signals[11].reg, 0x7D);
    EXPECT_EQ(g_ha_signals[11].bit, 7);
}

TEST(HaLink, RoleWordAndConfiguration) {
    struct Case {
        const char* word;
        uint8_t role;
    };
    const Case cases[] = {{"slave1", HA_ROLE_SLAVE},       {"slave", HA_ROLE_SLAVE},
                          {"masterslave", HA_ROLE_MASTER}, {"Slave", HA_ROLE_MASTER},
                          {"master", HA_ROLE_MASTER},      {"", HA_ROLE_MASTER},
                          {nullptr, HA_ROLE_MASTER},       {"xslave", HA_ROLE_MASTER}};
    for (const Case& c : cases)
        EXPECT_EQ(ha_role_of_word(c.word), c.role) << (c.word ? c.word : "(none)");

    const ha_link_config master = ha_link_config_for(HA_ROLE_MASTER);
    const ha_link_config slave = ha_link_config_for(HA_ROLE_SLAVE);
    EXPECT_EQ(master.own_addr, "169.254.3.1");
    EXPECT_EQ(master.peer_addr, slave.own_addr);
    EXPECT_EQ(slave.peer_addr, master.own_addr);
    EXPECT_EQ(master.own_port, 50000);
    EXPECT_EQ(master.peer_port, slave.own_port);
    EXPECT_EQ(slave.peer_port, master.own_port);
    EXPECT_EQ(master.reg_file, "/var/vurururav_config/lpc/cpld");
    EXPECT_EQ(master.log_path, "/tmp/ha.log");
    EXPECT_EQ(master.period_ms, 5000u);
}

// A log file or a link in its place means another run: nothing is done and the link's target
// stays as it was. Another failure to create the log is an error.
TEST(HaLink, LogFileRefusals) {
    SimScope scope;
    ha_link_config config = ha_link_config_for(HA_ROLE_MASTER);
    config.log_path = "/tmp/ha.log";
    std::atomic<uint8_t> term{1};

    scope.sim.add_file("/tmp/ha.log", "earlier run\n");
    EXPECT_EQ(ha_loop_run(config, term), 0);
    EXPECT_EQ(scope.sim.file("/tmp/ha.log"), "earlier run\n");

    scope.sim.remove_path("/tmp/ha.log");
    scope.sim.add_file("/etc/important", "keep\n");
    scope.sim.add_symlink("/tmp/ha.log", "/etc/important");
    EXPECT_EQ(ha_loop_run(config, term), 0);
    EXPECT_EQ(scope.sim.file("/etc/important"), "keep\n");
    EXPECT_EQ(scope.sim.run_count(), 0u);

    config.log_path = "/nowhere/ha.log";
    CapturedOutput cap;
    EXPECT_EQ(ha_loop_run(config, term), 1);
    EXPECT_NE(cap.err().find("/nowhere/ha.log"), std::string::npos);
    EXPECT_EQ(scope.sim.run_count(), 0u);
}

TEST(HaLoopDebug, WordCount) {
    SimScope scope;
    auto r = tavik::test::run_cli({"--dryrun", "ha_loop_debug", "a", "b"});
    // -1 from main: the process exits with 255.
    EXPECT_EQ(r.status, -1);
    tavik::test::expect_golden("usage/ha_loop_debug_a_b.stdout", r.out);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
