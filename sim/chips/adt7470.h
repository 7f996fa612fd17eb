#pragma once

// ADT7470 fan controller, the fan side of it: one-byte registers behind a register
// pointer. Four tachometers (count = 5400000 / RPM, low byte at 0x2A + 2i, 0xFFFF for a
// stopped fan), PWM duties (0x32 + i) and maximum duties (0x38 + i), the interrupt status
// (0x42, fan faults in bits 4 to 7), pulses per revolution (0x43), the tachometer low and
// high limits (0x58 + 2i, 0x60 + 2i) and configuration register 2 (0x74).

#include <cstdint>

#include "sim/chips/smbus_chip.h"

namespace tavik::sim {

class Adt7470 : public SmbusChip {
public:
    static constexpr uint8_t kTach = 0x2A, kDuty = 0x32, kMaxDuty = 0x38, kIntStatus = 0x42, kPulses = 0x43,
                             kLowLimit = 0x58, kHighLimit = 0x60, kConfig2 = 0x74;
    static constexpr int kFans = 4;

    Adt7470();
    // The tachometer of fan i follows this speed (0: stopped).
    void set_fan_rpm(int fan, double rpm);
    // The chip runs fan i at full speed: its duty register reads 0xFF whatever is written.
    void force_full_speed(int fan, bool on = true);
    void set_fan_faults(uint8_t fans) { set(kIntStatus, static_cast<uint32_t>(fans & 0x0F) << 4); }
    uint16_t low_limit(int fan) const { return limit(kLowLimit, fan); }
    uint16_t high_limit(int fan) const { return limit(kHighLimit, fan); }

    void on_stop() override;

private:
    uint16_t limit(uint8_t base, int fan) const;
    uint8_t forced_ = 0;
};

}  // namespace tavik::sim
