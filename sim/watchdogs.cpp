// The simulated watchdog and interrupt-line devices.

#include "sim/watchdogs.h"

#include <cerrno>
#include <cstring>

#include "sim/bounded_log.h"

namespace tavik::sim {

std::string watchdog_path(int number) {
    return "/dev/orvn_watchdog" + std::to_string(number);
}

void SimWatchdogs::install(SimHost& host, int count) {
    // Devices count from 1 and dogs_ from 0, hence n - 1 in the handlers. A count above kMax
    // installs four devices, and 0 installs none. The handlers keep `this`, so this object must
    // live as long as the host may call them.
    for (int n = 1; n <= count && n <= kMax; ++n) {
        FileHandler h;
        h.on_write = [this, n](const std::string&, off_t, const std::string& data) {
            std::lock_guard lock(mu_);
            for (char byte : data)
                detail::push_bounded(dogs_[n - 1].written, static_cast<uint8_t>(byte), kWrittenLimit);
        };
        h.on_read = [this, n](const std::string&) {
            std::lock_guard lock(mu_);
            // A read answers one raw byte, not digits: a counter of 65 reads as "A".
            return std::string(1, static_cast<char>(dogs_[n - 1].counter));
        };
        h.char_device = true;
        h.on_ioctl = [this, n](const std::string&, unsigned long request, void* arg) {
            int value = 0;
            // A null argument is logged as 0. Any other must point to at least an int, whatever
            // the request.
            if (arg)
                memcpy(&value, arg, sizeof(value));
            std::lock_guard lock(mu_);
            dogs_[n - 1].ioctls.emplace_back(request, value);
            return 0;
        };
        host.add_handler(watchdog_path(n), std::move(h));
    }
}

void SimWatchdogs::install_lines(SimHost& host, const std::vector<int>& lines) {
    for (int line : lines) {
        FileHandler h;
        h.on_ioctl = [this, line](const std::string&, unsigned long request, void*) {
            std::lock_guard lock(mu_);
            lines_[line].push_back(request);
            return 0;
        };
        host.add_handler("/dev/cpld/cpld" + std::to_string(line), std::move(h));
    }
}

SimWatchdog SimWatchdogs::watchdog(int number) const {
    std::lock_guard lock(mu_);
    // The caller gets a copy made under the lock. A number outside 1 to 4 answers an empty record.
    return number >= 1 && number <= kMax ? dogs_[number - 1] : SimWatchdog{};
}

void SimWatchdogs::set_counter(int number, uint8_t value) {
    std::lock_guard lock(mu_);
    if (number >= 1 && number <= kMax)
        dogs_[number - 1].counter = value;
}

std::vector<unsigned long> SimWatchdogs::line_requests(int line) const {
    std::lock_guard lock(mu_);
    // Looked up with find(), since operator[] would add an entry for a line that took no request.
    auto it = lines_.find(line);
    return it == lines_.end() ? std::vector<unsigned long>{} : it->second;
}

}  // namespace tavik::sim
