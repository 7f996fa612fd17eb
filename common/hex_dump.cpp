// The hex-dump printer of register blocks.

#include "common/hex_dump.h"

#include <cstdio>
#include <cstring>

#include "common/log.h"

namespace {

// The columns depend on each other: 16 bytes of three columns each from column 8 put the last
// digit in column 54, and the 16 characters from column 58 end in column 73, the last of the 74.
constexpr uint32_t kBytesPerLine = 16;
constexpr int kHexColumn = 8;
constexpr int kCharColumn = 58;

void put_line(const char* line, int always) {
    if (always)
        printf("%s\n", line);
    else
        TAVIK_LOG_N("%s\n", line);
}

}  // namespace

const char* const k_hex_dump_header =
    "        +0          +4          +8          +c            0   4   8   c   ";

// The blanks filled in first stay wherever a short line has no byte, so the character column keeps
// its place. The offset shows its low 16 bits: 0x10010 prints as +0010.
void hex_dump_line(const uint8_t* data, uint32_t count, uint32_t offset, char line[HEX_DUMP_LINE_WIDTH + 1]) {
    memset(line, ' ', HEX_DUMP_LINE_WIDTH);
    line[HEX_DUMP_LINE_WIDTH] = '\0';
    char head[16];
    snprintf(head, sizeof head, "+%04x", offset & 0xFFFF);
    // Five characters without their terminator, which would otherwise end the line here.
    memcpy(line, head, 5);
    if (count > kBytesPerLine)
        count = kBytesPerLine;
    static const char digits[] = "0123456789abcdef";
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t b = data[k];
        line[kHexColumn + 3 * k] = digits[b >> 4];
        line[kHexColumn + 3 * k + 1] = digits[b & 0xF];
        line[kCharColumn + k] = (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
    }
}

void hex_dump(const uint8_t* data, uint32_t length, int always) {
    put_line(k_hex_dump_header, always);
    // The header is already out by now, so a null block prints the header alone.
    if (!data)
        return;
    char line[HEX_DUMP_LINE_WIDTH + 1];
    for (uint32_t at = 0; at < length; at += kBytesPerLine) {
        const uint32_t left = length - at;
        hex_dump_line(data + at, left < kBytesPerLine ? left : kBytesPerLine, at, line);
        put_line(line, always);
    }
}
