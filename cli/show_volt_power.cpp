/*
 * Prints the voltage and power tables and the lists of sensor names. The tables take their devices
 * from list_devs_by_capability, read each into a fresh record and print it at once; show_power
 * also adds the rows into PowerSums for its closing summary, and show_volt ends with a table of
 * the power feeds. The sensor listings read their words into ListingWords and then take one of
 * three paths: all modules, one named module, or the devices of the selected module. Failed device
 * readings in the tables become rows through query_status, while a bad word or a failed device
 * list ends the command.
 */
#include "cli/show_volt_power.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "access/device/dev_cap.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/show_temp_fans.h"
#include "common/log.h"
#include "common/names.h"
#include "common/report_names.h"
#include "common/small_helpers.h"
#include "drivers/driver_records.h"
#include "tree/st_queries.h"

namespace {

// The all-modules listings hand back at most this many modules.
constexpr uint8_t k_max_modules = 84;
// A device lists at most this many sensor names.
constexpr uint32_t k_max_dev_sensors = 16;
// The fae report's own mask bit: no capability carries it, so the report lists the devices
// with consumed power.
constexpr uint32_t k_power_fae = 0x80000000u;

// The look-up's own status is dropped: whatever the cause, the caller gets
// TAVIK_UNKNOWN_SUBSYSTEM_NAME, with the error line already printed.
tavik_status module_by_name(mi_handle* handle, const char* name, uint32_t* shndl) {
    if (mi_get_subsystem_by_name(handle, name, shndl) == TAVIK_OK)
        return TAVIK_OK;
    printf("-E- tavik: ");
    printf("Did not find module %s in the systems\n", name);
    return TAVIK_UNKNOWN_SUBSYSTEM_NAME;
}

tavik_status present_flag_word(const char* word, uint8_t* flag) {
    // Adds the error line to parse_present_flag, which judges the word without printing.
    if (cli::parse_present_flag(word, flag))
        return TAVIK_OK;
    printf("-E- tavik: ");
    printf("present_flag is %s must be 0 or 1\n", word);
    return TAVIK_ERROR;
}

// The words after the report's own: a module by name or "all", and the present flag.
struct ListingWords {
    // `all` and `module` are not set together. When neither is set, the reports use the module
    // that was passed to them.
    bool all = false;
    bool module = false;
    // Filled by the name look-up, and read by the reports only when `module` is set.
    uint32_t shndl = CLI_WHOLE_SYSTEM;
    uint8_t only_present = 0;
};

tavik_status module_word(mi_handle* handle, int argc, char** argv, ListingWords* words) {
    // With just the report's own word the defaults stand, and that is no error.
    if (argc < 2)
        return TAVIK_OK;
    // Tested before the look-up, so "all" is not taken for a module's name.
    if (strcmp(argv[1], "all") == 0) {
        words->all = true;
        return TAVIK_OK;
    }
    words->module = true;
    return module_by_name(handle, argv[1], &words->shndl);
}

// One device's sensor names of a kind; none when the list cannot be read.
std::vector<sensor_info> dev_sensors(mi_handle* handle, uint32_t dhndl, int kind) {
    // The vector has its full room up front because the calls write through data(). count starts
    // as that room and is then used as the number of names.
    std::vector<sensor_info> sensors(k_max_dev_sensors, sensor_info{});
    uint32_t count = k_max_dev_sensors;
    // Voltages have a call of their own; the other kinds share one that takes the kind.
    tavik_status rc = kind == SENSOR_KIND_VOLT
                          ? mi_get_i2c_dev_volt_sensors(handle, dhndl, &count, sensors.data())
                          : mi_get_i2c_dev_same_type_sensors(handle, dhndl, kind, &count, sensors.data());
    // A failed read becomes an empty list, so the device adds no rows and the listing goes on.
    if (rc != TAVIK_OK)
        count = 0;
    // Without the cap, a count above 16 would make resize add blank entries.
    sensors.resize(std::min(count, k_max_dev_sensors));
    return sensors;
}

// The devices of the module with a voltage reading, a header line under the name column.
tavik_status list_volt_devices(mi_handle* handle, uint32_t shndl, std::vector<uint32_t>* dhndls,
                               char* name_format, const char* header) {
    // Full size first, as list_devs_by_capability writes up to that many handles; it is cut to the
    // count further down so that callers can loop over the vector itself.
    dhndls->assign(cli::CLI_MAX_CAPABLE_DEVS, 0);
    int32_t count = 0;
    tavik_status rc = cli::list_devs_by_capability(handle, shndl, DEV_CAP_VOLT, dhndls->data(), &count,
                                                   cli::CLI_MAX_CAPABLE_DEVS, "volt sensors", name_format);
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        return rc;
    }
    dhndls->resize(size_t(count));
    // Comes after the status check, so an error line is not preceded by a title. The call above
    // has filled name_format, which the callers use again for their rows.
    printf(name_format, "Name");
    printf("%s\n", header);
    return TAVIK_OK;
}

