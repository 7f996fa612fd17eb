// The module reports of the front end: show modules, show inventory and show health.

#include "cli/show_modules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "access/fru/fru_formats.h"
#include "api/mi_control.h"
#include "api/mi_cpld.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/show_temp_fans.h"
#include "cli/show_volt_power.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "tree/st_records.h"

namespace {

// More modules than this in one chassis means the tree is broken, not big.
constexpr int32_t k_max_modules = 1024;
// The name column is built into a format of this size.
constexpr size_t k_module_format_size = 50;

// The modules of the whole system, the root first; prints its own failure.
tavik_status list_modules(std::vector<uint32_t>* shndls) {
    // Asks for the count without an array first, then sizes the vector and asks again for the
    // handles.
    int32_t count = 0;
    tavik_status rc = mi_list_subsystems(g_cli.handle, CLI_WHOLE_SYSTEM, nullptr, &count);
    if (rc != TAVIK_OK) {
        cli::print_error_status("Failed to get number of systems", nullptr, rc);
        return rc;
    }
    // The bound is exclusive: 1023 modules pass and 1024 are refused. It is tested before the
    // count sizes an allocation.
    if (count >= k_max_modules) {
        printf("-E- tavik: ");
        printf("Found %d modules in the system, which is more than maximum allowed modules number (%d)\n",
               count, k_max_modules);
        return TAVIK_ERROR;
    }
    // A negative count becomes 0 here, since converting it straight to size_t would ask for a huge
    // vector.
    shndls->assign(size_t(std::max(count, 0)), 0);
    rc = mi_list_subsystems(g_cli.handle, CLI_WHOLE_SYSTEM, shndls->data(), &count);
    if (rc != TAVIK_OK) {
        cli::print_error_status("Failed to get systems", nullptr, rc);
        return rc;
    }
    // The second call may rewrite the count. Taking the smaller value can trim the list but cannot
    // grow it past the slots that were offered.
    shndls->resize(std::min(shndls->size(), size_t(std::max(count, 0))));
    return TAVIK_OK;
}

// " %-Ns  ": a name column as wide as the longest hierarchical name, at least `min_width`.
void module_format(const std::vector<uint32_t>& shndls, size_t min_width,
                   char (&format)[k_module_format_size]) {
    // All names are measured before a row is printed, because the title and the rows must share
    // one width. With a longest name of 12 and a minimum of 4 the format becomes " %-12s  ", a
    // column of 15 characters. A name that cannot be read does not widen it.
    size_t width = min_width;
    for (uint32_t shndl : shndls) {
        const char* name = nullptr;
        if (mi_get_subsystem_hier_name(g_cli.handle, shndl, &name) == TAVIK_OK)
            width = std::max(width, strlen(text(name)));
    }
    // %% leaves a percent sign for the later printf, while %zu puts the width in now.
    snprintf(format, sizeof format, " %%-%zus  ", width);
}

const char* yes_no(uint8_t flag) {
    return flag ? "Yes" : "No";
}

// Values besides 0 and 1 end as N/A; print_verbose_columns relies on that when it passes 0xff for
// a state it could not read.
const char* power_state_text(uint8_t state) {
    switch (state) {
    case 1:
        return "On";
    case 0:
        return "Off";
    default:
        return "N/A";
    }
}

void print_verbose_columns(uint32_t shndl) {
    uint32_t type = 0;
    uint8_t rev = 0;
    uint8_t present = 0;
    uint8_t power = 0xff;
    mi_get_subsystem_type(g_cli.handle, shndl, &type);
    mi_get_subsystem_hw_rev(g_cli.handle, shndl, &rev);
    mi_get_subsystem_is_present(g_cli.handle, shndl, &present);
    // Set back to 0xff because a failing call may have stored something before it gave up.
    if (mi_get_module_power_state(g_cli.handle, shndl, &power) != TAVIK_OK)
        power = 0xff;
    uint8_t first = 0;
    uint8_t num = 0;
    // The count goes out before the index is read: a failed call shows no ASIC.
    if (mi_get_subsystem_asic_idx_num(g_cli.handle, shndl, &first, &num) != TAVIK_OK)
        num = 0;
    // These widths go with the title line that show_modules prints, so change the two together.
    printf("%-17s   %2d  %6d    %-4s    %-4s        %-3s", subsys_type_name(int(type)), rev, int(shndl),
           yes_no(present), power_state_text(power), cli::asic_ids_text(first, num).c_str());
}

void print_marker(uint32_t shndl) {
    uint8_t ignored = 0;
    uint8_t bad_fru = 0;
    uint8_t fatal = 0;
    uint8_t reason = 0;
    mi_get_subsystem_is_ignored(g_cli.handle, shndl, &ignored);
    mi_get_subsystem_is_bad_fru(g_cli.handle, shndl, &bad_fru);
    mi_get_subsystem_is_fatal(g_cli.handle, shndl, &fatal);
    // Without a fatal flag the reason stays 0, and module_marker returns before it looks at it.
    if (fatal)
        mi_get_subsystem_fatal_reason(g_cli.handle, shndl, &reason);
    printf("%s", cli::module_marker(ignored, bad_fru, fatal, reason).c_str());
}

// A FRU field's text, "N/A" when it cannot be read.
struct FruText {
    // Preset so that fru_text can return the record untouched after a failed read. The text is a
    // copy, so it outlives the local fru_field it came from.
    char value[FRU_FIELD_TEXT_SIZE] = "N/A";
};

FruText fru_text(tavik_status rc, const fru_field& field) {
    FruText out;
    if (rc == TAVIK_OK)
        snprintf(out.value, sizeof out.value, "%s", field.text);
    return out;
}

FruText system_field(const char* name) {
    // The field's name goes in and its text comes back in the same record.
    fru_field field{};
    snprintf(field.name, sizeof field.name, "%s", name);
    // fru_text takes the record by reference and reads it in its body, so the call in the other
    // argument has filled it by then, whatever order the arguments are evaluated in.
    return fru_text(mi_get_system_fru_field(g_cli.handle, &field), field);
}

FruText module_field(uint32_t shndl, const char* name) {
    fru_field field{};
    snprintf(field.name, sizeof field.name, "%s", name);
    return fru_text(mi_get_subsystem_fru_field(g_cli.handle, shndl, &field), field);
}

// One format for the titles, the chassis row and the module rows keeps the columns in line.
constexpr const char* k_row_format = "%-17s  %-15s  %s\n";

const char* sw_health_text(uint32_t health) {
    switch (health) {
    case 0:
        return "FAIL";
    case 2:
        return "GOOD";
    case 3:
        return "BOOT";
    default:
        return "INVAL";
    }
}

}  // namespace

