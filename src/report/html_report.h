// The HTML report: one self-contained page (inline style sheet and SVG charts, no script, nothing
// loaded from elsewhere) with the totals of the period, the months, the systems and the calls.
// The page is made from plain records, whose texts are UTF-8 already.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/totals.h"

namespace korven {

/// The totals of the whole period.
struct html_totals {
    totals sums;             // every call of the period
    std::string first_date;  // date of the first call, YYYY-MM-DD; empty without calls
    std::string last_date;   // date of the last call, YYYY-MM-DD; empty without calls
};

/// One month of the period's span; a month without calls has zeros.
using html_month = month_totals;

/// One system called in the period.
struct html_system {
    std::string name;         // the system's name, whole
    std::string first_phone;  // the number of its first call in the period
    totals sums;              // its calls
};

/// One completed call, as its call-list line shows it.
struct html_call {
    std::string date;    // YYYY-MM-DD
    std::string time;    // connect time, as logged
    std::string phone;   // number dialled
    std::string system;  // the system's name, whole
    std::string online;  // online time text ("error" when the log gave none)
    totals sums;         // the call alone: its online seconds, cost and transfers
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
