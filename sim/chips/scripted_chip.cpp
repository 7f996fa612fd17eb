/*
 * Plays queued answers back to reads and logs each transfer, so a test can check the exact
 * traffic.
 */
#include "sim/chips/scripted_chip.h"

namespace tavik::sim {

bool ScriptedChip::on_write(const uint8_t* data, size_t len) {
    commands.emplace_back(data, data + len);
    return true;
}

bool ScriptedChip::on_read(uint8_t* data, size_t len) {
    read_lengths.push_back(len);
    // The count goes up before the comparison, so nak_read = 1 refuses the first read; the answer
    // queue is left untouched then.
    if (++reads == nak_read)
        return false;
    Bytes answer;
    if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
    }
    for (size_t i = 0; i < len; ++i)
        data[i] = i < answer.size() ? answer[i] : (fill ? fill(i) : 0);
    return true;
}

std::shared_ptr<ScriptedChip> make_counting_chip(uint8_t first) {
    auto chip = std::make_shared<ScriptedChip>();
    chip->fill = [first](size_t i) { return static_cast<uint8_t>(first + i); };
    return chip;
}

}  // namespace tavik::sim
