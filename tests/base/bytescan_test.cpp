// The sixteen-byte masks flag exactly the bytes of their kind, each at its own bit, both in the form
// the build uses and in the portable form that targets without SSE2 use.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "base/bytescan.h"

namespace korven {
namespace {

using mask_function = unsigned (*)(const char*);

struct byte_kind {
    const char* name;
    bool (*holds)(unsigned char);
    mask_function built;
    mask_function portable;
};

const byte_kind kinds[] = {
    {"control", [](unsigned char c) { return c < 0x20; }, control_mask, portable::control_mask},
    {"blank or control", [](unsigned char c) { return c <= 0x20; }, blank_or_control_mask,
     portable::blank_or_control_mask},
    {"capital", [](unsigned char c) { return c >= 'A' && c <= 'Z'; }, capital_mask, portable::capital_mask},
    {"small letter", [](unsigned char c) { return c >= 'a' && c <= 'z'; }, small_letter_mask,
     portable::small_letter_mask},
    {"NUL", [](unsigned char c) { return c == 0; }, nul_mask, portable::nul_mask},
    {"equal to 0xE9", [](unsigned char c) { return c == 0xE9; }, [](const char* b) { return equal_mask(b, '\xE9'); },
     [](const char* b) { return portable::equal_mask(b, '\xE9'); }},
};

// Sixteen bytes with `c` at `at` and, elsewhere, bytes from 0x21 on that no test flags.
std::array<char, scan_width> bytes_with(unsigned char c, std::size_t at) {
    std::array<char, scan_width> bytes{};
    for (std::size_t i = 0; i < scan_width; ++i) {
        bytes[i] = static_cast<char>(0x21 + i);
    }
    bytes[at] = static_cast<char>(c);
    return bytes;
}

TEST(ByteScan, EveryByteValueAtEveryPosition) {
    for (const byte_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (unsigned value = 0; value < 256; ++value) {
            for (std::size_t at = 0; at < scan_width; ++at) {
                auto bytes = bytes_with(static_cast<unsigned char>(value), at);
                unsigned expected = kind.holds(static_cast<unsigned char>(value)) ? 1u << at : 0u;
                ASSERT_EQ(expected, kind.built(bytes.data())) << "byte " << value << " at " << at;
                ASSERT_EQ(expected, kind.portable(bytes.data())) << "byte " << value << " at " << at;
            }
        }
    }
}

TEST(ByteScan, NeighboursDoNotDisturbEachOther) {
    // Runs of bytes that carry or borrow in a plain subtraction: every byte must be judged alone.
    const char* texts[] = {
        "\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01",
        "\x80\x00\xff\x1f\x20\x40\x41\x5a\x5b\x60\x61\x7a\x7b\x7f\x80\x9f",
        "AZaz@[`{\x01\x1f\x20\xc1\xda\xe1\xfa\x00",
        "++ File : D:\\DL\\",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        for (const byte_kind& kind : kinds) {
            unsigned expected = 0;
            for (std::size_t i = 0; i < scan_width; ++i) {
                if (kind.holds(static_cast<unsigned char>(text[i]))) {
                    expected |= 1u << i;
                }
            }
            EXPECT_EQ(expected, kind.built(text)) << kind.name;
            EXPECT_EQ(expected, kind.portable(text)) << kind.name;
        }
    }
}

}  // namespace
}  // namespace korven
