// --html=FILE: the calls of the period gathered while the log is read, and the page written at the end.
#pragma once

#include "report/exports.h"

namespace korven {

struct long_options;

/// Opens the page's file when the options name one (refusing the usage log, as every report does).
void open_html_report(const long_options& options);
/// Whether the page is being made.
bool html_report_wanted();
/// Keeps a completed call inside the period for the page, its texts converted to UTF-8.
void add_html_call(const completed_call& call);
/// Writes the page from the calls and the month totals, and closes its file.
void close_html_report();

/// Forgets the calls and closes the file; for tests and the end of a run.
void reset_html_state();

}  // namespace korven
