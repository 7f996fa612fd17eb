// Tree records: status, handle look-ups, member-map wrappers, dry run, handle counters, name tables.
#include "tree/st_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "access/mh_map.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::DebugLevel;

// A root with three children (handles 1 to 3) and two devices of child 2.
struct SmallTree {
    // The maps hold the addresses of these members, so a tree must stay where it was built: a copy
    // would share the maps and still look up the first object's records.
    subsystem root, kids[3];
    i2c_dev devs[2];
    SmallTree() {
        root.shndl = ROOT_SHNDL;
        EXPECT_EQ(mh_create(&root.subsystems_map, 3), TAVIK_OK);
        for (int i = 0; i < 3; ++i) {
            // Handles start at 1, so kids[i] answers to handle i + 1 and handle 0 stays unused;
            // the look-up tests count on 0 being a miss.
            kids[i].shndl = static_cast<uint8_t>(i + 1);
            kids[i].parent = &root;
            kids[i].slot.name = i == 0 ? "S01" : (i == 1 ? "L01" : "PS1");
            EXPECT_EQ(mh_add_member(root.subsystems_map, kids[i].shndl, &kids[i]), TAVIK_OK);
        }
        // kids[1] (handle 2, L01) is the one child that gets a device map. kids[0] keeps none,
        // which is what the tests for a missing map use.
        EXPECT_EQ(mh_create(&kids[1].i2c_devs_map, 2), TAVIK_OK);
        for (int i = 0; i < 2; ++i) {
            // A device is keyed by its index within its subsystem, not by its full handle: devs[1]
            // is key 1 here and 0x0201 from outside.
            devs[i].index = static_cast<uint8_t>(i);
            EXPECT_EQ(mh_add_member(kids[1].i2c_devs_map, devs[i].index, &devs[i]), TAVIK_OK);
        }
    }
    ~SmallTree() {
        // The records are members of this struct, so the maps are the one thing to release by
        // hand.
        mh_destroy(root.subsystems_map);
        mh_destroy(kids[1].i2c_devs_map);
    }
};

// Each argument carries a different number, so two swapped fields cannot cancel out, and 600, 800
// and 1700 would not survive being stored in a single byte.
TEST(TreeRecords, StatusInitialiserPutsEachValueInItsOwnField) {
    subsystem_status st;
    // The fill makes the zero checks below meaningful: a field the initialiser skipped would still
    // read as 0xAA bytes.
    std::memset(&st, 0xAA, sizeof(st));
    ASSERT_EQ(st_init_subsystem_status(&st, 1, 2, 3, 4, 5, 600, 7, 800, 9, 10, 11, 12, 13, 14, 15, 16, 1700),
              TAVIK_OK);
    EXPECT_EQ(st.is_present, 1);
    EXPECT_EQ(st.is_powered_on, 2);
    EXPECT_EQ(st.is_fatal, 3);
    EXPECT_EQ(st.is_ignored, 4);
    EXPECT_EQ(st.index, 5);
    EXPECT_EQ(st.power_value, 600);
    EXPECT_EQ(st.ha_open, 7);
    EXPECT_EQ(st.system_type, 800);
    EXPECT_EQ(st.ignore_fru, 9);
    EXPECT_EQ(st.full_open, 10);
    EXPECT_EQ(st.is_bad_fru, 11);
    EXPECT_EQ(st.use_interrupts, 12);
    EXPECT_EQ(st.master_mode, 13);
    EXPECT_EQ(st.asic_index_base, 14);
    EXPECT_EQ(st.no_hw, 15);
    EXPECT_EQ(st.given_system_type, 16);
    EXPECT_EQ(st.open_flags, 1700);
    // Everything else starts cleared.
    EXPECT_EQ(st.pair_busy, 0);
    EXPECT_EQ(st.post_switch_mode, 0);
    EXPECT_EQ(st.removed_switch, 0);
    EXPECT_EQ(st.health, 0);
    EXPECT_EQ(st.fw_stuck, 0);
    EXPECT_EQ(st.probe_failed, 0);
    EXPECT_EQ(st.fatal_reason, 0);
    EXPECT_EQ(st.master_mode_obtained, 0);
    EXPECT_EQ(st.ignore_list, nullptr);
    EXPECT_EQ(st.ignore_count, 0);
    EXPECT_EQ(st.simulated, 0);

    EXPECT_EQ(st_init_subsystem_status(nullptr, 1, 1, 0, 0, 0, 2, 0, 66, 0, 1, 0, 0, 0, 1, 0, 0, 0),
              TAVIK_BAD_PARAMS);
}

