#pragma once

// TMP102 temperature sensor: temperature (0x00, read-only), configuration (0x01), T_LOW
// (0x02) and T_HIGH (0x03), all words sent high byte first behind a pointer register. The
// configuration's extended-mode bit picks the form of the temperature words: 12 bits in
// 1/16 degree steps from bit 4 up, or 13 bits from bit 3 up with bit 0 of the temperature
// set as the flag. The resolution and alert bits are read-only.

#include "sim/chips/smbus_chip.h"

namespace tavik::sim {

class Tmp102 : public SmbusChip {
public:
    static constexpr uint8_t kTemp = 0x00, kConfig = 0x01, kLow = 0x02, kHigh = 0x03;
    static constexpr uint16_t kExtended = 0x0010;
    static constexpr uint16_t kPowerOnConfig = 0x60A0;  // 4 Hz, 12-bit form, alert idle
    // What a new model reads until a test sets another temperature.
    static constexpr int kDefaultMc = 31000;

    Tmp102();
    void set_temperature_mc(int millicelsius);
    // The chip takes configuration writes but keeps the 12-bit form, as a part whose
    // extended mode does not take.
    void refuse_extended_mode(bool refuse = true) { refuse_extended_ = refuse; }
    bool extended() const { return (get(kConfig) & kExtended) != 0; }
    // A temperature word in the given form, in 1/16 degree steps, clamped to the form's range.
    static uint16_t encode_mc(int millicelsius, bool extended, bool flag);

    void on_stop() override;

private:
    void refresh();

    int temp_mc_ = kDefaultMc;
    int low_mc_ = 75000;
    int high_mc_ = 80000;
    bool refuse_extended_ = false;
    bool was_extended_ = false;
};

}  // namespace tavik::sim
