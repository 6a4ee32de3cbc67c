/*
 * Puts caret pairs in place of control bytes, either in a converted copy for a console that shows
 * characters or, for other streams and when memory runs out, straight from the caller's bytes.
 */
#include "base/visible_text.h"

#include <new>
#include <string>

#include "base/codepage.h"
#include "base/platform.h"

namespace korven {

namespace {

bool is_shown_as_caret(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

bool write_characters(std::FILE* stream, const char* text, std::size_t length) {
    std::string visible;
    for (std::size_t at = 0; at < length; ++at) {
        auto c = static_cast<unsigned char>(text[at]);
        if (is_shown_as_caret(c)) {
            visible += '^';
            // Flipping bit 0x40 gives the printable partner: 0x1B becomes 0x5B '[', 0x7F becomes
            // 0x3F '?'.
            visible += static_cast<char>(c ^ 0x40);
        } else {
            visible += static_cast<char>(c);
        }
    }
    // Judged as a whole, so one invalid sequence sends the entire text through code page 437.
    std::string shown = is_utf8(visible) ? visible : cp437_to_utf8(visible);
    return write_console_characters(stream, shown.data(), shown.size());
}

}  // namespace

bool write_visibly(std::FILE* stream, const char* text, std::size_t length) {
    if (console_shows_characters(stream)) {
        try {
            return write_characters(stream, text, length);
        } catch (const std::bad_alloc&) {
            // The bytes as they are, then: shown in the console's code page.
        }
    }
    // Start of the run not yet written; bytes before it are already out.
    std::size_t plain = 0;
    for (std::size_t at = 0; at < length; ++at) {
        auto c = static_cast<unsigned char>(text[at]);
        if (!is_shown_as_caret(c)) {
            continue;
        }
        std::fwrite(text + plain, 1, at - plain, stream);
        char caret[2] = {'^', static_cast<char>(c ^ 0x40)};
        std::fwrite(caret, 1, sizeof caret, stream);
        plain = at + 1;
    }
    std::fwrite(text + plain, 1, length - plain, stream);
    // The error flag is sticky, so an earlier failure on the stream also returns false.
    return std::ferror(stream) == 0;
}

}  // namespace korven
