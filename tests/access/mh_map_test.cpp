// The member map: capacity limits, look-ups by key, the insertion-ordered list, missing arguments.

#include "access/mh_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

// Owns a map for one test.
struct MapGuard {
    // Stays null until mh_create succeeds, so a test that expects creation to fail leaves nothing
    // to destroy.
    mh_map* map = nullptr;
    ~MapGuard() {
        // mh_destroy answers a null map with bad parameters and a debug line, which would be noise
        // at the end of a test.
        if (map != nullptr) {
            mh_destroy(map);
        }
    }
};

TEST(MemberMap, CreateLimits) {
    MapGuard g;
    // 256 is one above the largest capacity. A negative size gets a different status, and neither
    // attempt may write the map pointer.
    EXPECT_EQ(mh_create(&g.map, 256), TAVIK_BAD_NUM_OF_HASH_MEM);
    EXPECT_EQ(g.map, nullptr);
    EXPECT_EQ(mh_create(&g.map, -1), TAVIK_MEM_ERROR);
    EXPECT_EQ(g.map, nullptr);
    EXPECT_EQ(mh_create(nullptr, 3), TAVIK_BAD_PARAMS);

    // Capacity 0 is valid: the map exists, is full from the start and lists no members.
    ASSERT_EQ(mh_create(&g.map, 0), TAVIK_OK);
    int x = 0;
    EXPECT_EQ(mh_add_member(g.map, 1, &x), TAVIK_HASH_IS_FULL);
    void** list = nullptr;
    // Starts at -1 so that the 0 below proves the count was written.
    int count = -1;
    EXPECT_EQ(mh_get_list(g.map, &list, &count), TAVIK_OK);
    EXPECT_EQ(count, 0);
}

TEST(MemberMap, HoldsAtMost255MembersUnderAnyKeys) {
    MapGuard g;
    ASSERT_EQ(mh_create(&g.map, 255), TAVIK_OK);
    // One more member than the map can hold, so the refused adds use an address that must not turn
    // up later.
    std::vector<int> members(256);
    // Keys in descending order, 0xFF included, so position and key differ.
    for (int i = 0; i < 255; i++) {
        // The keys run from 255 down to 1, so key 0 stays free for the add that must fail.
        ASSERT_EQ(mh_add_member(g.map, static_cast<uint8_t>(255 - i), &members[i]), TAVIK_OK) << i;
    }
    // Key 0 is new, so only the capacity can be the reason for the refusal.
    EXPECT_EQ(mh_add_member(g.map, 0, &members[255]), TAVIK_HASH_IS_FULL);
    // A full map answers full even for a key it already holds.
    EXPECT_EQ(mh_add_member(g.map, 0xFF, &members[255]), TAVIK_HASH_IS_FULL);
    void* got = nullptr;
    EXPECT_EQ(mh_get_member(g.map, 0, &got), TAVIK_HASH_NOT_EXIST_MEM);
    for (int i = 0; i < 255; i++) {
        // Every key still finds its first pointer, key 0xFF included, after the refused add under
        // it.
        ASSERT_EQ(mh_get_member(g.map, static_cast<uint8_t>(255 - i), &got), TAVIK_OK);
        EXPECT_EQ(got, &members[i]);
    }
    void** list = nullptr;
    int count = 0;
    ASSERT_EQ(mh_get_list(g.map, &list, &count), TAVIK_OK);
    ASSERT_EQ(count, 255);
    EXPECT_EQ(list[0], &members[0]);
    EXPECT_EQ(list[254], &members[254]);
}

