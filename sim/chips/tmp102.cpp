#include "sim/chips/tmp102.h"

#include <algorithm>

namespace tavik::sim {

namespace {

// The limits are stored as words; the model converts them when the form changes.
int decode_mc(uint16_t word, bool extended) {
    const int steps = extended ? static_cast<int16_t>(word) >> 3 : static_cast<int16_t>(word) >> 4;
    return steps * 625 / 10;
}

}  // namespace

Tmp102::Tmp102() {
    add_register(kTemp, Kind::word_msb_first, read_only);
    add_register(kConfig, Kind::word_msb_first);
    add_register(kLow, Kind::word_msb_first);
    add_register(kHigh, Kind::word_msb_first);
    set(kConfig, kPowerOnConfig);
    refresh();
}

uint16_t Tmp102::encode_mc(int millicelsius, bool extended, bool flag) {
    int steps = (millicelsius >= 0 ? millicelsius * 10 + 312 : millicelsius * 10 - 312) / 625;
    steps = extended ? std::clamp(steps, -4096, 4095) : std::clamp(steps, -2048, 2047);
    const int shift = extended ? 3 : 4;
    return static_cast<uint16_t>(((steps << shift) & 0xFFFF) | (extended && flag ? 1 : 0));
}

void Tmp102::set_temperature_mc(int millicelsius) {
    temp_mc_ = millicelsius;
    refresh();
}

void Tmp102::on_stop() {
    SmbusChip::on_stop();
    // Limits written in the current form are kept as temperatures across a change of form.
    low_mc_ = decode_mc(static_cast<uint16_t>(get(kLow)), was_extended_);
    high_mc_ = decode_mc(static_cast<uint16_t>(get(kHigh)), was_extended_);
    refresh();
}

void Tmp102::refresh() {
    uint32_t config = get(kConfig);
    if (refuse_extended_)
        config &= ~uint32_t{kExtended};
    config = (config | 0x6000 | 0x0020) & 0xFFFF;  // resolution 12 bits, alert idle
    set(kConfig, config);
    const bool ext = (config & kExtended) != 0;
    was_extended_ = ext;
    set(kTemp, encode_mc(temp_mc_, ext, true));
    set(kLow, encode_mc(low_mc_, ext, false));
    set(kHigh, encode_mc(high_mc_, ext, false));
}

}  // namespace tavik::sim
