// Small text helpers: copying a text into a fixed field, and taking the tokens of a line one
// after the other, each with its own delimiters, the way the log and the tariff file are read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korven {

/// Copies `length` characters into a field of `capacity` bytes, cut to its first capacity - 1.
template <std::size_t capacity>
void copy_text(char (&field)[capacity], const char* text, std::size_t length) {
    if (length > capacity - 1) {
        length = capacity - 1;
    }
    std::memcpy(field, text, length);
    field[length] = '\0';
}

/// Copies a text into a field, cut to fit.
template <std::size_t capacity>
void copy_text(char (&field)[capacity], const char* text) {
    copy_text(field, text, strnlen(text, capacity - 1));
}

/// A run of characters inside a text; not terminated.
struct token {
    const char* start;   // first character
    std::size_t length;  // number of characters
};

/// A set of delimiter characters, made once from a text that lists them. Each byte is looked up
/// in a table instead of being searched for in the list, since tokens are taken from every line.
class delimiter_set {
public:
    enum kind : unsigned char { ordinary, delimiter, end_of_text };

    constexpr explicit delimiter_set(const char* delimiters) {
        for (; *delimiters != '\0'; ++delimiters) {
            kinds[static_cast<unsigned char>(*delimiters)] = delimiter;
        }
        kinds[0] = end_of_text;
    }
    /// Whether the character is a delimiter, ends the text (NUL) or is neither.
    constexpr kind kind_of(char c) const { return kinds[static_cast<unsigned char>(c)]; }

private:
    kind kinds[256]{};
};

/// Passes over the delimiters at `cursor`, then takes every character up to the next delimiter
/// or the end of the text; a delimiter that ends the token is consumed. False when only
/// delimiters are left: there is no token, and every later take finds none either.
inline bool take_token(const char*& cursor, const delimiter_set& delimiters, token& taken) {
    while (delimiters.kind_of(*cursor) == delimiter_set::delimiter) {
        ++cursor;
    }
    if (*cursor == '\0') {
        return false;
    }
    taken.start = cursor;
    while (delimiters.kind_of(*cursor) == delimiter_set::ordinary) {
        ++cursor;
    }
    taken.length = static_cast<std::size_t>(cursor - taken.start);
    if (*cursor != '\0') {
        ++cursor;
    }
    return true;
}

/// The position, 0 to 7, of the first of eight bytes (in memory order) that is below `bound`, or 8
/// when none is; `bound` is at most 0x80. Subtracting `bound` from every byte borrows into the top
/// bit of a byte below it whose own top bit is clear; a borrow only runs towards later bytes, so
/// the first byte flagged is always right.
inline std::size_t first_byte_below(std::uint64_t word, unsigned char bound) {
    constexpr std::uint64_t every_byte = 0x0101010101010101;
    constexpr std::uint64_t top_bits = 0x80 * every_byte;
    std::uint64_t below = (word - bound * every_byte) & ~word & top_bits;
    if (below == 0) {
        return 8;
    }
    int bit = std::endian::native == std::endian::little ? std::countr_zero(below) : std::countl_zero(below);
    return static_cast<std::size_t>(bit) / 8;
}

/// The delimiters of a word: blank, tab and line feed.
inline constexpr delimiter_set word_delimiters{" \t\n"};

/// take_token with word_delimiters, for the words that most log lines are made of: eight
/// characters are passed at a time where none of them is below 0x21 (each word delimiter and the
/// NUL that ends the text are). The text must be followed, past its terminator, by at least eight
/// readable bytes, as in a padded buffer.
inline bool take_word(const char*& cursor, token& taken) {
    while (word_delimiters.kind_of(*cursor) == delimiter_set::delimiter) {
        ++cursor;
    }
    if (*cursor == '\0') {
        return false;
    }
    taken.start = cursor;
    for (;;) {
        std::uint64_t word;
        std::memcpy(&word, cursor, sizeof word);
        std::size_t at = first_byte_below(word, 0x21);
        cursor += at;
        if (at == sizeof word) {
            continue;
        }
        if (word_delimiters.kind_of(*cursor) != delimiter_set::ordinary) {
            break;
        }
        ++cursor;  // a control character inside the word
    }
    taken.length = static_cast<std::size_t>(cursor - taken.start);
    if (*cursor != '\0') {
        ++cursor;
    }
    return true;
}

}  // namespace korven
