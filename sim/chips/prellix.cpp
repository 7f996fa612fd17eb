/*
 * Plays the device's side of a two-step exchange: on_write checks a request frame, carries it out
 * and leaves one finished answer in pending_, which the next on_read hands out and drops. A frame
 * of the wrong shape returns false and leaves no answer. A well-formed frame with a bad CRC is
 * answered with the checksum status and has no other effect than the count. The logs and counters
 * are guarded by mu_, and their accessors return copies taken under it.
 */
#include "sim/chips/prellix.h"

#include <algorithm>

#include "sim/bounded_log.h"

namespace tavik::sim {

namespace {

constexpr size_t kRequestLogLimit = 10'000;

// The CRC travels low byte first: 0x2189 has to arrive as 0x89, 0x21.
bool crc_ok(const uint8_t* bytes, size_t covered, const uint8_t* crc) {
    const uint16_t want = PrellixChip::crc16(bytes, covered);
    return crc[0] == (want & 0xFF) && crc[1] == (want >> 8);
}

}  // namespace

PrellixChip::PrellixChip() = default;

uint16_t PrellixChip::crc16(const uint8_t* bytes, size_t len) {
    // Starting from 0 means leading zero bytes leave the CRC at 0. The nine ASCII digits 1 to 9
    // give 0x2189, a handy check after a change here.
    uint16_t crc = 0;
    for (size_t i = 0; i < len; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

std::vector<PrellixChip::Request> PrellixChip::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}
int PrellixChip::interleaves() const {
    std::lock_guard lock(mu_);
    return interleaves_;
}
int PrellixChip::bad_request_crcs() const {
    std::lock_guard lock(mu_);
    return bad_crcs_;
}
std::vector<uint8_t> PrellixChip::stop_values() const {
    std::lock_guard lock(mu_);
    return stop_values_;
}
int PrellixChip::start_inits() const {
    std::lock_guard lock(mu_);
    return start_inits_;
}
int PrellixChip::uninits() const {
    std::lock_guard lock(mu_);
    return uninits_;
}

void PrellixChip::answer(std::vector<uint8_t> frame) {
    const size_t covered = frame.size();
    // The XOR alters both CRC bytes, so the mismatch is certain whatever the frame holds.
    const uint16_t crc = static_cast<uint16_t>(crc16(frame.data(), covered) ^ (wrong_crc ? 0x5A5A : 0));
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    pending_ = std::move(frame);
    has_pending_ = true;
}

std::vector<uint8_t> PrellixChip::status_answer(uint8_t status) const {
    return {status};
}

std::vector<uint8_t> PrellixChip::read_answer(uint8_t status, const std::vector<uint8_t>& data,
                                              size_t asked) const {
    // A non-zero status sends no data. Otherwise the answer is cut to what the block holds, so
    // asking for 16 bytes of a 4-byte block gives count 4 and 4 bytes.
    const size_t n = status ? 0 : std::min(asked, data.size());
    std::vector<uint8_t> frame(2 + n);
    frame[0] = status;
    // claimed_count changes just this byte; the data and the frame length stay as they are.
    frame[1] = static_cast<uint8_t>(claimed_count >= 0 ? claimed_count : int(n));
    std::copy_n(data.begin(), n, frame.begin() + 2);
    return frame;
}

bool PrellixChip::on_write(const uint8_t* data, size_t len) {
    std::lock_guard lock(mu_);
    if (len == 0)
        return true;
    // Logged before the checks, so malformed and bad-CRC frames appear in requests() too.
    detail::push_bounded(requests_, Request{std::vector<uint8_t>(data, data + len)}, kRequestLogLimit);
    if (has_pending_)
        ++interleaves_;  // the answer of the request before was never read
    // The old answer is dropped before the command is looked at, so even a refused frame discards
    // it.
    has_pending_ = false;
    const uint8_t cmd = data[0];
    // Counts a bad CRC and returns true for it; the caller then picks the answer's shape, since
    // reads carry a count byte after the status and the other commands do not.
    auto refused = [&](bool crc_good) {
        if (crc_good)
            return false;
        ++bad_crcs_;
        return true;
    };
    switch (cmd) {
    case 0x00: {  // FRU read: code, offset (3), length, CRC over the code and two offset bytes
        if (len != 8 || data[1] != 6)
            return false;
        if (refused(crc_ok(data + 1, 3, data + 6))) {
            answer(read_answer(kChecksumStatus, {}, 0));
            return true;
        }
        // The offset is sent low byte first: 0x10, 0x01, 0x00 means 0x000110. The CRC check above
        // does not take in the third offset byte or the length.
        const size_t offset = data[2] | (data[3] << 8) | (data[4] << 16);
        std::vector<uint8_t> area;
        // An offset at or past the end leaves the area empty, which is answered with status 0 and
        // count 0.
        if (offset < fru.size())
            area.assign(fru.begin() + static_cast<long>(offset), fru.end());
        answer(read_answer(0, area, data[5]));
        return true;
    }
    case 0x01: {  // block read: block, length, CRC
        if (len != 5)
            return false;
        if (refused(crc_ok(data, 3, data + 3))) {
            answer(read_answer(kChecksumStatus, {}, 0));
            return true;
        }
        // The index is one byte and there are 256 blocks, so it cannot run out of range.
        const Block& b = blocks[data[1]];
        answer(read_answer(b.status, b.data, data[2]));
        return true;
    }
    case 0x02:
    case 0x03: {  // message: [block], payload length, payload, CRC; block 0 has no block byte
        if (len < 4)
            return false;
        size_t at = 1;
        uint8_t block = 0;
        // With a block byte the frame is command, block, length, payload and two CRC bytes, so
        // data[2] + 5 must equal len. For 02 07 02 AA BB plus CRC, 2 + 5 = 7 matches and the block
        // is 7; otherwise data[1] is the length and the block stays 0.
        if (len >= 5 && data[1] != 0 && size_t(data[2]) + 5 == len)
            block = data[at++];
        const size_t n = data[at++];
        // This exact match keeps the CRC check and the payload copy inside the received frame.
        if (at + n + 2 != len)
            return false;
        if (refused(crc_ok(data, at + n, data + at + n))) {
            answer(status_answer(kChecksumStatus));
            return true;
        }
        if (cmd == 0x02) {
            blocks[block].data.assign(data + at, data + at + n);
            answer(status_answer(command_status));
        } else {
            // The request's payload is not used here; the answer is the status and the 32 bitmap
            // bytes, 35 bytes with the CRC.
            std::vector<uint8_t> frame(1 + dirty.size());
            frame[0] = dirty_status;
            std::copy(dirty.begin(), dirty.end(), frame.begin() + 1);
            answer(frame);
        }
        return true;
    }
    case 0x04:
    case 0x05:
    case 0x07: {  // exchange: command, payload, CRC over both
        // Command 0x05 carries one value byte, so its frame is 4 bytes; the other two have none
        // and take 3.
        const size_t n = cmd == 0x05 ? 2 : 1;
        if (len != n + 2)
            return false;
        if (refused(crc_ok(data, n, data + n))) {
            answer(status_answer(kChecksumStatus));
            return true;
        }
        if (cmd == 0x04)
            ++start_inits_;
        else if (cmd == 0x05)
            stop_values_.push_back(data[1]);
        else
            ++uninits_;
        answer(status_answer(command_status));
        return true;
    }
    default:
        return false;
    }
}

bool PrellixChip::on_read(uint8_t* data, size_t len) {
    std::lock_guard lock(mu_);
    std::fill(data, data + len, 0);
    if (!has_pending_) {
        ++interleaves_;  // an answer read that follows no request of its own
        return true;
    }
    // One read uses up the answer: a shorter read loses the rest, and a longer one is padded with
    // the zeros filled in above.
    std::copy_n(pending_.begin(), std::min(len, pending_.size()), data);
    has_pending_ = false;
    return true;
}

}  // namespace tavik::sim
