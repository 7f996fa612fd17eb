#pragma once

// SMBus packet error code: CRC-8, polynomial x^8+x^2+x+1, no reflection, no final xor.

#include <cstdint>

// One CRC step: the byte to add sits in the high byte of `data`; the result is the new CRC.
uint8_t pec_crc8(uint16_t data);
uint8_t pec_crc8_buf(uint8_t crc, const uint8_t* data, int length);
// PEC of a transfer: the address byte (addr << 1 | rw) followed by the data bytes.
uint8_t pec_calc(uint8_t crc, uint8_t addr, uint8_t rw, const uint8_t* data, int length);
// The last of `length` bytes is the received PEC: 0 when it matches the others, 1 when not.
int pec_check(uint8_t crc, uint8_t addr, uint8_t rw, const uint8_t* data, int length);
