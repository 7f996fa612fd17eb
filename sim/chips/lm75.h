#pragma once

// LM75 temperature sensor: temperature (0x00, read-only), configuration (0x01), hysteresis
// (0x02) and overtemperature shutdown (0x03). Temperatures are 9-bit two's complement in
// half degrees, in the top bits of a word sent high byte first; the pointer register keeps
// the last command, so plain reads repeat the last register.

#include "sim/chips/smbus_chip.h"

namespace tavik::sim {

class Lm75 : public SmbusChip {
public:
    static constexpr uint8_t kTemp = 0x00, kConfig = 0x01, kHyst = 0x02, kOs = 0x03;
    // What a new model reads until a test sets another temperature.
    static constexpr int kDefaultMc = 27500;

    Lm75();
    // Rounds to the nearest half degree and clamps to the sensor's -55..125 °C.
    void set_temperature_mc(int millicelsius) { set(kTemp, encode_mc(millicelsius)); }
    static uint16_t encode_mc(int millicelsius);
};

}  // namespace tavik::sim
