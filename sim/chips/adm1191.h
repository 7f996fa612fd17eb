#pragma once

// ADM1191 digital power monitor: no register pointer for its readings. A one-byte write is
// the command byte (bit 0 voltage conversion, bit 2 current conversion, bit 4 the 6.65 V
// range, bit 6 status read); a two-byte write to 0x81..0x83 sets the alert-enable,
// alert-threshold or control register. A read answers, by the command: the status byte; 3
// bytes with both conversions (V11..4, I11..4, V3..0 I3..0); else 2 bytes (low nibble in
// the upper half of the first, bits 11..4 in the second).

#include <cstdint>
#include <map>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class Adm1191 : public I2cChip {
public:
    uint16_t volt_code = 0, amp_code = 0;  // 12-bit conversions
    uint8_t status = 0;
    int nak_register = -1;                     // an extended register whose write the chip NAKs
    std::vector<std::vector<uint8_t>> writes;  // every write, as on the wire
    std::map<uint8_t, uint8_t> regs;           // 0x81..0x83
    uint8_t command = 0;
    int reads = 0;

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;
};

}  // namespace tavik::sim