std::string cli::asic_ids_text(uint8_t first, uint8_t num) {
    // Counts of 0 and of 5 or more give the blanks, which are as wide as one index.
    if (num < 1 || num > 4)
        return "   ";
    std::string out;
    char index[8];
    for (int i = 0; i < num; ++i) {
        // Indexes are three wide with a blank between them: first 2 and num 2 give "  2   3". The
        // largest, 255 + 3 = 258, still fits the buffer with its leading blank.
        snprintf(index, sizeof index, i ? " %3d" : "%3d", first + i);
        out += index;
    }
    return out;
}

std::string cli::module_marker(uint8_t ignored, uint8_t bad_fru, uint8_t fatal, uint8_t reason) {
    // The first flag that applies wins, so a module both ignored and fatal shows just the ignore
    // marker.
    if (ignored)
        return " -- IGNORED BY USER--";
    if (bad_fru)
        return " -- IGNORED BY TAVIK --";
    if (!fatal)
        return "";
    // Only the reasons of a switch ASIC and of the power devices are named.
    const bool named = (reason >= ASIC_BAD_HEALTH && reason <= ASIC_HCR_ACCESS_FAILED) ||
                       (reason >= BAD_UCD_DEVICE && reason <= BAD_ACDC_DEVICE);
    // A reason outside both ranges still marks the module as fatal, only without a name.
    return named ? std::string(" -- FATAL -- ") + fatal_reason_name(reason) : " -- FATAL --";
}

bool cli::is_subsystem_alive(mi_handle* handle, uint32_t shndl) {
    // Each flag starts at the value that counts against the module. The && chain stops at the
    // first test that fails, and the later calls are then not made.
    uint8_t present = 0;
    uint8_t powered = 0;
    uint8_t fatal = 1;
    return mi_get_subsystem_is_present(handle, shndl, &present) == TAVIK_OK && present &&
           mi_get_subsystem_is_powered_on(handle, shndl, &powered) == TAVIK_OK && powered &&
           mi_get_subsystem_is_fatal(handle, shndl, &fatal) == TAVIK_OK && !fatal;
}

