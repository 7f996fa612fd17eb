/*
 * Builds, from the GPIO expander tables of the running system, the pin records that the hardware
 * test module needs, and hands them over through one descriptor. The handle lists are read first,
 * with entry 0 taken as the main system and the later ones as its modules. For each present module
 * the main system's expanders are searched for a presence and a power pin, and a power pin leads
 * on to the module's own monitor chip. The same walk gathers the HA pins in arrays that outlive
 * each module, and these are sent once, after the last module.
 */
#include "cli/hw_test.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "access/device/gpio_pins.h"
#include "access/record/i2c_dev.h"
#include "api/mi_bus.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "cli/cmd_tables.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "drivers/driver_records.h"
#include "drivers/gpio_expander.h"
#include "drivers/hwtest.h"
#include "tree/catalogue.h"
#include "tree/st_ha.h"
#include "tree/st_open.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

// The order is part of the interface: a name's position becomes the function number in its pin
// entry, and also the slot used in the entry and found arrays. "MGMT2", for example, is function
// 5. Moving a name changes the number the test module receives for it.
const char* const cli::g_hwtest_ha_funcs[cli::HWTEST_HA_FUNCS] = {
    "HA_RESET_IND1",       "HA_RESET_IND2",   "HA_SUPPORT_IND1",           "HA_SUPPORT_IND2",
    "MASTER_PRESENT",      "MGMT2",           "MASTER_INDICATION",         "RESET_TO_OTHER_CPU",
    "PWR_ON_TO_OTHER_CPU", "ON_OF_OTHER_CPU", "FORCE_S_RST_NON_ACTIVE_TX",
};

