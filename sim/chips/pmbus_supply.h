#pragma once

// A PMBus power supply with one or more output pages: PAGE, CLEAR_FAULTS, VOUT_MODE (linear,
// a fixed exponent), READ_VIN, READ_IOUT (LINEAR11), READ_VOUT (LINEAR16 with the VOUT_MODE
// exponent) per page, and MFR_MODEL as a block.

#include <string>

#include "sim/chips/smbus_chip.h"

namespace tavik::sim {

class PmbusSupply : public SmbusChip {
public:
    static constexpr uint8_t kClearFaults = 0x03, kVoutMode = 0x20, kReadVin = 0x88, kReadIout = 0x8C,
                             kReadVout = 0x8B, kMfrModel = 0x9A;

    explicit PmbusSupply(int pages = 1, int vout_exponent = -9);
    void set_vin_mv(int page, int millivolts) { set(kReadVin, linear11(millivolts / 1000.0), page); }
    void set_iout_ma(int page, int milliamps) { set(kReadIout, linear11(milliamps / 1000.0), page); }
    void set_vout_mv(int page, int millivolts);
    void set_model(const std::string& model) { set_block(kMfrModel, {model.begin(), model.end()}); }
    int clear_faults_count() const { return clear_faults_; }

    // LINEAR11: 5-bit exponent and 11-bit mantissa, both two's complement; the smallest
    // exponent whose mantissa fits, for the finest step.
    static uint16_t linear11(double value);

protected:
    void on_command(int, uint8_t cmd) override {
        if (cmd == kClearFaults)
            ++clear_faults_;
    }

private:
    int vout_exponent_;
    int clear_faults_ = 0;
};

}  // namespace tavik::sim