// The sensors of one module record: each device's name and each of its sensor names.
void print_module_pairs(const module_sensors_info& info) {
    // Both counts come from the record, and each is capped at the size of the array it indexes.
    const uint32_t devs = std::min<uint32_t>(info.num_of_devs, MODULE_SENSORS_DEVS);
    for (uint32_t d = 0; d < devs; ++d) {
        const uint32_t sensors = std::min<uint32_t>(info.num_of_sensors[d], MODULE_SENSORS_PER_DEV);
        for (uint32_t s = 0; s < sensors; ++s)
            printf("%-24s %-24s\n", text(info.devs[d].name), text(info.sensors[d][s].name));
    }
}

// The devices and sensor names of each module of an all-modules listing.
void print_module_blocks(const std::vector<module_sensors_info>& infos, uint8_t modules, bool with_alias) {
    // The smaller of the reported module count and the slots in infos bounds the loop, so a larger
    // count cannot run past the vector.
    const uint32_t shown = std::min<uint32_t>(modules, uint32_t(infos.size()));
    for (uint32_t m = 0; m < shown; ++m) {
        const module_sensors_info& info = infos[m];
        // show_volt_sensors asks for the form with the alias, show_sensors for the plain one.
        if (with_alias) {
            printf("On module name %s alias %s %d device with voltage capability\n", text(info.module_name),
                   text(info.module_alias), int(info.num_of_devs));
        } else {
            printf("On module %s %d device with required capability\n", text(info.module_name),
                   int(info.num_of_devs));
        }
        // The headline shows the record's own device count, while the rows stop at the array's
        // size.
        const uint32_t devs = std::min<uint32_t>(info.num_of_devs, MODULE_SENSORS_DEVS);
        for (uint32_t d = 0; d < devs; ++d) {
            printf("%-24s num senors %d\n", text(info.devs[d].name), int(info.num_of_sensors[d]));
            const uint32_t sensors = std::min<uint32_t>(info.num_of_sensors[d], MODULE_SENSORS_PER_DEV);
            for (uint32_t s = 0; s < sensors; ++s)
                printf("%-48s\n", text(info.sensors[d][s].name));
        }
    }
}

