// Looking at sixteen bytes of a text at once, for the loops that run over every line: the reader
// looking for the end of a line, the word taker for the end of a word and the recogniser for
// capitals. Each test gives a mask with bit i set when byte i (in memory order) passes it. With
// SSE2 (every x86-64) the tests are vector instructions; elsewhere they are the same tests on two
// 64-bit words, kept in `portable`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korven {

inline constexpr std::size_t scan_width = 16;

namespace portable {

inline constexpr std::uint64_t every_byte = 0x0101010101010101;
inline constexpr std::uint64_t top_bits = 0x80 * every_byte;

// Eight bytes with the first in the lowest bits, on every byte order.
inline std::uint64_t bytes_at(const char* text) {
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// Gathers the top bit of each byte into bits 0 to 7: the multiplication moves the top bit of byte
// i to bit 56 + i, and no two products overlap there.
inline unsigned gather_top_bits(std::uint64_t flags) {
    return static_cast<unsigned>(((flags >> 7) * 0x0102040810204080u) >> 56);
}

// Sixteen bytes as two words, each test made on the word and gathered into the mask. The tests
// clear the top bit of every byte first, so that no byte carries or borrows into the next one.
template <typename test>
[[gnu::always_inline]] inline unsigned mask16(const char* bytes, test flags_of) {
    return gather_top_bits(flags_of(bytes_at(bytes))) | gather_top_bits(flags_of(bytes_at(bytes + 8))) << 8;
}

// Bytes below `bound`, at most 0x80.
inline unsigned below_mask(const char* bytes, unsigned char bound) {
    return mask16(bytes, [bound](std::uint64_t word) {
        std::uint64_t from_bound = (word & ~top_bits) + (0x80 - bound) * every_byte;
        return ~(from_bound | word) & top_bits;
    });
}

inline unsigned control_mask(const char* bytes) { return below_mask(bytes, 0x20); }
inline unsigned blank_or_control_mask(const char* bytes) { return below_mask(bytes, 0x21); }

// Bytes from `first` to `last`, both below 0x80.
inline unsigned range_mask(const char* bytes, unsigned char first, unsigned char last) {
    return mask16(bytes, [first, last](std::uint64_t word) {
        std::uint64_t low_bits = word & ~top_bits;
        std::uint64_t from_first = low_bits + (0x80 - first) * every_byte;
        std::uint64_t past_last = low_bits + (0x80 - last - 1) * every_byte;
        return from_first & ~past_last & ~word & top_bits;
    });
}

inline unsigned capital_mask(const char* bytes) { return range_mask(bytes, 'A', 'Z'); }
inline unsigned small_letter_mask(const char* bytes) { return range_mask(bytes, 'a', 'z'); }

inline unsigned equal_mask(const char* bytes, char value) {
    return mask16(bytes, [value](std::uint64_t word) {
        word ^= static_cast<unsigned char>(value) * every_byte;  // the bytes equal to value become NUL
        std::uint64_t from_one = (word & ~top_bits) + (0x80 - 0x01) * every_byte;
        return ~(from_one | word) & top_bits;
    });
}

inline unsigned nul_mask(const char* bytes) { return equal_mask(bytes, '\0'); }

}  // namespace portable

#if defined(__SSE2__)

inline __m128i load16(const char* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }

// Bytes below `bound`: those that the unsigned minimum with bound - 1 leaves as they are.
inline unsigned below_mask(const char* bytes, unsigned char bound) {
    __m128i v = load16(bytes);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(static_cast<char>(bound - 1))), v)));
}

/// Bytes below 0x20: line feed, carriage return and 0x1A among them.
inline unsigned control_mask(const char* bytes) { return below_mask(bytes, 0x20); }

/// Bytes up to the blank: the blank and every control byte, tab, line feed and NUL among them.
inline unsigned blank_or_control_mask(const char* bytes) { return below_mask(bytes, 0x21); }

// Bytes from `first` to `last`: moved down by `first`, they are the ones not above last - first.
inline unsigned range_mask(const char* bytes, char first, char last) {
    __m128i from_first = _mm_sub_epi8(load16(bytes), _mm_set1_epi8(first));
    __m128i in_range =
        _mm_cmpeq_epi8(_mm_min_epu8(from_first, _mm_set1_epi8(static_cast<char>(last - first))), from_first);
    return static_cast<unsigned>(_mm_movemask_epi8(in_range));
}

/// Capital letters, A to Z.
inline unsigned capital_mask(const char* bytes) { return range_mask(bytes, 'A', 'Z'); }

/// Small letters, a to z.
inline unsigned small_letter_mask(const char* bytes) { return range_mask(bytes, 'a', 'z'); }

/// Bytes equal to `value`.
inline unsigned equal_mask(const char* bytes, char value) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(bytes), _mm_set1_epi8(value))));
}

/// NUL bytes.
inline unsigned nul_mask(const char* bytes) { return equal_mask(bytes, '\0'); }

#else

using portable::blank_or_control_mask;
using portable::capital_mask;
using portable::control_mask;
using portable::equal_mask;
using portable::nul_mask;
using portable::small_letter_mask;

#endif

}  // namespace korven
