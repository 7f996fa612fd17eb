#pragma once

// The interrupt debug loop of `--debug-int`: the polled interrupts of the chassis fetched at a
// key press, the modules whose presence changed refreshed, and the pending interrupts merged
// into one list per cycle.

#include <cstdint>

#include "common/status.h"

struct mi_handle;
struct st_int_info;

constexpr uint32_t INT_DEBUG_LIST_LEN = 150;

// Appends `src` to `dst` entry by entry (merge_int_list_entry) until the list holds `max`
// entries, then prints "-D- got max number of interrupts" and stops. `new_count` starts at
// `dst_count`.
tavik_status merge_int_lists(st_int_info* dst, uint32_t dst_count, const st_int_info* src, uint32_t src_count,
                             uint32_t max, uint32_t* new_count);
// An entry of a module already listed ORs its mask into that entry, unless the listed mask is
// exactly 1 (a presence change, which stays alone); a new module is appended and `added` is 1.
tavik_status merge_int_list_entry(st_int_info* dst, uint32_t dst_count, const st_int_info* entry,
                                  uint32_t* added);

// Where the loop's key presses come from: the next character, or -1 at the end of the input.
using int_debug_key_fn = int (*)();
// nullptr: standard input.
void int_debug_set_key_reader(int_debug_key_fn reader);

// Runs the cycles until 'q' or 'f' (then 0: the command runs), or a failure, whose status the
// front end ends with. The end of the input counts as 'q'.
tavik_status int_debug_loop(mi_handle* handle);