// The feed table: one row per present subsystem that answers what it supplies.
tavik_status print_grid_table(mi_handle* handle) {
    // Covers the whole system, whatever module the user selected, and sizes the list from a first
    // call that asks for the count alone.
    int32_t count = 0;
    tavik_status rc = mi_list_subsystems(handle, CLI_WHOLE_SYSTEM, nullptr, &count);
    std::vector<uint32_t> shndls(size_t(std::max(count, 0)), 0);
    if (rc == TAVIK_OK && count > 0)
        rc = mi_list_subsystems(handle, CLI_WHOLE_SYSTEM, shndls.data(), &count);
    if (rc != TAVIK_OK) {
        cli::print_error_status("Failed to get systems", nullptr, rc);
        return rc;
    }
    // The second call may change the count: a smaller one trims the list, and a larger one is held
    // to the slots that exist.
    shndls.resize(size_t(std::clamp<int32_t>(count, 0, int32_t(shndls.size()))));
    // The width is taken over all subsystems, absent ones too, because it is not yet known which
    // of them will have a row.
    int width = 4;
    for (uint32_t shndl : shndls) {
        const char* name = nullptr;
        if (mi_get_subsystem_hier_name(handle, shndl, &name) == TAVIK_OK)
            width = std::max(width, int(strlen(text(name))));
    }
    char format[50] = "";
    // The title waits for the first subsystem that answers, so a system without one prints nothing
    // here.
    bool header = false;
    for (uint32_t shndl : shndls) {
        uint8_t present = 0;
        if (mi_get_subsystem_is_present(handle, shndl, &present) != TAVIK_OK || !present)
            continue;
        uint32_t subsys_type = 0;
        mi_get_subsystem_type(handle, shndl, &subsys_type);
        // An int32_t copy, because the supply calls take the type by address. The row prints what
        // it holds after them.
        int32_t type = int32_t(subsys_type);
        int32_t watts = 0;
        // A failed call drops the subsystem from the table without an error line.
        if (mi_get_ps_supplied_power(handle, shndl, &type, &watts) != TAVIK_OK)
            continue;
        if (!header) {
            snprintf(format, sizeof(format), " %%-%ds  ", width);
            printf(format, "Name    Type        Power   Grid   Voltage");
            printf("\n");
            header = true;
        }
        // 0 prints as GRID_A or VOLT_110, another value as GRID_B or VOLT_220.
        int32_t grid = 0;
        int32_t voltage = 0;
        mi_get_ps_grid(handle, shndl, &type, &grid);
        mi_get_ps_voltage(handle, shndl, &type, &voltage);
        cli::print_subsystem_display_name_cmd(handle, shndl, format);
        printf("%-10s  %-5d  %-6s  %-8s\n", subsys_type_name(type), watts, grid ? "GRID_B" : "GRID_A",
               voltage ? "VOLT_220" : "VOLT_110");
    }
    return TAVIK_OK;
}

// Joins two sources: the maximum figures are asked of the system, while the sums and the average
// come from the rows that print_power_row added up. With one module selected, the sums cover that
// module's devices only.
tavik_status print_power_summary(mi_handle* handle, const char* name_format, const cli::PowerSums& sums) {
    printf("\nSummary:\n");
    uint32_t supplied = 0;
    tavik_status rc = mi_get_system_supplied_power(handle, &supplied);
    if (rc != TAVIK_UNSUPPORTED_SUBSYS && supplied != 0) {
        if (rc != TAVIK_OK) {
            cli::print_error_status("Failed to get supplied power", nullptr, rc);
            return rc;
        }
        printf(name_format, " Max Supplied Power Sum:");
        printf("%3d\n", int(supplied));
    }
    uint32_t consumed = 0;
    // A system that does not support the query just loses this line. Another failure ends the
    // summary before the sums are printed.
    rc = mi_get_system_consumed_power(handle, &consumed);
    if (rc != TAVIK_UNSUPPORTED_SUBSYS) {
        if (rc != TAVIK_OK) {
            cli::print_error_status("Failed to get consumed power", nullptr, rc);
            return rc;
        }
        printf(name_format, " Max Consumed Power Sum:");
        printf("%3d\n", int(consumed));
    }
    printf(name_format, " Current Sum:           ");
    printf("%-6.2f\n", sums.amps);
    printf(name_format, " Power Sum:             ");
    printf("%-6.2f\n", sums.power);
    printf(name_format, " Power AC Sum:          ");
    printf("%-6.2f\n", sums.ac_power);
    printf(name_format, " Volt Average:          ");
    // With no counted device the average is 0.0 instead of a division by zero. Two devices at 12.0
    // and 12.4 volts give 24.4 / 2 = 12.20.
    printf("%-6.2f\n", sums.counted ? sums.volts / sums.counted : 0.0);
    return TAVIK_OK;
}

