/*
 * Prints the tables of temperatures, fans and switch firmware. The reports run the same way:
 * list_devs_by_capability picks the devices and builds the name column, then each device is read
 * into a fresh record and printed before the next is read. A failure to list the devices ends the
 * command, while a failed reading is put into the record's query_status by mark_call_failed and
 * shown in that device's row. The two-argument forms pass on the front end's handle and selected
 * module.
 */
#include "cli/show_temp_fans.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "access/device/dev_cap.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "cli/commands.h"
#include "cli/fan_rows.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/report_names.h"
#include "drivers/driver_records.h"
#include "tree/st_records.h"

// `what` is itself the printf format and `label` its single argument, so it may hold one %s at
// most. Callers with nothing to insert pass nullptr and a text without a conversion.
void cli::print_error_status(const char* what, const char* label, tavik_status rc) {
    printf("-E- tavik: ");
    printf(what, label);
    printf(": %s (%d)\n", status_name(rc), rc);
}

// A success leaves the status alone, since the record may carry one of its own, such as
// NOT_PRESENT, which the reports do not treat as an error.
void cli::mark_call_failed(uint32_t* query_status, tavik_status rc) {
    if (rc == TAVIK_OK) {
        return;
    }
    *query_status = QUERY_ERROR;
    TAVIK_LOG_D("Get function of I2c info failed due to %s\n", status_name(rc));
}

// Turns both a failed call and a null name into "", so callers can hand the result to strlen and
// %s without a test.
const char* cli::hier_name(mi_handle* handle, uint32_t dhndl) {
    const char* name = nullptr;
    if (mi_get_i2c_dev_hier_name(handle, dhndl, &name) != TAVIK_OK || name == nullptr) {
        return "";
    }
    return name;
}

namespace {

// The name in the list's column, cut at the column buffer as the reports always did.
void format_label(char* label, size_t size, const char* name_format, const char* name) {
    snprintf(label, size, name_format, name);
}

}  // namespace

tavik_status cli::list_devs_by_capability(mi_handle* handle, uint32_t shndl, uint32_t mask, uint32_t* dhndls,
                                          int32_t* count, int32_t max, const char* label, char* name_format) {
    // Queries twice: with no room to learn how many devices match, then with the caller's array.
    // *count is stored at the very end, so a failure leaves the caller's value in it.
    int32_t found = 0;
    int32_t written = 0;
    tavik_status rc = mi_get_devs_for_capabilities(handle, shndl, mask, 0, nullptr, &found, &written);
    if (rc != TAVIK_OK) {
        print_error_status("Failed to get number of %s", label, rc);
        return rc;
    }
    // A list that would just fill the array is refused too: with room for 384, 383 devices pass
    // and 384 do not.
    if (found >= max) {
        printf("-E- tavik: ");
        printf("Found %d %s in the system, which is more than maximum allowed number (%d)\n", found, label,
               max);
        return TAVIK_ERROR;
    }
    if (found == 0) {
        printf("-E- tavik: ");
        printf("No %s on this system\n", label);
        return TAVIK_ERROR;
    }
    found = 0;
    written = 0;
    rc = mi_get_devs_for_capabilities(handle, shndl, mask, max, dhndls, &found, &written);
    if (rc != TAVIK_OK) {
        print_error_status("Failed to query %s", label, rc);
        return rc;
    }
    // Keeps the loop below, and the callers that loop up to *count, inside the `max` entries of
    // dhndls.
    written = std::clamp(written, 0, max);
    // Six is the least width and longer names widen it: a longest name of 10 gives "%-10s  ",
    // which takes 12 columns.
    int width = 6;
    for (int32_t i = 0; i < written; ++i) {
        width = std::max(width, int(strlen(hier_name(handle, dhndls[i]))));
    }
    snprintf(name_format, CLI_NAME_FORMAT_SIZE, "%%-%ds  ", width);
    *count = written;
    return TAVIK_OK;
}

tavik_status cli::show_temp(mi_handle* handle, uint32_t shndl, int, char**) {
    std::vector<uint32_t> dhndls(CLI_MAX_CAPABLE_DEVS, 0);
    int32_t count = 0;
    char name_format[CLI_NAME_FORMAT_SIZE] = "";
    tavik_status rc = list_devs_by_capability(handle, shndl, DEV_CAP_TEMP, dhndls.data(), &count,
                                              CLI_MAX_CAPABLE_DEVS, "temp sensors", name_format);
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        return rc;
    }

    // Channel labels are longer than device names, so this column is wider than the list's.
    char empty[CLI_NAME_FORMAT_SIZE];
    // snprintf returns the length of the padded empty name, which is the list's column with its
    // two blanks. For "%-10s  " that is 12, and 12 + 8 = 20 makes the format "%-20s".
    int width = snprintf(empty, sizeof(empty), name_format, "") + 8;
    char temp_format[CLI_NAME_FORMAT_SIZE];
    snprintf(temp_format, sizeof(temp_format), "%%-%ds", width);
    printf(temp_format, "Name");
    printf("Temperature\n");

    for (int32_t d = 0; d < count; ++d) {
        // Zeroed for every device: a reader that fails early stores nothing, and the previous
        // device's channels would print under this name.
        temp_info temps{};
        mark_call_failed(&temps.query_status, mi_get_i2c_dev_temp(handle, dhndls[d], &temps));
        print_temp_rows(temp_format, hier_name(handle, dhndls[d]), temps);
    }
    return TAVIK_OK;
}

