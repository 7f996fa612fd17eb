/*
 * Prints a hardware status report to a stream, one section per kind of reading, and answers the
 * regulator-status queries that one of the sections needs. The device sections share one path:
 * `prepare` fills a `section` with device handles and a name-column format, then each device is
 * read into a fresh record, `settle_read` folds the call's status into the record, and either the
 * values or the status text is printed. The CPLD and regulator status sections go through
 * `print_components` with a lister instead. `shndls[0]` chooses the subtree searched for devices;
 * the whole list serves the power-supply table, and the LED section uses its later entries.
 */
#include "api/mi_show_report.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "access/device/dev_cap.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_leds.h"
#include "api/mi_readings.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/report_names.h"
#include "common/small_helpers.h"
#include "drivers/tps_status.h"
#include "tree/st_dev_access.h"
#include "tree/st_open.h"
#include "tree/st_ps_readings.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

constexpr int32_t kMaxSubsystems = 1024;
// The only module state in which `lists_tps` lets a module's regulators be read.
constexpr uint8_t kModuleOn = 1;
// Bits of a voltage reading's `show` word: this one drops the sensor from the table, the next
// prints `_N/A_` in place of the expected voltage.
constexpr uint32_t kVoltHidden = 0x2;
constexpr uint32_t kVoltNoNominal = 0x20;
// Bit of a power reading's `flags`: the row is still printed, but its figures stay out of the sums
// and the voltage average.
constexpr uint32_t kPowerNotSummed = 0x100;

const char* status_text(uint32_t status) {
    return query_status_name(static_cast<int>(status));
}

// The lookup's status is dropped, so `name` may still be null afterwards; `text` stands between
// that and the callers, which take the result's length or print it with %s.
const char* dev_hier_name(mi_handle* handle, uint32_t dhndl) {
    const char* name = nullptr;
    mi_get_i2c_dev_hier_name(handle, dhndl, &name);
    return text(name);
}

// A reading that did not reach its device is a read error of the record.
void settle_read(tavik_status rc, uint32_t* status) {
    // A successful call keeps the status the reader stored, so an absent device stays NOT_PRESENT.
    // Only a failed call overwrites it.
    if (rc == TAVIK_OK)
        return;
    TAVIK_LOG_N("Get function of I2c info failed due to %s\n", status_name(rc));
    *status = QUERY_ERROR;
}

// Working data of one device section. The handle array has exactly the room that `prepare`
// announces, so the two uses of SHOW_MAX_DEVS must stay equal. The format stays an empty string
// until `prepare` has measured the names.
struct section {
    std::vector<uint32_t> dhndls = std::vector<uint32_t>(SHOW_MAX_DEVS, 0);
    int32_t count = 0;
    char format[SHOW_NAME_FORMAT_SIZE] = "";
};

tavik_status prepare(mi_handle* handle, uint32_t shndl, uint32_t mask, const char* kind, section* s) {
    return prepare_dev_and_env_for_show(handle, shndl, mask, s->dhndls.data(), &s->count, SHOW_MAX_DEVS, kind,
                                        s->format);
}

tavik_status resolve_subsys(mi_handle* handle, uint32_t shndl, subsystem** subsys) {
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, subsys));
    return TAVIK_OK;
}

// Names the entry and reads the regulators' status, one reading for all of them: the module's
// regulators share one status pin, so a read per regulator would fetch the same nibble again.
tavik_status fill_tps_entry(subsystem* root, subsystem* subsys, uint32_t hndl, const char* name,
                            system_comp_entry* entry) {
    *entry = system_comp_entry{};
    // The entry was cleared first, so a failure here or in the status read leaves it with no name
    // and no handle.
    CHECK_RC(get_all_tps(root, subsys, &entry->list));
    // A module with no regulators is not asked for a status; its entry keeps an empty list.
    if (entry->list.count > 0)
        CHECK_RC(id_get_tps_status(subsys, &entry->values[0]));
    // Copies the one reading to the other names: with three regulators and a status of 0x5, all
    // three values become 0x5. The second bound keeps the copy inside the array should the count
    // exceed it.
    for (uint32_t i = 1; i < entry->list.count && i < DEV_NAME_LIST_MAX; ++i)
        entry->values[i] = entry->values[0];
    entry->hndl = hndl;
    entry->name = text(name);
    return TAVIK_OK;
}

