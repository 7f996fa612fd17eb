#pragma once

// The per-capability reports of the front end: temperatures, fans and the switch ASICs'
// firmware, one table row per device (or per channel), with the capability list and the
// helpers that these and the other reports share.
//
// The management interface has reports of the same names with other arguments; these live
// in the front end's namespace. Each report takes the handle and the selected module
// (255 for the whole system), then the show words (argv[0] its own word; extra words are
// ignored), and returns 0 or the status that ended it.

#include <cstddef>
#include <cstdint>

#include "common/status.h"

struct mi_handle;
struct temp_info;

namespace cli {

constexpr int32_t CLI_MAX_CAPABLE_DEVS = 384;
constexpr size_t CLI_NAME_FORMAT_SIZE = 128;

// Fills `dhndls` (room `max`) with the devices of the module whose capabilities share a bit
// with `mask`, and `name_format` (CLI_NAME_FORMAT_SIZE bytes) with a printf format for a
// left-aligned name column as wide as the longest name, two blanks after it. Prints its own
// failure; answers 1 when the module has none of them or `max` or more.
tavik_status list_devs_by_capability(mi_handle* handle, uint32_t shndl, uint32_t mask, uint32_t* dhndls,
                                     int32_t* count, int32_t max, const char* label, char* name_format);

// The front end's line for a failed call: "-E- tavik: ", `what` formatted with `label`, the
// status name and number.
void print_error_status(const char* what, const char* label, tavik_status rc);
// A reading whose call failed is shown as a read error; the record may still carry what an
// earlier step stored.
void mark_call_failed(uint32_t* query_status, tavik_status rc);
// The device's hierarchical name, "" when it has none.
const char* hier_name(mi_handle* handle, uint32_t dhndl);

tavik_status show_temp(mi_handle* handle, uint32_t shndl, int argc, char** argv);
tavik_status show_fans(mi_handle* handle, uint32_t shndl, int argc, char** argv);
tavik_status show_fw_ver(mi_handle* handle, uint32_t shndl, int argc, char** argv);

// The rows of one device in show temp, names in the column of `column_format`: a line per
// channel (labelled device/channel when there are several and the channel is named), the
// status name when the reading failed, nothing for an absent device.
void print_temp_rows(const char* column_format, const char* name, const temp_info& temps);

}  // namespace cli
