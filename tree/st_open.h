#pragma once

// Opening and closing the records of the system tree: one record per node, built from the
// catalogue rows of the board found in its slot, with its devices and, for the root, one
// child per slot of the chassis.

#include <cstdint>

#include "common/status.h"
#include "tree/st_device_services.h"
#include "tree/subsystem.h"

struct bus_stream;

// Builds one record. `out`, `mfile` and `parent_hier_name` are required. A record without
// a parent is a root: it takes handle 255 and owns a new tree context. On failure *out is
// null, nothing the open made stays allocated, and `failed_reason` (may be null) receives
// the failed record's fatal reason.
tavik_status st_open(subsystem** out, const subsystem_slot* slot, bus_stream* mfile, bus_stream* mfile2,
                     const char* parent_hier_name, subsystem* parent, subsystem_status status, uint8_t force,
                     uint64_t open_arg, uint8_t* failed_reason);
// Closes the record and everything it owns; the root also its tree context.
tavik_status st_close(subsystem* subsys, uint8_t mode);

// st_open with up to 4 attempts (one in a dry run), probing the bus and clearing the
// parent's switch caches before each retry.
tavik_status retry_st_open(subsystem** out, const subsystem_slot* slot, bus_stream* mfile, bus_stream* mfile2,
                           const char* parent_hier_name, subsystem* parent, subsystem_status status,
                           uint8_t force, uint64_t open_arg, uint8_t* failed_reason);
// retry_st_open; when it fails, one more open of the module marked fatal with the reason
// of the failed attempt.
tavik_status st_open_wrap(subsystem** out, const subsystem_slot* slot, bus_stream* mfile, bus_stream* mfile2,
                          const char* parent_hier_name, subsystem* parent, subsystem_status status,
                          uint8_t force, uint64_t open_arg, uint8_t* failed_reason);

// Closes each child (a failure is logged and the walk goes on); always 0.
tavik_status close_subsystems(subsystem** children, int32_t count);
// Closes the first `count` children and drops the children map.
tavik_status st_close_free_subsystems(subsystem* subsys, int32_t count);
// All children, keeping the record itself (before a reopen).
tavik_status st_partial_close(subsystem* subsys);
// The register map belongs to the tree context; the record only forgets it.
tavik_status free_subsystem_cpld_reg_map(subsystem* subsys, const cpld_reg_map* map);

// Steps of the open without hardware of their own yet.
tavik_status st_init_main_bus(subsystem* subsys);
tavik_status st_open_hw_hook(subsystem* subsys);
tavik_status st_close_hw_hook(subsystem* subsys);

// ---- Getters ----
// (st_get_hier_name and st_get_display_name are declared with the device services.)
tavik_status st_get_alias_name(subsystem* subsys, const char** out);
tavik_status st_get_module_state(subsystem* subsys, uint8_t* out);
tavik_status st_get_num_of_orvn_devs(subsystem* subsys, uint32_t* out);
