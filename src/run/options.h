// The program's own options beyond the switch table, in the GNU long form --name or --name=value.
#pragma once

#include "report/period.h"

namespace korven {

/// What the long options set; a path is nullptr when the option is not given.
struct long_options {
    period dates;          // --from=DATE, --to=DATE: the calls taken into account
    bool monthly;          // --monthly: the month-by-month table after the run
    char* csv_path;        // --csv=FILE: one row per call
    char* transfers_path;  // --transfers=FILE: one row per transfer
    char* html_path;       // --html=FILE: the report as a web page
    char* html_calls;      // --html-calls=all|none: which calls the page lists
    char* currency;        // --currency=TEXT: shown after every cost of the page
    bool check_tariffs;    // --check-tariffs: only say how the tariff file reads
    bool refused;          // an option was refused (its message printed): the run stops with status 2
};

extern long_options run_options;

/// Takes the argument when it names one of the long options, storing its value or refusing it with
/// a message naming it; false for every other argument, which the switch table handles as before.
bool take_long_option(const char* argument);
/// After the last argument: refuses a --from after --to. False when the run must stop, with
/// status 2, before anything is read or written (an option was refused).
bool long_options_accepted();
/// Releases the paths and clears every option.
void reset_run_options();

}  // namespace korven
