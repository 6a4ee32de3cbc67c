// Totals of calls, summed one way for a month, a year, a system and the whole run, with the texts
// that every report shows them in. Each sum of money is the sum of the call list's column.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report/reports.h"

namespace korven {

/// A cost as "%.2f" rounds it: the whole units and the hundredths of its magnitude (finite costs only).
struct rounded_cost {
    unsigned __int128 units;  // whole units, up to the largest float
    unsigned cents;           // 0 to 99
};

/// The magnitude of a finite cost as "%.2f" rounds it, halves to even as printf does.
rounded_cost round_cost(float cost);

/// A sum of costs: the cents each cost shows in the call list, added exactly, and beside them the
/// sum in double precision, which speaks when a cost is not finite or the cents outgrow 128 bits.
struct money {
    __int128 cents;      // the sum of the costs' cents, while it fits
    bool cents_overflow; // the cents did not fit: the sum is shown from `sum`
    double sum;          // the costs widened to double and added in call order
};

/// Adds a cost, as the call list shows it, to the sum.
void add_cost(money& total, float cost);
/// Adds one sum to another.
void add_money(money& total, const money& part);
/// Whether the sum is a number: no cost in it was infinite or not a number.
bool is_finite(const money& total);
/// The sum as the call list would show it: "-"(if below zero), the units, "." and two digits; for a
/// sum that is not finite, or beyond 128 bits of cents, the "%.2f" text of `sum` ("inf", "-nan", ...).
std::string money_text(const money& total);
/// Hundredths as money is written: "-" when below zero, the units, "." and two digits.
std::string cents_text(__int128 cents);
/// The call list's own text of one cost: "%.2f" of the cost widened to double.
std::string cost_text(float cost);

/// The totals of some calls.
struct totals {
    long calls;                   // completed calls
    std::int64_t online_seconds;  // their online time
    money cost;                   // their cost
    long downloads;               // their downloads
    long uploads;                 // their uploads
    long unpriced_calls;          // calls that no row of the tariff file priced
};

/// Adds one completed call to the totals.
void add_call(totals& sum, const completed_call& call);
/// Adds the totals `part` to `sum`.
void add_totals(totals& sum, const totals& part);
/// HH:MM:SS with as many hour digits as the total needs, "-" in front of a negative one.
std::string duration_text_of(std::int64_t seconds);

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

/// Adds a call to the totals of its month, or of the calls without a date.
void add_to_month(totals_by_month& by_month, const completed_call& call);
/// Every month from the first to the last that holds a call, in order; a month between them
/// without calls is there with zeros. Empty when no dated call was added.
std::vector<month_totals> every_month(const totals_by_month& by_month);
/// The sum over every call added, dated or not.
totals total_of(const totals_by_month& by_month);

}  // namespace korven
