#pragma once

// PRELLIX management microcontroller: a request frame is written with its command as the
// register byte and answered by the next plain read. 256 blocks by id, each with the status
// its reads answer; block write, dirty-block bitmap, start, stop and un-initialisation and a
// FRU area, each answered in its own frame with a CRC-16/KERMIT. Request CRCs are checked (a
// bad one is answered with the checksum status). An answer read that does not follow its own
// request, or a request whose answer was never read, counts as an interleave.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class PrellixChip : public I2cChip {
public:
    static constexpr uint8_t kChecksumStatus = 8;

    struct Block {
        std::vector<uint8_t> data;
        uint8_t status = 0;  // the wire status its reads answer (then with no data)
    };

    PrellixChip();

    // ---- What the chip holds and how it answers (set before the code under test runs) ----
    std::array<Block, 256> blocks;
    std::vector<uint8_t> fru;
    std::array<uint8_t, 32> dirty{};
    uint8_t dirty_status = 0;
    uint8_t command_status = 0;  // answers of block writes and the initialisation handshake
    bool wrong_crc = false;      // every answer carries a CRC that does not match
    int claimed_count = -1;      // a read answer claims this many data bytes (-1: what it has)

    // ---- What the chip saw ----
    struct Request {
        std::vector<uint8_t> frame;  // the register byte first
    };
    std::vector<Request> requests() const;
    int interleaves() const;
    int bad_request_crcs() const;
    std::vector<uint8_t> stop_values() const;
    int start_inits() const;
    int uninits() const;

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;

    // CRC-16/KERMIT as the chip computes it, bit by bit.
    static uint16_t crc16(const uint8_t* bytes, size_t len);

private:
    void answer(std::vector<uint8_t> frame);
    std::vector<uint8_t> status_answer(uint8_t status) const;
    std::vector<uint8_t> read_answer(uint8_t status, const std::vector<uint8_t>& data, size_t asked) const;

    mutable std::mutex mu_;
    std::vector<Request> requests_;
    std::vector<uint8_t> pending_;
    bool has_pending_ = false;
    int interleaves_ = 0;
    int bad_crcs_ = 0;
    std::vector<uint8_t> stop_values_;
    int start_inits_ = 0;
    int uninits_ = 0;
};

}  // namespace tavik::sim
