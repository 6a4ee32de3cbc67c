// Taking words sixteen characters at a time gives what taking them one character at a time gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.h"

namespace korven {
namespace {

// Fixed seeds: every run tests the same inputs.
std::mt19937 seeded(unsigned seed) { return std::mt19937(seed); }

// Every token of the text, taken with take_word or with take_token, as (offset, length) pairs,
// and where the cursor stood after each.
std::vector<std::size_t> tokens(const std::vector<char>& buffer, bool words) {
    std::vector<std::size_t> seen;
    const char* cursor = buffer.data();
    token taken{};
    while (words ? take_word(cursor, taken) : take_token(cursor, word_delimiters, taken)) {
        seen.push_back(static_cast<std::size_t>(taken.start - buffer.data()));
        seen.push_back(taken.length);
        seen.push_back(static_cast<std::size_t>(cursor - buffer.data()));
    }
    seen.push_back(static_cast<std::size_t>(cursor - buffer.data()));
    return seen;
}

TEST(TakeWord, SameTokensAsTakeToken) {
    std::mt19937 random = seeded(41);
    // Words of every length around eight, with delimiters, other control characters, bytes from
    // 0x80 and NULs among them; the text ends at its first NUL, and the padding behind it is junk.
    const std::string pool = std::string("abcdefgh0123:-.#", 16) + std::string(" \t\n\x01\x1F\x20\x21\x7F\x80\xFF", 10);
    for (int round = 0; round < 100000; ++round) {
        std::size_t length = random() % 60;
        std::vector<char> buffer(length + 1 + scan_width);
        for (char& c : buffer) {
            c = random() % 6 == 0 ? pool[16 + random() % 10] : pool[random() % 16];
        }
        if (length > 0 && random() % 8 == 0) {
            buffer[random() % length] = '\0';
        }
        buffer[length] = '\0';
        ASSERT_EQ(tokens(buffer, false), tokens(buffer, true)) << round;
    }
}

}  // namespace
}  // namespace korven
