// Texts of the log, which Telix writes in code page 437, made readable by today's programs.
#pragma once

#include <string>
#include <string_view>

namespace korven {

/// The text converted from code page 437 to UTF-8, every byte a character (the 128 upper ones from
/// a table of our own, so that no converter of the C library is needed).
std::string cp437_to_utf8(std::string_view text);
/// The same, appended to `out`: the exports build their rows without a text of their own per field.
void append_cp437_as_utf8(std::string& out, std::string_view text);
/// Whether the text is UTF-8 throughout: each byte above 0x7F in a sequence of a lead byte and its
/// continuation bytes.
bool is_utf8(std::string_view text);
/// A file name from the command line in UTF-8: as given when it is UTF-8 (as Windows passes names, and
/// most systems' terminals), else read as code page 437.
std::string path_to_utf8(std::string_view path);

/// U+FFFD in UTF-8: what a control byte becomes in a text that may hold none (a page, a spreadsheet).
inline constexpr char replacement_character[] = "\xEF\xBF\xBD";
/// Whether the byte is a control character: 0x00 to 0x1F and 0x7F.
constexpr bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace korven
