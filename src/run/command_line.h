// The command line: every switch and long option read, in one loop over the arguments, into one
// plain record that the run hands down, each part taking what it needs.
#pragma once

#include "report/reports.h"
#include "timetext/calendar.h"

namespace korven {

/// Everything the command line sets; a path is nullptr when not given (the default name is used).
struct run_settings {
    char* log_path;         // /U: the usage log
    char* call_list_path;   // /T: the call list
    char* kept_path;        // /P: the kept sessions
    char* removed_path;     // /D: the removed sessions
    char* statistics_path;  // /S: the statistics
    char* tariff_path;      // /$: the tariff file
    bool split_enabled;     // write the log back split into kept and removed sessions
    bool manual_mode;       // ask the user about every session
    bool memory_report;     // print the free memory around every session release
    period dates;           // --from=DATE, --to=DATE: the calls taken into account
    bool monthly;           // --monthly: the month-by-month table after the run
    char* csv_path;         // --csv=FILE: one row per call
    char* transfers_path;   // --transfers=FILE: one row per transfer
    char* html_path;        // --html=FILE: the report as a web page
    char* currency;         // --currency=TEXT: shown after every cost of the page
    bool check_tariffs;     // --check-tariffs: only say how the tariff file reads
    // --html-calls=all|none: which calls the page lists
    html_calls_rule html_calls;
    bool summary;         // --summary: the summary of the run on standard error, terminal or not
    bool show_help;       // --help, -h, /?: only print the usage
    bool show_version;    // --version: only print the name, version and licence
    csv_dialect dialect;  // --csv-dialect=NAME: how the CSV exports are written
    char* systems_path;   // --systems=FILE: one row per system
    char* json_path;      // --json=FILE: the whole run as one JSON document
    bool yearly;          // --yearly: the year table after the run
    long top_count;       // --top=N: the N systems of most cost and of most online time; 0 for none
    system_order order;   // --sort=ORDER: the order of --systems and --top
};

/// Reads the arguments after the program's name into `settings`, which starts empty: a long option
/// (GNU form, --name, --name=value or --name value) stores its value or is refused with a message naming
/// it; two hyphens and a letter that name no option are refused with the nearest option; every other
/// argument goes to the switch table as it always has. A help form or --version anywhere sets its flag
/// alone, with nothing else read or said. False when an option was refused or --from lies after --to:
/// the run must stop, with status 2, before anything is read or written.
bool read_command_line(int argument_count, const char* const* arguments, run_settings& settings);
/// The characters of a switch argument after its first two, as a new text (nullptr when out of memory).
char* switch_value(const char* argument);
/// Releases the paths and clears every setting.
void release_settings(run_settings& settings);

}  // namespace korven
