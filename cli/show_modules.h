#pragma once

// The module reports of the front end (show modules, show inventory, show health) and the
// liveness test the inventory uses.

#include <cstdint>
#include <string>

struct mi_handle;

namespace cli {

// Present, powered on and not fatal; a module whose flags cannot be read is not alive.
bool is_subsystem_alive(mi_handle* handle, uint32_t shndl);

// The ASIC column of show modules -v: the indexes from `first` for one to four ASICs, else
// three blanks.
std::string asic_ids_text(uint8_t first, uint8_t num);
// What follows a module's row: the user's ignore first, then a FRU tavik would not use, then
// a fatal module with the name of its reason when it has one.
std::string module_marker(uint8_t ignored, uint8_t bad_fru, uint8_t fatal, uint8_t reason);

}  // namespace cli
