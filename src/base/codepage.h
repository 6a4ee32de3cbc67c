// Texts of the log, which Telix writes in code page 437, made readable by today's programs.
#pragma once

#include <string>
#include <string_view>

namespace korven {

/// The text converted from code page 437 to UTF-8 by the C library's iconv. When iconv cannot
/// convert (no converter for the code page), the message is printed once and every byte above
/// 127 becomes "?", so that the result is still UTF-8.
std::string cp437_to_utf8(std::string_view text);

/// Closes the converter; for tests and the end of a run.
void reset_codepage_state();

}  // namespace korven
