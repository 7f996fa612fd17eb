#pragma once

// Reading a number typed on the command line.

#include <cstdint>

// `word` as a whole number: decimal, "0x" hexadecimal or leading-zero octal, digits only. False
// for an empty word, a leading blank or sign, trailing characters or a value past 32 bits;
// *out is then left alone.
bool parse_number_word(const char* word, uint32_t* out);
