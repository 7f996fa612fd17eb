/*
 * Finds a member in two steps: the key selects a byte in `index`, and that byte is the slot in
 * `members`. Adding takes the next free slot and replacing reuses the key's slot. A slot, once
 * given to a key, therefore stays its slot until mh_destroy frees the map.
 */
#include "access/mh_map.h"

#include <cstring>
#include <new>

#include "common/log.h"

tavik_status mh_create(mh_map** map, int capacity) {
    CHECK_PARAM(map != nullptr);
    if (capacity > MH_MAX_MEMBERS) {
        return TAVIK_BAD_NUM_OF_HASH_MEM;
    }
    // Capacity 0 passes: the map is created and its first add reports that it is full.
    if (capacity < 0) {
        return TAVIK_MEM_ERROR;
    }
    auto* m = new (std::nothrow) mh_map{};
    if (m == nullptr) {
        return TAVIK_MEM_ERROR;
    }
    m->members = new (std::nothrow) void*[static_cast<size_t>(capacity)];
    if (m->members == nullptr) {
        delete m;
        return TAVIK_MEM_ERROR;
    }
    // memset can write the mark because each entry is one byte; left at zero, every key would
    // point at slot 0.
    std::memset(m->index, MH_NO_MEMBER, sizeof(m->index));
    m->capacity = capacity;
    m->count = 0;
    *map = m;
    return TAVIK_OK;
}

tavik_status mh_destroy(mh_map* map) {
    CHECK_PARAM(map != nullptr);
    delete[] map->members;
    delete map;
    return TAVIK_OK;
}

tavik_status mh_add_member(mh_map* map, uint8_t key, void* member) {
    CHECK_PARAM(map != nullptr);
    // Tested before the duplicate check, so a full map answers TAVIK_HASH_IS_FULL even for a key
    // it holds.
    if (map->count >= map->capacity) {
        return TAVIK_HASH_IS_FULL;
    }
    if (map->index[key] != MH_NO_MEMBER) {
        return TAVIK_HASH_ALREADY_EXIST_MEM;
    }
    map->members[map->count] = member;
    map->index[key] = static_cast<uint8_t>(map->count);
    map->count++;
    return TAVIK_OK;
}

tavik_status mh_set_member(mh_map* map, uint8_t key, void* member) {
    CHECK_PARAM(map != nullptr);
    if (map->index[key] == MH_NO_MEMBER) {
        return TAVIK_HASH_NOT_EXIST_MEM;
    }
    map->members[map->index[key]] = member;
    return TAVIK_OK;
}

tavik_status mh_get_member(mh_map* map, uint8_t key, void** member) {
    CHECK_PARAM(map != nullptr && member != nullptr);
    if (map->index[key] == MH_NO_MEMBER) {
        return TAVIK_HASH_NOT_EXIST_MEM;
    }
    *member = map->members[map->index[key]];
    return TAVIK_OK;
}

tavik_status mh_get_list(mh_map* map, void*** list, int* count) {
    CHECK_PARAM(map != nullptr && list != nullptr);
    *list = map->members;
    if (count != nullptr) {
        *count = map->count;
    }
    return TAVIK_OK;
}
