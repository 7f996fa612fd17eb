/*
 * Prints one table row per fan from parallel arrays indexed by fan; missing optional columns are
 * dropped or dashed, and a stopped fan gets a short row that skips them.
 */
#include "cli/fan_rows.h"

#include <cstdio>

#include "common/report_names.h"
#include "drivers/driver_records.h"

void print_fan_table_rows(const char* prefix, const double* speeds, const double* low, const double* high,
                          const uint8_t* full_speed, const fan_direction_info* dirs, int count) {
    for (int i = 0; i < count; ++i) {
        // Fans are numbered from 1, so index 0 is printed as 1.
        printf(" %s%d    ", prefix, i + 1);
        // A tachometer that counts nothing is a fan that does not turn.
        if (speeds[i] == 0.0) {
            printf(" -      BAD FAN\n");
            continue;
        }
        printf("%5.0f", speeds[i]);
        if (low) {
            printf("%6.0f", low[i]);
        }
        if (high) {
            printf("   %6.0f", high[i]);
        }
        if (full_speed) {
            printf("     %3d     ", full_speed[i]);
        } else {
            printf("     -      ");
        }
        // The direction array is consulted only after its query succeeded; otherwise "-" is shown.
        bool direction_read = dirs != nullptr && dirs->query_status == 0;
        printf("     %-12s", direction_read ? fan_direction_name(int(dirs->direction[i])) : "-");
        printf(" OK\n");
    }
}
