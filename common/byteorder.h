#pragma once

// Byte-order conversions of register images.

#include <bit>
#include <cstdint>

constexpr uint32_t bswap_u32(uint32_t x) {
    return ((x & 0x000000FFu) << 24) | ((x & 0x0000FF00u) << 8) | ((x & 0x00FF0000u) >> 8) |
           ((x & 0xFF000000u) >> 24);
}

// Switch ASIC register images arrive most significant byte first.
constexpr uint32_t be32_to_host(uint32_t x) {
    if constexpr (std::endian::native == std::endian::little) {
        return bswap_u32(x);
    } else {
        return x;
    }
}
