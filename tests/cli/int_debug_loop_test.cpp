// The `--debug-int` loop: the merge of its interrupt lists, and whole command lines on a chassis
// whose polls fail.

#include "cli/int_debug_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_host.h"
#include "tests/cli/sim_cli.h"
#include "tree/st_interrupts.h"

namespace {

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

}  // namespace