// TAVIK_OK from `st_has_tps_status` means yes. The checks run left to right, so the state is asked
// only of a present module, and a query that fails counts as no: the module is passed over rather
// than failing the whole listing.
bool lists_tps(subsystem* subsys) {
    uint8_t present = 0, state = 0;
    return st_has_tps_status(subsys) == TAVIK_OK && st_get_is_present(subsys, &present) == TAVIK_OK &&
           present && st_get_module_state(subsys, &state) == TAVIK_OK && state == kModuleOn;
}

using system_lister = tavik_status (*)(mi_handle*, int32_t, uint32_t*, system_comp_entry*);

// The CPLD and regulator sections: one block per subsystem and a total.
tavik_status print_components(mi_handle* handle, system_lister list, const char* kind, const char* value_word,
                              FILE* out) {
    // Sized to the same SHOW_MAX_ENTRIES that is handed to the lister as its limit.
    std::vector<system_comp_entry> entries(SHOW_MAX_ENTRIES, system_comp_entry{});
    uint32_t count = 0;
    CHECK_RC(list(handle, SHOW_MAX_ENTRIES, &count, entries.data()));
    uint32_t total = 0;
    for (uint32_t e = 0; e < count && e < entries.size(); ++e) {
        const system_comp_entry& entry = entries[e];
        fprintf(out, "%s %s number: %d\n", text(entry.name), kind, entry.list.count);
        // `total` advances with the printed lines, not with the entries: two modules with 3 and 2
        // components give a total of 5.
        for (uint32_t i = 0; i < entry.list.count && i < DEV_NAME_LIST_MAX; ++i, ++total)
            fprintf(out, "%20s\t%s: 0x%02x\n", entry.list.names[i], value_word, entry.values[i]);
    }
    fprintf(out, "Total %s number: %d\n", kind, total);
    return TAVIK_OK;
}

}  // namespace

// Finds the devices under `shndl` that match `mask` and builds a printf format wide enough for the
// longest of their names. `dhndls` needs room for `max` handles and `name_format` for
// SHOW_NAME_FORMAT_SIZE characters. `kind` only words the log message.
tavik_status prepare_dev_and_env_for_show(mi_handle* handle, uint32_t shndl, uint32_t mask, uint32_t* dhndls,
                                          int32_t* count, int32_t max, const char* kind, char* name_format) {
    CHECK_PARAM(dhndls);
    CHECK_PARAM(count);
    CHECK_PARAM(name_format);
    int32_t found = 0, written = 0;
    // With no room and no array this call only counts, so the limit can be checked before any
    // handle is written.
    CHECK_RC(mi_get_devs_for_capabilities(handle, shndl, mask, 0, nullptr, &found, &written));
    // Reaching `max` exactly is turned down too. The answer is still TAVIK_OK with a count of 0
    // and `name_format` untouched, so a section goes on with no device rows.
    if (found >= max) {
        TAVIK_LOG_E("Found %d %s in the system, which is more than maximum allowed number (%d)\n", found,
                    text(kind), max);
        *count = 0;
        return TAVIK_OK;
    }
    // Finding no device is an error, which ends the calling section before it prints its column
    // titles.
    if (found == 0)
        return TAVIK_ERROR;
    found = written = 0;
    CHECK_RC(mi_get_devs_for_capabilities(handle, shndl, mask, max, dhndls, &found, &written));
    // Keeps the loop below, and the caller's loops over `*count`, inside the array.
    written = std::clamp(written, 0, max);
    // Never narrower than 6, so that short titles such as "Name" keep their column.
    size_t width = 6;
    for (int32_t i = 0; i < written; ++i)
        width = std::max(width, strlen(dev_hier_name(handle, dhndls[i])));
    // The doubled percent sign leaves one in the result: a longest name of 14 characters gives
    // "%-14s  ", a column of 16 with the two trailing blanks.
    snprintf(name_format, SHOW_NAME_FORMAT_SIZE, "%%-%ds  ", static_cast<int>(width));
    *count = written;
    return TAVIK_OK;
}

