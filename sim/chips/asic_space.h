#pragma once

// A switch ASIC's register space on its I2C slave: byte addresses reached behind a 4-byte
// offset (most significant byte first, advancing after each byte), held sparsely because the
// space is large and only a few words are ever read. A byte never set reads 0.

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
    std::map<uint32_t, uint8_t> bytes_;
    uint32_t pointer_ = 0;
};

}  // namespace tavik::sim
