#pragma once

// The identity reports of the front end: a module's or the chassis' decoded FRU, the chassis
// FRU listing kept in /config, and the MAC addresses and GUIDs of a module.

#include <cstdint>

#include "common/status.h"

struct mac_grp_info;

namespace cli {

// Print one FRU; 0 or the status that ended it. The empty name is the chassis' root board.
tavik_status dump_fru_for_module(const char* name);
tavik_status dump_fru_for_chassis();

// Reads the whole file back: 0; 1 when it does not open, 8 without memory for it, 7 on a
// short read. Failures are printed at TAVIK_DEBUG 1 or more.
tavik_status read_chassis_fru_file(const char* path);

// The identifiers of `count` records as show mac_grp prints them: the identifier form for a
// negative count, else one group per record (at most MAC_GRP_MAX_RECORDS).
void print_mac_grp(int32_t count, const mac_grp_info* records);

}  // namespace cli
