#pragma once

// FRU EEPROM images for tests, written byte by byte from the layout description of the
// EEPROMs: block headers, the "ORVN" base block and its entry list, the legacy two-block
// layout and the ONIE TlvInfo envelope. Field offsets are given by the caller as the layout
// lists them; nothing here uses the product's format table, so a wrong table entry shows
// up as a wrong decode instead of passing its own test.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavik::sim {

using FruBytes = std::vector<uint8_t>;

// One block of the own layout: an 8-byte header (big-endian L = size - 2, major, minor,
// type, one spare byte, two unused bytes) followed by field bytes at offsets counted from
// the first header byte. Bytes no field covers are 0.
class FruBlock {
public:
    FruBlock(uint8_t type, uint8_t minor, uint32_t size, uint8_t major = 0);

    FruBlock& text(uint32_t offset, uint32_t size, const std::string& s);  // zero-padded
    FruBlock& be(uint32_t offset, uint32_t size, uint64_t value);
    FruBlock& le(uint32_t offset, uint32_t size, uint64_t value);
    FruBlock& raw(uint32_t offset, const FruBytes& bytes);
    // Corrupt headers: the size field written, independent of the bytes carried.
    FruBlock& header_size(uint32_t size);
    FruBlock& header_type(uint8_t type);

    uint8_t type() const { return bytes_[4]; }
    const FruBytes& bytes() const { return bytes_; }

private:
    FruBytes bytes_;
};

// The base block: header (major 1, type 0), "ORVN", then one (start / 16, type) pair per
// entry. `size` 0 means 12 + 2 * entries.
FruBytes fru_base_block(const std::vector<std::pair<uint8_t, uint8_t>>& entries, uint32_t size = 0,
                        const std::string& sanity = "ORVN", uint8_t major = 1);

// A plain EEPROM in the own layout: the base block at 0, then each block at the next
// 16-byte boundary, listed in order. The rest is `fill` up to `image_size`.
FruBytes fru_own_image(const std::vector<FruBlock>& blocks, size_t image_size = 512, uint8_t fill = 0xFF);

// The legacy layout: the board block (type 0xFD, leading size bytes 00 82 and the bytes
// 00 01 behind them) at 0 and the boot block (0xFE) at 256.
FruBytes fru_legacy_image(const FruBytes& board, const FruBytes& boot, size_t image_size = 1024);
// A legacy block: its two leading bytes give L = size - 2; fields at the given offsets.
FruBlock fru_legacy_block(uint8_t type, uint32_t size);

// An ONIE TlvInfo EEPROM (1024 bytes): "TlvInfo\0", version, total length, the TLVs in
// `before`, then the own layout split over vendor-extension TLVs (type 0xFD, length,
// 4-byte enterprise number): the base block in the first, each block in one more, every
// piece padded to 16 bytes so that the base block's entries reach their blocks; then the
// CRC-32 TLV (0xFE).
struct OnieTlv {
    uint8_t type;
    FruBytes value;
};
FruBytes fru_onie_image(const std::vector<FruBlock>& blocks, const std::vector<OnieTlv>& before = {},
                        uint32_t enterprise = 0x00008D3B);
// A TlvInfo header with the given TLV area, padded to 1024 bytes with 0xFF.
FruBytes onie_envelope(const FruBytes& tlv_area, uint8_t version = 1, int total_len = -1);

// Two hexadecimal digits per byte, no separators.
std::string fru_hex_text(const FruBytes& image, bool upper = false);

}  // namespace tavik::sim