tavik_status cli::show_modules(int argc, char** argv) {
    bool verbose = false;
    if (argc > 1) {
        // Picks the word to complain about: the one after "modules" when it is not -v, the one
        // after -v when there is one, else none. So "modules -v x" names x.
        const char* bad = strcmp(argv[1], "-v") != 0 ? argv[1] : argc > 2 ? argv[2] : nullptr;
        if (bad) {
            printf("-E- tavik: ");
            printf("Bad option \"%s\", after show modules command\n", bad);
            return TAVIK_ERROR;
        }
        verbose = true;
    }
    std::vector<uint32_t> shndls;
    tavik_status rc = list_modules(&shndls);
    if (rc != TAVIK_OK)
        return rc;
    char format[k_module_format_size];
    // The minimum of 4 is the length of "Name", so the title fits even above shorter names.
    module_format(shndls, 4, format);
    printf(format, "Name");
    if (verbose)
        printf("Type               REV   Handle  PRES  Power_Mode  ASIC_Ids");
    printf("\n");
    for (uint32_t shndl : shndls) {
        // The status is dropped: a module whose name cannot be read still gets its row, with a
        // blank name column.
        print_subsystem_display_name_cmd(g_cli.handle, shndl, format);
        if (verbose)
            print_verbose_columns(shndl);
        print_marker(shndl);
        printf("\n");
    }
    return TAVIK_OK;
}

tavik_status cli::show_inventory(int argc, char** argv) {
    if (argc > 1) {
        printf("-E- tavik: ");
        printf("No arguments should be given to \"%s\" command\n", argv[0]);
        return TAVIK_ERROR;
    }
    std::vector<uint32_t> shndls;
    tavik_status rc = list_modules(&shndls);
    if (rc != TAVIK_OK)
        return rc;
    // An empty list is an error here, while show modules prints its title line and succeeds.
    if (shndls.empty()) {
        printf("-E- tavik: ");
        printf("No modules on the given system\n");
        return TAVIK_ERROR;
    }
    char format[k_module_format_size];
    // The minimum of 7 is the length of "chassis", the row printed ahead of the modules.
    module_format(shndls, 7, format);
    printf(format, "Name");
    printf(k_row_format, "Type", "SN", "PN");

    int32_t system_type = 0;
    mi_get_system_type(g_cli.handle, &system_type);
    const FruText sn = system_field("SN");
    const FruText pn = system_field("PN");
    printf(format, "chassis");
    printf(k_row_format, sys_type_name(system_type), sn.value, pn.value);

    for (uint32_t shndl : shndls) {
        // A module that fails the liveness test gets no row at all, rather than a row of N/A.
        if (!is_subsystem_alive(g_cli.handle, shndl))
            continue;
        const FruText module_sn = module_field(shndl, "SN");
        const FruText module_pn = module_field(shndl, "PN");
        uint32_t type = 0;
        mi_get_subsystem_type(g_cli.handle, shndl, &type);
        print_subsystem_display_name_cmd(g_cli.handle, shndl, format);
        printf(k_row_format, subsys_type_name(int(type)), module_sn.value, module_pn.value);
    }
    return TAVIK_OK;
}

tavik_status cli::show_health(int argc, char** argv) {
    // A missing or empty word keeps the front end's selected module, and the report then prints an
    // empty name for it.
    const char* word = argc >= 2 && argv[1] ? argv[1] : "";
    uint32_t shndl = g_cli.selected_shndl;
    if (word[0] && mi_get_subsystem_by_name(g_cli.handle, word, &shndl) != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("Did not find module \"%s\" in the systems\n", word);
        return TAVIK_UNKNOWN_SUBSYSTEM_NAME;
    }
    // The health pins are per ASIC: a two-ASIC card is asked for its first one, which drives
    // the plain pins. A failed look-up leaves 0, and the health call then reports the module.
    uint8_t first = 0;
    uint8_t num = 0;
    mi_get_subsystem_asic_idx_num(g_cli.handle, shndl, &first, &num);
    uint32_t health = 0;
    const tavik_status rc = mi_get_sw_health(g_cli.handle, shndl, &health, first);
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("sw_health for module \"%s\" failed ", word);
        printf(": %s (%d)\n", status_name(rc), rc);
        return rc;
    }
    printf("\nModule: %s\t SW Health status: %s\n", word, sw_health_text(health));
    return TAVIK_OK;
}
