/*
 * Builds byte images of FRU data in memory: single blocks with a big-endian size header, a base
 * block that lists where they lie, and whole images in three forms. A caller fills blocks through
 * chained setters, then hands them to an image function. The own and ONIE images share one layout
 * routine, so their base block entries agree; the ONIE form cuts that layout into TLVs and seals
 * it with a CRC. The legacy form takes ready-made bytes and has no base block.
 */
#include "sim/fru_builder.h"

#include <algorithm>
#include <stdexcept>

namespace tavik::sim {

namespace {

constexpr size_t kOnieSize = 1024;
constexpr size_t kOnieHeader = 11;

// Drops the bits of the value above the field: 300 in two bytes gives 01 2C. A field that runs
// past the buffer throws through at().
void put_be(FruBytes& b, size_t offset, size_t size, uint64_t value) {
    for (size_t i = 0; i < size; ++i)
        b.at(offset + size - 1 - i) = static_cast<uint8_t>(value >> (8 * i));
}

size_t align16(size_t n) {
    return (n + 15) / 16 * 16;
}

// ONIE's checksum: the IEEE 802.3 CRC-32.
uint32_t crc32(const uint8_t* data, size_t len) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        // Bitwise, low bit first: 0u - (crc & 1u) is all ones when the bit shifted out is 1, so
        // the polynomial is applied just then.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

using BaseEntries = std::vector<std::pair<uint8_t, uint8_t>>;

// The own layout: the blocks follow the base block one after the other, each at a multiple
// of 16 bytes. Answers the base block's entries; `starts` receives each block's offset and
// the return of `end` the first offset after the last block.
BaseEntries own_layout(const std::vector<FruBlock>& blocks, std::vector<size_t>& starts, size_t& end) {
    BaseEntries entries;
    // The base block takes 12 bytes plus 2 per entry: three blocks give 18, so the first one
    // starts at 32 and its entry holds 2.
    size_t at = align16(12 + 2 * blocks.size());
    for (const auto& blk : blocks) {
        starts.push_back(at);
        // Offsets are stored in units of 16 in one byte, so 4080 is the highest start an entry can
        // express.
        entries.emplace_back(static_cast<uint8_t>(at / 16), blk.type());
        at = align16(at + blk.bytes().size());
    }
    end = at;
    return entries;
}

}  // namespace

// At least 8 bytes are allocated so the header writes stay in bounds, while the size field still
// follows the requested size.
FruBlock::FruBlock(uint8_t type, uint8_t minor, uint32_t size, uint8_t major)
    : bytes_(std::max<uint32_t>(size, 8)) {
    header_size(size);
    bytes_[2] = major;
    bytes_[3] = minor;
    bytes_[4] = type;
}

// Cuts a longer string at the field's end and zero-pads a shorter one; a string that fills the
// field gets no terminator.
FruBlock& FruBlock::text(uint32_t offset, uint32_t size, const std::string& s) {
    for (uint32_t i = 0; i < size; ++i)
        bytes_.at(offset + i) = i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
    return *this;
}

FruBlock& FruBlock::be(uint32_t offset, uint32_t size, uint64_t value) {
    put_be(bytes_, offset, size, value);
    return *this;
}

FruBlock& FruBlock::le(uint32_t offset, uint32_t size, uint64_t value) {
    for (uint32_t i = 0; i < size; ++i)
        bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    return *this;
}

// Grows the block if needed but leaves the size field alone; call header_size() afterwards if it
// must match.
FruBlock& FruBlock::raw(uint32_t offset, const FruBytes& bytes) {
    if (offset + bytes.size() > bytes_.size())
        bytes_.resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
    return *this;
}

FruBlock& FruBlock::header_size(uint32_t size) {
    // The stored size excludes its own two bytes: 32 is written as 00 1E.
    put_be(bytes_, 0, 2, static_cast<uint16_t>(size - 2));
    return *this;
}

FruBlock& FruBlock::header_type(uint8_t type) {
    bytes_[4] = type;
    return *this;
}

FruBytes fru_base_block(const std::vector<std::pair<uint8_t, uint8_t>>& entries, uint32_t size,
                        const std::string& sanity, uint8_t major) {
    const uint32_t natural = 12 + 2 * static_cast<uint32_t>(entries.size());
    if (size == 0)
        size = natural;
    // A size below the natural one changes just the size field, so the entries still fit; a larger
    // one adds zero bytes at the end.
    FruBytes b(std::max(size, natural), 0);
    put_be(b, 0, 2, size - 2);
    b[2] = major;
    b[3] = 1;
    b[4] = 0;
    for (size_t i = 0; i < 4; ++i)
        b[8 + i] = i < sanity.size() ? static_cast<uint8_t>(sanity[i]) : 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        b[12 + 2 * i] = entries[i].first;
        b[13 + 2 * i] = entries[i].second;
    }
    return b;
}