// 0 stands for an unknown word. show_sensors also uses it for "no type given", so a kind numbered
// 0 could not be told apart from either.
int sensor_kind_of(const char* word) {
    if (strcmp(word, "volt") == 0)
        return SENSOR_KIND_VOLT;
    if (strcmp(word, "temp") == 0)
        return SENSOR_KIND_TEMP;
    if (strcmp(word, "curr") == 0)
        return SENSOR_KIND_CURR;
    return 0;
}

}  // namespace

// An absent device prints nothing, a failed reading one row of dashes with the status, and a good
// reading one row per shown channel, each repeating the device name.
void cli::print_volt_rows(const char* name_format, const char* name, const volt_info& volts) {
    if (volts.query_status == NOT_PRESENT)
        return;
    const char* status = query_status_name(int(volts.query_status));
    if (volts.query_status != OK) {
        printf(name_format, name);
        printf("-                          -      -      %s\n", status);
        return;
    }
    const uint32_t entries = std::min<uint32_t>(volts.count, VOLT_INFO_SENSORS);
    for (uint32_t i = 0; i < entries; ++i) {
        const volt_reading& v = volts.sensors[i];
        // A set 0x2 bit hides the channel. The test comes before the name column is printed, so a
        // hidden channel leaves no half row behind.
        if (v.show & 0x2)
            continue;
        printf(name_format, name);
        if (v.name == nullptr) {
            char label[16];
            // The number is the position in the array, so hidden channels count too: with entry 1
            // hidden, an unnamed entry 2 is still V2.
            snprintf(label, sizeof(label), "%s%d", "V", int(i));
            printf("%-24s  %-6.03f     %5.03f  %s\n", label, v.expected, v.measured, status);
        } else if (v.show & 0x20) {
            // A set 0x20 bit replaces the expected value with _N/A_. The branch before takes
            // unnamed channels, so the bit matters for named ones alone.
            printf("%-24s   %-6s     %5.03f  %s\n", v.name, "_N/A_", v.measured, status);
        } else {
            printf("%-24s   %-6.03f     %-6.03f   %s\n", v.name, v.expected, v.measured, status);
        }
    }
}

