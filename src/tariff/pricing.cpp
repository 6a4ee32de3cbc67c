#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tariff/tariff.h"
#include "timetext/timetext.h"

namespace korven {

namespace {

constexpr std::int32_t most_units = std::numeric_limits<std::int32_t>::max();

// Letters A to Z equal their lower-case forms; every other byte must be identical.
bool same_prefix(const char* row_prefix, const char* call_prefix) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (;; ++row_prefix, ++call_prefix) {
        if (fold(static_cast<unsigned char>(*row_prefix)) != fold(static_cast<unsigned char>(*call_prefix))) {
            return false;
        }
        if (*row_prefix == '\0') {
            return true;
        }
    }
}

// Passes over the separators before a field and reads it; a missing field counts 0.
std::int32_t clock_field(const char*& p, const char* separators) {
    while (*p != '\0' && std::strchr(separators, *p) != nullptr) {
        ++p;
    }
    const char* end;
    std::int32_t value = read_decimal(p, &end);
    p = end;
    while (*p != '\0' && std::strchr(separators, *p) == nullptr) {
        ++p;
    }
    return value;
}

}  // namespace

std::int32_t band_clock_value(const char* text) {
    // The usual HH:MM (no more digits behind it) is read at once; any other text field by field.
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (is_digit(text[0]) && is_digit(text[1]) && text[2] == ':' && is_digit(text[3]) && is_digit(text[4]) &&
        !is_digit(text[5])) {
        return ((text[0] - '0') * 10 + text[1] - '0') * 100 + (text[3] - '0') * 10 + text[4] - '0';
    }
    const char* p = text;
    std::int64_t hours = clock_field(p, ": ");
    std::int64_t minutes = clock_field(p, ": \n");
    std::int64_t value = hours * 100 + minutes;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

namespace {

// Whether a clock value lies in the band between two others (see in_time_band).
bool in_band(std::int32_t time, std::int32_t start, std::int32_t end) {
    if (start < time && time < end) {
        return true;
    }
    if (start <= end) {
        return false;
    }
    return time <= end || time >= start;
}

// Every begun unit after the first block; 0 when the row's units cannot be counted.
float further_units(float beyond_first_block, float unit_minutes) {
    if (!(unit_minutes > 0.0f)) {
        return 0.0f;
    }
    float units = beyond_first_block / unit_minutes;
    if (!std::isfinite(units)) {
        return 0.0f;
    }
    std::int32_t whole = units >= static_cast<float>(most_units) ? most_units - 1 : static_cast<std::int32_t>(units);
    return static_cast<float>(whole + 1);
}

// Every intermediate result is a float, rounded before the next step.
float cost_with_row(const tariff_entry& row, const char* online) {
    seconds_count seconds = parse_clock_text(online);
    seconds_count whole_minutes = seconds / 60;  // seconds below a whole minute never count
    auto minutes = static_cast<float>(whole_minutes);
    float cost = row.first_minutes * row.first_rate;
    if (row.first_minutes <= minutes) {
        float beyond = minutes - row.first_minutes;
        float units = further_units(beyond, row.unit_minutes);
        if (units > 0.0f) {
            float units_cost = units * row.unit_price;
            cost = units_cost + cost;
        }
    }
    return cost;
}

}  // namespace

int in_time_band(const char* connect_time, const char* band_start, const char* band_end) {
    return in_band(band_clock_value(connect_time), band_clock_value(band_start), band_clock_value(band_end)) ? 0 : -1;
}

tariff_entry* price_call(tariff_entry* list, const char* prefix, const char* connect_time, const char* online) {
    tariffs.call_cost = 0.0f;
    if (prefix == nullptr) {
        return list;
    }
    // The rows hold their bands already read (start_clock, end_clock); the time is read once here.
    std::int32_t time = band_clock_value(connect_time);
    for (const tariff_entry* row = list; row != nullptr; row = row->next) {
        if (same_prefix(row->prefix, prefix) && in_band(time, row->start_clock, row->end_clock)) {
            tariffs.call_cost = cost_with_row(*row, online);
            break;
        }
    }
    return list;
}

}  // namespace korven
