/*
 * Prints LED names and colours for the root, for one named module, or for the root followed by the
 * present modules. show_leds turns the words into a handle and, for "all", a module list from
 * list_modules; read_leds then fills one vector that is reused from module to module. The first
 * read is stricter than the later ones, as it decides whether there is anything to show. A failed
 * name or LED read ends the report and leaves the rows printed so far.
 */
#include "cli/show_leds.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "api/mi_inventory.h"
#include "api/mi_leds.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/show_temp_fans.h"
#include "tree/st_records.h"

namespace {

// The LEDs of one module, read now; prints its own failure.
tavik_status read_leds(mi_handle* handle, uint32_t shndl, std::vector<led_entry>* leds, bool first) {
    // The first call passes no room and no array, so it asks for the count alone; the second fills
    // the vector sized from it. `first` marks the module the user asked for, as against the
    // further modules of "all".
    int32_t count = 0;
    tavik_status rc = mi_get_leds(handle, shndl, 0, nullptr, &count);
    if (rc != TAVIK_OK) {
        cli::print_error_status(first ? "Failed to get leds number" : "Failed to get leds information",
                                nullptr, rc);
        return rc;
    }
    // Checked before the vector is sized: 128 LEDs pass, 129 are refused.
    if (count > cli::CLI_MAX_LEDS) {
        printf("-E- tavik: ");
        printf("Found %d LEDS in the module, which is more than maximum allowed (%d)\n", count,
               cli::CLI_MAX_LEDS);
        return TAVIK_ERROR;
    }
    // Having no LEDs is an error only on the first read. Under "all" a later module falls through
    // to an empty vector and prints no rows.
    if (count <= 0 && first) {
        printf("-E- tavik: ");
        printf("No LEDS on this system\n");
        return TAVIK_ERROR;
    }
    // assign drops the previous module's entries, so none of them can appear under this one.
    leds->assign(size_t(count > 0 ? count : 0), led_entry{});
    if (count <= 0)
        return TAVIK_OK;
    rc = mi_get_leds(handle, shndl, 0, leds->data(), &count);
    if (rc != TAVIK_OK) {
        cli::print_error_status("Failed to get leds information", nullptr, rc);
        return rc;
    }
    leds->resize(size_t(count));
    return TAVIK_OK;
}

tavik_status list_modules(mi_handle* handle, std::vector<uint32_t>* shndls) {
    int32_t count = 0;
    tavik_status rc = mi_list_subsystems(handle, CLI_WHOLE_SYSTEM, nullptr, &count);
    // An empty system skips the second call and ends as an empty list, not as a failure.
    if (rc == TAVIK_OK && count > 0) {
        shndls->assign(size_t(count), 0);
        rc = mi_list_subsystems(handle, CLI_WHOLE_SYSTEM, shndls->data(), &count);
    }
    if (rc != TAVIK_OK) {
        cli::print_error_status("Failed to get systems", nullptr, rc);
        return rc;
    }
    shndls->resize(size_t(count > 0 ? count : 0));
    return TAVIK_OK;
}

}  // namespace

tavik_status cli::show_leds(mi_handle* handle, int argc, char** argv) {
    uint32_t shndl = CLI_WHOLE_SYSTEM;
    // With "all" the handle stays CLI_WHOLE_SYSTEM, so the first read below covers the root.
    const bool all = argc > 1 && strcmp(argv[1], "all") == 0;
    std::vector<uint32_t> modules;
    if (all) {
        tavik_status rc = list_modules(handle, &modules);
        if (rc != TAVIK_OK)
            return rc;
    } else if (argc > 1 && mi_get_subsystem_by_name(handle, argv[1], &shndl) != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("Did not find module \"%s\" in the systems\n", argv[1]);
        return TAVIK_UNKNOWN_SUBSYSTEM_NAME;
    }
    std::vector<led_entry> leds;
    tavik_status rc = read_leds(handle, shndl, &leds, true);
    if (rc != TAVIK_OK)
        return rc;
    for (const led_entry& led : leds)
        printf("%-10s %s\n", led.name, led_color_name(led.color));
    // The list starts with the root, shown above by bare names.
    for (size_t i = 1; i < modules.size(); ++i) {
        uint8_t present = 0;
        // A module whose presence cannot be read is passed over like an absent one.
        if (mi_get_subsystem_is_present(handle, modules[i], &present) != TAVIK_OK || !present)
            continue;
        const char* name = nullptr;
        rc = mi_get_subsystem_hier_name(handle, modules[i], &name);
        if (rc != TAVIK_OK) {
            print_error_status("Failed to get subsystem name", nullptr, rc);
            return rc;
        }
        rc = read_leds(handle, modules[i], &leds, false);
        if (rc != TAVIK_OK)
            return rc;
        for (const led_entry& led : leds)
            printf("%s/%s %s\n", name ? name : "", led.name, led_color_name(led.color));
    }
    return TAVIK_OK;
}

tavik_status cli::show_leds(int argc, char** argv) {
    return show_leds(g_cli.handle, argc, argv);
}
