/*
 * Unbroken runs of shown bytes go out whole, split only where a control byte is replaced.
 */
#include "base/visible_text.h"

namespace korven {

namespace {

bool is_shown_as_caret(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

}  // namespace

void write_visibly(std::FILE* stream, const char* text, std::size_t length) {
    std::size_t plain = 0;
    for (std::size_t at = 0; at < length; ++at) {
        // Unsigned, or bytes from 0x80 could be negative and pass as below 0x20.
        auto c = static_cast<unsigned char>(text[at]);
        if (!is_shown_as_caret(c)) {
            continue;
        }
        std::fwrite(text + plain, 1, at - plain, stream);
        // Flipping bit 6: 0x1B gives 0x5B '[', 0x7F gives 0x3F '?'.
        char caret[2] = {'^', static_cast<char>(c ^ 0x40)};
        std::fwrite(caret, 1, sizeof caret, stream);
        plain = at + 1;
    }
    std::fwrite(text + plain, 1, length - plain, stream);
}

}  // namespace korven
