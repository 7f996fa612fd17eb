#pragma once

// The fan controller of a CPLD in an LPC window of 256 register bytes: tachometer bytes
// where the catalogue puts them (0xFF: no fan turning), the tachometer divider at 0xF8 and
// the PWM registers. Registers read what was last written or set; every write is logged.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class SimFanCpld {
public:
    static constexpr uint8_t kDivider = 0xF8;

    SimFanCpld(SimHost& host, uint16_t base);
    void set(uint8_t offset, uint8_t value);
    uint8_t get(uint8_t offset) const;
    // Offset and value of each write, in order.
    const std::vector<std::pair<uint8_t, uint8_t>>& writes() const;

private:
    struct State {
        std::array<uint8_t, 256> regs = {};
        std::vector<std::pair<uint8_t, uint8_t>> writes;
    };
    std::shared_ptr<State> state_;
};

}  // namespace tavik::sim
