// The program's entry: one run, from the command line to the last report.
#pragma once

namespace korven {

/// How a run ends, as the process's exit status.
enum exit_status : int {
    status_success = 0,         // the usage log was read to its end and every report written whole
                                // (with --check-tariffs: the tariff file read without a warning)
    status_report_lost = 1,     // the log was read, but a report is missing or incomplete, or memory ran
                                // out (with --check-tariffs: a warning, or no tariff file)
    status_option_refused = 2,  // an option was refused: nothing was read or written
    status_no_usage_log = 255,  // the usage log could not be opened
};

/// Runs the whole job once and gives its exit status.
int run(int argument_count, const char* const* arguments);

/// Brings every subsystem back to the state of a fresh program, releasing what it holds.
void reset_all_state();

}  // namespace korven
