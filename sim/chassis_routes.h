#pragma once

// The multiplexers of a simulated chassis and the chips behind their channels. The kernel
// numbers every channel as a bus of its own; a transfer on that bus goes through the kernel's
// multiplexer driver, which selects the channel first. A chip behind a channel answers only
// while its multiplexer (and every multiplexer above it) has that channel selected.
//
// Two kinds of multiplexer, each driven the way its kernel driver drives it: the driver selects
// the channel before a transfer and lets it go (writes 0) after it, so between transfers no
// channel is selected, and a select that user space writes itself only lasts until the
// driver's next transfer on that multiplexer.
//  - an I2C switch (PCA9548): one control byte, a bit per channel;
//  - a CPLD multiplexer: one select register in a CPLD (over LPC or I2C) holding the bus
//    number of the selected channel, 0 for none.

#include <cstdint>
#include <functional>
#include <memory>

#include "sim/sim_host.h"

namespace tavik::sim {

class CpldChip;

// The control byte of a PCA9548: every bit a channel.
class MuxChip : public I2cChip {
public:
    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;
    uint8_t channels() const { return channels_; }
    // The kernel driver's write of the control byte: not a transfer of the code under test.
    void driver_select(uint8_t channels) { channels_ = channels; }

private:
    uint8_t channels_ = 0;
};

// One channel of a multiplexer, as the kernel reaches it.
class MuxRoute {
public:
    // A channel of an I2C switch: `bit` is its bit in the control byte.
    static std::shared_ptr<MuxRoute> switch_channel(std::shared_ptr<MuxRoute> parent,
                                                    std::shared_ptr<MuxChip> mux, uint8_t bit);
    // A channel of a CPLD multiplexer whose select register is `reg`; `value` selects it.
    static std::shared_ptr<MuxRoute> cpld_channel(std::shared_ptr<MuxRoute> parent,
                                                  std::shared_ptr<CpldChip> cpld, uint8_t reg, uint8_t value);

    // The kernel's side of a transfer on the channel's bus: select it (and the channels
    // above it), then whether the multiplexers really connect it.
    bool reach();
    // The transfer ended: the driver lets the channel go.
    void release();
    // Whether the channel is connected now, without selecting anything (a chip seen from
    // the multiplexer's own bus).
    bool connected() const;

private:
    MuxRoute() = default;
    std::shared_ptr<MuxRoute> parent_;
    std::shared_ptr<MuxChip> mux_;
    uint8_t bit_ = 0;
    std::shared_ptr<CpldChip> cpld_;
    uint8_t reg_ = 0;
    uint8_t value_ = 0;
};

// A chip on a channel's bus: it answers only while the channel is reached.
class RoutedChip : public I2cChip {
public:
    RoutedChip(std::shared_ptr<MuxRoute> route, std::shared_ptr<I2cChip> chip)
        : route_(std::move(route)), chip_(std::move(chip)) {}
    bool on_write(const uint8_t* data, size_t len) override {
        return route_->reach() && chip_->on_write(data, len);
    }
    bool on_read(uint8_t* data, size_t len) override { return route_->reach() && chip_->on_read(data, len); }
    void on_stop() override;
    void on_attach(int bus, uint8_t addr) override { chip_->on_attach(bus, addr); }
    const std::shared_ptr<I2cChip>& chip() const { return chip_; }

private:
    std::shared_ptr<MuxRoute> route_;
    std::shared_ptr<I2cChip> chip_;
};

// The same chip seen from the bus its multiplexer sits on: it answers while the code under
// test has selected its channel there itself.
class ChannelAlias : public I2cChip {
public:
    ChannelAlias(std::shared_ptr<MuxRoute> route, std::shared_ptr<I2cChip> chip)
        : route_(std::move(route)), chip_(std::move(chip)) {}
    bool on_write(const uint8_t* data, size_t len) override {
        return route_->connected() && chip_->on_write(data, len);
    }
    bool on_read(uint8_t* data, size_t len) override {
        return route_->connected() && chip_->on_read(data, len);
    }
    void on_stop() override { chip_->on_stop(); }

private:
    std::shared_ptr<MuxRoute> route_;
    std::shared_ptr<I2cChip> chip_;
};

// The chip a model was put behind, through any routing wrapper; null for none.
std::shared_ptr<I2cChip> unrouted(const std::shared_ptr<I2cChip>& chip);

}  // namespace tavik::sim
