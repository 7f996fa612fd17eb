#include "sim/chips/pmbus_supply.h"

#include <cmath>

namespace tavik::sim {

PmbusSupply::PmbusSupply(int pages, int vout_exponent) : vout_exponent_(vout_exponent) {
    set_pages(pages);
    add_register(kClearFaults, Kind::send_byte);
    add_register(kVoutMode, Kind::byte, read_only | paged);
    add_register(kReadVin, Kind::word, read_only | paged);
    add_register(kReadIout, Kind::word, read_only | paged);
    add_register(kReadVout, Kind::word, read_only | paged);
    add_register(kMfrModel, Kind::block, read_only);
    for (int p = 0; p < pages; ++p)
        set(kVoutMode, static_cast<uint32_t>(vout_exponent & 0x1F), p);
}

void PmbusSupply::set_vout_mv(int page, int millivolts) {
    double mantissa = std::round(std::ldexp(millivolts / 1000.0, -vout_exponent_));
    set(kReadVout, static_cast<uint32_t>(static_cast<long>(mantissa)) & 0xFFFF, page);
}

uint16_t PmbusSupply::linear11(double value) {
    for (int e = -16; e <= 15; ++e) {
        long m = std::lround(std::ldexp(value, -e));
        if (m >= -1024 && m <= 1023)
            return static_cast<uint16_t>(((e & 0x1F) << 11) | (m & 0x7FF));
    }
    return value < 0 ? 0x7C00 : 0x7BFF;  // beyond the format: the largest magnitude
}

}  // namespace tavik::sim
