// --html=FILE: the totals of the period's calls gathered while the log is read, with the calls the
// page lists, and the page written at the end. Memory holds the months, the systems, the hours of
// the week and at most the calls shown; with every call listed, the calls' rows go to a temporary
// file as they come, and memory holds where each month's runs of them lie.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <new>

#include "base/codepage.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/platform.h"
#include "report/html_report.h"
#include "report/rows.h"
#include "report/system_sums.h"
#include "tariff/tariff.h"

namespace korven {

namespace {

constexpr long whole_table_calls = 2000;  // a period of at most this many calls lists every one
constexpr std::size_t ranked_calls = 50;  // else the most expensive and the longest, this many each

// A call kept for a ranking, with its place in the log, which decides between equal ones.
struct ranked_call {
    long order;
    html_call call;
};

using ranking = bool (*)(const ranked_call&, const ranked_call&);

bool dearer(const ranked_call& a, const ranked_call& b) {
    if (costs_more(a.call.sums.cost, b.call.sums.cost)) {
        return true;
    }
    return !costs_more(b.call.sums.cost, a.call.sums.cost) && a.order < b.order;
}

bool longer(const ranked_call& a, const ranked_call& b) {
    std::int64_t first = a.call.sums.online_seconds;
    std::int64_t second = b.call.sums.online_seconds;
    return first != second ? first > second : a.order < b.order;
}

// Rows of calls of one group one after the other in the temporary file of --html-calls=all.
struct streamed_run {
    char group[8];  // html_call_group's text: YYYY-MM and "undated" sort in date order, undated last
    long offset;    // where the first row begins in the file
    long length;    // the rows' bytes
    long calls;     // the rows
};

constexpr std::size_t streamed_chunk = 1 << 20;  // bytes of rows to it, or back, at a time: 0.1 s less than 64 KB

struct html_state {
    text_writer page;                  // the page's file, open while the log is read
    std::string period;                // the period selected, as the heading says it
    std::string currency;              // --currency, as given
    html_calls_rule rule;              // which calls are listed
    html_origin origin;                // what the footer says
    long calls_seen;                   // the period's calls so far
    totals_by_month by_month;          // the period's calls by month, the undated apart
    date_span dates;                   // of the period's calls that have one
    std::map<int, totals> days;        // by day of the month, while one month holds every call
    systems_by_name systems;           // by the name as logged
    html_week_grid week;               // the dated calls by weekday and hour
    unpriced_prefixes unpriced;        // the calls no tariff row priced, by cause and prefix
    std::vector<html_call> calls;      // every call, while there are at most whole_table_calls
    std::vector<ranked_call> dearest;  // a heap of the most expensive calls, the cheapest on top
    std::vector<ranked_call> longest;  // a heap of the longest calls, the shortest on top
    std::FILE* streamed;               // --html-calls=all: the rows of the calls, written as they come
    std::vector<streamed_run> runs;    // where the rows lie in it, in log order
    html_call_stream stream;           // where the rows copied into the page stand
    ranked_call candidate;             // the call being offered or streamed, its texts' room kept
    std::string rows;                  // rows waiting to go to the temporary file, or a group's markup
    bool out_of_memory;                // something could not be kept: the page keeps its previous contents
    bool stream_failed;                // the temporary file of the calls failed: the same
};

html_state html{};

std::string local_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (local_time(now, local)) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    }
    return text;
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

// The call alone as the page's totals count it.
totals call_totals(const completed_call& call) {
    totals sums{};
    add_call(sums, call);
    return sums;
}

// The call as the page lists it, with `sums` its call_totals, into `shown`.
void fill_page_call(html_call& shown, const completed_call& call, const totals& sums) {
    shown.date = call.date_known ? iso_date(call.date) : call.log_date;
    shown.dated = call.date_known;
    shown.time = call.time;
    shown.phone = call.phone;
    shown.system = call.name;
    shown.online = call.online;
    shown.sums = sums;
}

bool in_one_month(const calendar_date& a, const calendar_date& b) { return a.year == b.year && a.month == b.month; }

// The month (the undated apart), the day while every dated call so far lies in one month, and the
// hour of the week; `sums` is the call's call_totals.
void add_to_calendar(const completed_call& call, const totals& sums) {
    add_to_month(html.by_month, call);
    if (!call.date_known) {
        return;
    }
    widen_span(html.dates, call.date);
    if (in_one_month(html.dates.first, html.dates.last)) {
        add_totals(html.days[call.date.day], sums);
    } else {
        html.days.clear();
    }
    int hour = hour_of(call.time);
    if (hour >= 0) {
        add_totals(html.week[weekday_of(call.date)][hour], sums);
    }
}

// Keeps the call when it ranks among the first of the heap (whose top is the last of those kept).
void offer(std::vector<ranked_call>& heap, ranking ranks_before, const completed_call& call, const totals& sums) {
    html.candidate.order = html.calls_seen;
    html.candidate.call.sums = sums;
    if (heap.size() >= ranked_calls && !ranks_before(html.candidate, heap.front())) {
        return;
    }
    fill_page_call(html.candidate.call, call, sums);
    heap.push_back(html.candidate);
    std::push_heap(heap.begin(), heap.end(), ranks_before);
    if (heap.size() > ranked_calls) {
        std::pop_heap(heap.begin(), heap.end(), ranks_before);
        heap.pop_back();
    }
}

void stream_call(const completed_call& call, const totals& sums) {
    fill_page_call(html.candidate.call, call, sums);
    std::string group = html_call_group(html.candidate.call);
    if (html.runs.empty() || group != html.runs.back().group) {
        long offset = html.runs.empty() ? 0 : html.runs.back().offset + html.runs.back().length;
        group.copy(html.runs.emplace_back(streamed_run{{}, offset, 0, 0}).group, sizeof streamed_run::group - 1);
    }
    std::size_t before = html.rows.size();
    add_html_call_row(html.rows, html.candidate.call, html.currency);
    html.runs.back().length += static_cast<long>(html.rows.size() - before);
    ++html.runs.back().calls;
    if (html.rows.size() >= streamed_chunk) {
        html.stream_failed = std::fwrite(html.rows.data(), 1, html.rows.size(), html.streamed) != html.rows.size();
        html.rows.clear();
    }
}

void keep_call(const completed_call& call, const totals& sums) {
    switch (html.rule) {
        case html_calls_rule::none: break;
        case html_calls_rule::all:
            if (!html.stream_failed) {
                stream_call(call, sums);
            }
            break;
        case html_calls_rule::by_count:
            if (html.calls_seen <= whole_table_calls) {
                fill_page_call(html.calls.emplace_back(), call, sums);
            } else if (!html.calls.empty()) {
                html.calls = {};
            }
            if (call.cause == price_cause::priced) {
                offer(html.dearest, dearer, call, sums);
            }
            offer(html.longest, longer, call, sums);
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

std::vector<html_dated_totals> months_of_the_span() {
    std::vector<html_dated_totals> months;
    for (const month_totals& month : every_month(html.by_month)) {
        months.push_back({month.year, month.month, 0, month.sums});
    }
    return months;
}

// Every day of the month, when one month holds every dated call.
std::vector<html_dated_totals> every_day() {
    std::vector<html_dated_totals> days;
    if (!html.dates.any || !in_one_month(html.dates.first, html.dates.last)) {
        return days;
    }
    int year = html.dates.first.year;
    int month = html.dates.first.month;
    for (int day = 1; day <= days_in_month(year, month); ++day) {
        auto found = html.days.find(day);
        days.push_back({year, month, day, found != html.days.end() ? found->second : totals{}});
    }
    return days;
}

html_call_listing listing() {
    switch (html.rule) {
        case html_calls_rule::all: return html_call_listing::streamed_by_month;
        case html_calls_rule::none: return html_call_listing::none;
        case html_calls_rule::by_count: break;
    }
    return html.calls_seen <= whole_table_calls ? html_call_listing::every_call
                                                : html_call_listing::dearest_and_longest;
}

html_report_data page_data(const log_facts& log) {
    const date_span& log_dates = log.dates;
    html_report_data data;
    data.period = html.period;
    data.currency = html.currency;
    data.sums = total_of(html.by_month);
    if (html.dates.any) {
        data.first_date = iso_date(html.dates.first);
        data.last_date = iso_date(html.dates.last);
    }
    data.months = months_of_the_span();
    data.days = every_day();
    data.undated = html.by_month.undated;
    for (const auto& [name, system] : html.systems) {
        data.systems.push_back({cp437_to_utf8(name), cp437_to_utf8(system.first_phone), system.sums});
    }
    data.week = html.week;
    for (std::size_t cause = 0; cause < std::size(data.unpriced_prefixes); ++cause) {
        for (const auto& [prefix, calls] :
             most_frequent(html.unpriced.of_cause[cause], prefixes_named, data.prefixes_left_out[cause])) {
            data.unpriced_prefixes[cause].push_back({cp437_to_utf8(prefix), calls});
        }
    }
    data.listing = listing();
    data.calls = std::move(html.calls);
    data.dearest = ranked_calls_of(html.dearest, dearer);
    data.longest = ranked_calls_of(html.longest, longer);
    data.replaced_calls = log.replaced_calls;
    data.origin = html.origin;
    if (log_dates.any) {
        data.origin.log_first_date = iso_date(log_dates.first);
        data.origin.log_last_date = iso_date(log_dates.last);
    }
    data.origin.written_at = local_time_now();
    return data;
}

// The streamed rows, copied into the page by month in date order (the log's order within a month),
// each month a group, once the rows still gathered are written; false when the temporary file failed.
bool copy_streamed_calls() {
    if (std::fwrite(html.rows.data(), 1, html.rows.size(), html.streamed) != html.rows.size() ||
        std::fflush(html.streamed) != 0) {
        return false;
    }
    std::stable_sort(html.runs.begin(), html.runs.end(),
                     [](const streamed_run& a, const streamed_run& b) { return std::strcmp(a.group, b.group) < 0; });
    std::vector<char> chunk(streamed_chunk);
    for (const streamed_run& run : html.runs) {
        html.rows.clear();
        stream_html_calls(html.rows, html.stream, run.group, run.calls);
        write_text(html.page, html.rows.data(), html.rows.size());
        if (std::fseek(html.streamed, run.offset, SEEK_SET) != 0) {
            return false;
        }
        for (long left = run.length; left > 0;) {
            std::size_t part = std::min(chunk.size(), static_cast<std::size_t>(left));
            if (std::fread(chunk.data(), 1, part, html.streamed) != part) {
                return false;
            }
            write_text(html.page, chunk.data(), part);
            left -= static_cast<long>(part);
        }
    }
    html.rows.clear();
    end_html_call_stream(html.rows, html.stream);
    write_text(html.page, html.rows.data(), html.rows.size());
    return true;
}

// The page, its streamed calls between its two parts; false when they could not be read back.
bool write_page(const log_facts& log) {
    html_page page = render_html_page(page_data(log));
    write_text(html.page, page.head.data(), page.head.size());
    if (html.streamed != nullptr && !copy_streamed_calls()) {
        return false;
    }
    write_text(html.page, page.tail.data(), page.tail.size());
    return true;
}

void close_streamed_calls() {
    if (html.streamed != nullptr) {
        std::fclose(html.streamed);
        html.streamed = nullptr;
    }
}

void take_call(const completed_call& call) {
    if (!is_open(html.page) || html.out_of_memory) {
        return;
    }
    try {
        ++html.calls_seen;
        totals sums = call_totals(call);
        add_to_calendar(call, sums);
        add_to_system(html.systems, call);
        count_unpriced(html.unpriced, call);
        keep_call(call, sums);
    } catch (const std::bad_alloc&) {
        html.out_of_memory = true;
        html.calls = {};
        html.dearest = {};
        html.longest = {};
    }
}

void open_page(const run_settings& settings, const char* log_name) {
    if (settings.html_path == nullptr ||
        !open_export_for_writing(html.page, settings.html_path, costs_shown | transfers_shown)) {
        return;
    }
    html.period = period_text(settings.dates);
    html.period[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(html.period[0])));  // a heading's
    html.currency = settings.currency != nullptr ? settings.currency : "";
    html.rule = settings.html_calls;
    html.origin.log_name = path_to_utf8(log_name);
    html.origin.tariff_name = tariffs.file_name != nullptr ? path_to_utf8(tariffs.file_name) : "";
    html.origin.call_list_name =
        path_to_utf8(settings.call_list_path != nullptr ? settings.call_list_path : default_call_list_name);
    html.origin.version = KORVEN_VERSION;
    if (html.rule == html_calls_rule::all) {
        html.streamed = create_scratch_file();
        html.stream_failed = html.streamed == nullptr;
    }
    make_rows_beside(take_call, false);
}

// A page that lost calls (memory, or their temporary file) is incomplete: it keeps its previous
// contents, and the run's status says so.
void close_page(const log_facts& log) {
    if (!is_open(html.page)) {
        return;
    }
    try {
        if (!html.out_of_memory && !html.stream_failed && !write_page(log)) {
            html.stream_failed = true;
        }
    } catch (const std::bad_alloc&) {
        html.out_of_memory = true;
    }
    if (html.out_of_memory) {
        print_error(msg::no_memory_for_html, html.page.name);
        mark_incomplete(html.page);
    } else if (html.stream_failed) {
        print_error(msg::html_calls_not_kept, html.page.name);
        mark_incomplete(html.page);
    }
    close_streamed_calls();
    close_writer(html.page);
}

}  // namespace

void html_page_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open: open_page(*input.settings, input.log_name); break;
        case report_step::take_call: break;  // taken beside the log pass
        case report_step::close: close_page(*input.log); break;
        case report_step::after_run: break;
        case report_step::reset:
            close_writer(html.page);
            close_streamed_calls();
            renew(html);
            break;
    }
}

}  // namespace korven
