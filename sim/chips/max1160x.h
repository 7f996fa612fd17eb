#pragma once

// MAX11603-family 8-bit ADC: no register pointer. A written byte with bit 7 set is the setup
// byte, with bit 7 clear the configuration byte; a read answers one byte per channel,
// scanning from channel 0. A board may put an analog multiplexer in front of its inputs,
// driven by a CPLD register: `position` tells the model which multiplexer position the
// inputs see, and each position has its own channel values.

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class Max1160x : public I2cChip {
public:
    static constexpr int kChannels = 8;
    std::vector<std::vector<uint8_t>> values = {std::vector<uint8_t>(kChannels, 0)};  // by position
    std::function<int()> position;                                                    // none: position 0
    std::vector<uint8_t> setups, configs;
    std::vector<size_t> read_lengths;

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;
};

}  // namespace tavik::sim
