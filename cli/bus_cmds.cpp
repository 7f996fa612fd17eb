// The bus, reset, power-cycle and HA commands: the main bus's state and reset, the resets of
// the switch, the I2C tree and the other spine, a module's power cycle, a named reset signal,
// the reset cause, and the operations on the other management CPU.

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "api/mi_bus.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_other_cpu.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "common/log.h"
#include "common/names.h"
#include "common/report_names.h"
#include "tree/st_ha.h"
#include "tree/st_records.h"

namespace {

// Runs the reset, power-cycle and HA commands and prints their outcome. A handler takes the open
// handle from the shared g_cli, calls an mi_ function on it, prints a failure behind the "-E-
// tavik: " prefix and returns a status. The HA command is driven by a table: the word picks a row,
// the row's capability is held against what the system reports, and then one of the row's two
// function pointers runs. cmd_reset_i2cx is the exception on ownership: it takes the handle out of
// g_cli, so g_cli.handle is null once it has run.
constexpr uint32_t kNoCapability = 0;

// One operation of the `ha` command. An operation answers either nothing (`act`) or one flag
// (`get`), which its line prints.
struct ha_operation {
    const char* word;
    // A bit that must be set in the word from mi_get_ha_capabilities; kNoCapability lets the row
    // run on any system.
    uint32_t capability;
    // Each row sets exactly one of act and get; cmd_ha calls get whenever act is null, so a row
    // with neither would call a null pointer.
    tavik_status (*act)(mi_handle*);
    tavik_status (*get)(mi_handle*, uint8_t*);
    // Used as the printf format with the flag as its only argument, so a line may hold one %d at
    // most. The lines of act rows hold none, and the extra argument is then ignored.
    const char* line;  // null: nothing is printed on success
};

// The words must stay unique, as the search in cmd_ha runs to the end and would take the last
// match.
const ha_operation kHaOperations[] = {
    {"reset", HA_CAP_RESET_OTHER, mi_reset_other_cpu, nullptr, nullptr},
    {"assert_reset", HA_CAP_RESET_OTHER, mi_assert_other_cpu_reset, nullptr, nullptr},
    {"deassert_reset", HA_CAP_RESET_OTHER, mi_deassert_other_cpu_reset, nullptr, nullptr},
    {"power_on", HA_CAP_POWER_CYCLE_OTHER, mi_power_on_other_cpu, nullptr, nullptr},
    {"power_off", HA_CAP_POWER_OTHER, mi_power_off_other_cpu, nullptr, nullptr},
    {"clear_reset_ind", HA_CAP_RESET_IND, mi_clear_other_cpu_ha_reset, nullptr, nullptr},
    {"set_reset_ind", HA_CAP_RESET_IND, mi_set_other_cpu_ha_reset, nullptr, nullptr},
    {"get_reset_ind", HA_CAP_RESET_IND, nullptr, mi_get_ha_last_reset_ind,
     "-I- Last reset indication = %d\n"},
    {"clear_ha_support", kNoCapability, mi_clear_cpu_ha_support, nullptr, nullptr},
    {"set_ha_support", kNoCapability, mi_set_cpu_ha_support, nullptr, nullptr},
    {"get_present", HA_CAP_MASTER_PRESENT, nullptr, mi_get_other_cpu_present, "-I- Other CPU present = %d\n"},
    {"get_ha_support", kNoCapability, nullptr, mi_is_other_cpu_supporting_ha,
     "-I- Other CPU Supports HA = %d\n"},
    {"get_master_present", kNoCapability, nullptr, mi_is_other_cpu_master,
     "-I- Other CPU is master indication = %d\n"},
    {"assert_ovrd_spine", kNoCapability, mi_assert_other_spine_reset_ovrd, nullptr,
     "-I- Overwrite slave spine reset asserted\n"},
    {"deassert_ovrd_spine", kNoCapability, mi_deassert_other_spine_reset_ovrd, nullptr,
     "-I-  Overwrite slave spine reset deasserted\n"},
    {"reset_other_spine", kNoCapability, mi_other_spine_sys_reset, nullptr, "-I-  Other main spine reset\n"},
};

// Adds no line end: the caller's text brings it, or a later printf does. An empty text prints just
// the prefix, for messages that need their own format.
void front_error(const char* text) {
    printf("-E- tavik: %s", text);
}

// Ends a line that the reset commands leave open after their front_error text.
void print_status_line(tavik_status rc) {
    printf(": %s (%d)\n", status_name(rc), rc);
}

// A handle whose reset_i2cx failed stays open until the process ends, as the hardware was
// left; the list keeps it reachable for that long.
void keep_open_until_exit(mi_handle* handle) {
    // Allocated on the first call and never deleted, so no destructor runs on the list at exit.
    static auto* kept = new std::vector<mi_handle*>;
    kept->push_back(handle);
}

// Compares whole values, not bits: 3 is not found in {1, 2}.
bool is_one_of(uint32_t value, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values)
        if (v == value)
            return true;
    return false;
}

