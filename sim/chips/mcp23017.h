#pragma once

// MCP23017 in bank-0 layout, sequential addressing: IODIRA/B 0x00/0x01 (reset 0xFF, 1 =
// input), IPOLA/B 0x02/0x03, GPINTENA/B 0x04/0x05, GPPUA/B 0x0C/0x0D, GPIOA/B 0x12/0x13 (a
// read gives the pin levels, a write goes to the latch), OLATA/B 0x14/0x15; the pointer
// advances over all 22 registers and wraps.

#include "sim/chips/pca95xx.h"

namespace tavik::sim {

class Mcp23017 : public GpioExpanderChip {
public:
    static constexpr uint8_t kIodir = 0x00, kIpol = 0x02, kGpinten = 0x04, kGppu = 0x0C, kGpio = 0x12,
                             kOlat = 0x14;
    static constexpr uint8_t kRegisters = 0x16;
    Mcp23017();

protected:
    uint8_t advance(uint8_t pointer) const override { return (pointer + 1) % kRegisters; }
    bool read_only(uint8_t r) const override;
    void write_reg(uint8_t r, uint8_t v) override;
};

}  // namespace tavik::sim
