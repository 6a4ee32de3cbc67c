#include "run/run.h"

#include <new>

#include "analysis/analysis.h"
#include "base/files.h"
#include "base/losses.h"
#include "base/messages.h"
#include "base/report_files.h"
#include "report/reports.h"
#include "run/command_line.h"
#include "tariff/tariff.h"
#include "tariff/tariff_check.h"

namespace korven {

namespace {

run_settings settings{};  // what the command line of the run set

exit_status run_once(int argument_count, const char* const* arguments) {
    reset_all_state();
    // Double-clicked, the program has a window of its own that would close before the usage could be read.
    if (argument_count <= 1 && console_is_own()) {
        print_usage();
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
            print_usage();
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
    log_outcome outcome = analyse_log(settings);
    if (outcome == log_outcome::not_a_log) {
        abandon_temporary_files();  // every report keeps what it held
        status = status_report_lost;
    } else if (outcome == log_outcome::read) {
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
