/*
 * Keeps one process-wide host pointer; a scope swaps its own in and later restores the one before,
 * so scopes must nest.
 */
#include "host/host.h"

#include <atomic>

namespace tavik {

namespace {
std::atomic<Host*> g_current{nullptr};
}

Host& host() {
    Host* h = g_current.load(std::memory_order_acquire);
    return h ? *h : linux_host();
}

ScopedHost::ScopedHost(Host& h) : previous_(g_current.exchange(&h, std::memory_order_acq_rel)) {}

ScopedHost::~ScopedHost() {
    g_current.store(previous_, std::memory_order_release);
}

}  // namespace tavik
