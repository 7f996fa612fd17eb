// The management handle: the open's retries and bus probes, what the open flags leave in the
// handle and the tree, opening by path, the close, and the module power state.
#include "api/mi_handle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access/bus/id_maps.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/st_open.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;

// Where the open's probe has to go: each transfer in the retry test is checked against this bus
// and slave.
constexpr uint8_t kProbeBus = 8;
constexpr uint8_t kProbeSlave = 0x51;
constexpr uint32_t kTolvek648 = SYS_ZM165;
constexpr uint32_t kFixedBox = SYS_ZM171;

// Counts overlapping matches too, since each search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The open reads the debug switches from the environment; a test that sets its own switches
// keeps the variables out of the way.
struct NoDebugEnv {
    NoDebugEnv() {
        for (const char* name : {"TAVIK_DEBUG", "TAVIK_TS", "TAVIK_RW_PRINT"}) {
            const char* v = getenv(name);
            // The value is copied at once, because the pointer from getenv need not stay valid
            // after unsetenv.
            saved.emplace_back(name, v ? std::string(v) : std::string());
            // Kept apart from the text, so that a variable set to an empty string is not taken for
            // an unset one.
            had.push_back(v != nullptr);
            unsetenv(name);
        }
    }
    ~NoDebugEnv() {
        // A variable that was not set before stays unset.
        for (size_t i = 0; i < saved.size(); ++i)
            if (had[i])
                setenv(saved[i].first.c_str(), saved[i].second.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<bool> had;
};

// One open that fails, with all that can be seen of it: the status, the messages and the bus
// traffic.
struct RetryCase {
    const char* what;
    int32_t flags;
    bool probe_answers;  // a register file at the probe's address; else the bus is stuck
    char** ignore;
    tavik_status rc;
    // The status named in the messages. It can differ from rc: on a stuck bus the notice names the
    // failed attempt, while the call returns what the probe found.
    const char* rc_name;
    size_t notices;  // "try again" notices, one per failed attempt before the last
    bool last_error;
    size_t transfers;
};

// A failed attempt prints a notice, probes the bus and tries again, up to three retries. In the
// first row that is four attempts with three notices and three transfers between them, then the
// final error. On a stuck bus the first probe ends it: one notice, five transfers, no final error.
TEST(MiOpen, RetriesProbesAndMessages) {
    NoDebugEnv env;
    char* ignore_list[] = {const_cast<char*>("/L01")};
    // clang-format off
    const RetryCase cases[] = {
        // Auto-detection without FRU reads fails before the bus is touched, so each retry
        // costs only the probe's one transfer.
        {"no FRU detection",       0x2,  true,  nullptr,     TAVIK_AUTO_DETECT_FAILED,  "TAVIK_AUTO_DETECT_FAILED", 3, true,  3},
        {"stuck bus",              0x2,  false, nullptr,     TAVIK_I2C_BUS_IS_STUCK,    "TAVIK_AUTO_DETECT_FAILED", 1, false, 5},
        {"dry run skips the probe", 0x82, false, nullptr,    TAVIK_AUTO_DETECT_FAILED,  "TAVIK_AUTO_DETECT_FAILED", 3, true,  0},
        {"ignore list",            0x2,  true,  ignore_list, TAVIK_UNSUPPORTED_FEATURE, "", 0, false, 0},
    };
    // clang-format on
    for (const RetryCase& c : cases) {
        SimScope scope;
        scope.sim.add_register_file(kProbeBus, kProbeSlave, 2, 256);
        // The register file stays in place, but the stuck bus keeps it from answering.
        if (!c.probe_answers)
            scope.sim.stick_bus(kProbeBus);
        bus_stream stream{-1};
        // A value that is neither null nor a real handle, so the check below can tell a handle
        // that was cleared from one that was not touched.
        mi_handle* handle = reinterpret_cast<mi_handle*>(0x1);
        std::string text;
        {
            // The block ends the capture before the checks run, so their own output does not land
            // in the text.
            DebugLevel dbg(1);
            CapturedOutput cap;
            EXPECT_EQ(
                mi_opend(&handle, SYS_UNDEFINED, &stream, nullptr, 0, c.flags, c.ignore, c.ignore ? 1 : 0, 0),
                c.rc)
                << c.what;
            text = cap.out();
        }
        // Failed attempts set the handle to null. The refusal of an ignore list comes before that
        // and leaves the caller's pointer as it was.
        EXPECT_EQ(handle, c.ignore ? reinterpret_cast<mi_handle*>(0x1) : nullptr) << c.what;
        EXPECT_EQ(scope.sim.transfer_count(), c.transfers) << c.what;
        for (const auto& t : scope.sim.transfers()) {
            ASSERT_EQ(t.bus, kProbeBus) << c.what;
            ASSERT_EQ(t.msgs.back().addr, kProbeSlave) << c.what;
        }
        EXPECT_EQ(count_of(text, "- try again\n"), c.notices) << c.what << "\n" << text;
        // The notices count from 0, so three of them carry 0, 1 and 2, and the final error carries
        // 3.
        for (size_t i = 0; i < c.notices; ++i) {
            std::string notice = "-N- tavik: mi_opend after retry " + std::to_string(i) + " failed due to " +
                                 c.rc_name + " - try again\n";
            EXPECT_NE(text.find(notice), std::string::npos) << c.what << "\n" << text;
        }
        std::string error =
            std::string("-E- tavik: mi_opend retry number 3 failed due to ") + c.rc_name + "\n";
        // Compares presence with the expectation, so a row without a final error fails when one is
        // printed.
        EXPECT_EQ(text.find(error) != std::string::npos, c.last_error) << c.what << "\n" << text;
        // One message for each attempt, the first and the three retries. The stuck bus row is left
        // out, as it gives up earlier.
        if (c.rc == TAVIK_AUTO_DETECT_FAILED) {
            EXPECT_EQ(count_of(text,
                               "-E- tavik: It is not possible to detect the system without reading the FRU "
                               "EEPROM"),
                      4u)
                << text;
        }
        // The whole output is this one line, without a newline at its end.
        if (c.ignore) {
            EXPECT_EQ(text, "-E- tavik: The ignore modules features is not supported on this version");
        }
    }
}

// The reference tree is opened as the tree's own tests do for a dry run: the handle must
// hand the tree exactly that root.
struct ReferenceTree {
    explicit ReferenceTree(uint32_t system) {
        slot.name = "";
        slot.alias = "Chassis";
        // The tree needs the board type of the root, which is looked up from the system type.
        EXPECT_EQ(com_get_mgmt_by_sys_type(system, &slot.subsystem_type), TAVIK_OK);
        // The arguments are positional, so their order must follow the function's parameters
        // exactly. The last one, 0x82, is the same flag value that the test gives to mi_opend,
        // since the open flags are compared too.
        st_init_subsystem_status(&status, 1, 1, 0, 0, 0, 2, 0, int32_t(system), 1, 1, 0, 0, 0, 1, 1, 0, 0x82);
        // The status is kept for the test to assert on, where the message can name the system.
        rc = st_open(&root, &slot, &stream, nullptr, "", nullptr, status, 0, 0, nullptr);
    }
    ~ReferenceTree() {
        if (root)
            st_close(root, 0);
    }
    // The tree is opened with pointers to the stream and the slot, so these are members and
    // outlive it: the destructor closes the tree before they go away.
    bus_stream stream{-1};
    subsystem_slot slot{};
    subsystem_status status{};
    subsystem* root = nullptr;
    tavik_status rc;
};

// Compares two records field by field and then their children in pairs, so the order of the
// children counts as well.
void expect_same_record(const subsystem* a, const subsystem* b, const std::string& where) {
    EXPECT_EQ(a->shndl, b->shndl) << where;
    EXPECT_STREQ(a->hier_name, b->hier_name) << where;
    EXPECT_STREQ(a->display_name, b->display_name) << where;
    EXPECT_STREQ(a->slot.alias, b->slot.alias) << where;
    EXPECT_EQ(a->slot.subsystem_type, b->slot.subsystem_type) << where;
    EXPECT_EQ(a->slot.bus_id, b->slot.bus_id) << where;
    // Only the bytes in front of ignore_list are compared as a block. Members from there on are
    // left out, and open_flags is therefore checked by name.
    EXPECT_EQ(0, memcmp(&a->status, &b->status, offsetof(subsystem_status, ignore_list))) << where;
    EXPECT_EQ(a->status.open_flags, b->status.open_flags) << where;
    // The loop below uses one count for both lists, so it may run only when the counts agree. A
    // fatal failure leaves just this call; the siblings are still compared by the caller.
    ASSERT_EQ(a->num_of_i2c_devs, b->num_of_i2c_devs) << where;
    for (int32_t i = 0; i < a->num_of_i2c_devs; ++i) {
        EXPECT_STREQ(a->i2c_devs_list[i]->hier_name, b->i2c_devs_list[i]->hier_name) << where;
        EXPECT_EQ(a->i2c_devs_list[i]->hndl, b->i2c_devs_list[i]->hndl) << where;
        EXPECT_EQ(a->i2c_devs_list[i]->bus, b->i2c_devs_list[i]->bus) << where;
    }
    ASSERT_EQ(a->num_of_subsystems, b->num_of_subsystems) << where;
    // The path grows with each level, so a message names the full way to the record that differs.
    for (int32_t i = 0; i < a->num_of_subsystems; ++i)
        expect_same_record(a->subsystems_list[i], b->subsystems_list[i],
                           where + " " + b->subsystems_list[i]->hier_name);
}

TEST(MiOpen, DryRunBuildsTheTreeOfTheGivenSystemWithoutHardware) {
    NoDebugEnv env;
    SimScope scope;
    for (uint32_t system :
         {kTolvek648, kFixedBox, uint32_t(SYS_ZM167), uint32_t(SYS_ZM181), uint32_t(SYS_ZM154)}) {
        std::string where = "system " + std::to_string(system);
        ReferenceTree ref(system);
        ASSERT_EQ(ref.rc, TAVIK_OK) << where;
        // The reference tree is built first and its calls are dropped, so the zero below speaks
        // for mi_opend alone.
        scope.sim.reset_calls();
        bus_stream stream{-1};
        mi_handle* handle = nullptr;
        ASSERT_EQ(mi_opend(&handle, int32_t(system), &stream, nullptr, 0, 0x82, nullptr, 0, 0), TAVIK_OK)
            << where;
        EXPECT_EQ(scope.sim.total_hardware_calls(), 0u) << where;
        EXPECT_EQ(handle->system_type, int32_t(system)) << where;
        // The handle points to the caller's own stream, which must therefore live until the close.
        EXPECT_EQ(handle->mfile, &stream);
        EXPECT_EQ(handle->sys_fru, nullptr) << where;
        EXPECT_EQ(handle->sys_fru_status, 0) << where;
        expect_same_record(handle->root, ref.root, where);
        EXPECT_EQ(mi_close(handle), TAVIK_OK);
        // The count was not reset after the open, so this covers the open and the close together.
        EXPECT_EQ(scope.sim.total_hardware_calls(), 0u) << where;
    }
}

struct FlagCase {
    int32_t flags;
    int32_t system_type;  // given to the open
    int32_t handle_type;  // in the handle afterwards
    uint32_t root_type;
    int32_t root_system_type;
    int32_t children;
    // Expected values of the root's status fields, in the order they are checked below.
    uint8_t ha, use_int, master, given, full_open;
};

// All rows share 0x82, and the differences show what the other bits do. With 0x01 the root has no
// children and full_open is 0; 0x04 opens a single board; 0x08 goes with ha_open and 0x40 with
// master_mode. In 0x1aa the bits 0x100 and 0x20 together bring use_interrupts and
// given_system_type.
TEST(MiOpen, OpenFlagsReachTheHandleAndTheRootStatus) {
    NoDebugEnv env;
    // clang-format off
    const FlagCase cases[] = {
        {0x082, int32_t(kTolvek648), int32_t(kTolvek648), SUBSYS_ZM164,  int32_t(kTolvek648), 68, 0, 0, 0, 0, 1},
        {0x083, int32_t(kTolvek648), SYS_UNKNOWN,         SUBSYS_ZM164,  int32_t(kTolvek648), 0,  0, 0, 0, 0, 0},
        // A single board type: the tree is that board alone.
        {0x086, SUBSYS_ZM164,        SYS_UNKNOWN,         SUBSYS_ZM164,  SYS_UNKNOWN,         0,  0, 0, 0, 0, 1},
        // Board type 65 is a board, though system type 65 means "undefined".
        {0x086, SUBSYS_ZM160,        SYS_UNKNOWN,         SUBSYS_ZM160,  SYS_UNKNOWN,         0,  0, 0, 0, 0, 1},
        // A given system type keeps a chassis of several slot rows without children.
        {0x1aa, int32_t(kFixedBox),  int32_t(kFixedBox),  78,            int32_t(kFixedBox),  0,  1, 1, 0, 1, 1},
        {0x0ca, int32_t(kFixedBox),  int32_t(kFixedBox),  78,            int32_t(kFixedBox),  7,  1, 0, 1, 0, 1},
    };
    // clang-format on
    SimScope scope;
    for (const FlagCase& c : cases) {
        // Printed in decimal, so a failure in the 0x082 row reads "flags 130".
        std::string where = "flags " + std::to_string(c.flags);
        bus_stream stream{-1};
        mi_handle* handle = nullptr;
        ASSERT_EQ(mi_opend(&handle, c.system_type, &stream, nullptr, 0, c.flags, nullptr, 0, 0), TAVIK_OK)
            << where;
        const subsystem* root = handle->root;
        // The handle and the root's status can disagree: with 0x083 the handle says SYS_UNKNOWN
        // while the status keeps the given type.
        EXPECT_EQ(handle->system_type, c.handle_type) << where;
        EXPECT_EQ(handle->sys_fru, nullptr) << where;
        EXPECT_EQ(root->slot.subsystem_type, c.root_type) << where;
        EXPECT_STREQ(root->slot.alias, "Chassis") << where;
        EXPECT_EQ(root->status.system_type, c.root_system_type) << where;
        EXPECT_EQ(root->num_of_subsystems, c.children) << where;
        EXPECT_EQ(root->status.open_flags, c.flags) << where;
        EXPECT_EQ(root->status.ha_open, c.ha) << where;
        EXPECT_EQ(root->status.use_interrupts, c.use_int) << where;
        EXPECT_EQ(root->status.master_mode, c.master) << where;
        EXPECT_EQ(root->status.given_system_type, c.given) << where;
        EXPECT_EQ(root->status.full_open, c.full_open) << where;
        // From here on the values are the same in each row, so they are not in the table.
        EXPECT_EQ(root->status.ignore_fru, 1) << where;
        EXPECT_EQ(root->status.no_hw, 1) << where;
        EXPECT_EQ(root->status.asic_index_base, 1) << where;
        EXPECT_EQ(root->status.power_value, 2) << where;
        EXPECT_EQ(mi_close(handle), TAVIK_OK);
    }
    // Without the single-board flag, 65 is the undefined system, which only the FRU can tell.
    bus_stream stream{-1};
    mi_handle* handle = nullptr;
    EXPECT_EQ(mi_opend(&handle, SYS_UNDEFINED, &stream, nullptr, 0, 0x082, nullptr, 0, 0),
              TAVIK_AUTO_DETECT_FAILED);
    EXPECT_EQ(handle, nullptr);
}

TEST(MiOpen, TheTreeKeepsTheIgnorePoweredSettingOfItsOpen) {
    NoDebugEnv env;
    SimScope scope;
    DebugLevel dbg(0);
    // Both values are tried, so a tree with a fixed setting would fail one of the rounds.
    for (int setting : {1, 0}) {
        // Set before the open, which is when the tree takes the setting over.
        g_tavik_dbg.ignore_powered = setting;
        bus_stream stream{-1};
        mi_handle* handle = nullptr;
        ASSERT_EQ(mi_opend(&handle, int32_t(kFixedBox), &stream, nullptr, 0, 0x82, nullptr, 0, 0), TAVIK_OK);
        // Flipped while the tree is open: a tree that looked at the global again would now give
        // the opposite answer.
        g_tavik_dbg.ignore_powered = !setting;
        EXPECT_EQ(handle->root->tree->ignore_powered, setting != 0);
        EXPECT_EQ(mi_close(handle), TAVIK_OK);
    }
}

TEST(MiOpen, ByPathOwnsItsStreamsAndClosesThem) {
    NoDebugEnv env;
    SimScope scope;
    // Buses 1 and 2 exist on the simulated host and bus 9 does not, which makes the opens with
    // "/dev/i2c-9" fail.
    scope.sim.add_bus(1);
    scope.sim.add_bus(2);
    // Not null, so that the first check for null proves the failed open wrote it.
    mi_handle* handle = reinterpret_cast<mi_handle*>(0x1);

    EXPECT_EQ(mi_open(&handle, int32_t(kFixedBox), "/dev/i2c-9", nullptr, 0x82, nullptr, 0, 0), TAVIK_ERROR);
    EXPECT_EQ(handle, nullptr);
    // Here the first path opens and only the second fails; no half-open handle is returned.
    EXPECT_EQ(mi_open(&handle, int32_t(kFixedBox), "/dev/i2c-1", "/dev/i2c-9", 0x82, nullptr, 0, 0),
              TAVIK_ERROR);
    EXPECT_EQ(handle, nullptr);
    // A failed open closes what it opened.
    EXPECT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-2", 0x82, nullptr, 0, 0),
              TAVIK_AUTO_DETECT_FAILED);
    EXPECT_EQ(handle, nullptr);

    ASSERT_EQ(mi_open(&handle, int32_t(kFixedBox), "/dev/i2c-1", "/dev/i2c-2", 0x82, nullptr, 0, 0),
              TAVIK_OK);
    ASSERT_NE(handle->mfile, nullptr);
    ASSERT_NE(handle->mfile2, nullptr);
    // This mark sets the handle apart from one made by mi_opend, where the streams belong to the
    // caller.
    EXPECT_EQ(handle->owns_streams, 1);
    EXPECT_EQ(handle->root->mfile, handle->mfile);
    EXPECT_EQ(handle->root->mfile2, handle->mfile2);
    // Taken before the close, because the handle must not be used after it.
    const int fd1 = handle->mfile->fd, fd2 = handle->mfile2->fd;
    {
        // Taking the lock shows that the mutex in the handle was properly set up by the open.
        std::lock_guard<std::mutex> lock(handle->mutex);  // usable right after the open
    }
    EXPECT_EQ(mi_close(handle), TAVIK_OK);
    // A second close of the same descriptor must fail, which proves that mi_close has closed both.
    EXPECT_LT(tavik::host().close(fd1), 0);
    EXPECT_LT(tavik::host().close(fd2), 0);
    EXPECT_EQ(mi_open(nullptr, 0, "/dev/i2c-1", nullptr, 0x82, nullptr, 0, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_open(&handle, 0, nullptr, nullptr, 0x82, nullptr, 0, 0), TAVIK_BAD_PARAMS);
}

TEST(MiOpen, ModulePowerStateAndBladeTypes) {
    NoDebugEnv env;
    SimScope scope;
    bus_stream stream{-1};
    mi_handle* handle = nullptr;
    ASSERT_EQ(mi_opend(&handle, int32_t(kTolvek648), &stream, nullptr, 0, 0x82, nullptr, 0, 0), TAVIK_OK);
    // The child at index 2 has the handle 3, since handles of the children start at 1.
    handle->root->subsystems_list[2]->status.is_powered_on = 1;  // S01
    uint8_t state = 9;
    EXPECT_EQ(mi_get_module_power_state(handle, 3, &state), TAVIK_OK);
    EXPECT_EQ(state, 1);
    // The neighbour was not changed, so its 0 shows that the handle selects the right child.
    EXPECT_EQ(mi_get_module_power_state(handle, 4, &state), TAVIK_OK);
    EXPECT_EQ(state, 0);
    // Only children: the root's handle is not in the child map.
    EXPECT_EQ(mi_get_module_power_state(handle, ROOT_SHNDL, &state), TAVIK_HASH_NOT_EXIST_MEM);
    // This system has 68 children under the same flags, so 69 is the first handle past the end.
    EXPECT_EQ(mi_get_module_power_state(handle, 69, &state), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_module_power_state(handle, 3, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_close(handle), TAVIK_OK);

    // Goes through each type from 0 to 109, so the twelve accepted ones are checked as strictly as
    // the refused ones.
    for (uint32_t t = 0; t < 110; ++t) {
        const bool blade = t == 2 || t == 4 || t == 18 || t == 19 || t == 34 || t == 35 || t == 65 ||
                           t == 66 || t == 81 || t == 82 || t == 89 || t == 90;
        EXPECT_EQ(mi_check_blade_type(t), blade ? TAVIK_OK : TAVIK_UNSUPPORTED_SUBSYS) << t;
    }
}

TEST(MiClose, BadModuleBookkeeping) {
    // The names are on the heap because free_bad_modules frees them; string literals must not be
    // passed. The third entry has no name and is used only in the freeing below.
    mi_bad_module entries[3] = {{strdup("/L01"), 1}, {strdup("/S02"), 3}, {nullptr, 0}};
    int32_t index = -1;
    // The count of 2 keeps the nameless entry out of the search. The index found is zero-based.
    EXPECT_EQ(find_bad_module(entries, 2, "/S02", &index), TAVIK_OK);
    EXPECT_EQ(index, 1);
    // "/S0" is only the beginning of "/S02": names must match as a whole.
    EXPECT_EQ(find_bad_module(entries, 2, "/S0", &index), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(find_bad_module(entries, 2, "/L02", &index), TAVIK_NOT_EXIST_SUBSYS);

    std::string text;
    {
        DebugLevel dbg(1);
        CapturedOutput cap;
        // The nameless entry is reported but does not stop the work, and the status is still
        // TAVIK_OK. The number in the message is the zero-based index, so 2 of 3 is the last one.
        EXPECT_EQ(free_bad_modules(entries, 3), TAVIK_OK);
        text = cap.out();
    }
    EXPECT_EQ(text, "-E- tavik: free_bad_modules(Internal error): The bad module number 2 (of 3) is NULL\n");
    // The names are set to null after they are freed, so the array holds no dangling pointers.
    EXPECT_EQ(entries[0].name, nullptr);
    EXPECT_EQ(entries[1].name, nullptr);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
