// The settings of a run: one plain record that the command line fills and every part reads, handed
// down read-only. A new option is one field here and one row of the option table (run/command_line.cpp).
#pragma once

#include <string>
#include <vector>

#include "timetext/calendar.h"

namespace korven {

/// The usage log read when no /U names one, or the one named cannot be opened.
inline constexpr char default_log_name[] = "TELIX.USE";

/// Which calls the page lists (--html-calls); the choices in the order the option names them.
enum class html_calls_rule {
    by_count,  // every call of a period of at most 2,000; else the most expensive and the longest
    all,       // every call, grouped by month
    none,      // no call
};

/// How the CSV exports write their fields (--csv-dialect); `unnamed` keeps --csv and --transfers as
/// they have always been written.
enum class csv_dialect { unnamed, rfc4180, spreadsheet, spreadsheet_semicolon };

/// The order of the systems in --systems and --top (--sort): most cost, most online time or most
/// calls first, or by name; `unnamed` when no --sort was given (--systems is then by name).
enum class system_order { unnamed, cost, time, calls, name };

/// Everything the command line sets; a path is nullptr when not given (the default name is used).
struct run_settings {
    char* log_path;              // /U: the usage log
    char* call_list_path;        // /T: the call list
    char* kept_path;             // /P: the kept sessions
    char* removed_path;          // /D: the removed sessions
    char* statistics_path;       // /S: the statistics
    char* tariff_path;           // /$, --tariffs: the tariff file
    bool split_enabled;          // /P, /D, /M: write the log back split into kept and removed sessions
    bool manual_mode;            // /M: ask the user about every session
    bool memory_report;          // /x: print the free memory around every session release
    period dates;                // --from=DATE, --to=DATE: the calls taken into account
    bool monthly;                // --monthly: the month-by-month table after the run
    char* csv_path;              // --csv=FILE: one row per call
    char* transfers_path;        // --transfers=FILE: one row per transfer
    char* html_path;             // --html=FILE: the report as a web page
    html_calls_rule html_calls;  // --html-calls=all|none: which calls the page lists
    char* currency;              // --currency=TEXT: shown after every cost of the page
    bool check_tariffs;          // --check-tariffs: only say how the tariff file reads
    bool summary;                // --summary: the summary of the run on standard error, terminal or not
    bool show_help;              // --help, -h, /?: only print the usage
    bool show_version;           // --version: only print the name, version and licence
    csv_dialect dialect;         // --csv-dialect=NAME: how the CSV exports are written
    char* systems_path;          // --systems=FILE: one row per system
    char* json_path;             // --json=FILE: the whole run as one JSON document
    bool yearly;                 // --yearly: the year table after the run
    long top_count;              // --top=N: the N systems of most cost and of most online time; 0 for none
    system_order order;          // --sort=ORDER: the order of --systems and --top
    bool skip_repeats;           // --skip-repeats: calls that repeat an earlier one exactly are left out
    bool hangup_ends_call;       // --hangup-ends-call: a hang-up line completes the open call
    bool no_write;               // --no-write: the log read and the tables printed, no file created or replaced
    std::vector<std::string> system_filters;  // --system=TEXT, each: only calls whose system name holds one
    std::vector<std::string> number_filters;  // --number=PREFIX, each: only calls whose number starts with one
    std::vector<std::string> logs;            // --log=FILE, each: the logs read in order as one ("-": standard input)
    bool daily;                               // --daily: the day table after the run
    bool weekly;                              // --weekly: the week table after the run
    bool hours;                               // --hours: the weekday and hour tables after the run
    bool per_year;                            // --per-year: --top and --systems one block a year
    char* tables_path;                        // --tables=FILE: the tables asked for, as CSV or JSON
    bool decimal_comma;                       // --decimal-comma: a decimal comma in the page and the summary
};

}  // namespace korven
