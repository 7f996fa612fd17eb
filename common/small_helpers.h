#pragma once

// Two small helpers the tree and the interface use everywhere: a name that may be missing,
// printed as empty, and a membership test against a short list of type numbers.

#include <cstdint>
#include <initializer_list>

inline const char* text(const char* s) {
    return s ? s : "";
}

inline bool one_of(uint32_t value, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values)
        if (v == value)
            return true;
    return false;
}
