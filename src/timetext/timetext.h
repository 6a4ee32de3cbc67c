// Clock texts (a time of day) and duration texts (a length of time): hours, minutes and
// seconds joined by ":". Times are kept as texts; seconds exist to compute, and to add up a total
// over many calls.
#pragma once

#include <cstdint>

namespace korven {

using seconds_count = std::int32_t;

inline constexpr seconds_count seconds_per_day = 86400;

/// A duration text, HH:MM:SS with as many hour digits as needed.
struct duration_text {
    char text[24];  // at most 23 characters: a sign and the 16 hour digits of the largest 64-bit count
};

/// Reads up to three ":"-separated fields as hours, minutes and seconds; missing ones count 0.
/// Each field reads like strtol in base 10; fields and total saturate to the 32-bit range.
seconds_count parse_clock_text(const char* text);
/// HH:MM:SS with two digits at least in each field; a negative count gives 00:00:00.
duration_text format_duration(seconds_count seconds);
/// HH:MM:SS likewise for a total of any size, with "-" in front of a negative one.
duration_text duration_text_of(std::int64_t seconds);
/// The duration from `start` to `end`; an end before the start means the call ran past midnight.
/// The result always fits eight characters.
duration_text elapsed_between(const char* end, const char* start);
/// The sum of two duration texts.
duration_text add_durations(const char* first, const char* second);
/// The seconds that the text of add_durations reads back as, for a first duration kept as its
/// seconds and a second read by parse_clock_text: the sum saturated, and 0 for a sum below zero.
seconds_count add_seconds(seconds_count total, seconds_count seconds);
/// A decimal integer read like strtol (white space, sign, digits), saturated to the 32-bit range.
/// `end`, when given, receives the position behind the digits (or `text` when there were none).
std::int32_t read_decimal(const char* text, const char** end = nullptr);

}  // namespace korven