// The commands that take no word print their own line for one.
bool refuse_words(int argc, const char* line) {
    // argc counts the command word itself, so 1 means that no argument was given.
    if (argc <= 1)
        return false;
    front_error(line);
    return true;
}

}  // namespace

tavik_status cli::cmd_is_bus_stuck(int, char**) {
    if (!g_cli.handle) {
        front_error("Failed to test I2c bus\n");
        return TAVIK_ERROR;
    }
    const tavik_status rc = mi_is_main_bus_stuck(g_cli.handle);
    // The text depends on the one status that reports a stuck bus; the caller still gets the full
    // status.
    printf("%s", rc == TAVIK_I2C_BUS_IS_STUCK ? "i2c bus is stuck\n" : "i2c bus is not stuck\n");
    return rc;
}

tavik_status cli::cmd_bus_reset(int, char**) {
    if (!g_cli.handle) {
        front_error("Failed to reset I2c bus\n");
        return TAVIK_ERROR;
    }
    const tavik_status rc = mi_reset_i2c_bus(g_cli.handle);
    printf("%s", rc != TAVIK_OK ? "i2c bus reset failed\n" : "i2c bus is reset\n");
    return rc;
}

// Main leaves the close to this command: a successful reset closes the handle with the tree,
// a failed one leaves it open.
tavik_status cli::cmd_reset_i2cx(int argc, char**) {
    mi_handle* handle = g_cli.handle;
    // Cleared before the first return, so every path leaves g_cli without the handle and no later
    // code can reach one that the reset has closed.
    g_cli.handle = nullptr;
    if (refuse_words(argc, "\"reset_i2cx\" command does not need any argument.\n")) {
        // Nothing was reset here, but g_cli has already given the handle up, so the list takes it.
        keep_open_until_exit(handle);
        return TAVIK_ERROR;
    }
    const tavik_status rc = mi_reset_i2c_and_close(handle);
    if (rc != TAVIK_OK) {
        // Only a failed reset leaves the handle open; after a success it is closed and must not be
        // kept or used.
        keep_open_until_exit(handle);
        front_error("The reset of the i2c bus failed");
        print_status_line(rc);
    }
    return rc;
}

tavik_status cli::cmd_reset_spine(int argc, char**) {
    if (refuse_words(argc, "\"reset_spine\" command does not need any argument.\n"))
        return TAVIK_ERROR;
    const tavik_status rc = mi_reset_other_spine(g_cli.handle);
    if (rc != TAVIK_OK) {
        front_error("The reset of the other spine failed");
        print_status_line(rc);
    }
    return rc;
}

tavik_status cli::cmd_hw_reset(int argc, char**) {
    if (refuse_words(argc, "hw_reset command does not need any argument.\n"))
        return TAVIK_ERROR;
    const tavik_status rc = mi_hw_reset(g_cli.handle);
    if (rc != TAVIK_OK) {
        front_error("The HW reset failed");
        print_status_line(rc);
    }
    return rc;
}

tavik_status cli::cmd_sys_pwr_cycle(int argc, char** argv) {
    const char* word = argc > 1 ? argv[1] : "";
    // Without a word, or with an empty one, the module selected in g_cli is cycled; a name that is
    // found replaces it.
    uint32_t shndl = g_cli.selected_shndl;
    if (word[0] != '\0') {
        if (mi_get_subsystem_by_name(g_cli.handle, word, &shndl) != TAVIK_OK) {
            front_error("");
            printf("Did not find module \"%s\" in the systems\n", word);
            // Whatever status the look-up gave, the caller sees the unknown-name status, and no
            // power cycle is tried.
            return TAVIK_UNKNOWN_SUBSYSTEM_NAME;
        }
    }
    const tavik_status rc = mi_power_cycle_subsystem(g_cli.handle, shndl);
    if (rc != TAVIK_OK) {
        front_error("");
        printf("Failed to make power cycle of %s ", word);
        print_status_line(rc);
    }
    return rc;
}

