// The `--debug-int` loop: the merge of its interrupt lists, whole command lines on a chassis
// whose polls fail, and cycles on the small polled-interrupt chassis with scripted keys.

#include "cli/int_debug_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/mh_map.h"
#include "api/mi_handle.h"
#include "sim/sim_host.h"
#include "tests/cli/sim_cli.h"
#include "tests/common/debug_level.h"
#include "tests/tree/polled_int_chassis.h"
#include "tree/st_interrupts.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;

bool operator==(const st_int_info& a, const st_int_info& b) {
    return a.mask == b.mask && a.shndl == b.shndl;
}

TEST(IntDebugLoop, MergeOfInterruptLists) {
    struct Case {
        const char* what;
        std::vector<st_int_info> dst;
        std::vector<st_int_info> src;
        uint32_t max;
        std::vector<st_int_info> merged;
        bool full;  // the "got max" line
    };
    const Case cases[] = {
        {"same module: masks ORed", {{0x10, 5}}, {{0x40, 5}}, 100, {{0x50, 5}}, false},
        {"a lone presence change stays alone", {{0x1, 5}}, {{0x40, 5}}, 100, {{0x1, 5}}, false},
        {"presence added to another mask", {{0x40, 5}}, {{0x1, 5}}, 100, {{0x41, 5}}, false},
        {"new module appended", {{0x10, 5}}, {{0x40, 7}, {0x10, 5}}, 100, {{0x10, 5}, {0x40, 7}}, false},
        {"into an empty list", {}, {{0x1, 3}, {0x1, 4}}, 100, {{0x1, 3}, {0x1, 4}}, false},
        {"full halfway", {{0x10, 5}}, {{0x1, 7}, {0x1, 8}, {0x1, 9}}, 2, {{0x10, 5}, {0x1, 7}}, true},
        {"full before a known module", {{0x10, 5}, {0x1, 7}}, {{0x40, 5}}, 2, {{0x10, 5}, {0x1, 7}}, true},
    };
    for (const Case& c : cases) {
        std::vector<st_int_info> list(INT_DEBUG_LIST_LEN, st_int_info{0xEE, 0xEE});
        std::copy(c.dst.begin(), c.dst.end(), list.begin());
        uint32_t count = 0xBAD;
        CapturedOutput capture;
        EXPECT_EQ(merge_int_lists(list.data(), uint32_t(c.dst.size()), c.src.data(), uint32_t(c.src.size()),
                                  c.max, &count),
                  TAVIK_OK);
        EXPECT_EQ(capture.out(), c.full ? "-D- got max number of interrupts\n" : "") << c.what;
        ASSERT_EQ(count, c.merged.size()) << c.what;
        for (size_t i = 0; i < c.merged.size(); ++i)
            EXPECT_TRUE(list[i] == c.merged[i]) << c.what << " entry " << i;
        // Nothing past the list was written.
        EXPECT_TRUE(list[count] == (st_int_info{0xEE, 0xEE})) << c.what;
    }
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The keys a test types, one character a read, then the end of the input.
std::string g_keys;
size_t g_key_at = 0;
int g_key_reads = 0;

int scripted_key() {
    ++g_key_reads;
    return g_key_at < g_keys.size() ? static_cast<unsigned char>(g_keys[g_key_at++]) : -1;
}

struct ScriptedKeys {
    explicit ScriptedKeys(std::string keys) {
        g_keys = std::move(keys);
        g_key_at = 0;
        g_key_reads = 0;
        int_debug_set_key_reader(scripted_key);
    }
    ~ScriptedKeys() { int_debug_set_key_reader(nullptr); }
};

// The small chassis behind a management handle, as an open leaves it: its GPIOs read, its
// modules found by handle, the second-level GPIO the scan reads presence from.
struct DebugIntChassis : tavik::test::PolledIntChassis {
    DebugIntChassis() {
        EXPECT_EQ(mh_create(&root.subsystems_map, 2), TAVIK_OK);
        for (subsystem& m : modules)
            EXPECT_EQ(mh_add_member(root.subsystems_map, m.shndl, &m), TAVIK_OK);
        root.st_int_src_gpios[0] = &second->dev;
        EXPECT_EQ(init_interrupts_gpio(&root), TAVIK_OK);
        handle.root = &root;
    }
    ~DebugIntChassis() { mh_destroy(root.subsystems_map); }
    DebugIntChassis(const DebugIntChassis&) = delete;
    DebugIntChassis& operator=(const DebugIntChassis&) = delete;

    // The loop with these keys; `status` its answer.
    std::string run(const std::string& keys, int debug = 0) {
        ScriptedKeys typed(keys);
        tavik::test::DebugLevel level(debug);
        CapturedOutput capture;
        status = int_debug_loop(&handle);
        return capture.out();
    }
    mi_handle handle;
    tavik_status status = TAVIK_ERROR;
};

const char kQuietCycle[] =
    "Press any key to Get the interrupt...\n"
    "-D- Changed subsystems number is 0\n";

// The keys of a quiet chassis: 'q' leaves at once, 'f' after one more poll (mode 2), another
// key starts the next cycle, and the end of the input leaves as 'q' does. A cycle reads two
// keys, the one before its poll whatever it is.
TEST(IntDebugLoop, KeysEndTheCyclesOrStartTheNext) {
    struct Case {
        const char* keys;
        std::string out;
        int reads;
    };
    const std::string quiet = kQuietCycle;
    const Case cases[] = {
        {"xq", quiet + "Press any key 0..\n", 2},
        {"xf", quiet + "Press any key 0..\n-D- int_rc = 0\n", 2},
        {"x\nxq", quiet + "Press any key 0..\n" + quiet + "Press any key 1..\n", 4},
        {"q", quiet + "Press any key 0..\n", 2},  // the first key is only a go-ahead
        {"", quiet + "Press any key 0..\n", 2},
    };
    for (const Case& c : cases) {
        DebugIntChassis ch;
        EXPECT_EQ(ch.run(c.keys), c.out) << "keys \"" << c.keys << "\"";
        EXPECT_EQ(ch.status, TAVIK_OK) << c.keys;
        EXPECT_EQ(g_key_reads, c.reads) << c.keys;
    }
}

// Both modules' fan interrupts stay latched: the first poll and every follow-up poll list
// them, the follow-ups stop after 30, and the cycle lists each module once with its mask. A
// fan interrupt refreshes no module.
TEST(IntDebugLoop, LatchedInterruptsArePolledThirtyTimesAndListedOnce) {
    DebugIntChassis ch;
    ch.fan_interrupt(0);
    ch.fan_interrupt(1);
    ch.s.sim.clear_sleeps();
    std::string expected = kQuietCycle;
    for (int p = 0; p < 30; ++p)
        expected += "-D- while loop: " + std::to_string(p) + "\n";
    expected +=
        "-D- seems the loop is stuck !! stop\n"
        "-D- Got 2 interrupts\n"
        "-I- Module: \"/M1\" .. Int mask: 0x10.\n"
        "-I- Module: \"/M2\" .. Int mask: 0x10.\n"
        "Press any key 0..\n";
    EXPECT_EQ(ch.run("xq"), expected);
    EXPECT_EQ(ch.status, TAVIK_OK);
    // One settling wait per poll that found a fan interrupt: the first and the 30 follow-ups.
    EXPECT_EQ(tavik::test::fan_waits(ch.s.sim).size(), 31u);
}

// A pulled module is listed with 0x1 and refreshed; the next cycle lists nothing, its presence
// change collected. The hand-built module has no board in the catalogue to open again: its
// record belongs to a tree opened as a dry run, which the refresh keeps as it is, so the test
// sees which module the loop refreshed rather than a reopen.
TEST(IntDebugLoop, PulledModuleIsRefreshedOnceAndListedOnce) {
    DebugIntChassis ch;
    TreeContext dry;
    dry.dry_run = true;
    ch.modules[1].tree = &dry;
    ch.second->drive("0.1", true);  // M2 out
    const std::string out = ch.run("x\nxq", 2);
    EXPECT_EQ(ch.status, TAVIK_OK);
    size_t at = 0;
    for (const char* line : {"Press any key to Get the interrupt...\n", "-D- PRESENT changed\n",
                             "st_refresh_one_subsystem int_id=2 ", "-D- Got 1 interrupts\n",
                             "-I- Module: \"/M2\" .. Int mask: 0x1.\n", "Press any key 0..\n",
                             "Press any key to Get the interrupt...\n", "Press any key 1..\n"}) {
        at = out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << out;
    }
    EXPECT_EQ(count_of(out, "-D- PRESENT changed\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "st_refresh_one_subsystem int_id="), 1u) << out;
    EXPECT_EQ(count_of(out, "-I- Module:"), 1u) << out;
}

// A scan that cannot read presence (no presence GPIO found at open) and a listed module the
// handle does not know end the loop with their status; nothing after the failure is printed.
TEST(IntDebugLoop, FailedScanOrNameEndsTheLoop) {
    {
        DebugIntChassis ch;
        ch.root.st_int_src_gpios[0] = nullptr;
        EXPECT_EQ(ch.run("xq"),
                  "Press any key to Get the interrupt...\n"
                  "-E- tavik: The refresh operation failed status = TAVIK_INT_ERROR\n");
        EXPECT_EQ(ch.status, TAVIK_INT_ERROR);
    }
    {
        DebugIntChassis ch;
        // The handle knows M1 only; M2's fan interrupt stays latched.
        mh_destroy(ch.root.subsystems_map);
        ASSERT_EQ(mh_create(&ch.root.subsystems_map, 2), TAVIK_OK);
        ASSERT_EQ(mh_add_member(ch.root.subsystems_map, ch.modules[0].shndl, &ch.modules[0]), TAVIK_OK);
        ch.fan_interrupt(1);
        std::string expected = kQuietCycle;
        for (int p = 0; p < 30; ++p)
            expected += "-D- while loop: " + std::to_string(p) + "\n";
        expected +=
            "-D- seems the loop is stuck !! stop\n"
            "-D- Got 1 interrupts\n";
        EXPECT_EQ(ch.run("xq"), expected);
        EXPECT_EQ(ch.status, TAVIK_HASH_NOT_EXIST_MEM);
        EXPECT_EQ(g_key_reads, 1);  // the loop ended before asking for the next key
    }
}

// No catalogue board has an interrupt GPIO: the first poll fails after the prompt, the
// command does not run, and the failure is the exit status.
TEST(IntDebugLoop, FailedPollEndsTheCommandLine) {
    tavik::test::SimCli cli("ZM171");
    const tavik::test::CliResult r = cli.run({"--debug-int", "show", "devs"});
    EXPECT_EQ(r.status, 50);
    EXPECT_EQ(r.out,
              "Press any key to Get the interrupt...\n"
              "-E- tavik: mi_get_interrupts failed, status: TAVIK_UNSUPPORTED_INT\n");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
