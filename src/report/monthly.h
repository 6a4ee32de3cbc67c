// The month-by-month summary: the totals of the calls of each month, as data, and as the table
// that --monthly prints after the run.
#pragma once

#include <cstdint>
#include <vector>

#include "report/exports.h"

namespace korven {

/// The totals of one month's calls.
struct month_totals {
    int year;                     // four digits; 0 for the calls whose date cannot be read
    int month;                    // 1 to 12; 0 for the calls whose date cannot be read
    long calls;                   // completed calls
    std::int64_t online_seconds;  // their online time
    std::int64_t cost_cents;      // their cost in hundredths, each call's as the call list rounds it
    long downloads;               // their downloads
    long uploads;                 // their uploads
};

/// Adds a call to the totals of its month (or of the calls without a date).
void add_to_monthly(const completed_call& call);
/// Every month from the first to the last that holds a call, in order; a month between them
/// without calls is there with zeros. Empty when no dated call was added.
std::vector<month_totals> month_by_month();
/// The calls whose date cannot be read (year and month 0); only without a period do they get here.
month_totals undated_totals();
/// The sum over every call added, dated or not.
month_totals all_months_total();
/// Prints the table on the standard output stream: a header, a line per month, a line for the
/// calls without a date when there are any, and the total.
void print_monthly_table();

/// Forgets every total; for tests and the end of a run.
void reset_monthly_state();

}  // namespace korven
