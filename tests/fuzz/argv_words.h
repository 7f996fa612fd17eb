#pragma once

// Argument vectors from fuzz input for the command-line targets: a byte picks a word of the
// program's vocabulary, and 0xFE starts a literal word that runs to the next 0xFE (a seed
// written as literals reads as the command line it is).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavik::fuzz {

constexpr uint8_t kLiteral = 0xFE;
constexpr size_t kMaxWords = 24;

inline std::vector<std::string> words_of(const uint8_t* data, size_t size,
                                         const std::vector<std::string>& vocab) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < size && words.size() < kMaxWords) {
        if (data[pos] != kLiteral) {
            words.push_back(vocab[data[pos] % vocab.size()]);
            ++pos;
            continue;
        }
        std::string word;
        for (++pos; pos < size && data[pos] != kLiteral; ++pos) {
            // An argument vector holds C strings: a zero byte cannot be in a word.
            if (data[pos] != 0)
                word += char(data[pos]);
        }
        words.push_back(word);
    }
    return words;
}

// argv over `words` after `head`, as main receives it: the strings writable, a null at the end.
struct Argv {
    Argv(const std::vector<std::string>& head, const std::vector<std::string>& words) {
        for (const auto& w : head)
            store.emplace_back(w.begin(), w.end());
        for (const auto& w : words)
            store.emplace_back(w.begin(), w.end());
        for (auto& s : store) {
            s.push_back('\0');
            ptrs.push_back(s.data());
        }
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(ptrs.size() - 1); }
    char** argv() { return ptrs.data(); }

    std::vector<std::vector<char>> store;
    std::vector<char*> ptrs;
};

}  // namespace tavik::fuzz