namespace {

// An exclusive bound: a list of 1023 subsystems is accepted and one of 1024 is refused.
constexpr int32_t k_max_modules = 1024;

// Completes one error line on stdout, in the form "-E- tavik: Failed to get systems: name
// (number)", with the status both as its name and as its number.
void print_error_status(const char* what, tavik_status rc) {
    printf("-E- tavik: ");
    printf("%s", what);
    printf(": %s (%d)\n", status_name(rc), rc);
}

const char* module_name(const subsystem* module) {
    return text(module->slot.name);
}

// The chip kind the test module knows an expander type by; 0 for one it does not drive.
uint32_t chip_kind(uint32_t dev_type) {
    switch (dev_type) {
    case PCA9505:
        return HWTEST_CHIP_PCA9505;
    case PCA9555:
        return HWTEST_CHIP_PCA9555;
    default:
        return 0;
    }
}

// The port count is the limit for parsing a pin name: a PCA9505 has 40 pins in five ports of
// eight, a PCA9555 has 16 in two. Callers have already turned away kind 0, so the fallback of 2
// only serves the PCA9555.
int ports_of(uint32_t kind) {
    return kind == HWTEST_CHIP_PCA9505 ? 5 : 2;
}

// An empty prefix matches every text, which is why the callers that pass a component name rule out
// an empty one first.
bool starts_with(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The row of `role` for the component `comp`: an exact match first, so that module "L1"
// never takes the row of "L10"; a row whose component only begins with the name otherwise.
const gpio_pin_row* find_comp_row(const gpio_topology* pins, uint32_t role, const char* comp) {
    // Without the check for an empty name, the prefix pass below would accept the first row of the
    // role that has any component at all.
    if (!pins || !pins->pins || comp[0] == '\0')
        return nullptr;
    for (uint32_t i = 0; i < pins->num_pins; ++i) {
        const gpio_pin_row& r = pins->pins[i];
        if (r.role == role && r.comp && strcmp(r.comp, comp) == 0)
            return &r;
    }
    // Runs only after the whole table has failed to give an exact match, so the order of the rows
    // cannot let a longer name win over the exact one. Among several longer names the first row
    // wins.
    for (uint32_t i = 0; i < pins->num_pins; ++i) {
        const gpio_pin_row& r = pins->pins[i];
        if (r.role == role && r.comp && r.comp[0] != '\0' && starts_with(r.comp, comp))
            return &r;
    }
    return nullptr;
}

// Turns a table row into the record for the test module, with the pin name split into port and
// bit. The entry is assigned only after the name has been parsed, so a name that does not parse
// leaves it as it was.
tavik_status fill_entry(hwtest_pin_entry* entry, uint32_t kind, uint32_t function, uint16_t bus,
                        uint16_t module_bus, uint8_t addr, const gpio_pin_row& row, uint8_t is_input) {
    uint8_t port = 0;
    uint8_t bit = 0;
    CHECK_RC(gpio_parse_pin_name(row.pin, ports_of(kind), &port, &bit));
    *entry = hwtest_pin_entry{kind, function, bus, module_bus, addr, port, bit, is_input};
    return TAVIK_OK;
}

}  // namespace

// Looks on one expander for the pin that serves `module` in the given role. The answer
// TAVIK_NOT_EXIST_DEV, with the entry zeroed, is the ordinary outcome for an expander that does
// not carry the pin; the caller then tries the next one with the same entry. The entry is filled
// only on TAVIK_OK.
tavik_status cli::hwtest_get_func_component(subsystem* module, uint32_t shndl, i2c_dev* expander,
                                            uint32_t dhndl, uint32_t role, hwtest_pin_entry* entry) {
    CHECK_PARAM(module);
    CHECK_PARAM(expander);
    CHECK_PARAM(entry);
    mi_handle* handle = g_cli.handle;
    uint32_t function = 0;
    switch (role) {
    case PRESENT:
        function = HWTEST_FUNC_PRESENT;
        break;
    case PWR_ON:
        function = HWTEST_FUNC_POWER;
        break;
    case 6:  // the role the test module's reset function has always been asked by
        function = HWTEST_FUNC_RESET;
        break;
    default:
        return TAVIK_UNSUPPORTED_FEATURE;
    }
    // The chip type is settled before the pin search, because the port limit for parsing the pin
    // name depends on it.
    uint32_t type = 0;
    CHECK_RC(mi_get_i2c_dev_type(handle, dhndl, &type));
    const uint32_t kind = chip_kind(type);
    if (kind == 0)
        return TAVIK_UNSUPPORTED_DEV;
    const char* name = module_name(module);
    // Asked before the bus and address queries, so an expander without this component costs no
    // further lookups.
    if (id_gpio_find_comp_with_type(expander, name, role) != TAVIK_OK) {
        *entry = hwtest_pin_entry{};
        return TAVIK_NOT_EXIST_DEV;
    }
    uint16_t bus = 0;
    uint8_t addr = 0;
    uint16_t module_bus = 0;
    CHECK_RC(mi_get_parent_bus_num(handle, dhndl, &bus));
    CHECK_RC(mi_get_i2c_dev_slv_addr(handle, dhndl, &addr));
    // Two buses go into the record: the one the expander sits on, and the parent bus of the module
    // whose pin it is.
    CHECK_RC(mi_get_subsystem_parent_bus(handle, shndl, &module_bus));
    const gpio_topology* pins = nullptr;
    CHECK_RC(id_gpio_get_pins(expander, &pins));
    const gpio_pin_row* row = find_comp_row(pins, role, name);
    if (!row) {
        *entry = hwtest_pin_entry{};
        return TAVIK_NOT_EXIST_DEV;
    }
    CHECK_RC(fill_entry(entry, kind, function, bus, module_bus, addr, *row,
                        uint8_t(gpio_pin_type_is_input(role) ? 1 : 0)));
    TAVIK_LOG_D("%s - %s Pin %s %s: dev: %s, bus %d, mod_bus %d, addr 0x%x, reg 0x%x, offs 0x%x\n", name,
                pin_type_name(int(role)), row->pin, row->comp, text(expander->hier_name), bus, module_bus,
                addr, entry->port, entry->bit);
    return TAVIK_OK;
}

// Finds the power pin on the chip that the module itself lists as "MONITOR". That device is
// reached through the module's own record and not through a device handle, so its type, bus and
// address come from the device record. The entry is written only by the last step that can fail.
tavik_status cli::hwtest_get_module_sw_pwr(subsystem* module, uint32_t shndl, hwtest_pin_entry* entry) {
    CHECK_PARAM(module);
    CHECK_PARAM(entry);
    i2c_dev* monitor = nullptr;
    if (st_db_find_int_dev(module, "MONITOR", &monitor) != TAVIK_OK)
        return TAVIK_NOT_EXIST_DEV;
    uint32_t type = 0;
    CHECK_RC(id_get_type(monitor, &type));
    const uint32_t kind = chip_kind(type);
    if (kind == 0)
        return TAVIK_UNSUPPORTED_DEV;
    const gpio_topology* pins = nullptr;
    CHECK_RC(id_gpio_get_pins(monitor, &pins));
    const gpio_pin_row* row = nullptr;
    // The first PWR_ON row is taken whatever its component name, since the chip was already found
    // through the module. A missing pin table simply ends the loop with no row.
    for (uint32_t i = 0; pins && pins->pins && i < pins->num_pins && !row; ++i) {
        if (pins->pins[i].role == PWR_ON)
            row = &pins->pins[i];
    }
    if (!row)
        return TAVIK_NOT_EXIST_DEV;
    uint16_t module_bus = 0;
    uint16_t bus = 0;
    uint8_t addr = 0;
    CHECK_RC(mi_get_subsystem_parent_bus(g_cli.handle, shndl, &module_bus));
    CHECK_RC(id_get_parent_bus_num(monitor, &bus));
    CHECK_RC(id_get_slv_addr(monitor, &addr));
    // The input flag is fixed at 0 because the row was chosen for the PWR_ON role, a pin that is
    // driven.
    CHECK_RC(fill_entry(entry, kind, HWTEST_FUNC_SW_POWER, bus, module_bus, addr, *row, 0));
    TAVIK_LOG_D("SubPower %s - Pin %s: bus 0x%x, mod_bus %d, addr 0x%x, reg 0x%x, offs 0x%x\n",
                module_name(module), row->pin, bus, module_bus, addr, entry->port, entry->bit);
    return TAVIK_OK;
}

// Maps a pin row to its position in the HA name table. `index` is written only on TAVIK_OK; a row
// with no component, another role or an unlisted name gets TAVIK_ERROR, which the caller uses to
// pass over the row.
tavik_status cli::hwtest_ha_func_index(const gpio_pin_row* row, uint32_t* index) {
    CHECK_PARAM(row);
    CHECK_PARAM(index);
    const char* comp = row->comp;
    if (!comp || comp[0] == '\0')
        return TAVIK_ERROR;
    // A presence pin counts as an HA pin only when its component begins with "MGMT2"; the presence
    // pins of ordinary modules are left to the module search.
    const bool ha_pin =
        row->role == HA || row->role == HA_OUT || (row->role == PRESENT && starts_with(comp, "MGMT2"));
    if (!ha_pin)
        return TAVIK_ERROR;
    for (uint32_t i = 0; i < HWTEST_HA_FUNCS; ++i) {
        if (strcmp(g_hwtest_ha_funcs[i], comp) == 0) {
            *index = i;
            return TAVIK_OK;
        }
    }
    // Here the table name may be longer than the row's component, the reverse of the module
    // search. "HA_RESET_IND" would give 0, the first name that begins with it, while
    // "HA_RESET_IND2" has already matched exactly and given 1.
    for (uint32_t i = 0; i < HWTEST_HA_FUNCS; ++i) {
        if (starts_with(g_hwtest_ha_funcs[i], comp)) {
            *index = i;
            return TAVIK_OK;
        }
    }
    return TAVIK_ERROR;
}

// Fills at most one free slot per call and then returns, so an expander with several HA pins gives
// them up one by one over repeated calls. `found` must therefore keep its contents between calls.
// TAVIK_ERROR means that this expander has no HA pin left to add.
tavik_status cli::hwtest_get_ha_component(i2c_dev* expander, uint32_t dhndl, hwtest_pin_entry* entries,
                                          uint8_t* found) {
    CHECK_PARAM(expander);
    CHECK_PARAM(entries);
    CHECK_PARAM(found);
    mi_handle* handle = g_cli.handle;
    uint32_t type = 0;
    CHECK_RC(mi_get_i2c_dev_type(handle, dhndl, &type));
    if (type != PCA9505)
        return TAVIK_UNSUPPORTED_DEV;
    uint16_t bus = 0;
    uint8_t addr = 0;
    CHECK_RC(mi_get_parent_bus_num(handle, dhndl, &bus));
    CHECK_RC(mi_get_i2c_dev_slv_addr(handle, dhndl, &addr));
    const gpio_topology* pins = nullptr;
    CHECK_RC(id_gpio_get_pins(expander, &pins));
    for (uint32_t i = 0; pins && pins->pins && i < pins->num_pins; ++i) {
        const gpio_pin_row& row = pins->pins[i];
        uint32_t index = 0;
        if (hwtest_ha_func_index(&row, &index) != TAVIK_OK)
            continue;
        // A function that is already recorded keeps its first pin, and the search goes on to later
        // rows, which is how a repeated call reaches the next pin.
        if (found[index]) {
            TAVIK_LOG_D("HA Pin %s - %s (func_idx %d) has already found\n", row.pin, row.comp, int(index));
            continue;
        }
        // The module bus is 0 because an HA pin is looked up for no particular module. The flag in
        // `found` is set only after this succeeds, so a pin name that fails to parse does not
        // occupy the slot.
        CHECK_RC(fill_entry(&entries[index], HWTEST_CHIP_PCA9505, index, bus, 0, addr, row,
                            uint8_t(gpio_pin_type_is_input(row.role) ? 1 : 0)));
        found[index] = 1;
        return TAVIK_OK;
    }
    return TAVIK_ERROR;
}

// Runs in the order list, check, open, add, close. Failures before the first module is handled end
// the command with an error, whereas a module or HA set that the test module refuses is only
// reported, and the result is still TAVIK_OK.
tavik_status cli::prepare_hw_test_functional(int /*argc*/, char** /*argv*/) {
    mi_handle* handle = g_cli.handle;
    int32_t count = 0;
    // The null array asks for the count alone; the second call fills a vector of that size. The
    // devices are listed in the same two steps.
    tavik_status rc = mi_list_subsystems(handle, CLI_WHOLE_SYSTEM, nullptr, &count);
    if (rc != TAVIK_OK) {
        print_error_status("Failed to get number of systems", rc);
        return rc;
    }
    if (count >= k_max_modules) {
        printf("-E- tavik: ");
        printf("Found %d modules in the system, which is more than maximum allowed modules number (%d)\n",
               count, k_max_modules);
        return TAVIK_ERROR;
    }
    std::vector<uint32_t> shndls(size_t(count), 0);
    rc = mi_list_subsystems(handle, CLI_WHOLE_SYSTEM, shndls.data(), &count);
    if (rc != TAVIK_OK) {
        print_error_status("Failed to get systems", rc);
        return rc;
    }
    TAVIK_LOG_D("\t Number of subsystems %d\n", count);
    subsystem* root = nullptr;
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndls[0], &root));
    const char* display = nullptr;
    st_get_display_name(root, &display);
    TAVIK_LOG_D("\tMain subsystem/module: %s ( %s )\n", text(display), text(root->hier_name));

    // The devices are those of the main system, listed once and searched again for each module,
    // because the presence and power pins of a module are looked up on these expanders.
    int32_t num_devs = 0;
    rc = mi_list_devs(handle, shndls[0], nullptr, &num_devs);
    if (rc != TAVIK_OK) {
        print_error_status("Failed to get devices number", rc);
        return rc;
    }
    if (num_devs == 0) {
        printf("-E- tavik: ");
        printf("No devices on the system\n");
        return TAVIK_BAD_SUBSYSTEM;
    }
    std::vector<uint32_t> dhndls(size_t(num_devs), 0);
    rc = mi_list_devs(handle, shndls[0], dhndls.data(), &num_devs);
    if (rc != TAVIK_OK) {
        print_error_status("Failed to get devices", rc);
        return rc;
    }

    // A dry run loads no module and makes no node: it says what it would run, and asks the
    // test module nothing.
    if (st_is_dryrun(root)) {
        hwtest_ifc_dry_run(nullptr);
        return TAVIK_OK;
    }
    const int fd = hwtest_ifc_open(nullptr);
    if (fd < 0) {
        printf("-E- tavik: ");
        printf("Failed to open hwtest\n");
        return TAVIK_ERROR;
    }
    // Declared outside the module loop so that the finds add up over all modules. `ha_count`
    // equals the number of flags set in `ha_found`, since it grows only when a call has filled a
    // new slot.
    hwtest_pin_entry ha[HWTEST_HA_FUNCS] = {};
    uint8_t ha_found[HWTEST_HA_FUNCS] = {};
    uint32_t ha_count = 0;
    for (int32_t i = 1; i < count; ++i) {
        const uint32_t shndl = shndls[size_t(i)];
        subsystem* module = nullptr;
        rc = st_get_global_subsystem_by_hndl(handle->root, shndl, &module);
        if (rc != TAVIK_OK) {
            LOG_CHECK_RC_GOTO(rc);
            // From the open onwards each way out has to close the descriptor, so this failure is
            // handled by hand.
            hwtest_ifc_close(fd);
            return rc;
        }
        // A presence query that fails counts as absent: the module is skipped and the run goes on.
        uint8_t present = 0;
        if (mi_get_subsystem_is_present(handle, shndl, &present) != TAVIK_OK || !present)
            continue;
        display = nullptr;
        st_get_display_name(module, &display);
        TAVIK_LOG_D("\tCurrent subsystem/module: %s ( %s )\n", text(display), text(module->hier_name));

        hwtest_pin_entry entries[HWTEST_MAX_MODULE_ENTRIES] = {};
        uint32_t num_entries = 0;
        bool presence = false;
        bool power = false;
        for (uint32_t dhndl : dhndls) {
            i2c_dev* dev = nullptr;
            if (st_get_global_i2c_dev_by_hndl(handle->root, dhndl, &dev) != TAVIK_OK || !id_is_gpio_dev(dev))
                continue;
            TAVIK_LOG_D("\tModule: %s, device %s\n", module_name(module), text(dev->hier_name));
            // Each role is taken from the first expander that has it: a module has one
            // presence and one power pin, and the record has room for four entries.
            if (!presence && num_entries < HWTEST_MAX_MODULE_ENTRIES &&
                hwtest_get_func_component(module, shndl, dev, dhndl, PRESENT, &entries[num_entries]) ==
                    TAVIK_OK) {
                ++num_entries;
                presence = true;
            }
            if (!power && num_entries < HWTEST_MAX_MODULE_ENTRIES &&
                hwtest_get_func_component(module, shndl, dev, dhndl, PWR_ON, &entries[num_entries]) ==
                    TAVIK_OK) {
                ++num_entries;
                power = true;
                // Tried only once the power pin is found, so a module adds at most three entries:
                // presence, power and the monitor's power pin. If the monitor has none, the slot
                // stays uncounted and can be used by a later find.
                if (num_entries < HWTEST_MAX_MODULE_ENTRIES &&
                    hwtest_get_module_sw_pwr(module, shndl, &entries[num_entries]) == TAVIK_OK)
                    ++num_entries;
            }
            if (ha_count < HWTEST_HA_FUNCS && hwtest_get_ha_component(dev, dhndl, ha, ha_found) == TAVIK_OK)
                ++ha_count;
            // Leaves early only when nothing more can be gained. While HA functions are still
            // missing, the remaining expanders are visited even though the module's own pins are
            // complete.
            if (presence && power && ha_count == HWTEST_HA_FUNCS)
                break;
        }
        if (num_entries == 0)
            continue;
        if (hwtest_ifc_add_module(fd, module_name(module), num_entries, entries) != 0) {
            printf("-E- tavik: ");
            printf("Failed to add module %s\n", module_name(module));
        } else {
            TAVIK_LOG_D("Ioctl add module %s (dev_num: %d) done\n", module_name(module), int(num_entries));
        }
    }
    // The HA set is sent whole or not at all: with even one function unfound, nothing is sent and
    // nothing is printed.
    if (ha_count == HWTEST_HA_FUNCS) {
        uint8_t slot = 0;
        st_get_slot_number(root, &slot);
        if (hwtest_ifc_add_ha_func(fd, ha_count, ha, slot) != 0) {
            printf("-E- tavik: ");
            printf("Failed to add HA\n");
        } else {
            TAVIK_LOG_D("Ioctl add HA (dev_num: %d) done\n", int(ha_count));
        }
    }
    hwtest_ifc_close(fd);
    return TAVIK_OK;
}