// `format` must take exactly one string, as the name formats built here do. No newline is added,
// so the caller can continue the row.
void print_subsystem_display_name(mi_handle* handle, uint32_t shndl, const char* format, FILE* out) {
    const char* name = nullptr;
    mi_get_subsystem_display_name(handle, shndl, &name);
    fprintf(out, format, text(name));
}

tavik_status mi_get_all_tps(mi_handle* handle, uint32_t shndl, dev_name_list* list) {
    CHECK_PARAM(handle);
    CHECK_PARAM(list);
    *list = dev_name_list{};
    subsystem* subsys = nullptr;
    // The list is already cleared, so a handle that does not resolve leaves the caller with an
    // empty list.
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    return get_all_tps(handle->root, subsys, list);
}

// `name` must not be null but does not select anything: the module's regulators share one status,
// which is returned whichever of them is named.
tavik_status mi_get_tps_status(mi_handle* handle, uint32_t shndl, const char* name, uint8_t* status) {
    CHECK_PARAM(handle);
    CHECK_PARAM(name);
    CHECK_PARAM(status);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    return id_get_tps_status(subsys, status);
}

// Lists the root first if it has a regulator status, then the modules that pass `lists_tps`.
// `entries` needs room for `max` elements. `*count` grows only after an entry is filled, so after
// a failure it still covers just the finished ones.
tavik_status mi_get_all_system_tps(mi_handle* handle, int32_t max, uint32_t* count,
                                   system_comp_entry* entries) {
    CHECK_PARAM(handle);
    CHECK_PARAM(entries);
    CHECK_PARAM(count);
    if (max <= 0)
        return TAVIK_BAD_PARAMS;
    *count = 0;
    subsystem* root = nullptr;
    CHECK_RC(resolve_subsys(handle, ROOT_SHNDL, &root));
    std::vector<uint32_t> shndls(kMaxSubsystems, 0);
    int32_t num = 0;
    CHECK_RC(st_db_subsystems_list(root, shndls.data(), &num, kMaxSubsystems));
    // The root needs neither the presence nor the state check that the modules go through. Its
    // entry always fits, since `max` is at least 1 here.
    if (st_has_tps_status(root) == TAVIK_OK) {
        const char* shown = nullptr;
        st_get_display_name(root, &shown);
        CHECK_RC(fill_tps_entry(root, root, ROOT_SHNDL, shown, &entries[0]));
        *count = 1;
    }
    for (int32_t i = 0; i < num; ++i) {
        subsystem* subsys = nullptr;
        CHECK_RC(resolve_subsys(handle, shndls[size_t(i)], &subsys));
        if (!lists_tps(subsys))
            continue;
        // Tested after `lists_tps`, so modules that are not listed use up no room. With `max` 2, a
        // root and two modules to list, the first two entries are filled, `*count` is 2 and the
        // second module gets TAVIK_BAD_PARAMS.
        if (*count >= static_cast<uint32_t>(max))
            return TAVIK_BAD_PARAMS;
        CHECK_RC(fill_tps_entry(root, subsys, shndls[size_t(i)], subsys->slot.name, &entries[*count]));
        ++*count;
    }
    return TAVIK_OK;
}

// ---- The sections ----

