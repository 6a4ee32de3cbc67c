// The rows of the table of reports: each report is one file with one entry point, which the table
// in reports.cpp calls at every step of the run. No report knows another.
#pragma once

#include <cstring>
#include <map>

#include "base/losses.h"
#include "base/memory.h"
#include "report/reports.h"
#include "timetext/timetext.h"

namespace korven {

/// The steps of a run at which the table calls every report, in this order.
enum class report_step {
    open,       // the usage log is open: open the files the settings ask for
    take_call,  // a completed call inside the period
    close,      // the end of the log: write what is held and close the files
    after_run,  // after "Done": print what goes to the console
    reset,      // close and forget everything; for tests and the end of a run
};

/// What a step hands a report: the settings to open with, the call to take, the log's span at the end.
struct report_input {
    const run_settings* settings;    // at report_step::open, else nullptr
    const completed_call* call;      // at report_step::take_call, else nullptr
    const log_facts* log = nullptr;  // at report_step::close, else nullptr
    const char* log_name = nullptr;  // at report_step::open: the usage log read, as opened
};

/// What a report does with each call that reads the call and the report's own rows alone (making them
/// and writing them): it is done beside the log pass, by a thread of its own, in the order of the calls,
/// and the report's other steps see it done. Nothing it does may note a loss or print.
using row_maker = void (*)(const completed_call& call);
/// At report_step::open: `maker` takes every call handed to the reports from now on (one a report); the
/// calls it takes list their transfers when it `reads_transfers`, else only count them.
void make_rows_beside(row_maker maker, bool reads_transfers);

/// The entry point of each row: what the report does at a step.
void call_list_report(report_step step, const report_input& input);
void split_log_report(report_step step, const report_input& input);
void statistics_report(report_step step, const report_input& input);
void month_table_report(report_step step, const report_input& input);
void csv_exports_report(report_step step, const report_input& input);
void html_page_report(report_step step, const report_input& input);
void systems_export_report(report_step step, const report_input& input);
void json_export_report(report_step step, const report_input& input);
void top_tables_report(report_step step, const report_input& input);
void summary_report(report_step step, const report_input& input);
void views_report(report_step step, const report_input& input);

/// Room for any call line: its columns, and a price of the largest float (checked where it is written).
inline constexpr std::size_t call_line_size = 128;
/// Writes into `out` the call line that "\n%8.8s %8.8s %17.17s %-17.17s %8.8s %6.2f" gives for the
/// texts and the cost widened to double, without printf; returns its length.
std::size_t format_call_line(char (&out)[call_line_size], const char* date, const char* time, const char* phone,
                             const char* name, const char* online, float cost);

inline constexpr int total_text_size = 16;  // a duration text of any count of seconds

/// The statistics of one system; its name is the key it is kept under.
struct system_totals {
    char* first_phone;                   // the number of the first call, owned; nullptr when it could not be copied
    char online_total[total_text_size];  // online time of the first call, as logged (cut to fit)
    seconds_count online_seconds;        // the total online time once a second call is merged
    bool summed;                         // a second call is merged: the total is online_seconds
    long downloads;                      // downloads over all calls
    long uploads;                        // uploads over all calls
};

/// Names in the order of their unsigned bytes, a name before every longer one that begins with it.
struct name_order {
    using is_transparent = void;
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

/// The per-system statistics by name, each name an owned copy.
using statistics_map =
    std::map<char*, system_totals, name_order, record_allocator<std::pair<char* const, system_totals>>>;

/// Merges a completed call into the statistics. When memory runs out for a new system, says so and
/// leaves the call out (or its first number); false then.
bool insert_totals(statistics_map& tree, const completed_call& call);
/// Writes one line per system, in name order.
void write_totals(const statistics_map& tree, text_writer& file);
/// Releases every system and empties the tree.
void free_totals(statistics_map& tree);

}  // namespace korven
