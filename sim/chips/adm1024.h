#pragma once

// ADM1024 system monitor: byte registers behind a one-byte pointer. The internal temperature
// (0x27) reads 0x80 until monitoring starts (bit 0 of configuration register 1, 0x40);
// then it reads the temperature a test set. Limits, masks and configuration power up as the
// chip's do; the measurements are set by tests.

#include <cstdint>

#include "sim/chips/smbus_chip.h"

namespace tavik::sim {

class Adm1024 : public SmbusChip {
public:
    static constexpr uint8_t kChannelMode = 0x16, kItemp = 0x27, kEtemp = 0x26, kConfig1 = 0x40;
    static constexpr uint8_t kNotConverted = 0x80;

    Adm1024();
    // What the internal sensor reads once monitoring runs.
    void set_itemp(int8_t celsius);
    // A chip that takes the start bit but never completes a conversion.
    void never_start(bool on = true) { never_start_ = on; }
    bool started() const { return started_; }

protected:
    bool on_store(int page, uint8_t cmd, const std::vector<uint8_t>& value) override;

private:
    uint8_t itemp_ = 25;
    bool started_ = false;
    bool never_start_ = false;
};

}  // namespace tavik::sim
