// Small text helpers: copying a text into a fixed field, and taking the tokens of a line one
// after the other, each with its own delimiters, the way the log and the tariff file are read.
#pragma once

#include <cstddef>
#include <cstring>

namespace korven {

/// A decimal digit, 0 to 9, whatever the locale.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

/// The delimiters of a word: blank, tab and line feed.
inline constexpr delimiter_set word_delimiters{" \t\n"};

}  // namespace korven