// Finishes a line the caller has begun: show_power prints the device name, and this adds the
// columns and the line end. It also updates `sums`, so call it once per device.
void cli::print_power_row(const char* name_format, const power_info& p, PowerSums* sums) {
    const char* status = query_status_name(int(p.query_status));
    // OK_3 counts as a good reading beside OK. Other statuses return before the sums are touched,
    // so a failed device does not pull the average down.
    if (p.query_status != OK && p.query_status != OK_3) {
        printf(name_format, "-       -       -       -     -     -        -         -     -            ");
        printf("%s\n", status);
        return;
    }
    const power_reading& r = p.reading;
    // A set 0x100 flag keeps the device out of the sums and the average, but its row is still
    // printed.
    if (!(r.flags & 0x100)) {
        // This is the divisor of the volt average, so it has to go up together with volts.
        ++sums->counted;
        sums->power += r.power;
        sums->ac_power += r.in_power;
        sums->volts += r.volts;
        sums->amps += r.amperes;
    }
    // These columns are made as text first because each can hold a number or a placeholder, and a
    // single printf then lays out both.
    char capacity[32];
    char designed[32];
    char ac_amps[32];
    char ac_volts[32];
    char ac_power[32];
    if (p.capacity != 0)
        snprintf(capacity, sizeof(capacity), "%5.2f", p.capacity);
    else
        snprintf(capacity, sizeof(capacity), "N/A");
    if (r.designed_capacity != 0)
        snprintf(designed, sizeof(designed), "%5.2f", r.designed_capacity);
    else
        snprintf(designed, sizeof(designed), "%-5s", "N/A");
    // The AC power alone decides for the three AC columns: at 0 they all show dashes, whatever the
    // volts and amperes say.
    if (r.in_power != 0) {
        snprintf(ac_amps, sizeof(ac_amps), "%-4.2f", r.in_amperes);
        snprintf(ac_volts, sizeof(ac_volts), "%-5.2f", r.in_volts);
        snprintf(ac_power, sizeof(ac_power), "%-6.2f", r.in_power);
    } else {
        // The padding is done here because the final printf puts the three AC texts out with a
        // plain %s; without it the later columns would shift.
        snprintf(ac_amps, sizeof(ac_amps), "%-4s", "-");
        snprintf(ac_volts, sizeof(ac_volts), "%-5s", "-");
        snprintf(ac_power, sizeof(ac_power), "%-6s", "-");
    }
    const char* feed = r.input_type != 0 ? ps_input_type_name(int(r.input_type)) : "N/A";
    printf("%-6.2f  %s  %s  %s  %-4.2f %-5.2f    %-8s  %-5s %-12s   %-10s\n", r.power, ac_power, ac_volts,
           ac_amps, r.volts, r.amperes, capacity, feed, designed, status);
}

bool cli::parse_present_flag(const char* word, uint8_t* flag) {
    // An empty word has to be refused here: strtoll would give 0 with nothing left over, just as
    // for a real "0".
    if (word == nullptr || *word == '\0')
        return false;
    char* end = nullptr;
    // Base 0 takes decimal, octal and hexadecimal, so "0x1" and "01" both mean 1. "1x" is refused
    // because end stops at the x. An out-of-range number comes back as a limit of long long and
    // fails the test below.
    long long value = strtoll(word, &end, 0);
    // The whole number is checked before it is narrowed: 257 is not 1.
    if (*end != '\0' || (value != 0 && value != 1))
        return false;
    *flag = uint8_t(value);
    // The flag is stored on this path alone, so a refused word leaves the caller's value as it
    // was.
    return true;
}

tavik_status cli::print_subsystem_display_name_cmd(mi_handle* handle, uint32_t shndl, const char* format) {
    // `format` needs exactly one string conversion, like the one module_format builds. On a
    // failure the column is still printed, blank, so that the caller's next columns stay in place.
    const char* name = nullptr;
    tavik_status rc = mi_get_subsystem_display_name(handle, shndl, &name);
    printf(format, rc == TAVIK_OK ? text(name) : "");
    return rc;
}

tavik_status cli::show_volt(mi_handle* handle, uint32_t shndl, int, char**) {
    // The module's sensors come first, then the feed table of the whole system, whose status
    // becomes the report's. A module without voltage devices returns before that table.
    std::vector<uint32_t> dhndls;
    char name_format[CLI_NAME_FORMAT_SIZE] = "";
    tavik_status rc = list_volt_devices(handle, shndl, &dhndls, name_format,
                                        "Sensor Name                Supply     Value    Status");
    if (rc != TAVIK_OK)
        return rc;
    for (uint32_t dhndl : dhndls) {
        // Zeroed for every device: a reader that fails early stores nothing.
        volt_info volts{};
        mark_call_failed(&volts.query_status, mi_get_i2c_dev_voltage(handle, dhndl, &volts));
        print_volt_rows(name_format, hier_name(handle, dhndl), volts);
    }
    return print_grid_table(handle);
}

