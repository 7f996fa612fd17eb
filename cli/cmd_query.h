#pragma once

// The printers of the query commands (q, qv, qt) and the two small name helpers of the show
// reports.

#include <cstdint>

#include "drivers/adm1024.h"
#include "drivers/driver_records.h"

struct lm75_reading;
struct adt_reading;
struct ps_analog_info;

namespace cli {

void print_adm1024_query(const adm_query_info& info);
void print_lm75_query(const lm75_reading& reading);
void print_adt7470_query(const adt_reading& reading);
void print_adm1191_query(const power_reading& reading);
void print_ltc4151_query(const power_reading& reading);
void print_pcf8591_query(const ps_analog_info& info);
// The entries whose show flag has bit 0, by value kind; at most the record's 64 entries.
void print_pmbus_ps_query(const sysfs_query_info& query);

// "Yes" for a nonzero byte, else "No".
const char* yes_no_name(uint8_t value);
// "On" for 1, "Off" for 0, "N/A" for anything else.
const char* on_off_name(uint8_t value);

}  // namespace cli
