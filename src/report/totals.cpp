/*
 * Adds calls up into totals and turns sums of money into text. A cost is rounded to hundredths and
 * added as exact integer cents, while a double sum runs beside it; money_text takes the cents
 * unless they overflowed or the double is not finite. Money digits are written backwards from the
 * end of a buffer. Months are kept under a running month number, from which the month list fills
 * its gaps and the year list is folded. The decimal mark is shared state, set by
 * show_decimal_comma and read by shown_number.
 */
#include "report/totals.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace korven {

namespace {

// Neighbouring months differ by 1 even across a year's end: December 1999 is 1999 * 12 + 11 =
// 23999, January 2000 is 24000. every_month counts through these keys and turns them back.
int month_key(int year, int month) { return year * 12 + (month - 1); }

char shown_decimal_mark = '.';  // the page's and the summary's: ',' with --decimal-comma

void add_cents(money& total, __int128 cents) {
    // On overflow the builtin stores the wrapped result, so cents means nothing once the flag is
    // set.
    if (__builtin_add_overflow(total.cents, cents, &total.cents)) {
        total.cents_overflow = true;
    }
}

// The "%.2f" text of a double of any size.
std::string fixed_text(double value) {
    char text[320];  // the largest double takes 309 digits before the point
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

// Below 2^24 the cost times 100 is exact in a double (24 bits times the 5 of 25, times 4), and
// rounding it to an integer, ties to even, is the rounding printf makes; from 2^24 on a float is a
// whole number, below 2^128.
rounded_cost round_cost(float cost) {
    // The cost must be finite, since converting nan or infinity to an integer is undefined; the
    // callers test this first. The sign is left to them too.
    double magnitude = std::fabs(static_cast<double>(cost));
    if (magnitude < 0x1p24) {
        // A cost of 0.125 gives 12.5, which rounds to 12 and shows as 0.12; 0.375 gives 37.5, then
        // 38 and 0.38.
        auto hundredths = static_cast<std::uint64_t>(std::nearbyint(magnitude * 100));
        return {hundredths / 100, static_cast<unsigned>(hundredths % 100)};
    }
    return {static_cast<unsigned __int128>(magnitude), 0};
}

void add_cost(money& total, float cost) {
    // Added before the early return, so that an infinite or nan cost reaches the sum and
    // money_text shows it.
    total.sum += static_cast<double>(cost);
    if (!std::isfinite(cost) || total.cents_overflow) {
        return;
    }
    rounded_cost rounded = round_cost(cost);
    __int128 cents = 0;
    // The largest floats do not fit a signed 128-bit integer once multiplied by 100.
    if (__builtin_mul_overflow(rounded.units, 100, &cents)) {
        total.cents_overflow = true;
        return;
    }
    // This cannot overflow: the hundredths are nonzero only for costs below 2^24.
    cents += rounded.cents;
    add_cents(total, std::signbit(cost) ? -cents : cents);
}

void add_money(money& total, const money& part) {
    total.sum += part.sum;
    // The flag is sticky: one overflowed part marks the whole sum, and its cents are no longer
    // added.
    total.cents_overflow = total.cents_overflow || part.cents_overflow;
    if (!total.cents_overflow) {
        add_cents(total, part.cents);
    }
}

std::string money_text(const money& total) {
    return !std::isfinite(total.sum) || total.cents_overflow ? fixed_text(total.sum) : cents_text(total.cents);
}

// For 1234 and 5 it writes 5, 0, the full stop, then 4, 3, 2, 1, giving 1234.05. No terminating
// zero is written, so the caller must keep the end.
char* put_money_digits(char* end, unsigned __int128 units, unsigned cents) {
    *--end = static_cast<char>('0' + cents % 10);
    *--end = static_cast<char>('0' + cents / 10);
    *--end = '.';
    // Runs at least once, so that zero units still give a 0 before the full stop.
    do {
        *--end = static_cast<char>('0' + static_cast<unsigned>(units % 10));
        units /= 10;
    } while (units != 0);
    return end;
}

char* put_cost_text(char* end, float cost) {
    const char* word = std::isnan(cost) ? "nan" : "inf";
    rounded_cost rounded = std::isfinite(cost) ? round_cost(cost) : rounded_cost{};
    char* start = std::isfinite(cost) ? put_money_digits(end, rounded.units, rounded.cents)
                                      : std::copy_backward(word, word + 3, end);
    // Taken from the sign bit, not a comparison, so -0.001 gives -0.00 and a negative nan gives
    // -nan, as printf writes them.
    if (std::signbit(cost)) {
        *--start = '-';
    }
    return start;
}

std::string cents_text(__int128 cents) {
    // Converted to unsigned before negating, because the lowest 128-bit value has no positive
    // counterpart. For -1205 the magnitude 1205 splits into 12 and 5, giving -12.05.
    auto magnitude = cents < 0 ? -static_cast<unsigned __int128>(cents) : static_cast<unsigned __int128>(cents);
    char text[48];  // 39 digits of 128 bits, the sign and the full stop
    char* start = put_money_digits(text + sizeof text, magnitude / 100, static_cast<unsigned>(magnitude % 100));
    if (cents < 0) {
        *--start = '-';
    }
    return {start, text + sizeof text};
}

void add_call(totals& sum, const completed_call& call) {
    ++sum.calls;
    sum.online_seconds += call.online_seconds;
    add_cost(sum.cost, call.cost);
    sum.downloads += call.downloads;
    sum.uploads += call.uploads;
    sum.unpriced_calls += call.cause == price_cause::priced ? 0 : 1;
    sum.unpriced_by_cause[static_cast<int>(call.cause)] += call.cause == price_cause::priced ? 0 : 1;
    sum.repeats += call.repeat ? 1 : 0;
    sum.doubtful_times += call.doubtful_time ? 1 : 0;
}

// Must add each field of totals; one left out here would be lost from year and run sums.
void add_totals(totals& sum, const totals& part) {
    sum.calls += part.calls;
    sum.online_seconds += part.online_seconds;
    add_money(sum.cost, part.cost);
    sum.downloads += part.downloads;
    sum.uploads += part.uploads;
    sum.unpriced_calls += part.unpriced_calls;
    for (std::size_t cause = 0; cause < std::size(sum.unpriced_by_cause); ++cause) {
        sum.unpriced_by_cause[cause] += part.unpriced_by_cause[cause];
    }
    sum.repeats += part.repeats;
    sum.doubtful_times += part.doubtful_times;
}

void count_unpriced(unpriced_prefixes& counts, const completed_call& call) {
    if (call.cause != price_cause::priced) {
        ++counts.of_cause[static_cast<int>(call.cause)][call.prefix];
    }
}

std::vector<std::pair<std::string, long>> most_frequent(const std::map<std::string, long>& counts, std::size_t most,
                                                        std::size_t& left_out) {
    std::vector<std::pair<std::string, long>> ranked(counts.begin(), counts.end());
    // Stable, from name order: prefixes of equal counts stay in name order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // With 25 prefixes and most 20, 5 are left out; with 3, the minimum keeps the unsigned
    // difference at 0.
    left_out = ranked.size() - std::min(most, ranked.size());
    ranked.resize(ranked.size() - left_out);
    return ranked;
}

void add_to_month(totals_by_month& by_month, const completed_call& call) {
    add_call(call.date_known ? by_month.months[month_key(call.date.year, call.date.month)] : by_month.undated, call);
}

std::vector<month_totals> every_month(const totals_by_month& by_month) {
    std::vector<month_totals> months;
    // An empty map has no first or last key to read below.
    if (by_month.months.empty()) {
        return months;
    }
    int last = by_month.months.rbegin()->first;
    for (int key = by_month.months.begin()->first; key <= last; ++key) {
        auto found = by_month.months.find(key);
        months.push_back({key / 12, key % 12 + 1, found != by_month.months.end() ? found->second : totals{}});
    }
    return months;
}

std::vector<year_totals> every_year(const totals_by_month& by_month) {
    std::vector<year_totals> years;
    for (const month_totals& month : every_month(by_month)) {
        // Months arrive in ascending order, so comparing with the last year suffices.
        if (years.empty() || years.back().year != month.year) {
            years.push_back({month.year, {}});
        }
        add_totals(years.back().sums, month.sums);
    }
    return years;
}

totals total_of(const totals_by_month& by_month) {
    totals sum = by_month.undated;
    for (const auto& [key, month] : by_month.months) {
        add_totals(sum, month);
    }
    return sum;
}

void show_decimal_comma(bool comma) { shown_decimal_mark = comma ? ',' : '.'; }

std::string shown_number(std::string text) {
    std::replace(text.begin(), text.end(), '.', shown_decimal_mark);
    return text;
}

}  // namespace korven
