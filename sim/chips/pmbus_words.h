#pragma once

// The number forms in which PMBus chips send their readings, from a value to the word on the
// wire: LINEAR11 (5-bit exponent, 11-bit mantissa), LINEAR16 (a 16-bit mantissa with the
// VOUT_MODE exponent), the VR12 VID code of a regulator's output and DIRECT with a chip's
// coefficients {m, b, R}. Each rounds to the nearest step the form can carry.

#include <cstdint>

namespace tavik::sim {

uint16_t pmbus_linear11(double value);
// `exponent` is the VOUT_MODE exponent (-12 for 1/4096 V steps).
uint16_t pmbus_linear16(double value, int exponent);
// VR12: 0.25 V at code 1, 5 mV per step; 0 for a rail below the table.
uint16_t pmbus_vr12_vid(double volts);
// DIRECT: Y = (m X + b) 10^R, in 16 bits two's complement.
uint16_t pmbus_direct(double value, double m, double b, int r);

}  // namespace tavik::sim
