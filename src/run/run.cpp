#include "run/run.h"

#include <new>

#include "analysis/analysis.h"
#include "base/files.h"
#include "base/losses.h"
#include "base/messages.h"
#include "base/platform.h"
#include "base/report_files.h"
#include "report/reports.h"
#include "run/command_line.h"
#include "tariff/tariff.h"
#include "tariff/tariff_check.h"

namespace korven {

namespace {

run_settings settings{};  // what the command line of the run set

analysis_settings analysis_part(const run_settings& given) {
    return {given.log_path, given.split_enabled, given.manual_mode, given.memory_report, given.dates};
}

// The summary is said where a user reads it, or wherever it is asked for.
report_settings report_part(const run_settings& given) {
    bool summary = given.summary || is_terminal(standard_stream::error);
    report_settings part{};
    part.call_list_path = given.call_list_path;
    part.kept_path = given.kept_path;
    part.removed_path = given.removed_path;
    part.statistics_path = given.statistics_path;
    part.split_enabled = given.split_enabled;
    part.dates = given.dates;
    part.monthly = given.monthly;
    part.csv_path = given.csv_path;
    part.transfers_path = given.transfers_path;
    part.html_path = given.html_path;
    part.html_calls = given.html_calls;
    part.currency = given.currency;
    part.version = KORVEN_VERSION;
    part.log_name = nullptr;  // the log pass names the usage log
    part.tariff_name = given.tariff_path != nullptr ? given.tariff_path : default_tariff_name;
    part.summary = summary;
    part.tariff_mistakes = summary ? count_tariff_mistakes(given.tariff_path) : 0;
    part.dialect = given.dialect;
    part.systems_path = given.systems_path;
    part.json_path = given.json_path;
    part.yearly = given.yearly;
    part.top_count = given.top_count;
    part.order = given.order;
    return part;
}

exit_status run_once(int argument_count, const char* const* arguments) {
    reset_all_state();
    // Double-clicked, the program has a window of its own that would close before the usage could be read.
    if (argument_count <= 1 && console_is_own()) {
        print_out(msg::usage);
        print_out(msg::press_a_key);
        read_key_without_echo();
        return status_success;
    }
    if (!read_command_line(argument_count, arguments, settings)) {
        reset_all_state();
        return status_option_refused;
    }
    if (settings.show_help || settings.show_version) {
        if (settings.show_help) {
            print_out(msg::usage);
        } else {
            print_out(msg::version, KORVEN_VERSION);
        }
        reset_all_state();
        return status_success;
    }
    if (settings.check_tariffs) {
        // The check is a table of its own: one that cannot be written is no success either.
        bool checked = check_tariffs(settings.tariff_path) == 0;
        note_console_errors();
        exit_status status = checked && !lost_any(lost_console_line) ? status_success : status_report_lost;
        reset_all_state();
        return status;
    }
    load_tariffs(settings.tariff_path);
    exit_status status = status_no_usage_log;
    if (analyse_log(analysis_part(settings), report_part(settings))) {
        commit_reports();  // every report complete takes its place together, at the very end
        print_out(msg::done);
        note_console_errors();
        // What the console lost up to Done is no report; a table of the run's own after it (the month
        // table) that the standard output cannot take is.
        long console_lines_lost = losses_of(lost_console_line);
        print_reports_after_run();
        note_console_errors();
        bool tables_lost = losses_of(lost_console_line) > console_lines_lost;
        status = lost_any(losses_of_a_run) || tables_lost ? status_report_lost : status_success;
    }
    // The process ends here; releasing everything lets a test check that nothing leaked.
    reset_all_state();
    return status;
}

}  // namespace

void reset_all_state() {
    reset_analysis_state();
    reset_reports();
    reset_tariff_state();
    release_settings(settings);
    reset_file_state();
}

int run(int argument_count, const char* const* arguments) {
    open_standard_descriptors();
    try {
        return run_once(argument_count, arguments);
    } catch (const std::bad_alloc&) {
        // Memory the standard library could not have, where the program's own records would have gone
        // without: the reports under way are dropped and the previous ones stay as they were.
        abandon_temporary_files();
        print_error(msg::out_of_memory);
        reset_all_state();
        return status_report_lost;
    }
}

}  // namespace korven
