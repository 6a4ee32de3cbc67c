#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/codepage.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
#define KORVEN_HAS_ICONV 1
#endif

namespace korven {
namespace {

TEST(Codepage, LettersOfCodePage437BecomeUtf8) {
    struct {
        std::string cp437;
        std::string utf8;
    } cases[] = {
        {"Harbour Lights BBS", "Harbour Lights BBS"},
        {"M\x81nchen",
         "M\xC3\xBC"
         "nchen"},                                                 // u with diaeresis
        {"\x9C 5", "\xC2\xA3 5"},                                  // pound sign
        {"\xE1", "\xC3\x9F"},                                      // sharp s
        {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // box drawing, three bytes each
        {"\xFF", "\xC2\xA0"},                                      // no-break space
        {"", ""},
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // a NUL is a character too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp437);
        EXPECT_EQ(c.utf8, cp437_to_utf8(c.cp437));
    }
}

TEST(Codepage, EveryByteConvertsToWellFormedUtf8) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    std::string converted = cp437_to_utf8(all);
    // 128 ASCII bytes stay one byte each; every other becomes two or three.
    EXPECT_EQ(all.substr(0, 128), converted.substr(0, 128));
    std::size_t characters = 0;
    for (unsigned char c : converted) {
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    EXPECT_EQ(256U, characters);
}

// The table of our own against the C library's converter, byte for byte, where there is one.
TEST(Codepage, EveryByteAsTheCLibraryConvertsIt) {
#ifdef KORVEN_HAS_ICONV
    iconv_t converter = iconv_open("UTF-8", "IBM437");
    if (reinterpret_cast<std::intptr_t>(converter) == -1) {  // iconv_open's answer when it has no converter
        GTEST_SKIP() << "the C library cannot convert code page 437";
    }
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        char in[1] = {static_cast<char>(byte)};
        char out[8] = {};
        char* in_next = in;
        char* out_next = out;
        std::size_t in_left = 1;
        std::size_t out_left = sizeof out;
        ASSERT_NE(static_cast<std::size_t>(-1), iconv(converter, &in_next, &in_left, &out_next, &out_left));
        EXPECT_EQ(std::string(out, sizeof out - out_left), cp437_to_utf8(std::string(in, 1)));
    }
    iconv_close(converter);
#else
    GTEST_SKIP() << "no iconv to compare with";
#endif
}

}  // namespace
}  // namespace korven
