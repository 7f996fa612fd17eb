/*
 * Sets up four registers and encodes temperatures for them.
 */
#include "sim/chips/lm75.h"

#include <algorithm>

namespace tavik::sim {

Lm75::Lm75() {
    add_register(kTemp, Kind::word_msb_first, read_only);
    add_register(kConfig, Kind::byte);
    add_register(kHyst, Kind::word_msb_first);
    add_register(kOs, Kind::word_msb_first);
    // Power-on limits: 75 °C hysteresis, 80 °C shutdown.
    set(kHyst, encode_mc(75000));
    set(kOs, encode_mc(80000));
    set_temperature_mc(kDefaultMc);
}

uint16_t Lm75::encode_mc(int millicelsius) {
    // Adding half a step away from zero makes the truncating division round: 27500 gives 55.
    int halves = (millicelsius >= 0 ? millicelsius + 250 : millicelsius - 250) / 500;
    halves = std::clamp(halves, -110, 250);
    // Nine bits keep the sign: -110 becomes 0x192, sent as 0xC900.
    return static_cast<uint16_t>((halves & 0x1FF) << 7);
}

}  // namespace tavik::sim
