#pragma once

// The printers of the alarm commands (qa, qa_all): one device's alarm record, and the bit
// names of its status words.

#include <cstdint>

#include "drivers/driver_records.h"

namespace cli {

// The record of a device of type `dev_type`: a smart-battery unit's (SBS_BBU) status word
// is named with the smart battery's alarm bits, any other device's with the PMBus bits.
void print_dev_alarms(const alarm_info& alarms, uint32_t dev_type);
// One line per set bit, in the order of their tables.
void print_pmbus_status_word(uint32_t word);
void print_sbs_battery_status(uint32_t word);
// `indent` goes before every line, the error code's too.
void print_sbs_alarm_bits(uint32_t word, const char* indent = "");

}  // namespace cli
