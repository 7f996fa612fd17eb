#pragma once

// The fan rows that show fans and the query commands print: one line per fan.

#include <cstdint>

struct fan_direction_info;

// `low`, `high`, `full_speed` and `dirs` may be null: their columns are left out, or show "-".
void print_fan_table_rows(const char* prefix, const double* speeds, const double* low, const double* high,
                          const uint8_t* full_speed, const fan_direction_info* dirs, int count);
