#pragma once

// The printers of the alarm commands (qa, qa_all): one device's alarm record, and the bit
// names of its status words.

#include <cstdint>

#include "drivers/driver_records.h"

namespace cli {

void print_dev_alarms(const alarm_info& alarms);
// One line per set bit, in the order of their tables.
void print_pmbus_status_word(uint32_t word);
void print_sbs_battery_status(uint32_t word);
void print_sbs_alarm_bits(uint32_t word);

}  // namespace cli
