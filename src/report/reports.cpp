#include "report/reports.h"

#include "report/rows.h"

namespace korven {

namespace {

enum class report_kind {
    call_list,
    split_log,
    statistics,
    month_table,
    csv_exports,
    html_page,
    systems_export,
    json_export,
    top_tables,
    summary,
};

// Opened, fed and closed in this order, which decides the report that gets a path two of them name.
// A new report is one more row here, one more case in run_every_report, and its own file.
constexpr report_kind report_table[] = {
    report_kind::call_list,      report_kind::split_log,   report_kind::statistics,
    report_kind::month_table,    report_kind::csv_exports, report_kind::html_page,
    report_kind::systems_export, report_kind::json_export, report_kind::top_tables,
    report_kind::summary,  // last: after the tables, it names every file written
};

void run_every_report(report_step step, const report_input& input) {
    for (report_kind kind : report_table) {
        switch (kind) {
            case report_kind::call_list: call_list_report(step, input); break;
            case report_kind::split_log: split_log_report(step, input); break;
            case report_kind::statistics: statistics_report(step, input); break;
            case report_kind::month_table: month_table_report(step, input); break;
            case report_kind::csv_exports: csv_exports_report(step, input); break;
            case report_kind::html_page: html_page_report(step, input); break;
            case report_kind::systems_export: systems_export_report(step, input); break;
            case report_kind::json_export: json_export_report(step, input); break;
            case report_kind::top_tables: top_tables_report(step, input); break;
            case report_kind::summary: summary_report(step, input); break;
        }
    }
}

}  // namespace

void open_reports(const run_settings& settings, const char* log_name) {
    run_every_report(report_step::open, {&settings, nullptr, nullptr, log_name});
}

void report_call(const completed_call& call) { run_every_report(report_step::take_call, {nullptr, &call}); }

void close_reports(const log_facts& log) { run_every_report(report_step::close, {nullptr, nullptr, &log}); }

void print_reports_after_run() { run_every_report(report_step::after_run, {}); }

void reset_reports() {
    run_every_report(report_step::reset, {});
    free_transfers(transfers.download_list);
    free_transfers(transfers.upload_list);
}

}  // namespace korven