tavik_status show_report::show_volt(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out) {
    // The sensor table covers the subtree of `shndls[0]`; the supply table below it walks all
    // `count` modules.
    CHECK_PARAM(shndls && count > 0 && out);
    section s;
    CHECK_RC(prepare(handle, shndls[0], DEV_CAP_VOLT, "volt sensors", &s));
    fprintf(out, s.format, "Name");
    fputs("Sensor Name                Supply     Value\n", out);
    for (int32_t d = 0; d < s.count; ++d) {
        const char* name = dev_hier_name(handle, s.dhndls[size_t(d)]);
        volt_info v{};
        // The status is passed by address, so `settle_read` looks at it after the reader has run,
        // whichever argument is evaluated first.
        settle_read(mi_get_i2c_dev_voltage(handle, s.dhndls[size_t(d)], &v), &v.query_status);
        // Absent devices get no row; other failures get one row with the status text in place of
        // the sensors.
        if (v.query_status == NOT_PRESENT)
            continue;
        if (v.query_status != OK) {
            fprintf(out, s.format, name);
            fprintf(out, "%s\n", status_text(v.query_status));
            continue;
        }
        for (uint32_t i = 0; i < v.count && i < VOLT_INFO_SENSORS; ++i) {
            const volt_reading& r = v.sensors[i];
            if (r.show & kVoltHidden)
                continue;
            fprintf(out, s.format, name);
            // An unnamed sensor is labelled by its index, so index 3 prints as V3. This test comes
            // first because the other two branches print the name.
            if (!r.name)
                fprintf(out, "%s%d %5.03f   %5.03f\n", "V", static_cast<int>(i), r.expected, r.measured);
            else if (r.show & kVoltNoNominal)
                fprintf(out, "%-24s   %s   %5.03f\n", r.name, "_N/A_", r.measured);
            else
                fprintf(out, "%-24s   %-6.03f     %5.03f\n", r.name, r.expected, r.measured);
        }
    }

    // The supply table has its own column width, measured over the modules' names instead of the
    // devices'.
    size_t width = 4;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        mi_get_subsystem_hier_name(handle, shndls[i], &name);
        width = std::max(width, strlen(text(name)));
    }
    char ps_format[50];
    snprintf(ps_format, sizeof(ps_format), " %%-%ds  ", static_cast<int>(width));
    bool header = false;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t type = 0;
        uint8_t present = 0;
        int32_t ps_type = 0, watts = 0, grid = 0, volts = 0;
        // `mi_get_ps_supplied_power` doubles as the filter: it fails for a module that is no such
        // supply. A supply in bad health passes but leaves `watts` alone, so its row shows the
        // initial 0.
        if (mi_get_subsystem_type(handle, shndls[i], &type) != TAVIK_OK ||
            mi_get_subsystem_is_present(handle, shndls[i], &present) != TAVIK_OK || !present ||
            mi_get_ps_supplied_power(handle, shndls[i], &ps_type, &watts) != TAVIK_OK)
            continue;
        // Printed on the first supply found, so a system without one gets no empty table.
        if (!header) {
            fprintf(out, ps_format, "Name    Type        Power   Grid   Voltage");
            fputs("\n", out);
            header = true;
        }
        mi_get_ps_grid(handle, shndls[i], &ps_type, &grid);
        mi_get_ps_voltage(handle, shndls[i], &ps_type, &volts);
        print_subsystem_display_name(handle, shndls[i], ps_format, out);
        fprintf(out, "%-10s  %-5d  %-6s  %-8s\n", text(subsys_type_name(static_cast<int>(type))), watts,
                grid ? "GRID_B" : "GRID_A", volts ? "VOLT_220" : "VOLT_110");
    }
    return TAVIK_OK;
}

tavik_status show_report::show_temp(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out) {
    CHECK_PARAM(shndls && count > 0 && out);
    section s;
    CHECK_RC(prepare(handle, shndls[0], DEV_CAP_TEMP, "temp sensors", &s));
    fprintf(out, s.format, "Name");
    fputs("Temperature\n", out);
    for (int32_t d = 0; d < s.count; ++d) {
        const char* name = dev_hier_name(handle, s.dhndls[size_t(d)]);
        // A device's own record: a reader that fails early must not show the previous one's.
        temp_info t{};
        settle_read(mi_get_i2c_dev_temp(handle, s.dhndls[size_t(d)], &t), &t.query_status);
        if (t.query_status == NOT_PRESENT)
            continue;
        if (t.query_status != OK) {
            fprintf(out, s.format, name);
            fprintf(out, "%s\n", status_text(t.query_status));
            continue;
        }
        // One row per sensor, each repeating the device name; the second bound keeps the index
        // inside the record's array.
        for (uint32_t i = 0; i < t.count && i < TEMP_INFO_SENSORS; ++i) {
            fprintf(out, s.format, name);
            fprintf(out, "%3.02f\n", t.sensors[i].temp);
        }
    }
    return TAVIK_OK;
}

