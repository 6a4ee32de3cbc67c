// --html=FILE: the figures of the period's calls gathered while the log is read, with the calls the
// page lists, and the page written at the end. Memory holds the months, the years, the systems,
// the hours of the week and at most the calls shown; with every call listed, the calls go to a
// temporary file as they come.
#pragma once

#include "report/exports.h"
#include "report/period.h"

namespace korven {

/// Which calls the page lists (--html-calls).
enum class html_calls_rule {
    by_count,  // every call of a period of at most 2,000; else the most expensive and the longest
    all,       // every call, grouped by month
    none,      // no call
};

/// What the page is asked for.
struct html_options {
    const char* path;            // --html=FILE; nullptr for no page
    period dates;                // the period selected
    html_calls_rule calls;       // which calls the page lists
    const char* currency;        // --currency=TEXT, or nullptr
    const char* log_name;        // the usage log's name, for the footer
    const char* call_list_name;  // the call list's name, which the page points to
};

/// Opens the page's file when the options name one (refusing the usage log, as every report does).
void open_html_report(const html_options& options);
/// Whether the page is being made.
bool html_report_wanted();
/// Notes the date of a call of the log, inside the period or not, for the dates the footer gives.
void note_html_log_call(const char* log_date);
/// Counts a completed call inside the period into the page's figures and keeps it when listed.
void add_html_call(const completed_call& call);
/// Writes the page and closes its file.
void close_html_report();

/// Forgets the calls and closes the file; for tests and the end of a run.
void reset_html_state();

}  // namespace korven
