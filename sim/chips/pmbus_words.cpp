/*
 * Stateless conversions from a reading to the word on the wire; the LINEAR16, VID and DIRECT forms
 * saturate at the ends of their range instead of wrapping.
 */
#include "sim/chips/pmbus_words.h"

#include <algorithm>
#include <cmath>

#include "sim/chips/pmbus_supply.h"

namespace tavik::sim {

uint16_t pmbus_linear11(double value) {
    return PmbusSupply::linear11(value);
}

uint16_t pmbus_linear16(double value, int exponent) {
    // 12.0 V at exponent -9 is 12 * 512 = 6144, or 0x1800; a negative value ends at 0.
    const long mantissa = std::lround(std::ldexp(value, -exponent));
    return static_cast<uint16_t>(std::clamp(mantissa, 0L, 0xFFFFL));
}

uint16_t pmbus_vr12_vid(double volts) {
    if (volts < 0.25)
        return 0;
    // 1.0 V lies 150 steps above 0.25 V, so its code is 151.
    return static_cast<uint16_t>(std::min(255L, std::lround((volts - 0.25) / 0.005) + 1));
}

uint16_t pmbus_direct(double value, double m, double b, int r) {
    const long y = std::lround((m * value + b) * std::pow(10.0, r));
    return static_cast<uint16_t>(std::clamp(y, -32768L, 32767L) & 0xFFFF);
}

}  // namespace tavik::sim
