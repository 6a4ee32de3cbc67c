// --html=FILE: the calls of the period gathered while the log is read, and the page written at the end.
#include <algorithm>
#include <new>

#include "base/codepage.h"
#include "base/files.h"
#include "base/messages.h"
#include "report/html_report.h"
#include "report/rows.h"

namespace korven {

namespace {

struct html_state {
    text_writer page;              // the page's file, open while the log is read
    std::string period;            // the period selected, as the heading says it
    std::vector<html_call> calls;  // the calls of the period, texts in UTF-8
    totals_by_month by_month;      // the calls of the period by month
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
    if (!is_limited(dates)) {
        return "The whole log";
    }
    return dates.has_from ? "From " + iso_date(dates.from) : "Up to " + iso_date(dates.to);
}

html_call page_call(const completed_call& call) {
    html_call kept{call.date_known ? iso_date(call.date) : cp437_to_utf8(call.log_date),
                   cp437_to_utf8(call.time),
                   cp437_to_utf8(call.phone),
                   cp437_to_utf8(call.name),
                   cp437_to_utf8(call.online),
                   {}};
    add_call(kept.sums, call);
    return kept;
}

// Calls whose date cannot be read take no part in the first and the last date.
void note_date(const completed_call& call) {
    if (call.date_known) {
        html.first_date = html.any_dated ? std::min(html.first_date, call.date) : call.date;
        html.last_date = html.any_dated ? std::max(html.last_date, call.date) : call.date;
        html.any_dated = true;
    }
}

html_report_data page_data() {
    html_report_data data;
    data.period = html.period;
    data.totals.sums = total_of(html.by_month);
    if (html.any_dated) {
        data.totals.first_date = iso_date(html.first_date);
        data.totals.last_date = iso_date(html.last_date);
    }
    data.months = every_month(html.by_month);
    data.undated = {0, 0, html.by_month.undated};
    data.systems = rank_systems(html.calls);
    data.calls = std::move(html.calls);
    return data;
}

void keep_call(const completed_call& call) {
    if (!is_open(html.page) || html.out_of_memory) {
        return;
    }
    try {
        html.calls.push_back(page_call(call));
        add_to_month(html.by_month, call);
        note_date(call);
    } catch (const std::bad_alloc&) {
        html.out_of_memory = true;
        html.calls = {};
    }
}

void write_page() {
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

}  // namespace

void html_page_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            if (input.settings->html_path != nullptr && open_export_for_writing(html.page, input.settings->html_path)) {
                html.period = period_text(input.settings->dates);
            }
            break;
        case report_step::take_call: keep_call(*input.call); break;
        case report_step::close: write_page(); break;
        case report_step::after_run: break;
        case report_step::reset:
            close_writer(html.page);
            html = html_state{};
            break;
    }
}

}  // namespace korven
