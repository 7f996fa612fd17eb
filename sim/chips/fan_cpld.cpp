/*
 * Serves a 256-byte port window from a state block shared with the host's handlers. Port writes
 * change a register and are logged; set changes it without a log entry.
 */
#include "sim/chips/fan_cpld.h"

namespace tavik::sim {

SimFanCpld::SimFanCpld(SimHost& host, uint16_t base) : state_(std::make_shared<State>()) {
    state_->regs.fill(0xFF);
    // Weak pointers let the handlers outlast this object: reads then give 0xFF and writes are
    // dropped.
    std::weak_ptr<State> weak = state_;
    PortHandler h;
    h.in = [weak](uint16_t offset) -> uint8_t {
        auto s = weak.lock();
        return s ? s->regs[offset & 0xFF] : 0xFF;
    };
    h.out = [weak](uint16_t offset, uint8_t value) {
        if (auto s = weak.lock()) {
            s->regs[offset & 0xFF] = value;
            s->writes.emplace_back(static_cast<uint8_t>(offset), value);
        }
    };
    host.add_port_handler(base, 0x100, h);
}

void SimFanCpld::set(uint8_t offset, uint8_t value) {
    state_->regs[offset] = value;
}

uint8_t SimFanCpld::get(uint8_t offset) const {
    return state_->regs[offset];
}

const std::vector<std::pair<uint8_t, uint8_t>>& SimFanCpld::writes() const {
    return state_->writes;
}

}  // namespace tavik::sim
