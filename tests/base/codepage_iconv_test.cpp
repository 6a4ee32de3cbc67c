// The code page 437 table against glibc's converter; Linux only, where iconv knows IBM437.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "base/codepage.h"

namespace korven {
namespace {

// The table of our own against the C library's converter, byte for byte, where there is one.
TEST(Codepage, EveryByteAsTheCLibraryConvertsIt) {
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
}

}  // namespace
}  // namespace korven
