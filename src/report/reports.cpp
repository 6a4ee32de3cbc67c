#include "report/reports.h"

#include <algorithm>

#include "report/csv_format.h"
#include "report/rows.h"
#include "report/totals.h"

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
    views,
};

// Opened, fed and closed in this order, which decides the report that gets a path two of them name.
// A new report is one more row here, one more case in run_every_report, and its own file.
constexpr report_kind report_table[] = {
    report_kind::call_list,   report_kind::split_log,   report_kind::statistics, report_kind::month_table,
    report_kind::views,       report_kind::csv_exports, report_kind::html_page,  report_kind::systems_export,
    report_kind::json_export, report_kind::top_tables,  report_kind::summary,  // last: after the tables, it names every
                                                                               // file written
};

const run_settings no_settings{};  // before the reports are opened

struct reports_state {
    const run_settings* settings = &no_settings;  // the settings the reports were opened with
    long filtered_out = 0;                        // calls of the period that --system and --number left out
};

reports_state reports{};

// Letters in small case; a number without what people write between its digits ("0031-20/665" is "003120665").
std::string comparable(std::string_view text, bool number) {
    std::string kept;
    for (char c : text) {
        if (!number || std::string_view(" -/().").find(c) == std::string_view::npos) {
            kept += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return kept;
}

// --system and --number, beside the period: whether the call's name holds one TEXT (letter case ignored;
// as UTF-8, so that "München" typed on a UTF-8 terminal finds the log's code page 437), and whether its
// number, separators ignored, begins with one PREFIX.
bool wanted(const std::vector<std::string>& values, const char* text, bool number) {
    std::string field = values.empty() ? "" : comparable(number ? std::string(text) : cleaned_utf8(text), number);
    return values.empty() || std::any_of(values.begin(), values.end(), [&](const std::string& value) {
               std::string sought = comparable(value, number);
               return number ? field.starts_with(sought) : field.find(sought) != std::string::npos;
           });
}

// With --no-write only the tables of the terminal and the summary run; the views leave out their file.
bool writes_a_file(report_kind kind) {
    return kind != report_kind::month_table && kind != report_kind::views && kind != report_kind::top_tables &&
           kind != report_kind::summary;
}

void run_every_report(report_step step, const report_input& input) {
    for (report_kind kind : report_table) {
        if (step != report_step::reset && reports.settings->no_write && writes_a_file(kind)) {
            continue;
        }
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
            case report_kind::views: views_report(step, input); break;
        }
    }
}

}  // namespace

void open_reports(const run_settings& settings, const char* log_name) {
    reports.settings = &settings;
    show_decimal_comma(settings.decimal_comma);
    run_every_report(report_step::open, {&settings, nullptr, nullptr, log_name});
}

void report_call(const completed_call& call) {
    const run_settings& settings = *reports.settings;
    if (!wanted(settings.system_filters, call.name, false) || !wanted(settings.number_filters, call.phone, true)) {
        ++reports.filtered_out;
        return;
    }
    run_every_report(report_step::take_call, {nullptr, &call});
}

void close_reports(const log_facts& log) {
    const run_settings& settings = *reports.settings;
    bool unfiltered = settings.system_filters.empty() && settings.number_filters.empty();
    log_facts facts = log;  // a copy, whatever else the log's facts hold
    facts.filtered_out = unfiltered ? -1 : reports.filtered_out;
    run_every_report(report_step::close, {nullptr, nullptr, &facts});
}

void print_reports_after_run() { run_every_report(report_step::after_run, {}); }

void reset_reports() {
    run_every_report(report_step::reset, {});
    reports = reports_state{};
    show_decimal_comma(false);
    free_transfers(transfers.download_list);
    free_transfers(transfers.upload_list);
}

}  // namespace korven
