#pragma once

// What the device commands (queries, alarms, QUENTA) share: the device of a name with its
// failure line, and the status line that ends a failure message.

#include <cstdint>

#include "common/status.h"

struct mi_handle;

namespace cli {

// ": <status name> (<number>)" and the line end, after a failure text.
void print_status_line(tavik_status rc);
// "-E- tavik: " and the failure text (a printf format with one text argument), then the
// status line.
void print_failure(const char* format, const char* arg, tavik_status rc);
// The device handle of a hierarchical name; a failure prints "Failed to locate device".
tavik_status locate_device(mi_handle* handle, const char* name, uint32_t* dhndl);
// The device and its type; a failure prints its line.
tavik_status locate_typed_device(mi_handle* handle, const char* name, uint32_t* dhndl, uint32_t* type);

}  // namespace cli
