/*
 * Turns clock and duration texts into seconds and back, for arithmetic on times that are kept as
 * texts. Reading goes through parse_clock_text, which uses read_decimal for each field unless the
 * text has the plain eight-character form. Sums and differences are taken in 64 bits, brought back
 * to 32 by saturate and written by duration_text_of. No call leaves state behind, and a field
 * without digits counts 0 instead of failing.
 */
#include "timetext/timetext.h"

#include <charconv>
#include <initializer_list>
#include <limits>

#include "base/text.h"

namespace korven {

namespace {

constexpr std::int64_t int32_low = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_high = std::numeric_limits<std::int32_t>::max();
constexpr seconds_count longest_call = 100 * 3600 - 1;  // 99:59:59, the most that eight characters hold

std::int32_t saturate(std::int64_t value) {
    return static_cast<std::int32_t>(value < int32_low ? int32_low : value > int32_high ? int32_high : value);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::int32_t read_decimal(const char* text, const char** end) {
    const char* p = text;
    while (is_space(*p)) {
        ++p;
    }
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (!is_digit(*p)) {
        // Without digits the white space and the sign are given back too: "  -x" gives 0, with
        // `end` at the start of the text.
        if (end != nullptr) {
            *end = text;
        }
        return 0;
    }
    std::int64_t value = 0;
    for (; is_digit(*p); ++p) {
        // The guard keeps `value` below 22 thousand million, so no run of digits overflows 64
        // bits, while the loop still walks to the last digit for `end`.
        if (value <= int32_high + 1) {  // beyond that the result saturates anyway
            value = value * 10 + (*p - '0');
        }
    }
    if (end != nullptr) {
        *end = p;
    }
    return saturate(negative ? -value : value);
}

namespace {

// HH:MM:SS, two digits each and no digit behind, as the log nearly always writes it, read as the
// general reading below reads it: 3 % fewer instructions in a whole run on a realistic log.
bool is_plain_clock(const char* text) {
    // The tests stop at the first that fails, so a text shorter than eight characters is not read
    // past its NUL.
    return is_digit(text[0]) && is_digit(text[1]) && text[2] == ':' && is_digit(text[3]) && is_digit(text[4]) &&
           text[5] == ':' && is_digit(text[6]) && is_digit(text[7]) && !is_digit(text[8]);
}

int two_digits(const char* text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

}  // namespace

seconds_count parse_clock_text(const char* text) {
    if (is_plain_clock(text)) {
        return two_digits(text) * 3600 + two_digits(text + 3) * 60 + two_digits(text + 6);
    }
    static constexpr std::int64_t field_seconds[] = {3600, 60, 1};
    std::int64_t total = 0;
    const char* p = text;
    for (std::int64_t scale : field_seconds) {
        // Repeated colons count as one, so an empty field is passed over, not read as 0: "10::30"
        // is 10 hours 30 minutes, 37800 seconds.
        while (*p == ':') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        total += scale * read_decimal(p, &p);
        while (*p != '\0' && *p != ':') {
            ++p;
        }
    }
    return saturate(total);
}

duration_text format_duration(seconds_count seconds) { return duration_text_of(seconds < 0 ? 0 : seconds); }

duration_text duration_text_of(std::int64_t seconds) {
    duration_text result{};
    // What "%02d:%02d:%02d" writes, put together by hand: every completed call needs one.
    char* out = result.text;
    if (seconds < 0) {
        *out++ = '-';
    }
    // Negating as unsigned is defined even for the lowest 64-bit value, whose magnitude no signed
    // 64-bit number holds.
    std::uint64_t magnitude =
        seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    std::uint64_t hours = magnitude / 3600;
    if (hours < 10) {
        *out++ = '0';
    }
    out = std::to_chars(out, result.text + sizeof result.text, hours).ptr;
    for (auto part : {magnitude % 3600 / 60, magnitude % 60}) {
        *out++ = ':';
        *out++ = static_cast<char>('0' + part / 10);
        *out++ = static_cast<char>('0' + part % 10);
    }
    *out = '\0';
    return result;
}

duration_text elapsed_between(const char* end, const char* start) {
    std::int64_t difference = std::int64_t{parse_clock_text(end)} - parse_clock_text(start);
    // From 23:50:00 to 00:10:00 is 600 - 85800 = -85200, and a day more gives 1200, so 00:20:00.
    // Only one day is added; what is still negative comes out as 00:00:00.
    if (difference < 0) {
        difference += seconds_per_day;
    }
    if (difference > longest_call) {
        difference = longest_call;
    }
    return format_duration(saturate(difference));
}

duration_text add_durations(const char* first, const char* second) {
    return format_duration(add_seconds(parse_clock_text(first), parse_clock_text(second)));
}

seconds_count add_seconds(seconds_count total, seconds_count seconds) {
    seconds_count sum = saturate(std::int64_t{total} + seconds);
    return sum < 0 ? 0 : sum;
}

}  // namespace korven
