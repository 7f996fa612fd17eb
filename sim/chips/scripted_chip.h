#pragma once

// A chip that replays scripted answers and records what it was sent: for code whose wire
// traffic matters more than any chip's behaviour (length-prefixed answers, retries, NAKs in
// the middle of a transfer).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class ScriptedChip : public I2cChip {
public:
    using Bytes = std::vector<uint8_t>;

    // Answers to the reads, in order. A read longer than its answer, or one after the
    // answers ran out, gets fill(i) for its byte i (0 without a fill).
    std::deque<Bytes> answers;
    std::function<uint8_t(size_t index)> fill;
    int nak_read = 0;  // the read (counting from 1) that the chip NAKs; 0: none

    std::vector<Bytes> commands;       // every write
    std::vector<size_t> read_lengths;  // every read's length, the NAKed one too
    int reads = 0;
    int stops = 0;

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;
    void on_stop() override { ++stops; }
};

// Every read answers first, first + 1, first + 2 …, whatever was written.
std::shared_ptr<ScriptedChip> make_counting_chip(uint8_t first);

}  // namespace tavik::sim
