#include "report/html_export.h"

#include <algorithm>
#include <new>

#include "base/codepage.h"
#include "base/files.h"
#include "base/messages.h"
#include "report/html_report.h"
#include "report/monthly.h"
#include "run/options.h"

namespace korven {

namespace {

struct html_state {
    text_writer page;              // the page's file, open while the log is read
    std::string period;            // the period selected, as the heading says it
    std::vector<html_call> calls;  // the calls of the period, texts in UTF-8
    bool any_dated;                // a call's date could be read: first_date and last_date hold
    calendar_date first_date;      // the earliest date of a call
    calendar_date last_date;       // the latest date of a call
    bool out_of_memory;            // a call could not be kept: the page is not written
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

html_call page_call(const completed_call& call) {
    return {call.date_known ? iso_date(call.date) : cp437_to_utf8(call.log_date),
            cp437_to_utf8(call.time),
            cp437_to_utf8(call.phone),
            cp437_to_utf8(call.name),
            cp437_to_utf8(call.online),
            call.online_seconds,
            cost_in_cents(call.cost),
            call.downloads,
            call.uploads};
}

html_month page_month(const month_totals& totals) {
    return {totals.year,       totals.month,     totals.calls,  totals.online_seconds,
            totals.cost_cents, totals.downloads, totals.uploads};
}

// The totals of the month table's last row, with the dates of the first and the last call.
html_totals page_totals() {
    month_totals sum = all_months_total();
    html_totals totals{sum.calls, sum.online_seconds, sum.cost_cents, sum.downloads, sum.uploads, {}, {}};
    if (html.any_dated) {
        totals.first_date = iso_date(html.first_date);
        totals.last_date = iso_date(html.last_date);
    }
    return totals;
}

// Calls whose date cannot be read take no part in the first and the last date.
void note_date(const completed_call& call) {
    if (!call.date_known) {
        return;
    }
    if (!html.any_dated || call.date < html.first_date) {
        html.first_date = call.date;
    }
    if (!html.any_dated || html.last_date < call.date) {
        html.last_date = call.date;
    }
    html.any_dated = true;
}

html_report_data page_data() {
    html_report_data data;
    data.period = html.period;
    data.totals = page_totals();
    for (const month_totals& month : month_by_month()) {
        data.months.push_back(page_month(month));
    }
    data.undated = page_month(undated_totals());
    data.systems = rank_systems(html.calls);
    data.calls = std::move(html.calls);
    return data;
}

}  // namespace

void open_html_report(const long_options& options) {
    if (options.html_path != nullptr && open_export_for_writing(html.page, options.html_path)) {
        html.period = period_text(options.dates);
    }
}

bool html_report_wanted() { return is_open(html.page); }

void add_html_call(const completed_call& call) {
    if (html.out_of_memory) {
        return;
    }
    try {
        html.calls.push_back(page_call(call));
        note_date(call);
    } catch (const std::bad_alloc&) {
        html.out_of_memory = true;
        html.calls = {};
    }
}

void close_html_report() {
    if (!is_open(html.page)) {
        return;
    }
    try {
        if (!html.out_of_memory) {
            std::string page = render_html_report(page_data());
            write_text(html.page, page.data(), page.size());
        }
    } catch (const std::bad_alloc&) {
        html.out_of_memory = true;
    }
    if (html.out_of_memory) {
        print_error(msg::no_memory_for_html, html.page.name);
        mark_incomplete(html.page);
    }
    close_writer(html.page);
}

void reset_html_state() {
    close_writer(html.page);
    html = html_state{};
}

}  // namespace korven