TEST(TreeRecords, SubsystemLookUpByHandle) {
    SmallTree t;
    subsystem* out = nullptr;
    // 255 is answered with the root record itself, while other handles go on to the children's
    // map.
    EXPECT_EQ(st_get_global_subsystem_by_hndl(&t.root, 255, &out), TAVIK_OK);
    EXPECT_EQ(out, &t.root);
    EXPECT_EQ(st_get_global_subsystem_by_hndl(&t.root, 2, &out), TAVIK_OK);
    EXPECT_EQ(out, &t.kids[1]);
    // Only the full value 255 names the root; 0x1FF is looked up by its low byte among the
    // children, which never carry 255.
    out = nullptr;
    EXPECT_EQ(st_get_global_subsystem_by_hndl(&t.root, 0x1FF, &out), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(out, nullptr);
    // The child look-up cuts the handle to its low byte as well: 0x103 becomes 3, which is
    // kids[2].
    EXPECT_EQ(st_get_subsystem_by_hndl(&t.root, 0x103, &out), TAVIK_OK);
    EXPECT_EQ(out, &t.kids[2]);
    EXPECT_EQ(st_get_subsystem_by_hndl(&t.root, 0, &out), TAVIK_HASH_NOT_EXIST_MEM);

    // A root without children still answers 255.
    subsystem lone;
    lone.shndl = ROOT_SHNDL;
    EXPECT_EQ(st_get_global_subsystem_by_hndl(&lone, 255, &out), TAVIK_OK);
    EXPECT_EQ(out, &lone);
    // A root whose map was never created gives the same answer as a map that lacks the key, so
    // callers need not tell the two apart.
    EXPECT_EQ(st_get_global_subsystem_by_hndl(&lone, 1, &out), TAVIK_HASH_NOT_EXIST_MEM);

    // The null check comes before the shortcut for 255, so a missing root is an error even for the
    // root's own handle.
    EXPECT_EQ(st_get_global_subsystem_by_hndl(nullptr, 255, &out), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_subsystem_by_hndl(&t.root, 1, nullptr), TAVIK_BAD_PARAMS);
}

TEST(TreeRecords, DeviceLookUpByHandle) {
    SmallTree t;
    i2c_dev* dev = nullptr;
    // The high byte of a device handle picks the subsystem and the low byte the device: 0x0201 is
    // child 2, device 1, hence kids[1] and devs[1].
    EXPECT_EQ(st_get_global_i2c_dev_by_hndl(&t.root, 0x0201, &dev), TAVIK_OK);
    EXPECT_EQ(dev, &t.devs[1]);
    EXPECT_EQ(st_get_i2c_dev_by_hndl(&t.kids[1], 0x0200, &dev), TAVIK_OK);
    EXPECT_EQ(dev, &t.devs[0]);
    // The high byte matches this subsystem but index 5 is not in its map, so this is a plain miss.
    // A high byte that names another subsystem gets a different status, tested below.
    EXPECT_EQ(st_get_i2c_dev_by_hndl(&t.kids[1], 0x0205, &dev), TAVIK_HASH_NOT_EXIST_MEM);
    // A subsystem without devices map.
    EXPECT_EQ(st_get_i2c_dev_by_hndl(&t.kids[0], 0x0100, &dev), TAVIK_HASH_NOT_EXIST_MEM);
    // Root devices: 0xFF00 ...; the root here has none.
    EXPECT_EQ(st_get_global_i2c_dev_by_hndl(&t.root, 0xFF00, &dev), TAVIK_HASH_NOT_EXIST_MEM);
}

TEST(TreeRecords, DeviceHandleOfAnotherSubsystemGivesNoticeAnd19) {
    SmallTree t;
    DebugLevel dbg(1);
    i2c_dev* dev = nullptr;
    tavik::sim::CapturedOutput cap;
    // 0x0305 belongs to subsystem 3 but is asked of subsystem 2. The "parent:3" in the expected
    // notice is the high byte of the device handle, not the parent link of kids[1], which leads to
    // the root with handle 255.
    tavik_status rc = st_get_i2c_dev_by_hndl(&t.kids[1], 0x0305, &dev);
    std::string out = cap.out();
    EXPECT_EQ(rc, TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(dev, nullptr);
    EXPECT_EQ(
        out,
        "-N- tavik: Mismatch for request for subsystem L01 (handles: subsystem:2 parent:3 device:0x0305)\n");
}

TEST(TreeRecords, MemberMapWrappers) {
    SmallTree t;
    void* member = nullptr;
    // A null map counts as a map without the key, not as a bad parameter.
    EXPECT_EQ(st_hash_get_member(nullptr, 1, &member), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(st_hash_get_member(t.root.subsystems_map, 0x301, &member), TAVIK_OK);  // key cut to 8 bits
    EXPECT_EQ(member, &t.kids[0]);

    subsystem** kids = nullptr;
    // Starting from -1 shows that the count is written by the call.
    int32_t count = -1;
    EXPECT_EQ(st_get_children_list(&t.root, &kids, &count), TAVIK_OK);
    // This has to stop the test, because the next lines index the list up to kids[2].
    ASSERT_EQ(count, 3);
    EXPECT_EQ(kids[0], &t.kids[0]);
    EXPECT_EQ(kids[2], &t.kids[2]);

    // A missing map is an empty list.
    i2c_dev** devs = reinterpret_cast<i2c_dev**>(&member);
    // devs starts out non-null, so the null seen afterwards must have been stored by the call. An
    // empty list is a success, and callers have to go by the count.
    EXPECT_EQ(st_get_devs_list(&t.kids[0], &devs, &count), TAVIK_OK);
    EXPECT_EQ(devs, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(st_hash_get_list_wrapper(t.root.subsystems_map, nullptr, &count), TAVIK_BAD_PARAMS);

    // Storing a reopened child again under its handle.
    subsystem again;
    again.shndl = 2;
    // Handle 2 is already taken by kids[1]. Setting it replaces the entry instead of failing as a
    // duplicate, and the look-up below returns the new record.
    EXPECT_EQ(st_hash_set_subsystem(&t.root, &again), TAVIK_OK);
    subsystem* out = nullptr;
    EXPECT_EQ(st_get_subsystem_by_hndl(&t.root, 2, &out), TAVIK_OK);
    EXPECT_EQ(out, &again);

    // The array fetched above is handed to the root to give the free call something to release.
    // The child records live on the stack, so the call may release the array but not what its
    // entries point to. Pointer and count are cleared together, which keeps a later walk from
    // using a stale count.
    t.root.subsystems_list = kids;
    t.root.num_of_subsystems = 3;
    EXPECT_EQ(st_free_subsys_list(&t.root), TAVIK_OK);
    EXPECT_EQ(t.root.subsystems_list, nullptr);
    EXPECT_EQ(t.root.num_of_subsystems, 0);
    EXPECT_EQ(st_free_subsys_list(nullptr), TAVIK_BAD_PARAMS);
}

TEST(TreeRecords, DryRunAndUsability) {
    subsystem root, child, grandchild;
    root.shndl = ROOT_SHNDL;
    child.shndl = 1;
    child.parent = &root;
    grandchild.shndl = 1;
    grandchild.parent = &child;
    EXPECT_FALSE(st_is_dryrun(&root));
    root.status.no_hw = 1;
    EXPECT_TRUE(st_is_dryrun(&root));
    EXPECT_TRUE(st_is_dryrun(&child));
    // no_hw is set on the root alone. It counts for the root and its direct child, but the
    // grandchild's parent is not the root and has no flag of its own, so the search does not climb
    // two levels.
    EXPECT_FALSE(st_is_dryrun(&grandchild));
    EXPECT_FALSE(st_is_dryrun(nullptr));
    // A temporary record of a dry-run tree: no handle, no parent, only the tree's state.
    TreeContext ctx;
    subsystem temp;
    temp.tree = &ctx;
    // Having a context is not enough; its dry_run flag must be set.
    EXPECT_FALSE(st_is_dryrun(&temp));
    ctx.dry_run = true;
    EXPECT_TRUE(st_is_dryrun(&temp));

    // A subsystem is disabled when it is absent, fatal, ignored or has a bad FRU. Unusable covers
    // those cases and adds one more: power state 0. So {1, 0, 0, 0, 0} is unusable without being
    // disabled, while power state 2 still counts as usable.
    struct Case {
        uint8_t present, fatal, ignored, bad_fru, powered;
        bool disabled, unusable;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 1, false, false}, {1, 0, 0, 0, 2, false, false}, {1, 0, 0, 0, 0, false, true},
        {0, 0, 0, 0, 1, true, true},   {1, 1, 0, 0, 1, true, true},   {1, 0, 1, 0, 1, true, true},
        {1, 0, 0, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        subsystem s;
        s.status.is_present = c.present;
        s.status.is_fatal = c.fatal;
        s.status.is_ignored = c.ignored;
        s.status.is_bad_fru = c.bad_fru;
        s.status.is_powered_on = c.powered;
        EXPECT_EQ(st_is_disabled(&s), c.disabled);
        EXPECT_EQ(st_is_unusable(&s), c.unusable);
    }

    // The raw power value folds into three states: 0 and 4 give 0, 1 and 3 give 1, and the
    // remaining values tried, 2 and -1, give 2.
    EXPECT_EQ(st_pwr_value_to_state(0), 0);
    EXPECT_EQ(st_pwr_value_to_state(4), 0);
    EXPECT_EQ(st_pwr_value_to_state(1), 1);
    EXPECT_EQ(st_pwr_value_to_state(3), 1);
    EXPECT_EQ(st_pwr_value_to_state(2), 2);
    EXPECT_EQ(st_pwr_value_to_state(-1), 2);

    // The whole status range is walked, so a code newly treated as a content error shows up here.
    // The six content errors come back unchanged and every other code becomes 0, which lets the
    // result serve as both a flag and a status.
    for (int rc = 0; rc < TAVIK_STATUS_COUNT; ++rc) {
        bool content = rc == 27 || rc == 30 || rc == 33 || rc == 34 || rc == 38 || rc == 39;
        EXPECT_EQ(st_is_fru_content_error(rc), content ? rc : 0) << rc;
    }
}

TEST(TreeRecords, RootHandleIsAlways255AndTheCounterBelongsToTheTree) {
    TreeContext first, second;
    subsystem root;
    root.shndl = ROOT_SHNDL;
    // A failed open left the counter at a child's handle: the next root still takes 255.
    st_set_next_shndl(&first, 7);
    // No parent means that a root is being opened, so the counter is not consulted. It is not
    // changed either: the next call still gets 7.
    EXPECT_EQ(st_take_shndl(&first, nullptr), ROOT_SHNDL);
    EXPECT_EQ(st_take_shndl(&first, &root), 7);
    // Another tree's counter is its own.
    EXPECT_EQ(st_take_shndl(&second, &root), ROOT_SHNDL);
    st_set_next_shndl(&second, 3);
    // Taking a handle does not advance the counter. It yields 7 again until st_set_next_shndl or
    // st_reset_shndl moves it, and setting the second tree's counter to 3 has no effect here.
    EXPECT_EQ(st_take_shndl(&first, &root), 7);
    st_reset_shndl(&first);
    EXPECT_EQ(first.next_shndl, ROOT_SHNDL);
    // Without a context the parent's tree counts; a child outside any tree never passes for
    // the root.
    root.tree = &second;
    EXPECT_EQ(st_take_shndl(nullptr, &root), 3);
    root.tree = nullptr;
    // With neither a context nor a parent's tree there is no counter to read, and 0 is given
    // because it cannot be mistaken for the root's 255.
    EXPECT_EQ(st_take_shndl(nullptr, &root), 0);
    EXPECT_EQ(st_take_shndl(nullptr, nullptr), ROOT_SHNDL);
}

TEST(TreeRecords, TreeContextKeepsOneStatePerKey) {
    TreeContext ctx;
    int key_a = 0, key_b = 0;
    // state_for returns a reference to the stored object, so the appended text stays in the
    // context. The second argument builds the state when the key is new and is ignored afterwards.
    // Keys are compared by address: key_a and key_b both hold 0 yet have separate states.
    ctx.state_for<std::string>(&key_a, "first") += " changed";
    EXPECT_EQ(ctx.state_for<std::string>(&key_a, "ignored"), "first changed");
    EXPECT_EQ(ctx.state_for<std::string>(&key_b, "second"), "second");
    EXPECT_TRUE(ctx.has_state(&key_a));
    ctx.drop_state(&key_a);
    EXPECT_FALSE(ctx.has_state(&key_a));
}

TEST(TreeRecords, ModuleNameHash) {
    // The key is the sum of the first three characters, cut to three bits for the eight buckets.
    // For "L01" that is 76 + 48 + 49 = 173, and 173 & 7 = 5.
    EXPECT_EQ(st_module_hash_key("L01"), (76 + 48 + 49) & 7);
    EXPECT_EQ(st_module_hash_key("L01"), 5);
    EXPECT_EQ(st_module_hash_key("S01"), 4);
    // Shorter names stop at their terminator, so nothing behind the string is read into the sum.
    EXPECT_EQ(st_module_hash_key("L"), 76 & 7);
    EXPECT_EQ(st_module_hash_key("S0"), (83 + 48) & 7);
    // A fourth character does not count, so such names share a bucket and the find has to compare
    // whole names.
    EXPECT_EQ(st_module_hash_key("S01X"), st_module_hash_key("S01"));

    st_module_hash hash;
    std::memset(&hash, 0x5A, sizeof(hash));  // stale links must not survive the init
    ASSERT_EQ(st_module_hash_init(&hash), TAVIK_OK);
    const st_module_name_row* row = nullptr;
    EXPECT_EQ(st_module_hash_find("L36", &hash, &row), TAVIK_OK);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->index, 35);
    EXPECT_EQ(row->kind, ST_MODULE_KIND_LEAF);
    EXPECT_EQ(st_module_hash_find("S20", &hash, &row), TAVIK_OK);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->index, 19);
    EXPECT_EQ(row->kind, ST_MODULE_KIND_SPINE);
    // Each name misses for its own reason: END is in the table but is not hashed, L37 lies one
    // past the last leaf, S1 lacks the padding zero, l01 differs in case, and the last is empty.
    for (const char* missing : {"END", "L37", "S1", "l01", ""}) {
        // row starts at a real row to prove that a miss overwrites it with null. The status is
        // TAVIK_OK for a miss too, so callers must test the row.
        row = &g_module_name_rows[0];
        EXPECT_EQ(st_module_hash_find(missing, &hash, &row), TAVIK_OK);
        EXPECT_EQ(row, nullptr) << missing;
    }

    // Every row but the end row sits in the bucket of its key, each exactly once, and every
    // node's back link points at the link that points to it.
    int nodes = 0;
    for (int b = 0; b < ST_MODULE_HASH_BUCKETS; ++b) {
        // link is the address of the pointer that leads to the current node: first the bucket
        // head, then the previous node's next field. pprev must hold that same address, since that
        // is what allows unlinking without knowing the bucket.
        st_list_node** link = &hash.heads[b];
        for (st_list_node* n = hash.heads[b]; n; n = n->next) {
            EXPECT_EQ(n->pprev, link);
            // The cast is valid only while the list node sits at the very start of
            // st_module_hash_node.
            const auto* node = reinterpret_cast<const st_module_hash_node*>(n);
            EXPECT_EQ(st_module_hash_key(node->row->name), b);
            link = &n->next;
            ++nodes;
        }
    }
    EXPECT_EQ(nodes, ST_MODULE_NAME_ROWS - 1);
    // Init again: the same 56 nodes, no loop.
    ASSERT_EQ(st_module_hash_init(&hash), TAVIK_OK);
    nodes = 0;
    for (int b = 0; b < ST_MODULE_HASH_BUCKETS; ++b) {
        // The limit of 100 ends the walk if a second init had linked a chain into a loop; the
        // count would then be wrong and the test would fail instead of hanging.
        for (st_list_node* n = hash.heads[b]; n && nodes < 100; n = n->next)
            ++nodes;
    }
    EXPECT_EQ(nodes, 56);
}

TEST(TreeRecords, ModuleNameRows) {
    // Rows 0 to 35 are the leaves and rows 36 to 55 the spines. The index restarts at 0 for the
    // spines, so S20 with index 19 sits in row 36 + 19 = 55.
    EXPECT_STREQ(g_module_name_rows[0].name, "L01");
    EXPECT_EQ(g_module_name_rows[0].index, 0);
    EXPECT_STREQ(g_module_name_rows[35].name, "L36");
    EXPECT_EQ(g_module_name_rows[35].index, 35);
    EXPECT_STREQ(g_module_name_rows[36].name, "S01");
    EXPECT_EQ(g_module_name_rows[36].index, 0);
    EXPECT_EQ(g_module_name_rows[36].kind, 2);
    EXPECT_STREQ(g_module_name_rows[55].name, "S20");
    EXPECT_EQ(g_module_name_rows[55].index, 19);
    EXPECT_STREQ(g_module_name_rows[56].name, "END");
    EXPECT_EQ(g_module_name_rows[56].index, -1);
    EXPECT_EQ(g_module_name_rows[56].kind, 11);
}

TEST(TreeRecords, ListAddHeadLinks) {
    st_list_node* head = nullptr;
    st_list_node a, b;
    list_init(&a);
    list_init(&b);
    list_add_head(&a, &head);
    list_add_head(&b, &head);
    EXPECT_EQ(head, &b);
    EXPECT_EQ(b.pprev, &head);
    EXPECT_EQ(b.next, &a);
    // Adding b in front has to redirect a's back link from head to b.next; with the old value,
    // unlinking a would overwrite head and lose b.
    EXPECT_EQ(a.pprev, &b.next);
    EXPECT_EQ(a.next, nullptr);
}

TEST(TreeRecords, SwitchByName) {
    i2c_dev sw1, sw2;
    st_switch_inst rows[2] = {};
    std::strcpy(rows[0].name, "MAIN_SW");
    rows[0].dev = &sw1;
    std::strcpy(rows[1].name, "SW_1");
    rows[1].dev = &sw2;
    i2c_dev* out = nullptr;
    EXPECT_EQ(st_find_switch_by_name(rows, 2, "SW_1", &out), TAVIK_OK);
    EXPECT_EQ(out, &sw2);
    DebugLevel dbg(1);
    tavik::sim::CapturedOutput cap;
    // Unlike a module name, an unknown switch name is an error with a printed line, not a success
    // with a null result.
    EXPECT_EQ(st_find_switch_by_name(rows, 2, "SW_2", &out), TAVIK_INT_ERROR);
    EXPECT_EQ(cap.out(), "-E- tavik: The switch SW_2 is not existing\n");
}

TEST(TreeRecords, NameTablesAtTheirEdges) {
    struct Colour {
        uint32_t value;
        const char* name;
    };
    // The value is matched as a whole, not bit by bit: 1 is YELLOW but 0x10001 is YBLINK, and 3 is
    // NA although bits 1 and 2 each have a name.
    const Colour colours[] = {
        {0, "NONE"},         {1, "YELLOW"},       {2, "GREEN"},       {3, "NA"},
        {4, "RED"},          {8, "BLUE"},         {0x10, "RBLINK"},   {0x20, "YBLINK6"},
        {0x40, "GBLINK6"},   {0x80, "BBLINK"},    {0x100, "RBLINK6"}, {0x200, "CPLD_CONTROL"},
        {0x10001, "YBLINK"}, {0x20002, "GBLINK"}, {0x20003, "NA"},    {0xFFFFFFFF, "NA"},
    };
    for (const Colour& c : colours)
        EXPECT_STREQ(led_color_name(c.value), c.name) << c.value;

    const char* const reasons[] = {
        "MODULE_OK",       "ASIC_BAD_HEALTH",     "ASIC_PROBE_FAILED",      "ASIC_GO_BIT_STUCK",
        "ASIC1_FW_STUCK",  "ASIC2_FW_STUCK",      "ASIC_HCR_ACCESS_FAILED", "VPD_CORRUPT",
        "BAD_FAN_ON_PS",   "BAD_UCD_DEVICE",      "BAD_HOTSWAP_DEVICE",     "BAD_BRICK_DEVICE",
        "BAD_ACDC_DEVICE", "MODULE_FATAL_GENERAL"};
    // The position in the list is the code, so inserting a name in the middle would shift the
    // meaning of those after it.
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(fatal_reason_name(i), reasons[i]) << i;
    const char* const signals[] = {"Platform_RST_N_1", "Platform_RST_N_2", "UCD_RST_N",  "QD_RESET_N",
                                   "MB_TO_CPU_RST_N",  "SEC_CPLD_RST_N",   "UCD1_RST_N", "UCD2_RST_N",
                                   "I2C_RESET",        "I2C_SEC_RESET_N",  "RST_TO_CPU", "LPC2I2C_RESET_N",
                                   "RESET_TO_MB_N",    "CPU_RST_N",        "SIO_RST_N",  "S82583_RST_N",
                                   "S82579_RST_N",     "FLASH_PRESENT"};
    for (int i = 0; i < 18; ++i)
        EXPECT_STREQ(reset_signal_name(i), signals[i]) << i;

    EXPECT_STREQ(fatal_reason_name(0), "MODULE_OK");
    EXPECT_STREQ(fatal_reason_name(7), "VPD_CORRUPT");
    EXPECT_STREQ(fatal_reason_name(13), "MODULE_FATAL_GENERAL");
    // With 14 names, 13 is the last valid code and 14 the first unknown one. Negative codes have a
    // text of their own, so both ends of the range must be checked before indexing.
    EXPECT_STREQ(fatal_reason_name(14), "UNKNOWN");
    EXPECT_STREQ(fatal_reason_name(-1), "UNKNOWN (NEGATIVE VALUE)");

    EXPECT_STREQ(reset_signal_name(0), "Platform_RST_N_1");
    EXPECT_STREQ(reset_signal_name(8), "I2C_RESET");
    EXPECT_STREQ(reset_signal_name(17), "FLASH_PRESENT");
    EXPECT_STREQ(reset_signal_name(18), "UNKNOWN");
    EXPECT_STREQ(reset_signal_name(-5), "UNKNOWN (NEGATIVE VALUE)");

    EXPECT_STREQ(db_access_name(0), "DB_FIND_DEV");
    EXPECT_STREQ(db_access_name(13), "DB_GET_POWER_CONSUMRES");
    EXPECT_STREQ(db_access_name(22), "DB_GET_POWER_CONSUMRES_FAE");
    // Past its last entry this table gives null, not "UNKNOWN" as the two above do, so the result
    // must be checked before it is printed.
    EXPECT_EQ(db_access_name(23), nullptr);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
