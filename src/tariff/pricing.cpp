#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/text.h"
#include "tariff/tariff.h"
#include "timetext/timetext.h"

namespace korven {

namespace {

constexpr std::int32_t most_units = std::numeric_limits<std::int32_t>::max();

// Hours end at ":" or a blank, minutes at ":", a blank or a line end.
constexpr delimiter_set hour_separators{": "};
constexpr delimiter_set minute_separators{": \n"};

// Passes over the separators before a field, reads it and passes over the rest of it; a missing
// field counts 0.
std::int32_t clock_field(const char*& p, const delimiter_set& separators) {
    while (separators.kind_of(*p) == delimiter_set::delimiter) {
        ++p;
    }
    std::int32_t value = read_decimal(p, &p);
    while (separators.kind_of(*p) == delimiter_set::ordinary) {
        ++p;
    }
    return value;
}

}  // namespace

bool prefix_order::operator()(const char* a, const char* b) const {
    auto fold = [](char c) -> unsigned char {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
    };
    for (; fold(*a) == fold(*b); ++a, ++b) {
        if (*a == '\0') {
            return false;
        }
    }
    return fold(*a) < fold(*b);
}

std::int32_t band_clock_value(const char* text) {
    const char* p = text;
    std::int64_t hours = clock_field(p, hour_separators);
    std::int64_t minutes = clock_field(p, minute_separators);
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

// Every begun unit after the first block, counted as the formula says, a negative unit length
// included; false when the row's units cannot be counted (a unit of 0, or a count that is no number).
bool count_further_units(float beyond_first_block, float unit_minutes, float& count) {
    if (unit_minutes == 0.0f) {
        return false;
    }
    float units = beyond_first_block / unit_minutes;
    if (!std::isfinite(units)) {
        return false;
    }
    constexpr std::int32_t fewest_units = std::numeric_limits<std::int32_t>::min();
    std::int32_t whole = units >= static_cast<float>(most_units)     ? most_units - 1
                         : units <= static_cast<float>(fewest_units) ? fewest_units
                                                                     : static_cast<std::int32_t>(units);
    count = static_cast<float>(whole + 1);
    return true;
}

// Every intermediate result is a float, rounded before the next step.
float cost_with_row(const tariff_entry& row, const char* online) {
    seconds_count seconds = parse_clock_text(online);
    seconds_count whole_minutes = seconds / 60;  // seconds below a whole minute never count
    auto minutes = static_cast<float>(whole_minutes);
    float cost = row.first_minutes * row.first_rate;
    float units;
    if (row.first_minutes <= minutes && count_further_units(minutes - row.first_minutes, row.unit_minutes, units)) {
        float units_cost = units * row.unit_price;
        cost = units_cost + cost;
    }
    return cost;
}

}  // namespace

int in_time_band(const char* connect_time, const char* band_start, const char* band_end) {
    return in_band(band_clock_value(connect_time), band_clock_value(band_start), band_clock_value(band_end)) ? 0 : -1;
}

tariff_entry* price_call(tariff_entry* list, const char* prefix, const char* connect_time, const char* online) {
    tariffs.call_cost = 0.0f;
    tariffs.call_cause = price_cause::no_row;
    auto rows = prefix != nullptr ? tariffs.rows_by_prefix.find(prefix) : tariffs.rows_by_prefix.end();
    if (list == nullptr || rows == tariffs.rows_by_prefix.end()) {
        return list;
    }
    tariffs.call_cause = price_cause::no_band;
    // The bands were read with their rows; the connect time is read once here. Reading the three
    // texts for every row tried took 4 % of a run.
    std::int32_t time = band_clock_value(connect_time);
    for (const tariff_entry* row = rows->second.first; row != nullptr; row = row->next_of_prefix) {
        if (in_band(time, row->start_clock, row->end_clock)) {
            tariffs.call_cost = cost_with_row(*row, online);
            tariffs.call_cause = price_cause::priced;
            break;
        }
    }
    return list;
}

}  // namespace korven
