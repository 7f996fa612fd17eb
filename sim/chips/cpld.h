#pragma once

// A CPLD of the chassis as a bank of byte registers by address, laid out from the catalogue's
// register map of that CPLD, so the model and the catalogue agree by construction: a
// register starts at its default value, a read-only register ignores writes (its bits are the
// levels a test drives: presence, health, power-good, geographic address), and an event
// register clears the bits written as 1. Addresses the map does not name read 0xFF and ignore
// writes unless a test adds a register there (the multiplexer select of a CPLD).
//
// Reached over I2C behind a one-byte register pointer (the pointer advances after each
// byte), and over the LPC window: attach_cpld_lpc maps port base + address to the register.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/sim_host.h"

struct cpld_reg_map;

namespace tavik::sim {

class CpldChip : public I2cChip {
public:
    struct Access {
        bool write;
        uint8_t addr;
        uint8_t value;  // written, or answered
    };

    explicit CpldChip(const cpld_reg_map& map);

    // The register as the hardware holds it, whatever its kind.
    uint8_t reg(uint8_t addr) const { return regs_[addr].value; }
    void set_reg(uint8_t addr, uint8_t value) { regs_[addr].value = value; }
    // The level a test drives on one input bit.
    void drive_bit(uint8_t addr, int bit, bool level);
    bool has_reg(uint8_t addr) const { return regs_[addr].exists; }
    // A register the map leaves reserved (or does not name at all): free for other logic of
    // the CPLD, such as a fan controller's tachometers.
    bool reserved(uint8_t addr) const { return !regs_[addr].exists || regs_[addr].reserved; }
    // A plain read/write register the map does not name (the multiplexer select).
    void add_register(uint8_t addr, uint8_t reset);

    // Register accesses as the CPLD saw them, from either side, in order: the most recent ones
    // when there were more than the log's bound (the host's bound unless set here).
    const std::vector<Access>& log() const { return log_; }
    std::vector<Access> writes() const;
    void clear_log() { log_.clear(); }
    void set_log_limit(size_t entries) { log_limit_ = entries; }

    // One register access, as the LPC window makes it.
    uint8_t read(uint8_t addr);
    void write(uint8_t addr, uint8_t value);

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;

private:
    enum class Kind : uint8_t { absent, read_only, read_write, write_one_to_clear };
    struct Reg {
        bool exists = false;
        Kind kind = Kind::absent;
        uint8_t value = 0xFF;
        bool reserved = false;
    };
    std::array<Reg, 256> regs_{};
    uint8_t pointer_ = 0;
    std::vector<Access> log_;
    size_t log_limit_ = SimHost::kDefaultLogLimit;
};

// Serves ports [base, base + 256) from the model; the window stays until removed from the host.
void attach_cpld_lpc(SimHost& sim, uint16_t base, std::shared_ptr<CpldChip> cpld);

}  // namespace tavik::sim
