#pragma once

// The PMBus side of the kernel-driven regulators and monitors (UCD9224, TPS53679, the 48 V
// brick, LM5066): PAGE, VOUT_MODE, the READ_* words per page, and MFR_MODEL and MFR_REVISION
// as blocks. Words are set as the chip sends them (LINEAR11, LINEAR16, VID or DIRECT), so a
// test states the very bytes a driver decodes.

#include <cstdint>
#include <vector>

#include "sim/chips/smbus_chip.h"

namespace tavik::sim {

class PmbusRail : public SmbusChip {
public:
    static constexpr uint8_t kVoutMode = 0x20, kReadVin = 0x88, kReadVout = 0x8B, kReadIout = 0x8C,
                             kReadTemp = 0x8D, kReadPin = 0x97, kMfrModel = 0x9A, kMfrRevision = 0x9B;
    // The LM5066's own readings: auxiliary voltage, input current and input power.
    static constexpr uint8_t kLm5066Vaux = 0xD0, kLm5066Iin = 0xD1, kLm5066Pin = 0xD2;

    // `pages` output rails; VOUT_MODE is `vout_mode` on each.
    explicit PmbusRail(int pages = 1, uint8_t vout_mode = 0x14);
    void set_word(uint8_t cmd, uint16_t word, int page = 0) { set(cmd, word, page); }
    void set_model(const std::vector<uint8_t>& bytes) { set_block(kMfrModel, bytes); }
    void set_revision(const std::vector<uint8_t>& bytes) { set_block(kMfrRevision, bytes); }
};

}  // namespace tavik::sim
