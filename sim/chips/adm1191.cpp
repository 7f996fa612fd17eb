/*
 * Keeps the last one-byte command and answers reads with the status or the voltage and current
 * codes it selects, logging accepted writes for tests.
 */
#include "sim/chips/adm1191.h"

namespace tavik::sim {

bool Adm1191::on_write(const uint8_t* data, size_t len) {
    if (len == 0)
        return true;
    // These register writes leave the read command unchanged and store only the second byte; a
    // refused one is not logged.
    if (len >= 2 && data[0] >= 0x81 && data[0] <= 0x83) {
        if (data[0] == nak_register)
            return false;
        writes.emplace_back(data, data + len);
        regs[data[0]] = data[1];
        return true;
    }
    if (len != 1)
        return false;
    writes.emplace_back(data, data + len);
    command = data[0];
    return true;
}

bool Adm1191::on_read(uint8_t* data, size_t len) {
    ++reads;
    uint8_t bytes[3] = {};
    const bool volts = command & 0x01, amps = command & 0x04;
    if (command & 0x40) {
        bytes[0] = status;
    } else if (volts && amps) {
        // High bytes come first and the low nibbles share the third: codes 0xABC and 0x123 give AB
        // 12 C3.
        bytes[0] = static_cast<uint8_t>(volt_code >> 4);
        bytes[1] = static_cast<uint8_t>(amp_code >> 4);
        bytes[2] = static_cast<uint8_t>(((volt_code & 0x0F) << 4) | (amp_code & 0x0F));
    } else {
        const uint16_t code = volts ? volt_code : amp_code;
        bytes[0] = static_cast<uint8_t>((code & 0x0F) << 4);
        bytes[1] = static_cast<uint8_t>(code >> 4);
    }
    for (size_t i = 0; i < len; ++i)
        data[i] = i < 3 ? bytes[i] : 0;
    return true;
}

}  // namespace tavik::sim
