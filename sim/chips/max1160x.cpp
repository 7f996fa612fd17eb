/*
 * Sorts written bytes by bit 7 and answers reads from the values of the current position.
 */
#include "sim/chips/max1160x.h"

namespace tavik::sim {

bool Max1160x::on_write(const uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i)
        (data[i] & 0x80 ? setups : configs).push_back(data[i]);
    return true;
}

bool Max1160x::on_read(uint8_t* data, size_t len) {
    read_lengths.push_back(len);
    const size_t pos = position ? static_cast<size_t>(position()) : 0;
    // A position outside the table, negative ones included, falls back to entry 0, which must
    // exist.
    const std::vector<uint8_t>& now = values[pos < values.size() ? pos : 0];
    for (size_t i = 0; i < len; ++i)
        data[i] = i < now.size() ? now[i] : 0;
    return true;
}

}  // namespace tavik::sim