tavik_status show_report::show_power(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out) {
    CHECK_PARAM(shndls && count > 0 && out);
    section s;
    CHECK_RC(prepare(handle, shndls[0], DEV_CAP_SUPPLIED_POWER, "power sensors", &s));
    fprintf(out, s.format, "Name");
    fputs("Power   PwrAC    Volt   Current  Capacity  PS Feed  Designed Capacity (Watt)\n", out);
    int summed = 0;
    double power_sum = 0, ac_sum = 0, volt_sum = 0, current_sum = 0;
    for (int32_t d = 0; d < s.count; ++d) {
        char line[128];
        snprintf(line, sizeof(line), s.format, dev_hier_name(handle, s.dhndls[size_t(d)]));
        power_info p{};
        settle_read(mi_get_i2c_dev_power(handle, s.dhndls[size_t(d)], &p), &p.query_status);
        fputs(line, out);
        // Both OK and OK_3 carry a usable reading. Absent devices are not skipped here: they get a
        // row of dashes with their status.
        if (p.query_status != OK && p.query_status != OK_3) {
            fprintf(out, s.format, "-       -      -           -        ");
            fprintf(out, "%s\n", status_text(p.query_status));
            continue;
        }
        const power_reading& r = p.reading;
        // Leaves flagged readings out of every sum and out of the divisor: with three readings of
        // 12 V, one of them flagged, `volt_sum` is 24, `summed` is 2 and the average stays 12.
        if (!(r.flags & kPowerNotSummed)) {
            ++summed;
            power_sum += r.power;
            ac_sum += r.in_power;
            volt_sum += r.volts;
            current_sum += r.amperes;
        }
        // A capacity of 0 is shown as N/A, and so is a designed capacity or input type of 0.
        char capacity[10] = "N/A", designed[10] = "N/A";
        if (p.capacity != 0)
            snprintf(capacity, sizeof(capacity), "%5.2f", p.capacity);
        if (r.designed_capacity != 0)
            snprintf(designed, sizeof(designed), "%5.2f", r.designed_capacity);
        const char* feed = r.input_type ? ps_input_type_name(static_cast<int>(r.input_type)) : "N/A";
        fprintf(out, "%-6.2f  %-6.2f   %-5.2f  %-5.2f    %-8s  %-8s %-8s\n", r.power, r.in_power, r.volts,
                r.amperes, capacity, text(feed), designed);
        if (r.in_power != 0)
            fprintf(out, "PIN/VIN/IIN               %6.2f   %5.2f  %5.2f\n", r.in_power, r.in_volts,
                    r.in_amperes);
    }
    fputs("\nSummary:\n", out);
    uint32_t watts = 0;
    // This figure and the next are for the whole system, whereas the sums below cover only the
    // devices listed above. A result of 0 watts leaves the line out.
    tavik_status rc = mi_get_system_supplied_power(handle, &watts);
    if (rc != TAVIK_UNSUPPORTED_SUBSYS && watts != 0) {
        CHECK_RC(rc);
        fprintf(out, s.format, " Max Supplied Power Sum:");
        fprintf(out, "%3d\n", static_cast<int>(watts));
    }
    // The variable is reused, so it is cleared to keep the supplied figure from showing up as the
    // consumed one.
    watts = 0;
    rc = mi_get_system_consumed_power(handle, &watts);
    // A system that offers no figure just lacks this line; another failure ends the section before
    // the sums are printed.
    if (rc != TAVIK_UNSUPPORTED_SUBSYS) {
        CHECK_RC(rc);
        fprintf(out, s.format, " Max Consumed Power Sum:");
        fprintf(out, "%3d\n", static_cast<int>(watts));
    }
    // The average is guarded because `summed` is 0 when no reading was added up.
    const struct {
        const char* label;
        double value;
    } sums[] = {
        {" Current Sum:           ", current_sum},
        {" Power Sum:             ", power_sum},
        {" Power AC Sum:          ", ac_sum},
        {" Volt Average:          ", summed ? volt_sum / summed : 0.0},
    };
    for (const auto& sum : sums) {
        fprintf(out, s.format, sum.label);
        fprintf(out, "%-6.2f\n", sum.value);
    }
    return TAVIK_OK;
}

