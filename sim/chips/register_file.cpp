// The register file behind EEPROMs and the EEPROM sizes by part name (declared in sim/sim_host.h).

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "sim/sim_host.h"

namespace tavik::sim {

// The offset width is held to 0 to 4 bytes and the size to at least 1, so the modulo by the memory
// size never divides by zero.
RegisterFile::RegisterFile(int width, size_t size, uint8_t fill)
    : width_(width < 0 ? 0 : (width > 4 ? 4 : width)), size_(size == 0 ? 1 : size), fill_(fill) {}

// The memory is allocated and filled on first use; get() is const and comes through here as well.
std::vector<uint8_t>& RegisterFile::bytes() const {
    if (mem_.empty())
        mem_.assign(size_, fill_);
    return mem_;
}

bool RegisterFile::on_write(const uint8_t* data, size_t len) {
    std::vector<uint8_t>& mem = this->bytes();
    size_t i = 0;
    // Width 0 means the device has no offset bytes: each write starts storing at 0, and so does
    // each read.
    if (width_ == 0) {
        pointer_ = 0;
    } else if (len > 0) {
        uint64_t offset = 0;
        // Offset bytes come most significant first: 0x01, 0xF0 is 0x1F0, which a 256-byte memory
        // wraps to 0xF0. A write shorter than the width uses the bytes it has.
        for (; i < len && i < static_cast<size_t>(width_); ++i)
            offset = (offset << 8) | data[i];
        pointer_ = static_cast<uint32_t>(offset % mem.size());
    }
    // Without data bytes this loop does nothing, and the write has just set the pointer for a
    // following read.
    for (; i < len; ++i) {
        mem[pointer_] = data[i];
        pointer_ = static_cast<uint32_t>((pointer_ + 1) % mem.size());
    }
    if (width_ == 0)
        pointer_ = 0;
    return true;
}

bool RegisterFile::on_read(uint8_t* data, size_t len) {
    std::vector<uint8_t>& mem = this->bytes();
    if (width_ == 0)
        pointer_ = 0;
    // Most reads stay clear of the end, where the pointer wraps.
    if (pointer_ + len < mem.size()) {
        // The test is strict, so a read that ends exactly on the last byte takes the loop below,
        // which wraps the pointer to 0. The pointer therefore stays below the memory size.
        std::copy_n(mem.begin() + pointer_, len, data);
        pointer_ += static_cast<uint32_t>(len);
        if (width_ == 0)
            pointer_ = 0;
        return true;
    }
    for (size_t i = 0; i < len; ++i) {
        data[i] = mem[pointer_];
        pointer_ = static_cast<uint32_t>((pointer_ + 1) % mem.size());
    }
    if (width_ == 0)
        pointer_ = 0;
    return true;
}

void RegisterFile::set(uint32_t offset, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t>& mem = this->bytes();
    if (offset + bytes.size() <= mem.size()) {
        std::copy(bytes.begin(), bytes.end(), mem.begin() + offset);
        return;
    }
    // Bytes past the end continue at 0: three bytes at offset 254 of 256 land at 254, 255 and 0.
    for (size_t i = 0; i < bytes.size(); ++i)
        mem[(offset + i) % mem.size()] = bytes[i];
}

std::vector<uint8_t> RegisterFile::get(uint32_t offset, size_t len) const {
    std::vector<uint8_t>& mem = this->bytes();
    std::vector<uint8_t> out(len);
    for (size_t i = 0; i < len; ++i)
        out[i] = mem[(offset + i) % mem.size()];
    return out;
}

// Returns null for a name it cannot size. Case does not matter, and what follows the digits is
// ignored, so "at24c256b" counts as 256.
std::shared_ptr<RegisterFile> make_eeprom(const std::string& type) {
    std::string name;
    for (char c : type)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t digits = std::string::npos;
    for (const char* prefix : {"AT24C", "24LC", "24AA", "24C"}) {
        std::string p(prefix);
        if (name.compare(0, p.size(), p) == 0) {
            digits = p.size();
            break;
        }
    }
    if (digits == std::string::npos || digits >= name.size())
        return nullptr;
    size_t end = digits;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
        ++end;
    if (end == digits || end - digits > 4)
        return nullptr;
    unsigned long kbit = std::strtoul(name.substr(digits, end - digits).c_str(), nullptr, 10);
    // The capacity must be a power of two from 1 to 512 kbit. One kbit is 128 bytes, so 256 gives
    // 32768 bytes with two offset bytes, and 2 gives 256 bytes with one.
    if (kbit == 0 || kbit > 512 || (kbit & (kbit - 1)) != 0)
        return nullptr;
    // The 24LC04 really takes one offset byte and a block bit in the address; the chassis
    // software addresses it with two offset bytes like the larger parts, so it is modelled so.
    return std::make_shared<RegisterFile>(kbit <= 2 ? 1 : 2, kbit * 128);
}

}  // namespace tavik::sim
