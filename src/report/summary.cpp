// The summary of the run: what the reports hold and what may be wrong with them, said on the
// standard error stream after the month table, when the user reads it there or asked for it.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/losses.h"
#include "base/messages.h"
#include "base/platform.h"
#include "report/rows.h"
#include "report/totals.h"
#include "tariff/tariff.h"
#include "tariff/tariff_check.h"

namespace korven {

namespace {

constexpr char no_prefix_text[] = "(none)";

struct summary_state {
    bool wanted;                 // the summary is to be printed
    period dates;                // the period of the calls reported
    int tariff_mistakes;         // the tariff file's likely mistakes
    totals sums;                 // the calls reported
    unpriced_prefixes unpriced;  // the unpriced calls by cause and prefix
    bool prefixes_lost;          // memory ran out for a prefix: the counts are short
    long error_time_calls;       // calls whose online time is "error"
    long undated_calls;          // reported calls whose date cannot be read
    log_facts log;               // what the log held beyond the period
    std::string currency;        // --currency, shown after the cost; empty without
    const char* log_name;        // the usage log read
};

summary_state summary{};

void take_call(const completed_call& call) {
    add_call(summary.sums, call);
    summary.error_time_calls += call.origin == time_origin::none ? 1 : 0;
    summary.undated_calls += call.date_known ? 0 : 1;
    try {
        count_unpriced(summary.unpriced, call);
    } catch (const std::bad_alloc&) {
        summary.prefixes_lost = true;
    }
}

// The causes, each with the prefixes of the most calls.
void print_unpriced() {
    if (summary.sums.unpriced_calls == 0) {
        return;
    }
    print_error(msg::summary_unpriced, summary.sums.unpriced_calls);
    for (auto cause : {price_cause::no_row, price_cause::no_band, price_cause::no_time}) {
        auto at = static_cast<std::size_t>(cause);
        if (summary.sums.unpriced_by_cause[at] == 0) {
            continue;
        }
        print_error(msg::summary_causes[at], summary.sums.unpriced_by_cause[at]);
        std::size_t left_out = 0;
        try {
            for (const auto& [prefix, calls] : most_frequent(summary.unpriced.of_cause[at], prefixes_named, left_out)) {
                print_error(msg::summary_unpriced_prefix, prefix.empty() ? no_prefix_text : prefix.c_str(), calls);
            }
        } catch (const std::bad_alloc&) {
            summary.prefixes_lost = true;
        }
        if (left_out > 0) {
            print_error(msg::summary_more_prefixes, static_cast<long>(left_out));
        }
    }
}

// The line of doubtful times names their threshold in its words.
static_assert(doubtful_hours == 12, "msg::summary_doubtful_times says 12 hours");

// What is odd in the log, with what to do about it.
void print_odd_calls() {
    const std::pair<const char*, long> odd[] = {{msg::summary_doubtful_times, summary.sums.doubtful_times},
                                                {msg::summary_repeats, summary.sums.repeats},
                                                {msg::summary_replaced, summary.log.replaced_calls}};
    for (const auto& [message, count] : odd) {
        if (count > 0) {
            print_error(message, count);
        }
    }
}

void print_files() {
    for (std::size_t i = 0; i < reports_opened(); ++i) {
        const char* name = report_opened(i);
        print_error(msg::summary_file, std::strcmp(name, standard_output_name) == 0 ? "standard output" : name);
    }
    if (lost_any(lost_report)) {
        print_error(msg::summary_file_lost);
    }
}

std::string cost_with_currency() {
    std::string cost = shown_number(money_text(summary.sums.cost));
    return summary.currency.empty() ? cost : cost + ' ' + summary.currency;
}

void print_summary() {
    print_error(msg::summary_heading);
    print_error(msg::summary_read, summary.log_name,
                tariffs.file_name != nullptr ? "the tariff file " : "no tariff file",
                tariffs.file_name != nullptr ? tariffs.file_name : "");
    print_error(msg::summary_calls, period_text(summary.dates).c_str(), summary.sums.calls,
                duration_text_of(summary.sums.online_seconds).text, cost_with_currency().c_str());
    if (summary.log.filtered_out >= 0) {
        print_error(msg::summary_filtered, summary.sums.calls, summary.sums.calls + summary.log.filtered_out);
    }
    print_unpriced();
    if (summary.error_time_calls > 0) {
        print_error(msg::summary_error_time, summary.error_time_calls);
    }
    print_odd_calls();
    if (summary.tariff_mistakes > 0) {
        print_error(msg::summary_tariff_mistakes, summary.tariff_mistakes);
    }
    if (long undated = summary.undated_calls + summary.log.undated_left_out; undated > 0) {
        print_error(msg::summary_undated, undated);
    }
    if (is_limited(summary.dates) && summary.sums.calls == 0 && summary.log.dates.any) {
        print_error(msg::summary_empty_period, iso_date(summary.log.dates.first).c_str(),
                    iso_date(summary.log.dates.last).c_str());
    }
    print_files();
    print_error(msg::summary_end);
}

}  // namespace

bool summary_wanted(const run_settings& settings) { return settings.summary || is_terminal(standard_stream::error); }

bool repeats_shown(const run_settings& settings) {
    return settings.skip_repeats || settings.html_path != nullptr || settings.json_path != nullptr ||
           summary_wanted(settings);
}

void summary_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            // Said where a user reads it, or wherever it is asked for.
            summary.wanted = summary_wanted(*input.settings);
            summary.dates = input.settings->dates;
            summary.log_name = input.log_name;
            summary.tariff_mistakes = summary.wanted ? count_tariff_mistakes(input.settings->tariff_path) : 0;
            summary.currency = input.settings->currency != nullptr ? input.settings->currency : "";
            break;
        case report_step::take_call:
            if (summary.wanted) {
                take_call(*input.call);
            }
            break;
        case report_step::close: summary.log = *input.log; break;
        case report_step::after_run:
            if (summary.wanted) {
                print_summary();
            }
            break;
        case report_step::reset: renew(summary); break;
    }
}

}  // namespace korven
