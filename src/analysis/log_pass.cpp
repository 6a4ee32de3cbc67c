// The one pass over the usage log: open the log and the reports, hand every line to the session
// buffer and the recogniser, and at the end write the statistics and close everything.
#include "analysis/analysis.h"
#include "base/files.h"
#include "base/messages.h"
#include "report/exports.h"
#include "report/period.h"
#include "report/report.h"
#include "run/options.h"
#include "run/settings.h"

namespace korven {

analysis_state analysis{};

namespace {

constexpr char default_log_name[] = "TELIX.USE";
constexpr char default_call_list_name[] = "KORVEN.TLC";
constexpr char default_kept_name[] = "KORVEN.USE";
constexpr char default_removed_name[] = "KORVEN.TRS";
constexpr char default_statistics_name[] = "KORVEN.STT";

static_assert(line_buffer_size - 1 < read_block_size, "a piece of the log must fit a block of its reader");

void open_reports() {
    open_for_writing(analysis.call_list, run_settings.call_list_path, default_call_list_name);
    write_call_list_header();
    if (run_settings.split_enabled || run_settings.manual_mode) {
        open_for_writing(analysis.kept_sessions, run_settings.kept_path, default_kept_name);
        open_for_writing(analysis.removed_sessions, run_settings.removed_path, default_removed_name);
    }
    open_for_writing(reports.statistics, run_settings.statistics_path, default_statistics_name);
    open_exports(run_options);
}

void close_files() {
    close_reader(analysis.log);
    close_writer(analysis.kept_sessions);
    close_writer(analysis.removed_sessions);
    close_writer(analysis.call_list);
    close_writer(reports.statistics);
    close_exports();
}

}  // namespace

int analyse_log(const char* log_path) {
    if (!open_for_reading(analysis.log, log_path, default_log_name)) {
        return 1;
    }
    protect_usage_log(analysis.log);
    open_reports();
    text_piece line{};
    long lines_lost = 0;  // lines the session buffer had no memory for: said once, at the first and the end
    while (next_piece(analysis.log, line_buffer_size - 1, line)) {
        if (!append_session_line(line.text, line.length)) {
            if (lines_lost++ == 0) {
                print_error(msg::no_memory_for_line);
            }
            // A split file without the line would be incomplete: each keeps its previous contents.
            mark_incomplete(analysis.kept_sessions);
            mark_incomplete(analysis.removed_sessions);
        }
        recognise_line(line.text);
    }
    if (lines_lost > 0) {
        print_error(msg::lines_lost, lines_lost);
    }
    write_totals(reports.statistics_tree, reports.statistics);
    report_undated_calls(run_options.dates);
    close_files();
    return 0;
}

void reset_analysis_state() {
    close_files();
    free_session_lines(sess1);
    analysis.call_record = call_fields{};
    analysis.pending_transfer = transfer_values{};
    analysis.transfer_direction = direction::none;
    analysis.call_finished = true;
    analysis.session_has_no_call = true;
}

}  // namespace korven
