#pragma once

// The time stamp of time-stamped progress lines.

#include <cstddef>

// Writes the current local time as "MM-DD-YYYY  HH:MM:SS" directly followed by the
// microseconds and one blank, truncated to `size` bytes including the terminating zero.
void format_time_stamp(char* buf, int size);
