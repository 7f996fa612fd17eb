/*
 * Three small bus devices: the PCF8591 and PCF8574 handle the transfers themselves, while the
 * LTC4151 declares its registers and leaves the transfers to SmbusChip.
 */
#include "sim/chips/psu_monitors.h"

namespace tavik::sim {

bool Pcf8591::on_write(const uint8_t* data, size_t len) {
    if (len == 0)
        return true;
    control_ = data[0];
    controls.push_back(data[0]);
    return true;
}

bool Pcf8591::on_read(uint8_t* data, size_t len) {
    // Control 0x06 selects channel 2 with auto-increment, so a 4-byte read gives stale, then
    // channels 2, 3 and 0.
    const bool auto_increment = control_ & 0x04;
    int channel = control_ & 0x03;
    for (size_t i = 0; i < len; ++i) {
        if (i == 0) {
            data[i] = stale;
            continue;
        }
        data[i] = channels[channel];
        if (auto_increment)
            channel = (channel + 1) & 0x03;
    }
    // The last conversion sent becomes the next read's first byte; a one-byte read leaves it
    // unchanged.
    if (len > 1)
        stale = data[len - 1];
    return true;
}

bool Pcf8574::on_write(const uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i)
        outputs.push_back(data[i]);
    return true;
}

bool Pcf8574::on_read(uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i)
        data[i] = pins;
    return true;
}

Ltc4151::Ltc4151() {
    // Registers 0x06 and 0x07 alone accept writes.
    for (uint8_t reg = 0x00; reg <= 0x07; ++reg)
        add_register(reg, Kind::byte, reg < 0x06 ? unsigned{read_only} : 0u);
}

void Ltc4151::set_sense(uint16_t code, uint8_t low_nibble) {
    set(kSenseHigh, (code >> 4) & 0xFF);
    set(kSenseLow, static_cast<uint8_t>(((code & 0x0F) << 4) | (low_nibble & 0x0F)));
}

}  // namespace tavik::sim
