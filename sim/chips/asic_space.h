#pragma once

// A switch ASIC's register space on its I2C slave: byte addresses reached behind a 4-byte
// offset (most significant byte first, advancing after each byte), held sparsely because the
// space is large and only a few words are ever read. A byte never set reads 0.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class AsicSpace : public I2cChip {
public:
    // Big-endian 32-bit words from `addr` on.
    void set_words(uint32_t addr, const std::vector<uint32_t>& words);
    uint8_t byte(uint32_t addr) const;

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;

private:
    // In pages of 256 bytes by address / 256, a page made zero at its first byte: an ASIC's
    // few words sit on two pages.
    std::map<uint32_t, std::array<uint8_t, 256>> pages_;
    void set_byte(uint32_t addr, uint8_t value) { pages_[addr >> 8][addr & 0xFF] = value; }
    uint32_t pointer_ = 0;
};

}  // namespace tavik::sim
