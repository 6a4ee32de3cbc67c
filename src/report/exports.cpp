/*
 * Hands completed calls to the exports asked for and does the money arithmetic behind them.
 * open_exports comes first: it sets the shared exports state, whose flag and open writers decide
 * in export_call whether the month totals, the calls file and the transfers file take a call,
 * while the HTML report answers for itself. close_exports ends the files, and reset_export_state
 * also clears what was gathered. Costs become whole cents by way of their printed text, so a cent
 * value agrees with the amount shown.
 */
#include "report/exports.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/codepage.h"
#include "base/files.h"
#include "report/csv_export.h"
#include "report/html_export.h"
#include "report/monthly.h"
#include "run/options.h"
#include "run/settings.h"

namespace korven {

namespace {

struct export_state {
    bool month_totals_wanted;   // the month-by-month totals take the calls (--monthly, --html)
    text_writer calls_csv;      // --csv, open while the log is read
    text_writer transfers_csv;  // --transfers, open while the log is read
};

export_state exports{};

}  // namespace

void open_exports(const long_options& options) {
    exports.month_totals_wanted = options.monthly || options.html_path != nullptr;
    if (options.csv_path != nullptr && open_export_for_writing(exports.calls_csv, options.csv_path)) {
        write_calls_header(exports.calls_csv);
    }
    if (options.transfers_path != nullptr && open_export_for_writing(exports.transfers_csv, options.transfers_path)) {
        write_transfers_header(exports.transfers_csv);
    }
    const char* log_name = run_settings.log_path != nullptr ? run_settings.log_path : "TELIX.USE";
    const char* call_list_name = run_settings.call_list_path != nullptr ? run_settings.call_list_path : "KORVEN.TLC";
    // With no rule named, the number of calls decides; "all" lists every call, and any other word
    // counts as none.
    html_calls_rule calls = options.html_calls == nullptr                 ? html_calls_rule::by_count
                            : std::strcmp(options.html_calls, "all") == 0 ? html_calls_rule::all
                                                                          : html_calls_rule::none;
    open_html_report({options.html_path, options.dates, calls, options.currency, log_name, call_list_name});
}

bool exports_wanted() {
    return exports.month_totals_wanted || is_open(exports.calls_csv) || is_open(exports.transfers_csv) ||
           html_report_wanted();
}

void export_call(const completed_call& call) {
    if (exports.month_totals_wanted) {
        add_to_monthly(call);
    }
    if (is_open(exports.calls_csv)) {
        write_call_row(exports.calls_csv, call);
    }
    if (is_open(exports.transfers_csv)) {
        write_transfer_rows(exports.transfers_csv, call);
    }
    if (html_report_wanted()) {
        add_html_call(call);
    }
}

void close_exports() {
    close_writer(exports.calls_csv);
    close_writer(exports.transfers_csv);
    close_html_report();
}

std::string cost_text(float cost) {
    char text[64];  // the largest float takes 42 characters
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(cost));
    return text;
}

std::int64_t cost_in_cents(float cost) {
    // Rounding is left to cost_text and the full stop dropped: 1.5 prints as "1.50", becomes "150"
    // and gives 150. A minus sign stays in front.
    std::string digits;
    for (char c : cost_text(cost)) {
        if (c != '.') {
            digits += c;
        }
    }
    // strtoll saturates a value beyond the 64-bit range and reads "nan" or "inf" as 0.
    return std::strtoll(digits.c_str(), nullptr, 10);
}

std::string cents_text(std::int64_t cents) {
    const char* sign = cents < 0 ? "-" : "";
    // The negation is done unsigned because INT64_MIN has no positive counterpart in 64 bits. For
    // -5 the magnitude is 5 and the text "-0.05".
    std::uint64_t magnitude = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    char text[40];
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%02" PRIu64, sign, magnitude / 100, magnitude % 100);
    return text;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // An overflow needs two operands of the same sign, so the sign of b alone tells which end to
    // stop at.
    if (__builtin_add_overflow(a, b, &sum)) {
        return b < 0 ? INT64_MIN : INT64_MAX;
    }
    return sum;
}

void reset_export_state() {
    // The writers are closed before the assignment replaces them, else their pending output would
    // be lost.
    close_exports();
    exports = export_state{};
    reset_html_state();
    reset_monthly_state();
    reset_codepage_state();
}

}  // namespace korven
