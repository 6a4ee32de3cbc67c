#include <gtest/gtest.h>

#include <string>

#include "base/codepage.h"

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

}  // namespace
}  // namespace korven