TEST(MemberMap, DuplicateAndMissingKeys) {
    MapGuard g;
    ASSERT_EQ(mh_create(&g.map, 4), TAVIK_OK);
    int a = 1, b = 2, c = 3;
    void* got = nullptr;
    // Setting replaces and never inserts: on an absent key it fails, and the look-up that follows
    // still finds nothing.
    EXPECT_EQ(mh_set_member(g.map, 0xFF, &a), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mh_get_member(g.map, 0xFF, &got), TAVIK_HASH_NOT_EXIST_MEM);
    // A failed look-up leaves the output pointer as it was.
    EXPECT_EQ(got, nullptr);

    ASSERT_EQ(mh_add_member(g.map, 0xFF, &a), TAVIK_OK);
    // A duplicate add is refused and keeps the first pointer; replacing it takes mh_set_member.
    EXPECT_EQ(mh_add_member(g.map, 0xFF, &b), TAVIK_HASH_ALREADY_EXIST_MEM);
    ASSERT_EQ(mh_get_member(g.map, 0xFF, &got), TAVIK_OK);
    EXPECT_EQ(got, &a);

    EXPECT_EQ(mh_set_member(g.map, 0xFF, &c), TAVIK_OK);
    ASSERT_EQ(mh_get_member(g.map, 0xFF, &got), TAVIK_OK);
    EXPECT_EQ(got, &c);
    int count = 0;
    void** list = nullptr;
    ASSERT_EQ(mh_get_list(g.map, &list, &count), TAVIK_OK);
    EXPECT_EQ(count, 1);  // neither the duplicate nor the replacement adds a member
    // The replacement shows in the list as well, in the place of the old pointer.
    EXPECT_EQ(list[0], &c);
}

TEST(MemberMap, ListKeepsInsertionOrder) {
    MapGuard g;
    ASSERT_EQ(mh_create(&g.map, 8), TAVIK_OK);
    void** list = nullptr;
    int count = -1;
    ASSERT_EQ(mh_get_list(g.map, &list, &count), TAVIK_OK);
    EXPECT_EQ(count, 0);

    int x = 0, y = 0, z = 0;
    // Keys 9, 2, 5 are in neither rising nor falling order. A list sorted by key would start with
    // y, so x, y, z can only come from the order of insertion.
    ASSERT_EQ(mh_add_member(g.map, 9, &x), TAVIK_OK);
    ASSERT_EQ(mh_add_member(g.map, 2, &y), TAVIK_OK);
    ASSERT_EQ(mh_add_member(g.map, 5, &z), TAVIK_OK);
    ASSERT_EQ(mh_get_list(g.map, &list, &count), TAVIK_OK);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[0], &x);
    EXPECT_EQ(list[1], &y);
    EXPECT_EQ(list[2], &z);
    void** again = nullptr;
    EXPECT_EQ(mh_get_list(g.map, &again, nullptr), TAVIK_OK);  // count is optional
    EXPECT_EQ(again, list);                                    // the map's own array
}

// Every missing map, output or list answers bad parameters with a debug line naming the
// function that was called.
TEST(MemberMap, MissingArguments) {
    tavik::sim::SimScope s;
    // The expected lines carry the debug mark -D-, so they are checked with the level at 2.
    tavik::test::DebugLevel on(2);
    MapGuard g;
    ASSERT_EQ(mh_create(&g.map, 2), TAVIK_OK);
    int x = 0;
    void* got = nullptr;
    void** list = nullptr;
    // A local copy of the pointer, because a lambda can capture a local variable by value but not
    // the member g.map.
    mh_map* map = g.map;
    // std::function is needed since several calls capture. The valid map is used only where
    // another argument is the missing one, so each case has a single reason to fail.
    const std::pair<const char*, std::function<tavik_status()>> cases[] = {
        {"mh_create", [] { return mh_create(nullptr, 1); }},
        {"mh_destroy", [] { return mh_destroy(nullptr); }},
        {"mh_add_member", [&x] { return mh_add_member(nullptr, 1, &x); }},
        {"mh_set_member", [&x] { return mh_set_member(nullptr, 1, &x); }},
        {"mh_get_member", [&got] { return mh_get_member(nullptr, 1, &got); }},
        {"mh_get_member", [map] { return mh_get_member(map, 1, nullptr); }},
        {"mh_get_list", [&list] { return mh_get_list(nullptr, &list, nullptr); }},
        {"mh_get_list", [map] { return mh_get_list(map, nullptr, nullptr); }},
    };
    for (const auto& [function, call] : cases) {
        // A new capture per call keeps the line of one case out of the next comparison.
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(call(), TAVIK_BAD_PARAMS) << function;
        // The line must start with this text, and the "(" after the name stops a longer function
        // name from matching.
        EXPECT_EQ(cap.out().rfind(std::string("-D- tavik: CHECK_PARAM: ") + function + "(", 0), 0u)
            << cap.out();
    }
    // None of the refused calls may have written to its outputs.
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(list, nullptr);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
