// The virtual clock (sleeping advances it at once) and the system log.

#include <cerrno>
#include <functional>
#include <utility>

#include "sim/sim_host_impl.h"

namespace tavik::sim {

using detail::fail;

namespace {

constexpr pid_t kFakePid = 4242;

}  // namespace

// Call with mu held. Nothing waits for real: a sleep of 1500 us moves the clock by 1,500,000 ns.
void SimHost::Impl::record_sleep(uint64_t us) {
    ++sleeps_total;
    log(self.sleeps_, uint64_t{us});
    self.now_ns_ += us * 1000;
}

size_t SimHost::sleep_count() const {
    std::lock_guard lock(impl_->mu);
    return impl_->sleeps_total;
}

void SimHost::clear_sleeps() {
    std::lock_guard lock(impl_->mu);
    sleeps_.clear();
    // The total is kept apart from the list, so both are reset together.
    impl_->sleeps_total = 0;
}

size_t SimHost::syslog_count() const {
    std::lock_guard lock(impl_->mu);
    return impl_->syslog_total;
}

void SimHost::set_sleep_hook(std::function<void(uint64_t us)> hook) {
    std::lock_guard lock(impl_->mu);
    impl_->sleep_hook = std::move(hook);
}

void SimHost::sleep_us(uint64_t microseconds) {
    ++impl_->n_sleeps;
    std::function<void(uint64_t)> hook;
    {
        std::lock_guard lock(impl_->mu);
        impl_->record_sleep(microseconds);
        // Copied under the lock and called after it is released, so the hook can use host methods
        // that take mu themselves; it sees the clock already advanced.
        hook = impl_->sleep_hook;
    }
    if (hook)
        hook(microseconds);
}

uint64_t SimHost::monotonic_ns() {
    ++impl_->n_clock;
    return now_ns_;
}

int SimHost::gettimeofday(struct timeval* tv) {
    ++impl_->n_clock;
    if (!tv)
        return fail(EFAULT);
    uint64_t ns = now_ns_;
    // 1,500,000,000 ns gives 1 s and 500,000 us; the part below a microsecond is dropped.
    tv->tv_sec = static_cast<time_t>(ns / 1'000'000'000ULL);
    tv->tv_usec = static_cast<suseconds_t>((ns % 1'000'000'000ULL) / 1000);
    return 0;
}

pid_t SimHost::getpid() {
    ++impl_->n_clock;
    return kFakePid;
}

void SimHost::syslog(int, const char* message) {
    ++impl_->n_syslog;
    std::lock_guard lock(impl_->mu);
    ++impl_->syslog_total;
    // A null message is logged as an empty text, since std::string cannot be built from null.
    impl_->log(syslog_, std::string(message ? message : ""));
}

}  // namespace tavik::sim