tavik_status cli::cmd_assert_reset_signal(int argc, char** argv) {
    if (argc != 2) {
        printf("Command %s should have one parameter\n", argv[0]);
        return TAVIK_ERROR;
    }
    // The ids run from 0 to RESET_SIGNAL_COUNT - 1, and the id itself is what the API takes. The
    // match is exact, case included, and the first one ends the command.
    for (int id = 0; id < RESET_SIGNAL_COUNT; ++id)
        if (strcmp(reset_signal_name(id), argv[1]) == 0)
            return mi_assert_reset_signal(g_cli.handle, uint32_t(id));
    printf("Unknown signal %s\n", argv[1]);
    return TAVIK_ERROR;
}

tavik_status cli::get_reset_cause(int, char**) {
    uint32_t main_cause = 0;
    uint32_t ha_cause = 0;
    uint32_t third_cause = 0;
    CHECK_RC(mi_get_system_reset_cause(g_cli.handle, 1, &main_cause, &ha_cause, &third_cause));
    // The name table is indexed only for listed values: 0, certain single bits and all ones. A
    // main cause of 4 is named, while 3, two bits at once, prints as unknown with 0x00000003.
    if (is_one_of(main_cause, {0, 1, 2, 4, 8, 16, 32, 64, 256, 512, 0xFFFFFFFF}))
        printf("Reset Cause: %s\n", reset_cause_name[reset_cause_index(main_cause)]);
    else
        printf("Unknown Reset Cause: 0x%08x\n", main_cause);
    // A value of 128 here prints the main cause's name again: with a main cause of 4 and an HA
    // cause of 128, the same "Reset Cause" line appears twice.
    if (is_one_of(ha_cause, {0, 0xFFFFFFFF}))
        printf("Reset Cause HA: %s\n", reset_cause_name[reset_cause_index(ha_cause)]);
    else if (ha_cause == 128)
        printf("Reset Cause: %s\n", reset_cause_name[reset_cause_index(main_cause)]);
    else
        printf("Unknown Reset Cause HA: 0x%08x\n", ha_cause);
    // Read from a table and index function of its own. Other systems, and values outside the list,
    // print no third line.
    if (g_cli.handle->system_type == SYS_ZM181 && is_one_of(third_cause, {0, 1, 2, 4, 8, 16, 32, 128}))
        printf("Reset Cause3: %s\n", reset_cause_ha_name[reset_cause_ha_index(third_cause)]);
    return TAVIK_OK;
}

tavik_status cli::cmd_ha(int argc, char** argv) {
    if (argc != 2) {
        front_error("\"ha\" command requires one argument.\n");
        return TAVIK_ERROR;
    }
    uint32_t caps = 0;
    tavik_status rc = mi_get_ha_capabilities(g_cli.handle, &caps);
    if (rc != TAVIK_OK) {
        front_error("mi_get_ha_capabilities Failed\n");
        print_status_line(rc);
        return rc;
    }
    printf("-I- HA capability is : %#x\n", caps);
    const char* word = argv[1];
    const ha_operation* op = nullptr;
    for (const ha_operation& row : kHaOperations)
        if (strcmp(row.word, word) == 0)
            op = &row;
    if (!op) {
        front_error("");
        printf("Unknown operation %s for ha command.\n", word);
        return TAVIK_ERROR;
    }
    // kNoCapability has to be tested first: it is 0, so the bit test alone would refuse those rows
    // on every system.
    if (op->capability != kNoCapability && !(caps & op->capability)) {
        front_error("");
        printf("Unsupported operation %s on system %s\n", word, sys_type_name(g_cli.handle->system_type));
        return TAVIK_ERROR;
    }
    // Stays 0 for an act row, where it is only the spare printf argument.
    uint8_t value = 0;
    rc = op->act ? op->act(g_cli.handle) : op->get(g_cli.handle, &value);
    if (rc != TAVIK_OK) {
        front_error("");
        printf("ha %s Failed due to %s\n", word, status_name(rc));
        return rc;
    }
    if (op->line)
        printf(op->line, value);
    return TAVIK_OK;
}
