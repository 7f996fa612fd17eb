#pragma once

// The management board's watchdog devices ("/dev/orvn_watchdogN") and the CPLD interrupt
// line devices ("/dev/cpld/cpldN") of the simulated chassis: what was written, the requests
// they took, and a counter a test sets.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

// A service loop writes a watchdog for as long as it runs: its log keeps the latest bytes.
constexpr size_t kWrittenLimit = 4096;

struct SimWatchdog {
    std::vector<uint8_t> written;                       // the latest bytes written, in order
    uint8_t counter = 0;                                // what a read answers
    std::vector<std::pair<unsigned long, int>> ioctls;  // request and its integer argument
};

class SimWatchdogs {
public:
    static constexpr int kMax = 4;
    // Watchdog devices 1 to `count`; device paths of the other numbers stay missing.
    void install(SimHost& host, int count);
    // The line devices whose numbers are in `lines`.
    void install_lines(SimHost& host, const std::vector<int>& lines);

    SimWatchdog watchdog(int number) const;  // 1 to 4
    void set_counter(int number, uint8_t value);
    std::vector<unsigned long> line_requests(int line) const;

private:
    mutable std::mutex mu_;
    std::array<SimWatchdog, kMax> dogs_;
    std::map<int, std::vector<unsigned long>> lines_;
};

std::string watchdog_path(int number);  // "/dev/orvn_watchdogN"

}  // namespace tavik::sim
