#include "run/run.h"

#include <new>

#include "analysis/analysis.h"
#include "base/files.h"
#include "base/messages.h"
#include "report/exports.h"
#include "report/monthly.h"
#include "report/period.h"
#include "report/report.h"
#include "run/options.h"
#include "run/settings.h"
#include "tariff/tariff.h"
#include "tariff/tariff_check.h"

namespace korven {

namespace {

constexpr int refused_status = 2;      // an option was refused: nothing was read or written
constexpr int lost_report_status = 1;  // the log was read, but a report is missing or incomplete

int run_once(int argument_count, const char* const* arguments) {
    reset_all_state();
    parse_switches(argument_count, arguments);
    if (!long_options_accepted()) {
        reset_all_state();
        return refused_status;
    }
    if (run_options.check_tariffs) {
        int status = check_tariffs(run_settings.tariff_path);
        reset_all_state();
        return status;
    }
    load_tariffs(run_settings.tariff_path);
    int result = analyse_log(run_settings.log_path) != 0 ? -1 : 0;
    if (result == 0) {
        commit_reports();  // every report complete takes its place together, at the very end
        print_out(msg::done);
        // A report that is missing or incomplete is no success, though the log was read to its end.
        if (!every_report_written()) {
            result = lost_report_status;
        }
        if (run_options.monthly) {
            print_monthly_table();
        }
    }
    // The process ends here; releasing everything lets a test check that nothing leaked.
    reset_all_state();
    return result;
}

}  // namespace

void reset_all_state() {
    reset_analysis_state();
    reset_report_state();
    reset_tariff_state();
    reset_run_settings();
    reset_run_options();
    reset_export_state();
    reset_period_state();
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
        return lost_report_status;
    }
}

}  // namespace korven
