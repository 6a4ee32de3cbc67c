// Taking the tokens of a line one after the other, each with its own delimiters, the way
// the log and the tariff file have always been read.
#pragma once

#include <cstddef>
#include <cstring>

namespace korven {

/// A run of characters inside a text; not terminated.
struct token {
    const char* start;   // first character
    std::size_t length;  // number of characters
};

/// Passes over the delimiters at `cursor`, then takes every character up to the next delimiter
/// or the end of the text; a delimiter that ends the token is consumed. False when only
/// delimiters are left: there is no token, and every later take finds none either.
inline bool take_token(const char*& cursor, const char* delimiters, token& taken) {
    cursor += std::strspn(cursor, delimiters);
    if (*cursor == '\0') {
        return false;
    }
    taken.start = cursor;
    taken.length = std::strcspn(cursor, delimiters);
    cursor += taken.length;
    if (*cursor != '\0') {
        ++cursor;
    }
    return true;
}

}  // namespace korven
