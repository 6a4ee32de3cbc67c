#include "report/reports.h"

#include <iterator>

#include "report/rows.h"

namespace korven {

namespace {

enum class report_kind { call_list, split_log, statistics, month_table, calls_csv, transfers_csv, html_page };

// Opened, fed and closed in this order, which decides the report that gets a path two of them name.
// A new report is one more row here, one more case in run_step, and its own file.
constexpr report_kind report_table[] = {
    report_kind::call_list,   report_kind::split_log, report_kind::statistics, report_kind::month_table,
    report_kind::calls_csv,   report_kind::transfers_csv, report_kind::html_page,
};

constexpr std::size_t report_count = std::size(report_table);

struct table_state {
    report_kind taking[report_count];  // the reports that take the calls, in table order
    std::size_t taking_count;          // how many do
};

table_state table{};

bool run_step(report_kind kind, report_step step, const report_input& input) {
    switch (kind) {
        case report_kind::call_list: return call_list_report(step, input);
        case report_kind::split_log: return split_log_report(step, input);
        case report_kind::statistics: return statistics_report(step, input);
        case report_kind::month_table: return month_table_report(step, input);
        case report_kind::calls_csv: return calls_csv_report(step, input);
        case report_kind::transfers_csv: return transfers_csv_report(step, input);
        case report_kind::html_page: return html_page_report(step, input);
    }
    return false;
}

void run_every_report(report_step step, const report_input& input) {
    for (report_kind kind : report_table) {
        run_step(kind, step, input);
    }
}

}  // namespace

void open_reports(const report_settings& settings) {
    table.taking_count = 0;
    for (report_kind kind : report_table) {
        if (run_step(kind, report_step::open, {&settings, nullptr})) {
            table.taking[table.taking_count++] = kind;
        }
    }
}

void report_call(const completed_call& call) {
    for (std::size_t i = 0; i < table.taking_count; ++i) {
        run_step(table.taking[i], report_step::take_call, {nullptr, &call});
    }
}

void close_reports() { run_every_report(report_step::close, {}); }

void print_reports_after_run() { run_every_report(report_step::after_run, {}); }

void reset_reports() {
    run_every_report(report_step::reset, {});
    table = table_state{};
    free_transfers(transfers.download_list);
    free_transfers(transfers.upload_list);
}

}  // namespace korven