tavik_status show_report::show_fan(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out) {
    CHECK_PARAM(shndls && count > 0 && out);
    section s;
    CHECK_RC(prepare(handle, shndls[0], DEV_CAP_FAN_SPEED, "fans", &s));
    fprintf(out, s.format, " Module");
    fputs(" Fan  Speed    IsFullSpeed Direction\n", out);
    for (int32_t d = 0; d < s.count; ++d) {
        const uint32_t dhndl = s.dhndls[size_t(d)];
        const char* name = dev_hier_name(handle, dhndl);
        i2c_dev* dev = nullptr;
        // The record is needed for its device type: full-speed flags are read only from an
        // ADT7470.
        CHECK_RC(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, &dev));
        const bool full_speed_flags = dev->dev_info.type == ADT7470;
        // Each device's own records: a failed read must not show the previous device's fans.
        fan_full_speed_info full{};
        if (full_speed_flags)
            settle_read(mi_get_fan_full_speed(handle, dhndl, &full), &full.query_status);
        fan_speed_info speeds{};
        settle_read(mi_get_i2c_dev_fan(handle, dhndl, &speeds), &speeds.query_status);
        char column[128];
        // The padded name is built once, since each fan of the device repeats it in its own row.
        snprintf(column, sizeof(column), s.format, name);
        if (speeds.query_status != OK) {
            fprintf(out, " %s-    ", column);
            fprintf(out, "  -     %s\n", status_text(speeds.query_status));
            continue;
        }
        fan_direction_info dirs{};
        // Asked only once the speeds are known to be good. A failure here costs just the direction
        // column, which then shows a dash.
        settle_read(mi_get_fan_direction(handle, dhndl, &dirs), &dirs.query_status);
        for (uint32_t i = 0; i < speeds.num_of_fans && i < FAN_INFO_FANS; ++i) {
            fprintf(out, " %s%d   ", column, static_cast<int>(i + 1));
            // A fan standing at speed 0 is reported as bad, without its full-speed and direction
            // columns.
            if (speeds.speed[i] == 0) {
                fputs(" -      BAD FAN\n", out);
                continue;
            }
            fprintf(out, "%5.0f", speeds.speed[i]);
            // The blanks in the other branch fill the full-speed column, so the direction stays
            // aligned for other controllers.
            if (full_speed_flags)
                fprintf(out, "     %3d     ", i < FAN_FULL_SPEED_FANS ? full.full_speed[i] : 0);
            else
                fputs("             ", out);
            if (dirs.query_status == OK)
                fprintf(out, "   %s", fan_direction_name(static_cast<int>(dirs.direction[i])));
            else
                fputs("     -", out);
            fputs("\n", out);
        }
    }
    return TAVIK_OK;
}

namespace {

// The LEDs of one module with their colours, read now: a count first, then that many entries.
tavik_status module_leds(mi_handle* handle, uint32_t shndl, std::vector<led_entry>* leds) {
    int32_t count = 0;
    CHECK_RC(mi_get_leds(handle, shndl, 0, nullptr, &count));
    // Replaces what the vector held, because `show_led` reuses one vector and a module without
    // LEDs must not show the previous module's.
    leds->assign(size_t(count > 0 ? count : 0), led_entry{});
    if (count <= 0)
        return TAVIK_OK;
    CHECK_RC(mi_get_leds(handle, shndl, 0, leds->data(), &count));
    // The second call may hand back a different count, so the vector is cut to what was written.
    leds->resize(size_t(count));
    return TAVIK_OK;
}

}  // namespace

