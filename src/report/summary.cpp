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
#include "tariff/tariff_check.h"

namespace korven {

namespace {

// The prefixes of unpriced calls that the summary names, the most frequent first.
constexpr std::size_t prefixes_named = 5;
constexpr char no_time_text[] = "error";
constexpr char no_prefix_text[] = "(none)";
constexpr char standard_output_name[] = "-";

struct summary_state {
    bool wanted;                                     // the summary is to be printed
    period dates;                                    // the period of the calls reported
    int tariff_mistakes;                             // the tariff file's likely mistakes
    totals sums;                                     // the calls reported
    long unpriced_calls;                             // calls with an online time that no tariff row priced
    std::map<std::string, long> unpriced_by_prefix;  // how many of them each prefix has
    bool prefixes_lost;                              // memory ran out for a prefix: the counts are short
    long error_time_calls;                           // calls whose online time is "error"
    long undated_calls;                              // reported calls whose date cannot be read
    log_facts log;                                   // what the log held beyond the period
    std::string currency;                            // --currency, shown after the cost; empty without
};

summary_state summary{};

void take_call(const completed_call& call) {
    add_call(summary.sums, call);
    summary.error_time_calls += std::strcmp(call.online, no_time_text) == 0 ? 1 : 0;
    summary.undated_calls += call.date_known ? 0 : 1;
    if (call.priced || call.online_seconds <= 0) {
        return;
    }
    ++summary.unpriced_calls;
    try {
        ++summary.unpriced_by_prefix[call.prefix[0] != '\0' ? call.prefix : no_prefix_text];
    } catch (const std::bad_alloc&) {
        summary.prefixes_lost = true;
    }
}

std::string period_words(const period& dates) {
    if (!is_limited(dates)) {
        return "the whole log";
    }
    if (dates.has_from && dates.has_to) {
        return iso_date(dates.from) + " to " + iso_date(dates.to);
    }
    return dates.has_from ? "from " + iso_date(dates.from) : "up to " + iso_date(dates.to);
}

// The prefixes with the most unpriced calls, ties in the order of their names.
std::vector<std::pair<std::string, long>> most_frequent_prefixes() {
    std::vector<std::pair<std::string, long>> ranked(summary.unpriced_by_prefix.begin(),
                                                     summary.unpriced_by_prefix.end());
    std::size_t named = std::min(prefixes_named, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(named), ranked.end(),
                      [](const auto& a, const auto& b) { return a.second > b.second; });
    ranked.resize(named);
    return ranked;
}

void print_unpriced() {
    if (summary.unpriced_calls == 0) {
        return;
    }
    print_error(msg::summary_unpriced, summary.unpriced_calls);
    try {
        for (const auto& [prefix, calls] : most_frequent_prefixes()) {
            print_error(msg::summary_unpriced_prefix, prefix.c_str(), calls);
        }
    } catch (const std::bad_alloc&) {
        summary.prefixes_lost = true;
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
    print_error(msg::summary_calls, period_words(summary.dates).c_str(), summary.sums.calls,
                duration_text_of(summary.sums.online_seconds).c_str(), cost_with_currency().c_str());
    if (summary.log.filtered_out >= 0) {
        print_error(msg::summary_filtered, summary.sums.calls, summary.sums.calls + summary.log.filtered_out);
    }
    print_unpriced();
    if (summary.error_time_calls > 0) {
        print_error(msg::summary_error_time, summary.error_time_calls);
    }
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

void summary_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            // Said where a user reads it, or wherever it is asked for.
            summary.wanted = input.settings->summary || is_terminal(standard_stream::error);
            summary.dates = input.settings->dates;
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
