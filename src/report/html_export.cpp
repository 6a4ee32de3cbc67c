#include "report/html_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <new>

#include "base/codepage.h"
#include "base/files.h"
#include "base/messages.h"
#include "report/html_report.h"

#ifndef KORVEN_VERSION
#define KORVEN_VERSION "unknown"
#endif

namespace korven {

namespace {

constexpr long whole_table_calls = 2000;    // a period of at most this many calls lists every one
constexpr std::size_t ranked_calls = 50;    // else the most expensive and the longest, this many each
constexpr std::size_t kept_prefixes = 100;  // prefixes of unpriced calls named; the rest are counted

// A call kept for a ranking, with its place in the log, which decides between equal ones.
struct ranked_call {
    long order;
    html_call call;
};

using ranking = bool (*)(const ranked_call&, const ranked_call&);

bool dearer(const ranked_call& a, const ranked_call& b) {
    return a.call.cost_cents != b.call.cost_cents ? a.call.cost_cents > b.call.cost_cents : a.order < b.order;
}

bool longer(const ranked_call& a, const ranked_call& b) {
    return a.call.online_seconds != b.call.online_seconds ? a.call.online_seconds > b.call.online_seconds
                                                          : a.order < b.order;
}

struct html_state {
    text_writer page;                    // the page's file, open while the log is read
    std::string period;                  // the period selected, as the heading says it
    std::string currency;                // --currency, as given
    html_calls_rule rule;                // which calls are listed
    html_origin origin;                  // what the footer says
    bool log_dated;                      // a call of the log had a date: log_first and log_last hold
    calendar_date log_first;             // the earliest date of a call in the log
    calendar_date log_last;              // the latest
    html_figures totals;                 // the period's calls
    bool any_dated;                      // a call of the period had a date: the four below hold
    calendar_date first_date;            // its earliest date
    calendar_date last_date;             // its latest date
    int first_month;                     // the earliest month, as month_key
    int last_month;                      // the latest
    std::map<int, html_figures> months;  // the months that hold a call, by month_key
    std::map<int, html_figures> days;    // the days, by day of the month, while one month holds every call
    html_figures undated;                // the calls whose date cannot be read
    std::map<std::string, html_system, std::less<>> systems;  // by the name as logged
    html_week_grid week;                                      // the dated calls by weekday and hour
    std::map<std::string, long> unpriced_prefixes;            // the calls no tariff row priced, by prefix
    long unpriced_prefixes_not_kept;                          // those of prefixes beyond kept_prefixes
    std::vector<html_call> calls;                             // every call, while there are at most whole_table_calls
    std::vector<ranked_call> dearest;                         // a heap of the most expensive calls, the cheapest on top
    std::vector<ranked_call> longest;                         // a heap of the longest calls, the shortest on top
    std::FILE* streamed;      // --html-calls=all: the rows of the calls, written as they come
    html_call_stream stream;  // where the streamed rows stand
    std::string row;          // the streamed row being made
    bool out_of_memory;       // something could not be kept: the page is not written
    bool stream_failed;       // the temporary file of the calls failed: the page is not written
};

html_state html{};

std::string period_text(const period& dates) {
    if (dates.has_from && dates.has_to) {
        return iso_date(dates.from) + " to " + iso_date(dates.to);
    }
    if (dates.has_from) {
        return "From " + iso_date(dates.from);
    }
    if (dates.has_to) {
        return "Up to " + iso_date(dates.to);
    }
    return "The whole log";
}

std::string local_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&now, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    }
    return text;
}

int month_key(int year, int month) { return year * 12 + (month - 1); }

// Monday 0 to Sunday 6, from the days since 1970-01-01 (a Thursday) of the Gregorian calendar.
int weekday_of(const calendar_date& date) {
    int year = date.year - (date.month <= 2 ? 1 : 0);
    int era = (year >= 0 ? year : year - 399) / 400;
    int year_of_era = year - era * 400;
    int day_of_year = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    long days = static_cast<long>(era) * 146097 + day_of_era - 719468;
    return static_cast<int>(((days + 3) % 7 + 7) % 7);
}

// The hour of a connect time HH:MM:SS; -1 when it cannot be read.
int hour_of(const char* time) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(time[0]) || !digit(time[1]) || time[2] != ':') {
        return -1;
    }
    int hour = (time[0] - '0') * 10 + (time[1] - '0');
    return hour < 24 ? hour : -1;
}

html_call page_call(const completed_call& call) {
    return {call.date_known ? iso_date(call.date) : cp437_to_utf8(call.log_date),
            call.date_known,
            cp437_to_utf8(call.time),
            cp437_to_utf8(call.phone),
            cp437_to_utf8(call.name),
            cp437_to_utf8(call.online),
            call.online_seconds,
            cost_in_cents(call.cost),
            call.priced,
            call.downloads,
            call.uploads};
}

