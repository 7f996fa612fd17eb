#pragma once

// Faults for the tests of registers that are read, changed in some bits and written back: a
// chip that stops driving the bus in the middle of an answer reads 0xFF.

#include <cstdint>
#include <memory>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/status.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"

namespace tavik::sim {

// The reads of register `reg` of the chip at `bus`/`addr` numbered in `reads` (0 the first)
// answer short.
inline void strike_short_reads(SimHost& sim, int bus, uint16_t addr, uint8_t reg,
                               const std::vector<int>& reads) {
    for (int k : reads)
        sim.add_fault(bus, addr, {.kind = I2cFault::short_read, .reg = reg, .after = k, .times = 1});
}

// The ways a write-back read can go, for a register that holds `held` (not 0xFF): the reads
// struck short, the answer, and the reads it takes.
struct WriteBackCase {
    const char* what;
    uint8_t held;
    std::vector<int> struck;
    tavik_status rc;
    size_t reads;
};

inline std::vector<WriteBackCase> write_back_cases(uint8_t held) {
    return {
        {"a short read, then the register twice", held, {0}, TAVIK_OK, 3},
        {"0xFF held", 0xFF, {}, TAVIK_OK, 2},
        {"the register, no read again", held, {}, TAVIK_OK, 1},
        {"0xFF, the register, 0xFF", held, {0, 2}, TAVIK_CR_ERROR, 3},
    };
}

// The CPLD `chip` behind the LPC window, whose register `reg` answers `answers` in turn before
// it answers what it holds.
inline void answer_port_reads(SimHost& sim, const std::shared_ptr<CpldChip>& chip, uint8_t reg,
                              std::vector<uint8_t> answers) {
    auto left = std::make_shared<std::vector<uint8_t>>(std::move(answers));
    PortHandler window;
    window.in = [chip, reg, left](uint16_t offset) {
        const uint8_t held = chip->read(static_cast<uint8_t>(offset));
        if (offset != reg || left->empty())
            return held;
        const uint8_t answer = left->front();
        left->erase(left->begin());
        return answer;
    };
    window.out = [chip](uint16_t offset, uint8_t value) { chip->write(static_cast<uint8_t>(offset), value); };
    sim.add_port_handler(LPC_CPLD_BASE, 256, window);
}

}  // namespace tavik::sim
