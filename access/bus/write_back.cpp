// A register byte that goes back to its chip with some bits changed: a 0xFF read stands only
// when the chip says so again.

#include "access/bus/write_back.h"

#include <cstdio>

#include "common/log.h"

namespace {

constexpr uint8_t kAllOnes = 0xFF;

void note(write_back_reads* reads, uint8_t byte) {
    if (reads && reads->count < 3)
        reads->bytes[reads->count++] = byte;
}

}  // namespace

// A byte other than 0xFF is accepted without another read. Reads of 0xFF, 0x3C, 0x3C store 0x3C,
// while 0xFF, 0x3C, 0xFF answer TAVIK_CR_ERROR and leave *byte at 0xFF.
tavik_status settle_write_back_byte(uint8_t* byte, const write_back_read_fn& read_again,
                                    write_back_reads* reads) {
    if (reads)
        *reads = write_back_reads{};
    note(reads, *byte);
    if (*byte != kAllOnes)
        return TAVIK_OK;
    uint8_t second = 0;
    CHECK_RC(read_again(&second));
    note(reads, second);
    if (second == kAllOnes)
        return TAVIK_OK;
    uint8_t third = 0;
    CHECK_RC(read_again(&third));
    note(reads, third);
    if (third != second)
        return TAVIK_CR_ERROR;
    *byte = second;
    return TAVIK_OK;
}

tavik_status read_write_back_byte(const write_back_read_fn& read, uint8_t* byte, write_back_reads* reads) {
    // Cleared before the first read, so a failed read doesn't leave the caller with bytes of an
    // earlier call.
    if (reads)
        *reads = write_back_reads{};
    uint8_t first = 0;
    CHECK_RC(read(&first));
    *byte = first;
    return settle_write_back_byte(byte, read, reads);
}

const char* write_back_reads_text(const write_back_reads& reads, char* text, size_t size) {
    if (size == 0)
        return text;
    // Keeps the text terminated when no reads were recorded.
    text[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < reads.count && used < size; ++i) {
        const int n =
            snprintf(text + used, size - used, i == 0 ? "read 0x%02x" : ", then 0x%02x", reads.bytes[i]);
        if (n < 0)
            break;
        // snprintf returns the untruncated length, so `used` can pass `size`: with size 12, 9 + 11
        // gives 20, and the loop test stops before `size - used` wraps.
        used += static_cast<size_t>(n);
    }
    return text;
}