tavik_status show_report::show_led(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out) {
    CHECK_PARAM(out);
    std::vector<led_entry> leds;
    // The root's LEDs are printed without a path; failing to read them ends the section, unlike a
    // failure on a module below.
    CHECK_RC(module_leds(handle, ROOT_SHNDL, &leds));
    for (const led_entry& led : leds)
        fprintf(out, "%-10s %s\n", led.name, led_color_name(led.color));
    // Starts at 1 because the first entry's place is taken by the root above. A null list is
    // accepted and leaves only the root's LEDs.
    for (int32_t i = 1; shndls && i < count; ++i) {
        uint8_t present = 0;
        const char* hier = nullptr;
        // The LEDs are read last, only for a present module with a usable name. A module that
        // fails one of these steps is skipped and the rest are still shown.
        if (mi_get_subsystem_is_present(handle, shndls[i], &present) != TAVIK_OK || !present ||
            mi_get_subsystem_hier_name(handle, shndls[i], &hier) != TAVIK_OK || !hier ||
            module_leds(handle, shndls[i], &leds) != TAVIK_OK)
            continue;
        for (const led_entry& led : leds)
            fprintf(out, "%s/%s %s\n", hier, led.name, led_color_name(led.color));
    }
    return TAVIK_OK;
}

tavik_status show_report::show_cpld(mi_handle* handle, const uint32_t*, int32_t, FILE* out) {
    CHECK_PARAM(out);
    // The module list is ignored: this section and the regulator status one cover the whole
    // system.
    return print_components(handle, mi_get_all_system_cplds, "CPLD", "version", out);
}

tavik_status show_report::show_tps_status(mi_handle* handle, const uint32_t*, int32_t, FILE* out) {
    CHECK_PARAM(out);
    return print_components(handle, mi_get_all_system_tps, "TPS", "status", out);
}

tavik_status show_report::show_tps_version(mi_handle* handle, const uint32_t* shndls, int32_t count,
                                           FILE* out) {
    CHECK_PARAM(shndls && count > 0 && out);
    section s;
    // Selects devices by their firmware-version capability, so the rows are not tied to one device
    // type.
    CHECK_RC(prepare(handle, shndls[0], DEV_CAP_FW_VER, "burnable", &s));
    fputs("Name                   FW version      Request status\n", out);
    for (int32_t d = 0; d < s.count; ++d) {
        dev_fw_ver_info v{};
        mi_get_dev_fw_version(handle, s.dhndls[size_t(d)], &v);
        if (v.query_status == NOT_PRESENT)
            continue;
        fprintf(out, s.format, dev_hier_name(handle, s.dhndls[size_t(d)]));
        // A device whose version could not be read keeps its row, with blanks in the version
        // column before the status.
        if (v.query_status == OK)
            fprintf(out, "ver: 0x%04x, pn: 0x%04x          %-20s\n", v.fw_version, v.part_number,
                    status_text(v.query_status));
        else
            fprintf(out, "                 %-20s\n", status_text(v.query_status));
    }
    return TAVIK_OK;
}

tavik_status show_all_to_stream(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out) {
    using printer = tavik_status (*)(mi_handle*, const uint32_t*, int32_t, FILE*);
    // The order of the table is the order of the report; `rule` is the number of equal signs under
    // the heading.
    static const struct {
        const char* heading;
        int rule;
        printer print;
    } kSections[] = {
        {"\n\nShow voltage\n", 11, show_report::show_volt},
        {"\n\nShow temperature\n", 16, show_report::show_temp},
        {"\n\nShow power\n", 10, show_report::show_power},
        {"\n\nShow fan\n", 8, show_report::show_fan},
        {"\n\nShow led\n", 8, show_report::show_led},
        {"\n\nShow cpld\n", 9, show_report::show_cpld},
        {"\n\nShow TPS statuses\n", 9, show_report::show_tps_status},
        {"\n\nShow TPS version\n", 9, show_report::show_tps_version},
    };
    CHECK_PARAM(out);
    for (const auto& section : kSections) {
        fputs(section.heading, out);
        fprintf(out, "%s\n", std::string(static_cast<size_t>(section.rule), '=').c_str());
        // A section's status is dropped on purpose of the loop: `show_fan` on a system without
        // fans answers an error, yet the LED section must still follow. The report therefore
        // answers TAVIK_OK once it has a stream.
        section.print(handle, shndls, count, out);
    }
    return TAVIK_OK;
}
