/*
 * Keeps bytes in sparse pages and moves them through one pointer shared by writes and reads.
 */
#include "sim/chips/asic_space.h"

namespace tavik::sim {

void AsicSpace::set_words(uint32_t addr, const std::vector<uint32_t>& words) {
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            set_byte(addr++, static_cast<uint8_t>(w >> shift));
}

uint8_t AsicSpace::byte(uint32_t addr) const {
    // Uses find rather than operator[], so a read creates no page.
    auto it = pages_.find(addr >> 8);
    return it == pages_.end() ? 0 : it->second[addr & 0xFF];
}

bool AsicSpace::on_write(const uint8_t* data, size_t len) {
    size_t i = 0;
    // A write under four bytes carries no offset; its bytes are data for the current pointer.
    if (len >= 4) {
        pointer_ = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 8) | data[3];
        i = 4;
    }
    for (; i < len; ++i)
        set_byte(pointer_++, data[i]);
    return true;
}

bool AsicSpace::on_read(uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i)
        data[i] = byte(pointer_++);
    return true;
}

}  // namespace tavik::sim
