/*
 * Computes and checks the CRC-8 that closes an SMBus transfer, bit by bit and without a table. The
 * running CRC is passed in and returned, so a transfer can be summed in pieces.
 */
#include "common/pec.h"

// Byte 0x01 arrives as 0x0100, reaches 0x8000 after seven shifts, becomes 0x0380 by the xor and
// 0x0700 by the last shift: CRC 0x07.
uint8_t pec_crc8(uint16_t data) {
    // The polynomial 0x107 aligned with bit 15 of the 16-bit work value.
    constexpr uint16_t poly = 0x107 << 7;
    for (int i = 0; i < 8; i++) {
        if (data & 0x8000) {
            data ^= poly;
        }
        data = static_cast<uint16_t>(data << 1);
    }
    return static_cast<uint8_t>(data >> 8);
}

uint8_t pec_crc8_buf(uint8_t crc, const uint8_t* data, int length) {
    for (int i = 0; i < length; i++) {
        crc = pec_crc8(static_cast<uint16_t>((crc ^ data[i]) << 8));
    }
    return crc;
}

uint8_t pec_calc(uint8_t crc, uint8_t addr, uint8_t rw, const uint8_t* data, int length) {
    // Address 0x50 with rw 1 gives 0xA1.
    const uint8_t addr_byte = static_cast<uint8_t>((addr << 1) | (rw & 1));
    crc = pec_crc8_buf(crc, &addr_byte, 1);
    return pec_crc8_buf(crc, data, length);
}

int pec_check(uint8_t crc, uint8_t addr, uint8_t rw, const uint8_t* data, int length) {
    // Without a single byte there is no PEC to compare, which counts as a mismatch.
    if (data == nullptr || length < 1) {
        return 1;
    }
    return pec_calc(crc, addr, rw, data, length - 1) == data[length - 1] ? 0 : 1;
}
