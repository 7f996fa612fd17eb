#pragma once

// The show report: one text of the whole system (voltages, temperatures, power with its
// summary, fans, LEDs, CPLD versions, regulator statuses and versions) written to a stream by
// one printer per section, and the system-wide regulator listing it uses.

#include <cstdint>
#include <cstdio>

#include "api/mi_cpld.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct mi_handle;

constexpr int32_t SHOW_MAX_DEVS = 384;
constexpr int32_t SHOW_MAX_ENTRIES = 42;
constexpr int SHOW_NAME_FORMAT_SIZE = 128;

// Writes every section in turn, whatever each printer answers; answers 0. `shndls` is the
// list mi_list_subsystems gives from the root (the root first).
tavik_status show_all_to_stream(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out);

// The devices below `shndl` with a capability of `mask` (at most `max`; as many or more: an
// error line, count 0 and 0) and the name column's format (SHOW_NAME_FORMAT_SIZE bytes), as
// wide as the longest hierarchical name and at least 6. None: TAVIK_ERROR.
tavik_status prepare_dev_and_env_for_show(mi_handle* handle, uint32_t shndl, uint32_t mask, uint32_t* dhndls,
                                          int32_t* count, int32_t max, const char* kind, char* name_format);
void print_subsystem_display_name(mi_handle* handle, uint32_t shndl, const char* format, FILE* out);

// The module's TPS53679 regulators (at most four).
tavik_status mi_get_all_tps(mi_handle* handle, uint32_t shndl, dev_name_list* list);
// The module's two-bit regulator status; the name must be given, though the status is the
// module's whatever regulator it names.
tavik_status mi_get_tps_status(mi_handle* handle, uint32_t shndl, const char* name, uint8_t* status);
// As mi_get_all_system_cplds for the regulators: the root's entry when its board reports a
// regulator status, then one per present, powered module that does.
tavik_status mi_get_all_system_tps(mi_handle* handle, int32_t max, uint32_t* count,
                                   system_comp_entry* entries);

// The printers of the sections, each on the subsystem list of show_all_to_stream.
namespace show_report {

tavik_status show_volt(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out);
tavik_status show_temp(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out);
tavik_status show_power(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out);
tavik_status show_fan(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out);
tavik_status show_led(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out);
tavik_status show_cpld(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out);
tavik_status show_tps_status(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out);
tavik_status show_tps_version(mi_handle* handle, const uint32_t* shndls, int32_t count, FILE* out);

}  // namespace show_report
