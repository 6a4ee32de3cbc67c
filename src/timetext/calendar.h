// Calendar dates: the log's dates of calls, the dates the options take, and a period of days.
#pragma once

#include <compare>
#include <string>

namespace korven {

/// A day of the Gregorian calendar; orders by year, then month, then day.
struct calendar_date {
    int year;   // four digits: the log's two are widened by full_year
    int month;  // 1 to 12
    int day;    // 1 to the month's last day

    // clang-tidy 14 takes the 0 that a defaulted <=> compares with for a null pointer.
    friend auto operator<=>(const calendar_date&, const calendar_date&) = default;  // NOLINT(modernize-use-nullptr)
};

/// The first and the last of some dates; empty until a date widens it.
struct date_span {
    bool any;             // a date was taken in: first and last hold
    calendar_date first;  // the earliest
    calendar_date last;   // the latest
};

/// The days from `from` to `to`, both included; either end may be open.
struct period {
    bool has_from;       // a first day is set
    calendar_date from;  // the first day of the period
    bool has_to;         // a last day is set
    calendar_date to;    // the last day of the period
};

/// A two-digit year as the log writes it: 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079.
int full_year(int two_digit_year);
/// The log's date of a call, YY-MM-DD; false when the text is not exactly that or not a real date.
bool read_log_date(const char* text, calendar_date& date);
/// A date as the options take it: YYYY-MM-DD, YY-MM-DD, YYYY-MM (a month) or YYYY (a year). Gives
/// the first and the last day it names; false, with both left alone, when it is not a real date.
bool read_option_date(const char* text, calendar_date& first, calendar_date& last);

/// The days of a month of a year: 28 to 31.
int days_in_month(int year, int month);
/// The day of the week of a date: Monday 0 to Sunday 6.
int weekday_of(const calendar_date& date);

/// Widens the span to take in the date.
void widen_span(date_span& span, const calendar_date& date);

/// The date as YYYY-MM-DD.
std::string iso_date(const calendar_date& date);

/// Whether the period sets a first or a last day.
bool is_limited(const period& dates);
/// Whether the date lies in the period.
bool in_period(const period& dates, const calendar_date& date);
}  // namespace korven
