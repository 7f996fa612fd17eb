#pragma once

// The small monitors of power supplies and boards.
//  - PCF8591: four 8-bit ADC channels. A write sets the control byte; a read answers first
//    the conversion made before the request (stale), then the channels from the one the
//    control byte selects, auto-incrementing.
//  - PCF8574: one quasi-bidirectional port byte, no register pointer: a read answers the
//    pins, a one-byte write sets the outputs.
//  - LTC4151: byte registers behind a pointer; SENSE is 0x00 (bits 11..4) and 0x01 (bits
//    3..0 in the upper nibble).

#include <cstdint>
#include <vector>

#include "sim/chips/smbus_chip.h"
#include "sim/sim_host.h"

namespace tavik::sim {

class Pcf8591 : public I2cChip {
public:
    uint8_t channels[4] = {};
    uint8_t stale = 0;              // the conversion a read answers first
    std::vector<uint8_t> controls;  // every control byte written

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;

private:
    uint8_t control_ = 0;
};

class Pcf8574 : public I2cChip {
public:
    uint8_t pins = 0xFF;
    std::vector<uint8_t> outputs;  // every byte written

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;
};

class Ltc4151 : public SmbusChip {
public:
    static constexpr uint8_t kSenseHigh = 0x00, kSenseLow = 0x01;
    Ltc4151();
    // The 12-bit SENSE code; `low_nibble` fills the unused low bits of register 0x01.
    void set_sense(uint16_t code, uint8_t low_nibble = 0);
};

}  // namespace tavik::sim