tavik_status cli::show_volt_sensors(mi_handle* handle, uint32_t shndl, int argc, char** argv) {
    // Both words are read before a listing starts, so a bad present flag gives its error line and
    // no rows.
    ListingWords words;
    CHECK_RC(module_word(handle, argc, argv, &words));
    if (argc >= 3)
        CHECK_RC(present_flag_word(argv[2], &words.only_present));

    if (words.all) {
        std::vector<module_sensors_info> infos(k_max_modules, module_sensors_info{});
        // Goes in as the room of infos and is afterwards used as the number of modules to print.
        uint8_t modules = k_max_modules;
        mi_get_all_volt_sensors(handle, words.only_present, &modules, infos.data());
        print_module_blocks(infos, modules, true);
        return TAVIK_OK;
    }
    if (words.module) {
        module_sensors_info info{};
        mi_get_module_volt_sensors(handle, words.shndl, words.only_present, &info);
        print_module_pairs(info);
        return TAVIK_OK;
    }
    // Without a module word the devices of the selected module are listed by sensor name; no
    // voltage is read on this path.
    std::vector<uint32_t> dhndls;
    char name_format[CLI_NAME_FORMAT_SIZE] = "";
    tavik_status rc =
        list_volt_devices(handle, shndl, &dhndls, name_format, "Sensor Name                 Supply  Value");
    if (rc != TAVIK_OK)
        return rc;
    for (uint32_t dhndl : dhndls) {
        const char* name = hier_name(handle, dhndl);
        for (const sensor_info& sensor : dev_sensors(handle, dhndl, SENSOR_KIND_VOLT)) {
            printf(name_format, name);
            printf("%-24s\n", text(sensor.name));
        }
    }
    return TAVIK_OK;
}

tavik_status cli::show_sensors(mi_handle* handle, uint32_t shndl, int argc, char** argv) {
    ListingWords words;
    CHECK_RC(module_word(handle, argc, argv, &words));
    // Without a sensor type the listings show voltages.
    int kind = 0;
    // A kind of 0 means that no type was given: the "all" form then prints three kinds in turn,
    // and the other forms change it to voltage further down.
    if (argc >= 3) {
        kind = sensor_kind_of(argv[2]);
        if (kind == 0) {
            printf("-E- tavik: ");
            printf("Bad sensor specification %s\n", argv[2]);
            return TAVIK_ERROR;
        }
    }
    // The present flag is one word later here than in show_volt_sensors, because the sensor type
    // stands before it.
    if (argc >= 4)
        CHECK_RC(present_flag_word(argv[3], &words.only_present));

    if (words.all) {
        // Pairs a kind with its title; the order of the table is the order of the output.
        struct Block {
            int kind;
            const char* title;
        };
        const Block blocks[] = {{SENSOR_KIND_VOLT, "Voltage:"},
                                {SENSOR_KIND_TEMP, "Temperature:"},
                                {SENSOR_KIND_CURR, "Current/Power:"}};
        for (const Block& block : blocks) {
            // A given type leaves one block of the three, and 0 lets them all through.
            if (kind != 0 && block.kind != kind)
                continue;
            // New zeroed records for every block, so devices of the previous kind cannot show up
            // under this one.
            std::vector<module_sensors_info> infos(k_max_modules, module_sensors_info{});
            uint8_t modules = k_max_modules;
            mi_get_all_same_type_sensors(handle, block.kind, words.only_present, &modules, infos.data());
            // The title is needed only when several kinds follow one another.
            if (kind != 0)
                printf("num_of_modules=%d\n", int(modules));
            else
                printf("%s num_of_modules=%d\n", block.title, int(modules));
            print_module_blocks(infos, modules, false);
        }
        return TAVIK_OK;
    }
    // Has to stay after the "all" branch, which needs 0 to mean every kind.
    if (kind == 0)
        kind = SENSOR_KIND_VOLT;
    if (words.module) {
        module_sensors_info info{};
        mi_get_module_same_type_sensors(handle, words.shndl, kind, words.only_present, &info);
        print_module_pairs(info);
        return TAVIK_OK;
    }
    // Reached only when no word follows the report's own, since a further word sets `all` or
    // `module`. No type can have been given then, so kind is voltage here, which fits the voltage
    // device list.
    std::vector<uint32_t> dhndls;
    char name_format[CLI_NAME_FORMAT_SIZE] = "";
    tavik_status rc =
        list_volt_devices(handle, shndl, &dhndls, name_format, "Sensor Name                 Supply  Value");
    if (rc != TAVIK_OK)
        return rc;
    for (uint32_t dhndl : dhndls) {
        const char* name = hier_name(handle, dhndl);
        for (const sensor_info& sensor : dev_sensors(handle, dhndl, kind))
            printf("%-24s %-24s\n", name, text(sensor.name));
    }
    return TAVIK_OK;
}

