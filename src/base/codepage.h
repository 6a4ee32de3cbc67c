// Texts of the log, which Telix writes in code page 437, made readable by today's programs.
#pragma once

#include <string>
#include <string_view>

namespace korven {

/// The text converted from code page 437 to UTF-8, every byte a character (the 128 upper ones from
/// a table of our own, so that no converter of the C library is needed).
std::string cp437_to_utf8(std::string_view text);

}  // namespace korven
