/*
 * Turns bus transfers into register accesses: on_write() picks a command and may store a value,
 * on_read() answers the value of the command last picked. place_ leads from a command to its
 * register, and the register to its values in a shared pool by index. The command and the transfer
 * flags carry over from one call to the next, so on_stop() has to end each transfer: it runs a
 * pending send-byte and resets what decides the PEC of the next read.
 */
#include "sim/chips/smbus_chip.h"

#include <algorithm>

namespace tavik::sim {

uint8_t smbus_pec(const std::vector<uint8_t>& bytes) {
    uint8_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= b;
        // A set top bit falls out in the shift and folds in 0x07, so the single byte 0x01 gives
        // 0x07.
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

uint32_t SmbusChip::take_values(size_t count) {
    if (values_.empty())
        values_.reserve(16);
    const auto first = static_cast<uint32_t>(values_.size());
    // Growing may move the whole pool, so registers keep indexes, and a Value reference taken
    // before this is no longer valid.
    values_.resize(values_.size() + count);
    return first;
}

void SmbusChip::grow(Reg& r, size_t count) {
    if (count <= r.count)
        return;
    // The old entries stay in the pool unused. One value at index 3 of a pool of 5, grown to 4,
    // moves to index 5 and the pool ends at 9.
    const uint32_t first = take_values(count);
    for (uint32_t i = 0; i < r.count; ++i)
        values_[first + i] = std::move(values_[r.first + i]);
    r.first = first;
    r.count = static_cast<uint32_t>(count);
}

void SmbusChip::add_register(uint8_t cmd, Kind kind, unsigned flags) {
    const size_t count = flags & paged ? static_cast<size_t>(std::max(pages_, 1)) : 1;
    // Fresh values even for a known command, so declaring one again clears it.
    Reg r{kind, flags, take_values(count), static_cast<uint32_t>(count)};
    if (Reg* existing = find(cmd)) {
        *existing = r;
        return;
    }
    if (regs_.empty())
        regs_.reserve(16);
    regs_.push_back(r);
    place_[cmd] = static_cast<uint16_t>(regs_.size());
}

void SmbusChip::set_pages(int pages) {
    pages_ = pages < 1 ? 1 : pages;
    // Shrinking keeps the values past the new count in the pool, out of reach.
    for (Reg& r : regs_)
        if (r.flags & paged) {
            grow(r, static_cast<size_t>(pages_));
            r.count = static_cast<uint32_t>(pages_);
        }
    // PAGE needs a register so that find() accepts the command, and it replaces one declared at
    // 0x00 before; its readable value is page_.
    Reg page{Kind::byte, 0, take_values(1), 1};
    if (Reg* existing = find(kPage)) {
        *existing = page;
        return;
    }
    regs_.push_back(page);
    place_[kPage] = static_cast<uint16_t>(regs_.size());
}

SmbusChip::Reg* SmbusChip::find(uint8_t cmd) {
    return place_[cmd] ? &regs_[place_[cmd] - 1u] : nullptr;
}

const SmbusChip::Reg* SmbusChip::find(uint8_t cmd) const {
    return place_[cmd] ? &regs_[place_[cmd] - 1u] : nullptr;
}

SmbusChip::Value& SmbusChip::value_of(Reg& r, int page) {
    size_t i = (r.flags & paged) ? static_cast<size_t>(page) : 0;
    // A page not there yet is made: page 3 of a paged register grows it to 4 values.
    grow(r, i + 1);
    return values_[r.first + i];
}

const SmbusChip::Value* SmbusChip::value_of(const Reg& r, int page) const {
    size_t i = (r.flags & paged) ? static_cast<size_t>(page) : 0;
    return i < r.count ? &values_[r.first + i] : nullptr;
}

void SmbusChip::set(uint8_t cmd, uint32_t value, int page) {
    if (Reg* r = find(cmd))
        value_of(*r, page).num = value;
}

void SmbusChip::set_block(uint8_t cmd, const std::vector<uint8_t>& bytes, int page) {
    if (Reg* r = find(cmd))
        value_of(*r, page).bytes = bytes;
}

uint32_t SmbusChip::get(uint8_t cmd, int page) const {
    if (pages_ > 0 && cmd == kPage)
        return static_cast<uint32_t>(page_);
    const Reg* r = find(cmd);
    const Value* v = r ? value_of(*r, page) : nullptr;
    return v ? v->num : 0;
}

std::vector<uint8_t> SmbusChip::block(uint8_t cmd, int page) const {
    const Reg* r = find(cmd);
    const Value* v = r ? value_of(*r, page) : nullptr;
    return v ? v->bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> SmbusChip::response(const Reg& r, const Value& v) const {
    switch (r.kind) {
    case Kind::byte:
        return {static_cast<uint8_t>(v.num)};
    case Kind::word:
        return {static_cast<uint8_t>(v.num), static_cast<uint8_t>(v.num >> 8)};
    case Kind::word_msb_first:
        return {static_cast<uint8_t>(v.num >> 8), static_cast<uint8_t>(v.num)};
    case Kind::block: {
        std::vector<uint8_t> out{static_cast<uint8_t>(v.bytes.size())};
        out.insert(out.end(), v.bytes.begin(), v.bytes.end());
        return out;
    }
    case Kind::send_byte:
        break;
    }
    return {};
}

bool SmbusChip::on_write(const uint8_t* data, size_t len) {
    if (len == 0)
        return true;
    uint8_t cmd = data[0];
    Reg* r = find(cmd);
    if (!r)
        return false;  // an unsupported command is NAKed on its command byte
    cmd_ = cmd;
    cmd_in_transfer_ = true;
    // A lone command byte may open a read or be a send-byte; on_read() clears the flag, on_stop()
    // acts on it.
    pending_send_ = len == 1;
    if (len == 1)
        return true;
    if (r->kind == Kind::send_byte || (r->flags & read_only))
        return false;
    size_t size = 0;
    switch (r->kind) {
    case Kind::byte:
        size = 1;
        break;
    case Kind::word:
    case Kind::word_msb_first:
        size = 2;
        break;
    case Kind::block:
        size = 1u + data[1];
        break;
    case Kind::send_byte:
        break;
    }
    // The length must fit without or with a PEC: a block counting 4 bytes has size 5 and takes 6
    // or 7 bytes in all.
    if (len != 1 + size && len != 2 + size)
        return false;
    if (len == 2 + size) {
        // The PEC also covers the address byte, which is not in data: address 0x48 counts as 0x90.
        std::vector<uint8_t> wire{static_cast<uint8_t>(addr_ << 1)};
        wire.insert(wire.end(), data, data + len - 1);
        if (smbus_pec(wire) != data[len - 1]) {
            ++pec_errors_;
            return false;
        }
    }
    std::vector<uint8_t> value(data + 1, data + 1 + size);
    if (r->kind == Kind::block)
        value.erase(value.begin());
    if (pages_ > 0 && cmd == kPage) {
        if (value[0] >= pages_)
            return false;
        page_ = value[0];
    } else if (!on_store(page_, cmd, value)) {
        return false;
    }
    // Looked up after on_store(), whose own set() calls may move the pool.
    Value& v = value_of(*r, page_);
    switch (r->kind) {
    case Kind::byte:
        v.num = value[0];
        break;
    case Kind::word:
        v.num = value[0] | (value[1] << 8);
        break;
    case Kind::word_msb_first:
        v.num = (value[0] << 8) | value[1];
        break;
    default:
        v.bytes = value;
        break;
    }
    writes_.push_back({page_, cmd, value});
    return true;
}

bool SmbusChip::on_read(uint8_t* data, size_t len) {
    pending_send_ = false;
    Reg* r = find(cmd_);
    if (!r || r->kind == Kind::send_byte)
        return false;
    Value& v = value_of(*r, page_);
    std::vector<uint8_t> out = response(*r, v);
    if (pages_ > 0 && cmd_ == kPage)
        out = {static_cast<uint8_t>(page_)};
    // A master that reads one byte past the value asks for the PEC, which covers the
    // command phase too when the command went out in this transfer.
    std::vector<uint8_t> wire;
    if (cmd_in_transfer_)
        wire = {static_cast<uint8_t>(addr_ << 1), cmd_};
    wire.push_back(static_cast<uint8_t>(addr_ << 1 | 1));
    wire.insert(wire.end(), out.begin(), out.end());
    // A word read of 2 bytes gets the value alone, one of 3 the PEC too, and bytes past that are
    // 0xFF.
    out.push_back(smbus_pec(wire));
    for (size_t i = 0; i < len; ++i)
        data[i] = i < out.size() ? out[i] : 0xFF;
    // Cleared only after the answer is built, and as a whole, however few bytes were read.
    if (r->flags & clear_on_read)
        v = Value{};
    return true;
}

void SmbusChip::on_stop() {
    // Only the stop proves that no read followed the command byte. The command is logged first, so
    // on_command() finds it in writes().
    if (pending_send_) {
        Reg* r = find(cmd_);
        if (r && r->kind == Kind::send_byte) {
            writes_.push_back({page_, cmd_, {}});
            on_command(page_, cmd_);
        }
    }
    pending_send_ = false;
    cmd_in_transfer_ = false;
}

}  // namespace tavik::sim