tavik_status cli::show_fans(mi_handle* handle, uint32_t shndl, int, char**) {
    std::vector<uint32_t> dhndls(CLI_MAX_CAPABLE_DEVS, 0);
    int32_t count = 0;
    char name_format[CLI_NAME_FORMAT_SIZE] = "";
    tavik_status rc = list_devs_by_capability(handle, shndl, DEV_CAP_FAN_SPEED, dhndls.data(), &count,
                                              CLI_MAX_CAPABLE_DEVS, "Fans", name_format);
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        return rc;
    }
    printf(name_format, " Module");
    printf(" Fan  Speed    IsFullSpeed  Direction    Status\n");

    for (int32_t d = 0; d < count; ++d) {
        uint32_t dhndl = dhndls[d];
        const char* name = hier_name(handle, dhndl);
        i2c_dev* dev = nullptr;
        // The tree record is needed for the device type below. A handle that cannot be resolved
        // ends the report, unlike a failed reading.
        rc = st_get_global_i2c_dev_by_hndl(handle->root, dhndl, &dev);
        if (rc != TAVIK_OK) {
            LOG_CHECK_RC(rc);
            return rc;
        }
        // Zeroed for every device, as in show temp.
        fan_full_speed_info full{};
        fan_speed_info speeds{};
        fan_direction_info dirs{};
        // Full speed is asked of the ADT7470 alone; for another type print_fan_table_rows gets a
        // null pointer in its place.
        const bool has_full_speed = dev->dev_info.type == ADT7470;
        if (has_full_speed) {
            mark_call_failed(&full.query_status, mi_get_fan_full_speed(handle, dhndl, &full));
        }
        mark_call_failed(&speeds.query_status, mi_get_i2c_dev_fan(handle, dhndl, &speeds));
        char label[CLI_NAME_FORMAT_SIZE];
        format_label(label, sizeof(label), name_format, name);
        // Directions are read only once the speeds are good, as the other branch has no use for
        // them. A failed direction call does not stop the rows: it is marked in dirs, which goes
        // to print_fan_table_rows.
        if (speeds.query_status == OK) {
            mark_call_failed(&dirs.query_status, mi_get_fan_direction(handle, dhndl, &dirs));
            print_fan_table_rows(label, speeds.speed, nullptr, nullptr,
                                 has_full_speed ? full.full_speed : nullptr, &dirs,
                                 int(std::min<uint32_t>(speeds.num_of_fans, FAN_INFO_FANS)));
        } else {
            // One row stands for the whole device here, with dashes for the values and the status
            // name at the end.
            printf(" %s-    ", label);
            printf("-         -           -            %-12s\n", query_status_name(int(speeds.query_status)));
        }
    }
    return TAVIK_OK;
}

tavik_status cli::show_fw_ver(mi_handle* handle, uint32_t shndl, int, char**) {
    std::vector<uint32_t> dhndls(CLI_MAX_CAPABLE_DEVS, 0);
    int32_t count = 0;
    char name_format[CLI_NAME_FORMAT_SIZE] = "";
    // The switch ASICs, whatever other devices report a firmware version.
    tavik_status rc = list_devs_by_capability(handle, shndl, DEV_CAP_QD, dhndls.data(), &count,
                                              CLI_MAX_CAPABLE_DEVS, "IB Switches", name_format);
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        return rc;
    }
    for (int32_t d = 0; d < count; ++d) {
        const char* name = hier_name(handle, dhndls[d]);
        // Zeroed for every device, as in show temp.
        fw_ver_info version{};
        mark_call_failed(&version.query_status, mi_get_i2c_dev_fw_ver(handle, dhndls[d], &version));
        char label[CLI_NAME_FORMAT_SIZE];
        format_label(label, sizeof(label), name_format, name);
        // An absent ASIC matches neither branch and prints nothing, not even its name.
        if (version.query_status == OK) {
            printf("%s%d.%d.%d\n", label, version.major, version.minor, version.sub_minor);
        } else if (version.query_status != NOT_PRESENT) {
            printf("%s%s\n", label, query_status_name(int(version.query_status)));
        }
    }
    return TAVIK_OK;
}

void cli::print_temp_rows(const char* column_format, const char* name, const temp_info& temps) {
    if (temps.query_status == NOT_PRESENT) {
        return;
    }
    if (temps.query_status != OK) {
        printf(column_format, name);
        printf("%s\n", query_status_name(int(temps.query_status)));
        return;
    }
    // The count is the record's own, so it is capped at the array's size before it drives the
    // loop.
    uint32_t channels = std::min<uint32_t>(temps.count, TEMP_INFO_SENSORS);
    for (uint32_t i = 0; i < channels; ++i) {
        const temp_reading& channel = temps.sensors[i];
        char label[CLI_NAME_FORMAT_SIZE];
        // A lone channel keeps the bare device name even when it has a name of its own. With two
        // channels, device "dev1" and channel "in" give "dev1/in".
        if (channels > 1 && channel.name != nullptr) {
            snprintf(label, sizeof(label), "%s/%s", name, channel.name);
        } else {
            snprintf(label, sizeof(label), "%s", name);
        }
        // The width pads but does not cut, so an overlong label shifts its own value and leaves
        // the other rows in line.
        printf(column_format, label);
        printf("%3.02f\n", channel.temp);
    }
}

// The show table's entries: the reports on the front end's handle and selected module.
tavik_status cli::show_temp(int argc, char** argv) {
    return show_temp(g_cli.handle, g_cli.selected_shndl, argc, argv);
}

tavik_status cli::show_fans(int argc, char** argv) {
    return show_fans(g_cli.handle, g_cli.selected_shndl, argc, argv);
}

tavik_status cli::show_fw_ver(int argc, char** argv) {
    return show_fw_ver(g_cli.handle, g_cli.selected_shndl, argc, argv);
}
