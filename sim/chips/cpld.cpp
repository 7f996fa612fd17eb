/*
 * Builds a bank of 256 registers from a map and applies each register's write rule. I2C transfers
 * and LPC port accesses both end in read and write, so they share the same state and log. Only the
 * I2C side uses and moves the pointer.
 */
#include "sim/chips/cpld.h"

#include <utility>

#include "sim/bounded_log.h"
#include "tree/catalogue.h"

namespace tavik::sim {

CpldChip::CpldChip(const cpld_reg_map& map) {
    // A map without rows leaves the bank as it is by default: absent registers holding 0xFF.
    for (unsigned i = 0; map.regs && i < map.num_regs; ++i) {
        const cpld_reg_info& row = map.regs[i];
        Reg& r = regs_[row.addr];
        r.exists = true;
        r.value = row.reg_def;
        r.reserved = row.reg_type == REG_RESERVED;
        // The event type is tested before rw_access, so an event register clears on write whatever
        // its access flag says.
        if (row.reg_type == REG_EVENT)
            r.kind = Kind::write_one_to_clear;
        else if (row.rw_access == 0)
            r.kind = Kind::read_only;
        else
            r.kind = Kind::read_write;
    }
}

void CpldChip::drive_bit(uint8_t addr, int bit, bool level) {
    // Bypasses the register kind and the log, so a read-only input can change without a bus
    // access.
    uint8_t& v = regs_[addr].value;
    v = static_cast<uint8_t>(level ? (v | (1u << bit)) : (v & ~(1u << bit)));
}

void CpldChip::add_register(uint8_t addr, uint8_t reset) {
    regs_[addr] = Reg{true, Kind::read_write, reset};
}

std::vector<CpldChip::Access> CpldChip::writes() const {
    std::vector<Access> out;
    for (const Access& a : log_)
        if (a.write)
            out.push_back(a);
    return out;
}

uint8_t CpldChip::read(uint8_t addr) {
    const uint8_t v = regs_[addr].exists ? regs_[addr].value : 0xFF;
    detail::push_bounded(log_, Access{false, addr, v}, log_limit_);
    return v;
}

void CpldChip::write(uint8_t addr, uint8_t value) {
    // Logged before the kind is checked, so writes that change nothing are listed too.
    detail::push_bounded(log_, Access{true, addr, value}, log_limit_);
    Reg& r = regs_[addr];
    switch (r.kind) {
    case Kind::read_write:
        r.value = value;
        break;
    case Kind::write_one_to_clear:
        // Writing 0x05 to a register holding 0x0F leaves 0x0A.
        r.value = static_cast<uint8_t>(r.value & ~value);
        break;
    case Kind::read_only:
    case Kind::absent:
        break;
    }
}

bool CpldChip::on_write(const uint8_t* data, size_t len) {
    if (len == 0)
        return true;
    pointer_ = data[0];
    // The 8-bit pointer wraps from 0xFF to 0x00.
    for (size_t i = 1; i < len; ++i)
        write(pointer_++, data[i]);
    return true;
}

bool CpldChip::on_read(uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i)
        data[i] = read(pointer_++);
    return true;
}

void attach_cpld_lpc(SimHost& sim, uint16_t base, std::shared_ptr<CpldChip> cpld) {
    PortHandler h;
    // Each handler holds a shared pointer, which keeps the model alive while the window is mapped.
    h.in = [cpld](uint16_t offset) { return cpld->read(static_cast<uint8_t>(offset)); };
    h.out = [cpld](uint16_t offset, uint8_t value) { cpld->write(static_cast<uint8_t>(offset), value); };
    sim.add_port_handler(base, 256, std::move(h));
}

}  // namespace tavik::sim
