// The settings of a run, all of them from the command line.
#pragma once

namespace korven {

/// What the switches set; a path is nullptr when absent (the default name is used).
struct switch_settings {
    char* log_path;         // /U: the usage log
    char* call_list_path;   // /T: the call list
    char* kept_path;        // /P: the kept sessions
    char* removed_path;     // /D: the removed sessions
    char* statistics_path;  // /S: the statistics
    char* tariff_path;      // /$: the tariff file
    bool split_enabled;     // write the log back split into kept and removed sessions
    bool manual_mode;       // ask the user about every session
    bool memory_report;     // print the free memory around every session release
};

extern switch_settings run_settings;

/// Fills run_settings from the arguments after the program's name.
void parse_switches(int argument_count, const char* const* arguments);
/// The characters of a switch argument after its first two, as a new text (nullptr when out of memory).
char* switch_value(const char* argument);
/// Releases the paths and clears every setting.
void reset_run_settings();

}  // namespace korven
