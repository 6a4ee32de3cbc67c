// Taking words eight characters at a time gives what taking them one character at a time gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "run/text.h"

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

TEST(FirstByteBelow, FindsTheFirstByteInMemoryOrder) {
    struct {
        const char* bytes;  // eight bytes
        unsigned char bound;
        std::size_t at;
    } cases[] = {
        {"abcdefgh", 0x20, 8},
        {"abc\ndefg", 0x20, 3},
        {"\rbcdefgh", 0x20, 0},
        {"abcdefg\x1a", 0x20, 7},
        {"\xff\x80\xe9"
         "abcde",
         0x20, 8},  // high bytes are no control bytes
        {"ab \x01\x01\x01\x01\x01", 0x21, 2},
        {"a\x1f      ", 0x20, 1},
        {"!! !!!!!", 0x21, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::uint64_t word;
        std::memcpy(&word, c.bytes, sizeof word);
        EXPECT_EQ(c.at, first_byte_below(word, c.bound));
    }
}

TEST(TakeWord, SameTokensAsTakeToken) {
    std::mt19937 random = seeded(41);
    // Words of every length around eight, with delimiters, other control characters, bytes from
    // 0x80 and NULs among them; the text ends at its first NUL, and the padding behind it is junk.
    const std::string pool = std::string("abcdefgh0123:-.#", 16) + std::string(" \t\n\x01\x1F\x20\x21\x7F\x80\xFF", 10);
    for (int round = 0; round < 100000; ++round) {
        std::size_t length = random() % 60;
        std::vector<char> buffer(length + 1 + 8);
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
