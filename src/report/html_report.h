// The HTML report: one self-contained page (inline style sheet and SVG charts, no script, nothing
// loaded from elsewhere) with the totals of the period, the months, the systems and the calls.
// The page is made from plain records, whose texts are UTF-8 already.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korven {

/// Money is kept in whole cents: the cents that the call list prints for each call, so that every
/// sum on the page equals the sum of the call list's column.
using cents_count = std::int64_t;

/// The totals of the whole period.
struct html_totals {
    long calls;                   // completed calls
    std::int64_t online_seconds;  // their online time
    cents_count cost_cents;       // their cost
    long downloads;               // files downloaded
    long uploads;                 // files uploaded
    std::string first_date;       // date of the first call, YYYY-MM-DD; empty without calls
    std::string last_date;        // date of the last call, YYYY-MM-DD; empty without calls
};

/// One month of the period's span; a month without calls has zeros.
struct html_month {
    int year;                     // four digits
    int month;                    // 1 to 12
    long calls;                   // completed calls in the month
    std::int64_t online_seconds;  // their online time
    cents_count cost_cents;       // their cost
    long downloads;               // files downloaded
    long uploads;                 // files uploaded
};

/// One system called in the period.
struct html_system {
    std::string name;             // the system's name, whole
    std::string first_phone;      // the number of its first call in the period
    long calls;                   // completed calls
    std::int64_t online_seconds;  // their online time
    cents_count cost_cents;       // their cost
    long downloads;               // files downloaded
    long uploads;                 // files uploaded
};

/// One completed call, as its call-list line shows it.
struct html_call {
    std::string date;             // YYYY-MM-DD
    std::string time;             // connect time, as logged
    std::string phone;            // number dialled
    std::string system;           // the system's name, whole
    std::string online;           // online time text ("error" when the log gave none)
    std::int64_t online_seconds;  // the online time in seconds (0 for "error")
    cents_count cost_cents;       // the cost
    long downloads;               // files downloaded during the call
    long uploads;                 // files uploaded during the call
};

/// Everything the page shows.
struct html_report_data {
    std::string period;                // the period selected, as a text for the heading
    html_totals totals{};              // totals of the period
    std::vector<html_month> months;    // every month of the span, in order
    html_month undated{};              // the calls whose date cannot be read (year and month 0), if any
    std::vector<html_system> systems;  // systems ranked by online time, the longest first
    std::vector<html_call> calls;      // the calls in log order
};

/// Appends the text with `&`, `<`, `>`, `"` and `'` as character references and every control
/// character but tab and line feed as U+FFFD, so that it is text in an element or an attribute.
void escape_html(std::string& page, std::string_view text);
/// The systems of the calls, ranked by online time (the longest first; equal times in name order).
std::vector<html_system> rank_systems(const std::vector<html_call>& calls);
/// The whole page, as UTF-8 with line feeds.
std::string render_html_report(const html_report_data& data);

}  // namespace korven
