// libFuzzer target over the HA link's update messages: an input is what the peer sent, cut or
// padded to one 49-byte message. A message taken must hold only outputs with their own
// register and bit and bit values, each landing on a signal of the table; encoding what was
// taken gives a message that parses to the same entries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/ha_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t msg[HA_MSG_SIZE] = {};
    std::memcpy(msg, data, std::min(size, sizeof msg));

    std::vector<ha_entry> entries;
    if (!ha_parse_message(msg, &entries)) {
        if (!entries.empty())
            std::abort();
        return 0;
    }
    if (entries.size() != msg[0] || entries.size() > size_t(HA_MSG_MAX_ENTRIES))
        std::abort();
    for (const ha_entry& e : entries) {
        if (e.index >= HA_SIGNAL_COUNT || e.value > 1)
            std::abort();
        const ha_signal& s = g_ha_signals[e.index];
        if (s.reg != e.reg || s.bit != e.bit)
            std::abort();
        // The receiver writes the peer's output into the input it crosses to, or its own bit.
        const int input = ha_signal_index_lookup(e);
        if (input >= HA_SIGNAL_COUNT || (input < 0 && e.index < 10))
            std::abort();
    }

    uint8_t again[HA_MSG_SIZE];
    ha_encode_message(entries, again);
    std::vector<ha_entry> round;
    if (!ha_parse_message(again, &round) || round.size() != entries.size())
        std::abort();
    for (size_t k = 0; k < round.size(); ++k) {
        if (std::memcmp(&round[k], &entries[k], sizeof(ha_entry)) != 0)
            std::abort();
    }
    return 0;
}