void note_earliest_and_latest(const calendar_date& date, bool& any, calendar_date& first, calendar_date& last) {
    if (!any || date < first) {
        first = date;
    }
    if (!any || last < date) {
        last = date;
    }
    any = true;
}

// The month, and the day while every call so far lies in one month.
void add_to_calendar(const completed_call& call, const html_call_figures& figures) {
    if (!call.date_known) {
        add_call(html.undated, figures);
        return;
    }
    int key = month_key(call.date.year, call.date.month);
    html.first_month = html.any_dated ? std::min(html.first_month, key) : key;
    html.last_month = html.any_dated ? std::max(html.last_month, key) : key;
    note_earliest_and_latest(call.date, html.any_dated, html.first_date, html.last_date);
    add_call(html.months[key], figures);
    if (html.first_month == html.last_month) {
        add_call(html.days[call.date.day], figures);
    } else {
        html.days.clear();
    }
    int hour = hour_of(call.time);
    if (hour >= 0) {
        add_call(html.week[weekday_of(call.date)][hour], figures);
    }
}

void add_to_system(const completed_call& call, const html_call_figures& figures) {
    auto found = html.systems.find(std::string_view(call.name));
    if (found == html.systems.end()) {
        found =
            html.systems.emplace(call.name, html_system{cp437_to_utf8(call.name), cp437_to_utf8(call.phone), {}}).first;
    }
    add_call(found->second.figures, figures);
}

void note_unpriced(const completed_call& call) {
    std::string prefix = call.prefix != nullptr ? cp437_to_utf8(call.prefix) : "";
    auto found = html.unpriced_prefixes.find(prefix);
    if (found != html.unpriced_prefixes.end()) {
        ++found->second;
    } else if (html.unpriced_prefixes.size() < kept_prefixes) {
        html.unpriced_prefixes.emplace(prefix, 1);
    } else {
        ++html.unpriced_prefixes_not_kept;
    }
}

// Keeps the call when it ranks among the first of the heap (whose top is the last of those kept).
void offer(std::vector<ranked_call>& heap, ranking ranks_before, long order, const completed_call& call,
           const html_call_figures& figures) {
    ranked_call candidate{order, {}};
    candidate.call.cost_cents = figures.cost_cents;
    candidate.call.online_seconds = figures.online_seconds;
    if (heap.size() >= ranked_calls && !ranks_before(candidate, heap.front())) {
        return;
    }
    candidate.call = page_call(call);
    heap.push_back(std::move(candidate));
    std::push_heap(heap.begin(), heap.end(), ranks_before);
    if (heap.size() > ranked_calls) {
        std::pop_heap(heap.begin(), heap.end(), ranks_before);
        heap.pop_back();
    }
}

void stream_call(const completed_call& call) {
    html.row.clear();
    stream_html_call(html.row, html.stream, page_call(call), html.currency);
    if (std::fwrite(html.row.data(), 1, html.row.size(), html.streamed) != html.row.size()) {
        html.stream_failed = true;
    }
}

void keep_call(const completed_call& call, const html_call_figures& figures) {
    switch (html.rule) {
        case html_calls_rule::none: break;
        case html_calls_rule::all:
            if (!html.stream_failed) {
                stream_call(call);
            }
            break;
        case html_calls_rule::by_count:
            if (html.totals.calls <= whole_table_calls) {
                html.calls.push_back(page_call(call));
            } else if (!html.calls.empty()) {
                html.calls = {};
            }
            if (call.priced) {
                offer(html.dearest, dearer, html.totals.calls, call, figures);
            }
            offer(html.longest, longer, html.totals.calls, call, figures);
            break;
    }
}

std::vector<html_call> ranked_calls_of(std::vector<ranked_call>& heap, ranking ranks_before) {
    std::sort_heap(heap.begin(), heap.end(), ranks_before);
    std::vector<html_call> calls;
    calls.reserve(heap.size());
    for (ranked_call& kept : heap) {
        calls.push_back(std::move(kept.call));
    }
    return calls;
}

std::vector<html_dated_figures> every_month() {
    std::vector<html_dated_figures> months;
    if (!html.any_dated) {
        return months;
    }
    for (int key = html.first_month; key <= html.last_month; ++key) {
        auto found = html.months.find(key);
        months.push_back({key / 12, key % 12 + 1, 0, found != html.months.end() ? found->second : html_figures{}});
    }
    return months;
}

// Every day of the month, when one month holds every dated call.
std::vector<html_dated_figures> every_day() {
    std::vector<html_dated_figures> days;
    if (!html.any_dated || html.first_month != html.last_month) {
        return days;
    }
    int year = html.first_month / 12;
    int month = html.first_month % 12 + 1;
    for (int day = 1; is_real_date({year, month, day}); ++day) {
        auto found = html.days.find(day);
        days.push_back({year, month, day, found != html.days.end() ? found->second : html_figures{}});
    }
    return days;
}

