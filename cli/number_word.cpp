// Reading a number typed on the command line.

#include "cli/number_word.h"

#include <cerrno>
#include <cstdlib>

bool parse_number_word(const char* word, uint32_t* out) {
    if (!word || !*word || !out)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = strtoull(word, &end, 0);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX)
        return false;
    *out = uint32_t(value);
    return true;
}
