// The x86 port space of the LPC bus: stored bytes, and register windows with behaviour
// where a CPLD model sits.

#include <cerrno>

#include "sim/sim_host_impl.h"

namespace tavik::sim {

using detail::fail;

// Accesses of 8, 16 or 32 bits, little-endian over consecutive ports (the port number wraps
// at 16 bits), lowest port first, each put in the log.
uint32_t SimHost::Impl::port_in(uint16_t port, int bits) {
    std::lock_guard lock(mu);
    uint32_t v = 0;
    for (int i = 0; i < bits / 8; ++i) {
        auto p = static_cast<uint16_t>(port + i);
        uint8_t b = ports[p];
        // upper_bound finds the first window above p, so only the one before it can hold p,
        // because add_port_handler lets no two overlap. With 16 ports at 0x100, port 0x105 gives
        // offset 5 and matches; 0x110 gives 16 and falls back to the stored byte.
        auto w = windows.upper_bound(p);
        if (w != windows.begin() && p - (--w)->first < w->second.len && w->second.handler->in) {
            // The copied pointer keeps the handler alive should it remove or replace its own
            // window while it runs.
            auto h = w->second.handler;
            b = h->in(static_cast<uint16_t>(p - w->first));
        }
        v |= static_cast<uint32_t>(b) << (8 * i);
    }
    ++port_total;
    log(self.port_accesses_, PortAccess{port, bits, false, v});
    return v;
}

void SimHost::Impl::port_out(uint32_t value, uint16_t port, int bits) {
    std::lock_guard lock(mu);
    for (int i = 0; i < bits / 8; ++i) {
        auto p = static_cast<uint16_t>(port + i);
        auto b = static_cast<uint8_t>(value >> (8 * i));
        auto w = windows.upper_bound(p);
        if (w != windows.begin() && p - (--w)->first < w->second.len && w->second.handler->out) {
            auto h = w->second.handler;
            // A byte the handler takes is not stored, so port() goes on showing the old one.
            h->out(static_cast<uint16_t>(p - w->first), b);
        } else {
            ports[p] = b;
        }
    }
    ++port_total;
    log(self.port_accesses_, PortAccess{port, bits, true, value});
}

// Reads the stored byte only: no window is asked, and nothing is counted or logged.
uint8_t SimHost::port(uint16_t p) const {
    std::lock_guard lock(impl_->mu);
    return impl_->ports[p];
}

void SimHost::set_port(uint16_t p, uint8_t value) {
    std::lock_guard lock(impl_->mu);
    impl_->ports[p] = value;
}

size_t SimHost::port_access_count() const {
    std::lock_guard lock(impl_->mu);
    return impl_->port_total;
}

void SimHost::clear_port_accesses() {
    std::lock_guard lock(impl_->mu);
    port_accesses_.clear();
    impl_->port_total = 0;
}

void SimHost::add_port_handler(uint16_t base, uint16_t len, PortHandler handler) {
    std::lock_guard lock(impl_->mu);
    if (len == 0)
        return;
    // Computed in 32 bits, since a window that includes the last port ends at 0x10000, which 16
    // bits would wrap to 0.
    uint32_t end = uint32_t{base} + len;
    auto& w = impl_->windows;
    for (auto it = w.begin(); it != w.end();) {
        uint32_t other_end = uint32_t{it->first} + it->second.len;
        // Both ranges are half-open, so windows that merely touch both stay.
        if (it->first < end && base < other_end)
            it = w.erase(it);
        else
            ++it;
    }
    // A window never runs past the last port.
    auto fit = static_cast<uint16_t>(std::min<uint32_t>(len, 0x10000u - base));
    // Base 0xFFF0 with len 0x20 is cut to 0x10 ports.
    w[base] = Impl::PortWindow{fit, std::make_shared<PortHandler>(std::move(handler))};
}

// Only the exact base removes a window; a port inside it changes nothing.
void SimHost::remove_port_handler(uint16_t base) {
    std::lock_guard lock(impl_->mu);
    impl_->windows.erase(base);
}

// The level is checked first, so 4 gives EINVAL even where iopl is not allowed. The port calls
// below do not depend on it.
int SimHost::iopl(int level) {
    ++impl_->n_ports;
    ++iopl_calls_;
    if (level < 0 || level > 3)
        return fail(EINVAL);
    return iopl_allowed_ ? 0 : fail(EPERM);
}

// n_ports counts host calls, iopl included, until reset_calls(); port_total counts accesses alone,
// until clear_port_accesses().
uint8_t SimHost::inb(uint16_t port) {
    ++impl_->n_ports;
    return static_cast<uint8_t>(impl_->port_in(port, 8));
}

uint16_t SimHost::inw(uint16_t port) {
    ++impl_->n_ports;
    return static_cast<uint16_t>(impl_->port_in(port, 16));
}

uint32_t SimHost::inl(uint16_t port) {
    ++impl_->n_ports;
    return impl_->port_in(port, 32);
}

void SimHost::outb(uint8_t value, uint16_t port) {
    ++impl_->n_ports;
    impl_->port_out(value, port, 8);
}

void SimHost::outw(uint16_t value, uint16_t port) {
    ++impl_->n_ports;
    impl_->port_out(value, port, 16);
}

void SimHost::outl(uint32_t value, uint16_t port) {
    ++impl_->n_ports;
    impl_->port_out(value, port, 32);
}

}  // namespace tavik::sim
