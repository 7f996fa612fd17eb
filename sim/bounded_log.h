#pragma once

// The bounded append of the simulated host's logs, shared by the host and the chip models
// that keep logs of their own, so that a long run keeps the most recent entries only.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace tavik::sim::detail {

// Appends to a log that keeps at most `limit` entries. A full log drops its oldest eighth
// in one go, so keeping the bound costs a constant share of each append.
template <class T>
void push_bounded(std::vector<T>& log, T&& entry, size_t limit) {
    if (limit == 0) {
        log.clear();
        return;
    }
    if (log.size() >= limit) {
        size_t keep = limit - std::max<size_t>(1, limit / 8);
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - keep));
    }
    log.push_back(std::forward<T>(entry));
}

}  // namespace tavik::sim::detail
