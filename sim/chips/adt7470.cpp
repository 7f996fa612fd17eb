/*
 * Fills the register bank with the reset state of four fans and turns speeds into tachometer
 * counts. The forced_ bits outlive a transfer, and on_stop uses them to put the duty registers
 * back to 0xFF.
 */
#include "sim/chips/adt7470.h"

#include <cmath>

namespace tavik::sim {

Adt7470::Adt7470() {
    for (uint8_t r = kTach; r < kTach + 2 * kFans; ++r)
        add_register(r, Kind::byte, read_only);
    for (uint8_t i = 0; i < kFans; ++i) {
        add_register(static_cast<uint8_t>(kDuty + i), Kind::byte);
        add_register(static_cast<uint8_t>(kMaxDuty + i), Kind::byte);
        set(static_cast<uint8_t>(kDuty + i), 0x80);
        set(static_cast<uint8_t>(kMaxDuty + i), 0xFF);
        set_fan_rpm(i, 0.0);
    }
    // Eight steps cover both bytes of four 16-bit limits: low limits start at 0xFFFF and high
    // limits at 0.
    for (uint8_t r = 0; r < 2 * kFans; ++r) {
        add_register(static_cast<uint8_t>(kLowLimit + r), Kind::byte);
        add_register(static_cast<uint8_t>(kHighLimit + r), Kind::byte);
        set(static_cast<uint8_t>(kLowLimit + r), 0xFF);
        set(static_cast<uint8_t>(kHighLimit + r), 0x00);
    }
    add_register(kIntStatus, Kind::byte, read_only);
    add_register(kPulses, Kind::byte);
    set(kPulses, 0x55);
    add_register(kConfig2, Kind::byte);
}

// Stores the count low byte first: 5400 RPM gives 1000, or 0x03E8, so 0xE8 then 0x03. A speed of
// zero or below, or one too slow for 16 bits, gives 0xFFFF.
void Adt7470::set_fan_rpm(int fan, double rpm) {
    uint32_t count = 0xFFFF;
    if (rpm > 0.0)
        count = static_cast<uint32_t>(std::fmin(65535.0, std::trunc(5400000.0 / rpm)));
    set(static_cast<uint8_t>(kTach + 2 * fan), count & 0xFF);
    set(static_cast<uint8_t>(kTach + 2 * fan + 1), count >> 8);
}

void Adt7470::force_full_speed(int fan, bool on) {
    const uint8_t bit = static_cast<uint8_t>(1u << fan);
    // Releasing a fan clears its bit but leaves the duty at 0xFF until something writes it.
    forced_ = static_cast<uint8_t>(on ? forced_ | bit : forced_ & ~bit);
    if (on)
        set(static_cast<uint8_t>(kDuty + fan), 0xFF);
}

// The base handler goes first, so a duty it may store for a forced fan is replaced here.
void Adt7470::on_stop() {
    SmbusChip::on_stop();
    for (int i = 0; i < kFans; ++i)
        if (forced_ & (1u << i))
            set(static_cast<uint8_t>(kDuty + i), 0xFF);
}

uint16_t Adt7470::limit(uint8_t base, int fan) const {
    const uint8_t reg = static_cast<uint8_t>(base + 2 * fan);
    return static_cast<uint16_t>(get(reg) | (get(static_cast<uint8_t>(reg + 1)) << 8));
}

}  // namespace tavik::sim
