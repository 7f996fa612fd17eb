/*
 * Holds blocks of bytes behind a pointer that a write's first byte moves. A one-byte write selects
 * the block for the next read, and a longer one also replaces its data if the checksum holds. Bus
 * transfers and accessors all work under mu_.
 */
#include "sim/chips/quenta.h"

#include <algorithm>

#include "sim/bounded_log.h"

namespace tavik::sim {

namespace {
constexpr size_t kLogLimit = 10'000;
}  // namespace

void QuentaChip::set_block(uint8_t block, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mu_);
    blocks_.at(block) = bytes;
}

void QuentaChip::set_text(uint8_t block, const std::string& text) {
    // No lock here: set_block takes mu_, which is not recursive.
    set_block(block, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> QuentaChip::block(uint8_t block) const {
    std::lock_guard lock(mu_);
    return blocks_.at(block);
}

void QuentaChip::corrupt(uint8_t block, bool on) {
    std::lock_guard lock(mu_);
    if (on)
        corrupt_.insert(block);
    else
        corrupt_.erase(block);
}

std::vector<std::vector<uint8_t>> QuentaChip::writes() const {
    std::lock_guard lock(mu_);
    return writes_;
}

int QuentaChip::refused_writes() const {
    std::lock_guard lock(mu_);
    return refused_;
}

std::vector<uint8_t> QuentaChip::reads() const {
    std::lock_guard lock(mu_);
    return reads_;
}

bool QuentaChip::on_write(const uint8_t* data, size_t len) {
    std::lock_guard lock(mu_);
    if (len == 0 || data[0] >= kBlocks)
        return false;
    // Moved before the checksum test, so a refused write still selects its block.
    pointer_ = data[0];
    if (len == 1)
        return true;  // the register phase of a read
    detail::push_bounded(writes_, std::vector<uint8_t>(data, data + len), kLogLimit);
    unsigned sum = 0;
    for (size_t i = 0; i < len; ++i)
        sum += data[i];
    // Block 2 with the byte 0x10 needs checksum 0xEE: 0x02 + 0x10 + 0xEE = 0x100.
    if (sum & 0xFF) {
        ++refused_;
        return false;
    }
    blocks_[pointer_].assign(data + 1, data + len - 1);
    return true;
}

bool QuentaChip::on_read(uint8_t* data, size_t len) {
    std::lock_guard lock(mu_);
    detail::push_bounded(reads_, uint8_t(pointer_), kLogLimit);
    std::fill(data, data + len, 0);
    if (len == 0)
        return true;
    const std::vector<uint8_t>& b = blocks_[pointer_];
    // The last byte read is kept for the checksum, so a block of n bytes needs a read of n + 1.
    std::copy_n(b.begin(), std::min(b.size(), len - 1), data);
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < len; ++i)
        sum += data[i];
    // Data 0x10, 0x20 gives 0xD0; a sum of 0 gives 0x100, which the cast turns into 0.
    data[len - 1] = static_cast<uint8_t>(0x100 - (sum & 0xFF) + (corrupt_.count(pointer_) ? 1 : 0));
    return true;
}

}  // namespace tavik::sim