html_call_listing listing() {
    switch (html.rule) {
        case html_calls_rule::all: return html_call_listing::streamed_by_month;
        case html_calls_rule::none: return html_call_listing::none;
        case html_calls_rule::by_count: break;
    }
    return html.totals.calls <= whole_table_calls ? html_call_listing::every_call
                                                  : html_call_listing::dearest_and_longest;
}

html_report_data page_data() {
    html_report_data data;
    data.period = html.period;
    data.currency = html.currency;
    data.totals = html.totals;
    if (html.any_dated) {
        data.first_date = iso_date(html.first_date);
        data.last_date = iso_date(html.last_date);
    }
    data.months = every_month();
    data.days = every_day();
    data.undated = html.undated;
    for (auto& [name, system] : html.systems) {
        data.systems.push_back(std::move(system));
    }
    data.week = html.week;
    for (const auto& [prefix, calls] : html.unpriced_prefixes) {
        data.unpriced_prefixes.push_back({prefix, calls});
    }
    data.unpriced_prefixes_not_kept = html.unpriced_prefixes_not_kept;
    data.listing = listing();
    data.calls = std::move(html.calls);
    data.dearest = ranked_calls_of(html.dearest, dearer);
    data.longest = ranked_calls_of(html.longest, longer);
    data.origin = html.origin;
    if (html.log_dated) {
        data.origin.log_first_date = iso_date(html.log_first);
        data.origin.log_last_date = iso_date(html.log_last);
    }
    data.origin.written_at = local_time_now();
    return data;
}

// Ends the streamed rows and goes back to their start; false when the temporary file failed.
bool finish_streamed_calls() {
    html.row.clear();
    end_html_call_stream(html.row, html.stream);
    bool written = std::fwrite(html.row.data(), 1, html.row.size(), html.streamed) == html.row.size() &&
                   std::fflush(html.streamed) == 0;
    std::rewind(html.streamed);
    return written;
}

// The streamed rows, copied into the page a block at a time.
void copy_streamed_calls() {
    char block[1 << 16];
    std::size_t length = 0;
    while ((length = std::fread(block, 1, sizeof block, html.streamed)) > 0) {
        write_text(html.page, block, length);
    }
    if (std::ferror(html.streamed) != 0) {
        // The page is cut short: its temporary is removed, and the message names it.
        html.page.failed = true;
    }
}

void write_page() {
    if (html.streamed != nullptr && !finish_streamed_calls()) {
        html.stream_failed = true;
        return;
    }
    html_page page = render_html_page(page_data());
    write_text(html.page, page.head.data(), page.head.size());
    if (html.streamed != nullptr) {
        copy_streamed_calls();
    }
    write_text(html.page, page.tail.data(), page.tail.size());
}

void close_streamed_calls() {
    if (html.streamed != nullptr) {
        std::fclose(html.streamed);
        html.streamed = nullptr;
    }
}

}  // namespace

void open_html_report(const html_options& options) {
    if (options.path == nullptr || !open_export_for_writing(html.page, options.path)) {
        return;
    }
    html.period = period_text(options.dates);
    html.currency = options.currency != nullptr ? options.currency : "";
    html.rule = options.calls;
    html.origin.log_name = cp437_to_utf8(options.log_name);
    html.origin.call_list_name = cp437_to_utf8(options.call_list_name);
    html.origin.version = KORVEN_VERSION;
    if (html.rule == html_calls_rule::all) {
        html.streamed = std::tmpfile();
        html.stream_failed = html.streamed == nullptr;
    }
}

bool html_report_wanted() { return is_open(html.page); }

void note_html_log_call(const char* log_date) {
    calendar_date date{};
    if (read_log_date(log_date, date)) {
        note_earliest_and_latest(date, html.log_dated, html.log_first, html.log_last);
    }
}

void add_html_call(const completed_call& call) {
    if (html.out_of_memory) {
        return;
    }
    try {
        html_call_figures figures{call.online_seconds, cost_in_cents(call.cost), call.priced, call.downloads,
                                  call.uploads};
        add_call(html.totals, figures);
        add_to_calendar(call, figures);
        add_to_system(call, figures);
        if (!call.priced) {
            note_unpriced(call);
        }
        keep_call(call, figures);
    } catch (const std::bad_alloc&) {
        html.out_of_memory = true;
        html.calls = {};
        html.dearest = {};
        html.longest = {};
    }
}

void close_html_report() {
    if (!is_open(html.page)) {
        return;
    }
    try {
        if (!html.out_of_memory && !html.stream_failed) {
            write_page();
        }
    } catch (const std::bad_alloc&) {
        html.out_of_memory = true;
    }
    if (html.out_of_memory) {
        print_error(msg::no_memory_for_html, html.page.name);
    } else if (html.stream_failed) {
        print_error(msg::html_calls_not_kept, html.page.name);
    }
    close_streamed_calls();
    close_writer(html.page);
}

void reset_html_state() {
    close_writer(html.page);
    close_streamed_calls();
    html = html_state{};
}

}  // namespace korven
