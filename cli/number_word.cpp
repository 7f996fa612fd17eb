// Reading a number typed on the command line.

#include "cli/number_word.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

// strtoull alone would skip leading blanks and take a sign (" 1" as 1, "-1" as 2^64 - 1): the
// word must be digits from its first character to its last, hex digits after "0x".
bool digits_only(const char* word) {
    const bool hex = word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const char* p = hex ? word + 2 : word;
    if (*p == '\0')
        return false;
    for (; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (hex ? !isxdigit(c) : !isdigit(c))
            return false;
    }
    return true;
}

}  // namespace

bool parse_number_word(const char* word, uint32_t* out) {
    if (!word || !out || !digits_only(word))
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = strtoull(word, &end, 0);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX)
        return false;
    *out = uint32_t(value);
    return true;
}
