#pragma once

// A small map from an 8-bit key to a pointer that also keeps its members in one dense array
// in insertion order, so a caller can both look a member up and walk all of them. Filled
// once and destroyed whole; it does not own its members.

#include <cstdint>

#include "common/status.h"

// Index byte of a key without a member; so a map holds at most 255 members.
constexpr uint8_t MH_NO_MEMBER = 0xFF;
constexpr int MH_MAX_MEMBERS = 255;

struct mh_map {
    uint8_t index[256];  // position of each key's member in `members`, or MH_NO_MEMBER
    void** members;      // `capacity` entries, 0 .. count - 1 valid
    int32_t capacity;
    int32_t count;
};

tavik_status mh_create(mh_map** map, int capacity);
tavik_status mh_destroy(mh_map* map);
tavik_status mh_add_member(mh_map* map, uint8_t key, void* member);
tavik_status mh_set_member(mh_map* map, uint8_t key, void* member);
tavik_status mh_get_member(mh_map* map, uint8_t key, void** member);
// The map's own array, not a copy; `count` may be null.
tavik_status mh_get_list(mh_map* map, void*** list, int* count);
