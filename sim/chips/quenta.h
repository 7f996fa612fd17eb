#pragma once

// QUENTA management microcontroller: 31 blocks addressed by their number as a one-byte
// register offset. A read answers the block's bytes and a checksum that brings the bytes read
// to a sum of 0; a write carries the block's bytes and a checksum that brings the block
// number, the bytes and itself to 0, and a wrong one is refused. Block 2 holds the flags of
// the changed fields in its bytes 1 to 3.

#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class QuentaChip : public I2cChip {
public:
    static constexpr int kBlocks = 31;

    // A block's data, without the checksum; a read longer than the data answers zeros.
    void set_block(uint8_t block, const std::vector<uint8_t>& bytes);
    void set_text(uint8_t block, const std::string& text);
    std::vector<uint8_t> block(uint8_t block) const;
    // Reads of the block answer a checksum one off.
    void corrupt(uint8_t block, bool on = true);

    // Writes as they arrived: the block number, then the bytes with the checksum.
    std::vector<std::vector<uint8_t>> writes() const;
    int refused_writes() const;
    // The block numbers of the reads, in order.
    std::vector<uint8_t> reads() const;

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;

private:
    mutable std::mutex mu_;
    std::array<std::vector<uint8_t>, kBlocks> blocks_;
    std::set<uint8_t> corrupt_;
    std::vector<std::vector<uint8_t>> writes_;
    std::vector<uint8_t> reads_;
    int refused_ = 0;
    uint8_t pointer_ = 0;
};

}  // namespace tavik::sim