FruBytes fru_own_image(const std::vector<FruBlock>& blocks, size_t image_size, uint8_t fill) {
    std::vector<size_t> starts;
    size_t end = 0;
    const BaseEntries entries = own_layout(blocks, starts, end);
    // The fill also shows in the alignment gaps between blocks. An image_size too small for the
    // blocks is raised to their end.
    FruBytes image(std::max(image_size, end), fill);
    const FruBytes base = fru_base_block(entries);
    std::copy(base.begin(), base.end(), image.begin());
    for (size_t i = 0; i < blocks.size(); ++i)
        std::copy(blocks[i].bytes().begin(), blocks[i].bytes().end(), image.begin() + starts[i]);
    return image;
}

FruBlock fru_legacy_block(uint8_t type, uint32_t size) {
    FruBlock b(type, 0, size);
    b.raw(2, {0, 0, 0, 0, 0, 0});  // no real header behind the size bytes
    return b;
}

FruBytes fru_legacy_image(const FruBytes& board, const FruBytes& boot, size_t image_size) {
    FruBytes image(std::max<size_t>(image_size, 256 + boot.size()), 0xFF);
    // Board bytes go in first, so the marker overwrites their first four bytes and boot overwrites
    // whatever reaches offset 256.
    std::copy(board.begin(), board.end(), image.begin());
    // The legacy layout is recognised by these four bytes at 0.
    image[0] = 0x00;
    image[1] = 0x82;
    image[2] = 0x00;
    image[3] = 0x01;
    std::copy(boot.begin(), boot.end(), image.begin() + 256);
    return image;
}

FruBytes onie_envelope(const FruBytes& tlv_area, uint8_t version, int total_len) {
    FruBytes image(kOnieSize, 0xFF);
    const char magic[8] = {'T', 'l', 'v', 'I', 'n', 'f', 'o', '\0'};
    std::copy(magic, magic + 8, image.begin());
    image[8] = version;
    // A negative total_len means the real length; any other value is written as given, so the
    // header can disagree with the area.
    const size_t total = total_len < 0 ? tlv_area.size() : static_cast<size_t>(total_len);
    put_be(image, 9, 2, total);
    if (kOnieHeader + tlv_area.size() > kOnieSize)
        throw std::length_error("ONIE TLV area too long");
    std::copy(tlv_area.begin(), tlv_area.end(), image.begin() + kOnieHeader);
    return image;
}

FruBytes fru_onie_image(const std::vector<FruBlock>& blocks, const std::vector<OnieTlv>& before,
                        uint32_t enterprise) {
    FruBytes area;
    for (const auto& tlv : before) {
        area.push_back(tlv.type);
        area.push_back(static_cast<uint8_t>(tlv.value.size()));
        area.insert(area.end(), tlv.value.begin(), tlv.value.end());
    }
    // Pieces of the own layout; entry i of the base block points at the sum of the padded
    // pieces before block i, counted from the base block.
    std::vector<FruBytes> pieces;
    std::vector<size_t> starts;
    size_t end = 0;
    FruBytes base = fru_base_block(own_layout(blocks, starts, end));
    // Padding must match own_layout's rounding, or the base block's offsets would miss the joined
    // pieces.
    base.resize(align16(base.size()), 0);
    pieces.push_back(base);
    for (const auto& blk : blocks) {
        FruBytes p = blk.bytes();
        p.resize(align16(p.size()), 0);
        pieces.push_back(p);
    }
    for (const auto& p : pieces) {
        // The length byte also counts the 4 enterprise bytes; as pieces are multiples of 16, the
        // largest that fits is 240.
        if (p.size() + 4 > 255)
            throw std::length_error("FRU block too long for one ONIE TLV");
        area.push_back(0xFD);
        area.push_back(static_cast<uint8_t>(p.size() + 4));
        for (int i = 3; i >= 0; --i)
            area.push_back(static_cast<uint8_t>(enterprise >> (8 * i)));
        area.insert(area.end(), p.begin(), p.end());
    }
    // The CRC TLV ends the area; its value covers every byte before it.
    area.push_back(0xFE);
    area.push_back(4);
    const size_t crc_at = kOnieHeader + area.size();
    // The four zero bytes hold the CRC's place so that the envelope's total length, itself under
    // the CRC, already counts them.
    area.insert(area.end(), 4, 0);
    FruBytes image = onie_envelope(area);
    put_be(image, crc_at, 4, crc32(image.data(), crc_at));
    return image;
}

std::string fru_hex_text(const FruBytes& image, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(image.size() * 2);
    for (uint8_t b : image) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

}  // namespace tavik::sim