tavik_status cli::show_power(mi_handle* handle, uint32_t shndl, int argc, char** argv) {
    if (argc > 2) {
        printf("-E- tavik: ");
        printf("show power command requires power type (consumer/supply)\n");
        return -1;
    }
    // The default, so leaving the word out means the same as "supply".
    uint32_t mask = DEV_CAP_SUPPLIED_POWER;
    // Goes into the error lines of list_devs_by_capability, not into the table.
    const char* label = "Power Consumers";
    if (argc == 2 && strcmp(argv[1], "supply") != 0) {
        if (strcmp(argv[1], "consumer") == 0) {
            mask = DEV_CAP_CONSUMED_POWER;
        } else if (strcmp(argv[1], "fae") == 0) {
            mask = k_power_fae | DEV_CAP_CONSUMED_POWER;
            label = "Power Consumers FAE";
        } else {
            printf("-E- tavik: ");
            printf("Bad power type: \"%s\", legal types are: consumer\\supply\n", argv[1]);
            return -1;
        }
    }
    std::vector<uint32_t> dhndls(CLI_MAX_CAPABLE_DEVS, 0);
    int32_t count = 0;
    char name_format[CLI_NAME_FORMAT_SIZE] = "";
    tavik_status rc = list_devs_by_capability(handle, shndl, mask, dhndls.data(), &count,
                                              CLI_MAX_CAPABLE_DEVS, label, name_format);
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        return rc;
    }
    printf(name_format, "Name");
    printf("Power   PwrAC   V_AC    I_AC  Volt  Current  Capacity  Feed  Designed Cap.  Status\n");
    // Lives for one report: print_power_row adds to it and print_power_summary reads it after the
    // last row.
    PowerSums sums;
    for (int32_t d = 0; d < count; ++d) {
        char column[CLI_NAME_FORMAT_SIZE];
        // The buffer bounds the name column, so an overlong name is cut at 127 characters.
        snprintf(column, sizeof(column), name_format, hier_name(handle, dhndls[size_t(d)]));
        printf("%s", column);
        // Zeroed for every device, as in show volt.
        power_info power{};
        mark_call_failed(&power.query_status, mi_get_i2c_dev_power(handle, dhndls[size_t(d)], &power));
        print_power_row(name_format, power, &sums);
    }
    // The summary's status becomes the report's; failed readings have only marked their own rows.
    return print_power_summary(handle, name_format, sums);
}

// The show table's entries: the reports on the front end's handle and selected module.
tavik_status cli::show_volt(int argc, char** argv) {
    // Four arguments select the report above, so the selected module is filled in here and the
    // words are handled in one place.
    return show_volt(g_cli.handle, g_cli.selected_shndl, argc, argv);
}

tavik_status cli::show_volt_sensors(int argc, char** argv) {
    return show_volt_sensors(g_cli.handle, g_cli.selected_shndl, argc, argv);
}

tavik_status cli::show_sensors(int argc, char** argv) {
    return show_sensors(g_cli.handle, g_cli.selected_shndl, argc, argv);
}

tavik_status cli::show_power(int argc, char** argv) {
    return show_power(g_cli.handle, g_cli.selected_shndl, argc, argv);
}
