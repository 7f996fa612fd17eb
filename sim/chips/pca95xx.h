#pragma once

// I2C GPIO expanders behind a register pointer: the first byte of a write selects the
// register, the bytes after it (and the bytes of a read) go to that register and on as the
// chip advances its pointer. Each port has an input, output, polarity and direction register
// (direction bit 1 = input); the input register reads the level a test drives on an input pin
// (inverted where the polarity bit is set) and the output latch on an output pin.
//
// PCA9555: input 0/1, output 2/3, polarity 4/5, configuration 6/7; the pointer toggles
// within a register pair. PCA9505: five ports, input 0x00, output 0x08, polarity 0x10,
// configuration 0x18, interrupt mask 0x20; bit 7 of the pointer makes it advance over the
// five ports of the bank (and wrap), without it the pointer stays. MCP23017 in bank-0 layout
// (sim/chips/mcp23017.h) builds on the same base.

#include <cstdint>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class GpioExpanderChip : public I2cChip {
public:
    struct Access {
        bool write;
        uint8_t reg;                // register number as on the wire (pointer flags included)
        std::vector<uint8_t> data;  // bytes written, or bytes read
    };

    // Reads and writes in order; a pointer-only write is not listed. The most recent ones
    // when there were more than the log's bound (the host's bound unless set here).
    const std::vector<Access>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    void set_log_limit(size_t entries) { log_limit_ = entries; }
    std::vector<Access> writes() const;

    // The level the outside world drives on a pin (pins float high until driven).
    void drive_pin(int port, int bit, bool level);
    void drive_port(int port, uint8_t levels) { pins_.at(port) = levels; }
    // What the chip puts on its pins: output latch where the pin is an output, else the level
    // driven on it.
    uint8_t pin_levels(int port) const;

    // Register contents by plain register number (no pointer flags).
    uint8_t reg(uint8_t r) const { return regs_.at(r); }
    void set_reg(uint8_t r, uint8_t v) { regs_.at(r) = v; }
    int ports() const { return layout_.ports; }

    // Power loss: every register back to its reset value; driven pin levels stay.
    void power_cycle();

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;

protected:
    struct Layout {
        int ports;
        uint8_t input, output, polarity, config;
        int mask;  // -1: none
    };
    GpioExpanderChip(const Layout& layout, std::vector<uint8_t> reset);
    // The register that a pointer value addresses.
    virtual uint8_t decode(uint8_t pointer) const { return pointer; }
    // The pointer after one byte was moved.
    virtual uint8_t advance(uint8_t pointer) const = 0;
    // A register that writes do not change.
    virtual bool read_only(uint8_t r) const;
    virtual uint8_t read_reg(uint8_t r) const;
    virtual void write_reg(uint8_t r, uint8_t v) { regs_.at(r) = v; }

    Layout layout_;

private:
    std::vector<uint8_t> reset_;
    std::vector<uint8_t> regs_;
    std::vector<uint8_t> pins_;
    uint8_t pointer_ = 0;
    std::vector<Access> log_;
    size_t log_limit_ = SimHost::kDefaultLogLimit;
};

class Pca9555 : public GpioExpanderChip {
public:
    static constexpr uint8_t kInput = 0x00, kOutput = 0x02, kPolarity = 0x04, kConfig = 0x06;
    Pca9555();

protected:
    uint8_t advance(uint8_t pointer) const override { return pointer ^ 1; }
};

class Pca9505 : public GpioExpanderChip {
public:
    static constexpr uint8_t kInput = 0x00, kOutput = 0x08, kPolarity = 0x10, kConfig = 0x18, kMask = 0x20;
    static constexpr uint8_t kAutoIncrement = 0x80;
    Pca9505();

protected:
    uint8_t decode(uint8_t pointer) const override { return pointer & 0x7F; }
    uint8_t advance(uint8_t pointer) const override;
};

}  // namespace tavik::sim
