#pragma once

// Register bytes that are read, changed in some bits and written back: a byte read as 0xFF is
// taken only when the chip says so again.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/status.h"

// The reads one byte took, in order (at most three).
struct write_back_reads {
    uint8_t bytes[3] = {};
    int count = 0;
};

using write_back_read_fn = std::function<tavik_status(uint8_t* byte)>;

// A chip that stops driving the bus in the middle of an answer reads 0xFF, and written back
// with a few bits changed that byte would set every other bit of the register. A byte that
// read 0xFF (`*byte`, from the caller's first read) is read again with `read_again`: it
// stands when the second read agrees; when the two disagree, a third read equal to the second
// settles it at that value; otherwise TAVIK_CR_ERROR, and the caller writes nothing. Any
// other byte stands as read, without another read. A failed read answers its own status.
// `reads` (may be null) receives every byte read, the first included.
tavik_status settle_write_back_byte(uint8_t* byte, const write_back_read_fn& read_again,
                                    write_back_reads* reads = nullptr);

// The first read with `read`, then settle_write_back_byte with the same function.
tavik_status read_write_back_byte(const write_back_read_fn& read, uint8_t* byte,
                                  write_back_reads* reads = nullptr);

// "read 0xff, then 0x12, then 0x34": the reads of a byte that did not settle, for the failure
// lines. Answers `text`.
const char* write_back_reads_text(const write_back_reads& reads, char* text, size_t size);
