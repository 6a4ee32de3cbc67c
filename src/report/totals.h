// Totals of calls, summed one way for a month, a year, a system and the whole run, with the texts
// that every report shows them in. Each sum of money is the sum of the call list's column.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "report/reports.h"
#include "timetext/timetext.h"

namespace korven {

/// A finite cost's magnitude as "%.2f" rounds it (halves to even): whole units and hundredths.
struct rounded_cost {
    unsigned __int128 units;  // whole units, up to the largest float
    unsigned cents;           // 0 to 99
};

rounded_cost round_cost(float cost);  ///< the rounding of one cost
/// Writes "units.cc" into the characters before `end`; gives the first of them.
char* put_money_digits(char* end, unsigned __int128 units, unsigned cents);
/// A sign, the digits of the largest float, the full stop and two decimals.
inline constexpr std::size_t longest_cost_text = 1 + (std::numeric_limits<float>::max_exponent10 + 1) + 1 + 2;
/// Writes "%.2f" of the cost widened to double into the characters before `end`; gives the first of them.
char* put_cost_text(char* end, float cost);

/// A sum of costs: the cents each shows in the call list, added exactly, and the sum in double
/// precision, which speaks when a cost is not finite or the cents outgrow 128 bits.
struct money {
    __int128 cents;       // the sum of the costs' cents, while it fits
    bool cents_overflow;  // the cents did not fit: the sum is shown from `sum`
    double sum;           // the costs widened to double and added in call order
};

/// Adds a cost, as the call list shows it, or another sum.
void add_cost(money& total, float cost);
void add_money(money& total, const money& part);
/// The sum as the call list would show it: cents_text, or "%.2f" of `sum` ("inf", "-nan", ...).
std::string money_text(const money& total);
/// Hundredths as money is written: "-" when below zero, the units, "." and two digits.
std::string cents_text(__int128 cents);

/// The totals of some calls.
struct totals {
    long calls;                      // completed calls
    std::int64_t online_seconds;     // their online time
    money cost;                      // their cost
    long downloads;                  // their downloads
    long uploads;                    // their uploads
    long unpriced_calls;             // calls that no row of the tariff file priced
    long unpriced_by_cause[4] = {};  // those by price_cause (the first, priced, stays 0)
    long repeats = 0;                // calls that repeat an earlier call exactly
    long doubtful_times = 0;         // calls whose online time is doubtful (completed_call::doubtful_time)
};

/// Adds one completed call, or other totals.
void add_call(totals& sum, const completed_call& call);
void add_totals(totals& sum, const totals& part);

/// The unpriced calls of each cause (by price_cause) by dialling prefix, "" for a number without one.
struct unpriced_prefixes {
    std::map<std::string, long> of_cause[4];
};
/// Counts an unpriced call under its cause and prefix; a priced one is not counted.
void count_unpriced(unpriced_prefixes& counts, const completed_call& call);
/// The `most` prefixes with the most calls, ties in name order; `left_out` gets how many others there are.
std::vector<std::pair<std::string, long>> most_frequent(const std::map<std::string, long>& counts, std::size_t most,
                                                        std::size_t& left_out);
/// How many of the prefixes of a cause the summary and the page name.
inline constexpr std::size_t prefixes_named = 20;

/// The totals of one month; year and month 0 for the calls whose date cannot be read.
struct month_totals {
    int year;     // four digits
    int month;    // 1 to 12
    totals sums;  // the month's calls
};

/// Calls summed by the month of their date, the calls whose date cannot be read apart.
struct totals_by_month {
    std::map<int, totals> months;  // the months that hold a call, by year * 12 + month - 1
    totals undated{};              // the calls whose date cannot be read
};

void add_to_month(totals_by_month& by_month, const completed_call& call);  ///< to its month or the undated
/// Every month from the first to the last that holds a call, those between with zeros.
std::vector<month_totals> every_month(const totals_by_month& by_month);
/// The totals of one year.
struct year_totals {
    int year;     // four digits
    totals sums;  // the year's calls
};

/// Every year from the first to the last that holds a call, those between with zeros; the undated apart.
std::vector<year_totals> every_year(const totals_by_month& by_month);
/// The sum over every call added, dated or not.
totals total_of(const totals_by_month& by_month);

/// Shows the decimal mark of the page and the summary as a comma (--decimal-comma), or as a full stop.
void show_decimal_comma(bool comma);
/// The number text with the decimal mark shown.
std::string shown_number(std::string text);

}  // namespace korven
