#pragma once

// The hex-dump printer of register blocks: a header line, then one line per 16 bytes with
// the offset, the bytes in hexadecimal and their printable characters.

#include <cstdint>

constexpr int HEX_DUMP_LINE_WIDTH = 74;

// With `always` set the lines go to standard output; otherwise each line is a notice,
// printed with its prefix only at TAVIK_DEBUG 1 or more. A length of 0 prints the header.
void hex_dump(const uint8_t* data, uint32_t length, int always);

// One line of the dump (HEX_DUMP_LINE_WIDTH characters and a terminating zero) for the up to
// 16 bytes at `data`, the first of them at `offset` of the block.
void hex_dump_line(const uint8_t* data, uint32_t count, uint32_t offset, char line[HEX_DUMP_LINE_WIDTH + 1]);
extern const char* const k_hex_dump_header;
