#pragma once

// The voltage, sensor-name and power reports of the front end: show volt with the supplies'
// feed table, show volt-sens and show sens, and show power with its summary.
//
// Each report takes the handle and the selected module (255 for the whole system), then the
// show words (argv[0] its own word), and returns 0, 1 for a bad word, 48 for a module that
// is not found, -1 for a bad power type, or the status that ended it.

#include <cstdint>

#include "common/status.h"

struct mi_handle;
struct volt_info;
struct power_info;

namespace cli {

tavik_status show_volt(mi_handle* handle, uint32_t shndl, int argc, char** argv);
tavik_status show_volt_sensors(mi_handle* handle, uint32_t shndl, int argc, char** argv);
tavik_status show_sensors(mi_handle* handle, uint32_t shndl, int argc, char** argv);
tavik_status show_power(mi_handle* handle, uint32_t shndl, int argc, char** argv);

// The module's display name through `format` (one %s); its failure prints the format with
// an empty name and is handed back.
tavik_status print_subsystem_display_name_cmd(mi_handle* handle, uint32_t shndl, const char* format);

// The rows of one device in show volt, names in the column of `name_format`: one per entry
// shown (an unnamed entry is labelled V and its index), a dash row with the status name
// when the reading failed, nothing for an absent device.
void print_volt_rows(const char* name_format, const char* name, const volt_info& volts);

// What show power's summary adds up: the rows read (status 0 or 3) that are not marked
// to stay out of the totals.
struct PowerSums {
    double amps = 0;
    double power = 0;
    double ac_power = 0;
    double volts = 0;
    int counted = 0;
};
// The columns of one device's power row after its name, counted into `sums`.
void print_power_row(const char* name_format, const power_info& power, PowerSums* sums);

// The present flag of the sensor listings: the whole word must be the number 0 or 1.
bool parse_present_flag(const char* word, uint8_t* flag);

}  // namespace cli
