#include "base/codepage.h"

#include <iconv.h>

#include <cstdint>

#include "base/messages.h"

namespace korven {

namespace {

// glibc knows code page 437 as IBM437; every one of its 256 bytes has a character.
constexpr char source_code_page[] = "IBM437";
constexpr char target_code_page[] = "UTF-8";
struct codepage_state {
    iconv_t converter = nullptr;  // opened at the first conversion, kept for the run; nullptr before
    bool unavailable = false;     // iconv has no converter: reported once, bytes above 127 become "?"
};

codepage_state codepage{};

bool open_converter() {
    if (codepage.converter != nullptr) {
        return true;
    }
    if (codepage.unavailable) {
        return false;
    }
    iconv_t converter = iconv_open(target_code_page, source_code_page);
    // iconv_open answers (iconv_t)-1 when it has no converter.
    if (reinterpret_cast<std::intptr_t>(converter) == -1) {
        codepage.unavailable = true;
        print_error(msg::no_codepage_converter);
        return false;
    }
    codepage.converter = converter;
    return true;
}

std::string ascii_only(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) > 127) {
            c = '?';
        }
    }
    return out;
}

}  // namespace

std::string cp437_to_utf8(std::string_view text) {
    if (!open_converter()) {
        return ascii_only(text);
    }
    // A byte of code page 437 takes at most three bytes of UTF-8.
    std::string out(text.size() * 3, '\0');
    char* in = const_cast<char*>(text.data());  // iconv's interface; it does not write there
    std::size_t in_left = text.size();
    char* next = out.data();
    std::size_t out_left = out.size();
    iconv(codepage.converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(codepage.converter, &in, &in_left, &next, &out_left) == static_cast<std::size_t>(-1)) {
        // Cannot happen for code page 437, where every byte is a character; stay on the safe side.
        return ascii_only(text);
    }
    out.resize(out.size() - out_left);
    return out;
}

void reset_codepage_state() {
    if (codepage.converter != nullptr) {
        iconv_close(codepage.converter);
    }
    codepage = codepage_state{};
}

}  // namespace korven
