// The HTML report: one self-contained page (inline style sheet and SVG charts, no script, nothing
// loaded from elsewhere) with the totals of the period, its years, months, systems, the hours of
// the week the calls were made in, and the calls. The page is made from plain records, whose texts
// are UTF-8 already, but for a call's, which are as the log holds them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/totals.h"

namespace korven {

/// A year (month and day 0), a month (day 0) or a day, with its totals.
struct html_dated_totals {
    int year;   // four digits
    int month;  // 1 to 12, or 0 for a year
    int day;    // 1 to 31, or 0 for a year or a month
    totals sums;
};

/// One system called in the period.
struct html_system {
    std::string name;         // the system's name, whole
    std::string first_phone;  // the number of its first call in the period
    totals sums;              // its calls
};

/// One completed call, as its call-list line shows it; its texts as logged, in code page 437.
struct html_call {
    std::string date;    // YYYY-MM-DD; the date as logged when it cannot be read
    bool dated;          // the date could be read
    std::string time;    // connect time, as logged
    std::string phone;   // number dialled
    std::string system;  // the system's name, whole
    std::string online;  // online time text ("error" when the log gave none)
    totals sums;         // the call alone: its online seconds, cost, whether priced, transfers
};

/// How many calls of a dialling prefix no tariff row priced.
struct html_prefix_count {
    std::string prefix;  // the dialling prefix, or empty for numbers without one
    long calls;
};

/// Which calls the page lists.
enum class html_call_listing {
    every_call,           // all of them, in log order, in one table
    dearest_and_longest,  // the most expensive and the longest, with a note pointing to the call list
    streamed_by_month,    // all of them, grouped by month, written between the page's two parts
    none,                 // no call is listed
};

/// Hours of the week: Monday first, hours 0 to 23.
using html_week_grid = std::array<std::array<totals, 24>, 7>;

/// What the footer tells of where the page comes from.
struct html_origin {
    std::string log_name;        // the usage log's file name, as it was read
    std::string tariff_name;     // the tariff file's, as it was read; empty when none was
    std::string log_first_date;  // the first date of a call in the log, YYYY-MM-DD, or empty
    std::string log_last_date;   // the last one, or empty
    std::string version;         // the program's version
    std::string written_at;      // when the page was written, YYYY-MM-DD HH:MM local time
    std::string call_list_name;  // the call list's file name, which holds every call
};

/// Everything the page shows.
struct html_report_data {
    std::string period;                     // the period selected, as a text for the heading
    std::string currency;                   // shown after every cost; empty for none
    totals sums{};                          // totals of the period
    std::string first_date;                 // date of the period's first call, YYYY-MM-DD; empty without one
    std::string last_date;                  // date of its last call
    std::vector<html_dated_totals> months;  // every month of the span, in order
    std::vector<html_dated_totals> days;    // every day of the span when it lies in one month; else empty
    totals undated{};                       // the calls whose date cannot be read
    std::vector<html_system> systems;       // every system, in any order
    html_week_grid week{};                  // the dated calls by weekday and hour of their connect time
    std::array<std::vector<html_prefix_count>, 4>
        unpriced_prefixes;                           // by price_cause: the prefixes of most calls first
    std::array<std::size_t, 4> prefixes_left_out{};  // by price_cause: the prefixes not named
    long replaced_calls = 0;                         // calls a later connect replaced before completion
    html_call_listing listing = html_call_listing::every_call;
    std::vector<html_call> calls;    // every_call: the calls in log order
    std::vector<html_call> dearest;  // dearest_and_longest: the most expensive first
    std::vector<html_call> longest;  // dearest_and_longest: the longest first
    html_origin origin;
};

/// The page in two parts: streamed calls go between them.
struct html_page {
    std::string head;  // up to where the streamed calls begin
    std::string tail;  // the rest
};

/// Where the streamed calls stand: the month of the group being written, if any.
struct html_call_stream {
    std::string group;  // YYYY-MM, or "undated"
    bool open;          // a group is open
    long calls;         // calls written
};

/// Appends the text with `&`, `<`, `>`, `"` and `'` as character references and every control
/// character but tab and line feed as U+FFFD, so that it is text in an element or an attribute.
void escape_html(std::string& page, std::string_view text);
/// A sum of money as money_text writes it, its whole units grouped by thin spaces, then the currency.
std::string page_money_text(const money& sum, std::string_view currency);
/// Whether the first sum is the larger, by cents while both are exact, else by their sums ("nan" the largest).
bool costs_more(const money& first, const money& second);
/// The systems ranked by cost (dearest first) or by online time (longest first); equal ones in name order.
std::vector<html_system> rank_by_cost(std::vector<html_system> systems);
std::vector<html_system> rank_by_online_time(std::vector<html_system> systems);
/// The whole page, as UTF-8 with line feeds.
html_page render_html_page(const html_report_data& data);
/// Both parts of the page in one text (nothing streamed between them).
std::string render_html_report(const html_report_data& data);
/// Appends the row of a call in a table of calls; the group it is streamed in: its month YYYY-MM, or "undated".
void add_html_call_row(std::string& page, const html_call& call, std::string_view currency);
std::string html_call_group(const html_call& call);
/// Counts `calls` rows of `group` that the caller appends next, first opening a group if it is not the open one.
void stream_html_calls(std::string& out, html_call_stream& stream, std::string_view group, long calls);
/// Closes the streamed calls' last group.
void end_html_call_stream(std::string& out, html_call_stream& stream);

}  // namespace korven
