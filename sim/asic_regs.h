#pragma once

// The register files that the kernel's switch-ASIC driver shows under its I2C client
// (/sys/bus/i2c/devices/N-00AA/), there from the start (a client the platform made) or once a
// client of the ASIC binds: a request image written to "cache" selects what the next
// read of "mfsm_reg" (fan speed, tachometer in byte 0 bits 7..4), "mtmp_reg" (temperature,
// sensor in byte 3 bits 7..4) or "msci_reg" (the version of a CPLD of the ASIC's chain, its
// index in byte 3 bits 7..4) answers, once; "mgir_reg" (general information) answers as it
// is; "mfsc_reg" (fan speed control) takes writes. Results sit in bytes 6..7, lower byte
// first (a CPLD version in byte 4); the rest of an answer echoes the request.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class SimKernel;
struct SimDriverFile;

class SimAsicRegs {
public:
    // Puts the files under the client of `addr` on `bus`.
    SimAsicRegs(SimHost& host, int bus, uint8_t addr);
    // The files appear when a client of `addr` on `bus` binds, and go with it.
    SimAsicRegs(SimKernel& kernel, int bus, uint8_t addr);

    void set_fan_rpm(int tach, uint16_t rpm);
    void set_temp_word(uint16_t word);  // 1/8 degree steps
    void set_mgir_byte7(uint8_t value);
    void set_cpld_version(int cpld_idx, uint8_t version);
    // Reads (or writes) of the register fail with EIO until cleared with 0.
    void fail(const std::string& reg, int err = EIO);

    // What the driver saw: each register read with the request that selected it (empty
    // when none was written since the last read), and each control image written.
    struct Read {
        std::string reg;
        std::vector<uint8_t> request;
    };
    const std::vector<Read>& reads() const;
    const std::vector<std::vector<uint8_t>>& control_writes() const;

    std::string dir() const;

private:
    std::vector<SimDriverFile> files() const;

    struct State;
    std::shared_ptr<State> state_;
    int bus_;
    uint8_t addr_;
};

}  // namespace tavik::sim
