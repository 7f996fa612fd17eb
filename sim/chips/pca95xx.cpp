/*
 * Runs one pointer-driven transfer engine for three expanders. The base class logs transfers and
 * works out pin levels, while each chip supplies its layout, reset values and pointer rule through
 * decode and advance. A read starts where the last transfer left the pointer.
 */
#include "sim/chips/pca95xx.h"

#include <utility>

#include "sim/bounded_log.h"
#include "sim/chips/mcp23017.h"

namespace tavik::sim {

// regs_ copies the member reset_, as the parameter has been moved from; this relies on reset_
// being declared before regs_.
GpioExpanderChip::GpioExpanderChip(const Layout& layout, std::vector<uint8_t> reset)
    : layout_(layout), reset_(std::move(reset)), regs_(reset_), pins_(layout.ports, 0xFF) {}

std::vector<GpioExpanderChip::Access> GpioExpanderChip::writes() const {
    std::vector<Access> out;
    for (const Access& a : log_)
        if (a.write)
            out.push_back(a);
    return out;
}

void GpioExpanderChip::drive_pin(int port, int bit, bool level) {
    uint8_t& p = pins_.at(port);
    p = static_cast<uint8_t>(level ? (p | (1u << bit)) : (p & ~(1u << bit)));
}

// Direction bits choose the source: with config 0x0F, output 0xA5 and driven pins 0x3C, the result
// is 0xA0 | 0x0C = 0xAC.
uint8_t GpioExpanderChip::pin_levels(int port) const {
    const uint8_t config = regs_.at(layout_.config + port);
    return static_cast<uint8_t>((regs_.at(layout_.output + port) & ~config) | (pins_.at(port) & config));
}

void GpioExpanderChip::power_cycle() {
    // The log is kept as well as the driven pins.
    regs_ = reset_;
    pointer_ = 0;
}

bool GpioExpanderChip::read_only(uint8_t r) const {
    return r >= layout_.input && r < layout_.input + layout_.ports;
}

uint8_t GpioExpanderChip::read_reg(uint8_t r) const {
    if (r >= layout_.input && r < layout_.input + layout_.ports) {
        const int port = r - layout_.input;
        // Polarity applies to the read value alone; pin_levels itself stays uninverted.
        return static_cast<uint8_t>(pin_levels(port) ^ regs_.at(layout_.polarity + port));
    }
    return regs_.at(r);
}

bool GpioExpanderChip::on_write(const uint8_t* data, size_t len) {
    if (len == 0)
        return true;
    pointer_ = data[0];
    // A register beyond the bank is refused before anything is logged or stored.
    if (decode(pointer_) >= regs_.size())
        return false;
    if (len == 1)
        return true;
    // Logs the bytes as sent, including those that a read-only register then ignores.
    detail::push_bounded(log_, Access{true, data[0], std::vector<uint8_t>(data + 1, data + len)}, log_limit_);
    for (size_t i = 1; i < len; ++i) {
        const uint8_t r = decode(pointer_);
        // A skipped byte still advances the pointer, so later bytes keep their places.
        if (!read_only(r))
            write_reg(r, data[i]);
        pointer_ = advance(pointer_);
    }
    return true;
}

bool GpioExpanderChip::on_read(uint8_t* data, size_t len) {
    // Saved because the loop moves the pointer, and the log needs the first register.
    const uint8_t start = pointer_;
    for (size_t i = 0; i < len; ++i) {
        data[i] = read_reg(decode(pointer_));
        pointer_ = advance(pointer_);
    }
    detail::push_bounded(log_, Access{false, start, std::vector<uint8_t>(data, data + len)}, log_limit_);
    return true;
}

// ---- PCA9555 ----

Pca9555::Pca9555()
    : GpioExpanderChip({2, kInput, kOutput, kPolarity, kConfig, -1},
                       {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}) {}

// ---- PCA9505 ----

namespace {
std::vector<uint8_t> pca9505_reset() {
    // Five banks spaced eight apart, with the last three places of each bank unused by the five
    // ports.
    std::vector<uint8_t> r(0x28, 0x00);
    for (int p = 0; p < 5; ++p) {
        r[Pca9505::kConfig + p] = 0xFF;
        r[Pca9505::kMask + p] = 0xFF;
    }
    return r;
}
}  // namespace

Pca9505::Pca9505() : GpioExpanderChip({5, kInput, kOutput, kPolarity, kConfig, kMask}, pca9505_reset()) {}

// Keeps the flag and bank and steps the port: 0x9C is port 4 of the bank at 0x18, so it wraps to
// 0x98.
uint8_t Pca9505::advance(uint8_t pointer) const {
    if ((pointer & kAutoIncrement) == 0)
        return pointer;
    const uint8_t bank = pointer & 0x78;
    const uint8_t port = pointer & 0x07;
    return static_cast<uint8_t>(kAutoIncrement | bank | (port + 1 >= 5 ? 0 : port + 1));
}

// ---- MCP23017 ----

namespace {
std::vector<uint8_t> mcp23017_reset() {
    std::vector<uint8_t> r(Mcp23017::kRegisters, 0x00);
    r[Mcp23017::kIodir] = r[Mcp23017::kIodir + 1] = 0xFF;
    return r;
}
}  // namespace

// GPIO serves as the input register and OLAT as the output, so reading GPIO goes through
// pin_levels.
Mcp23017::Mcp23017() : GpioExpanderChip({2, kGpio, kOlat, kIpol, kIodir, kGpinten}, mcp23017_reset()) {}

// Replaces the base rule, under which GPIO would count as an input register and its writes would
// be dropped.
bool Mcp23017::read_only(uint8_t r) const {
    // 0x0E/0x0F (INTF) and 0x10/0x11 (INTCAP) are flags of the interrupt logic.
    return r >= 0x0E && r <= 0x11;
}

void Mcp23017::write_reg(uint8_t r, uint8_t v) {
    // A GPIO write lands in the output latch.
    GpioExpanderChip::write_reg(r >= kGpio && r < kGpio + 2 ? static_cast<uint8_t>(r + 2) : r, v);
}

}  // namespace tavik::sim
