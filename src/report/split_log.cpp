// The split log: the sessions worth keeping and the sessions removed, each written whole by the
// analysis when its close marker comes; open only with the split on.
#include "base/files.h"
#include "report/rows.h"

namespace korven {

namespace {

constexpr char default_kept_name[] = "KORVEN.USE";
constexpr char default_removed_name[] = "KORVEN.TRS";

struct split_log_state {
    text_writer kept;     // KORVEN.USE
    text_writer removed;  // KORVEN.TRS
};

split_log_state split_log{};

}  // namespace

text_writer& split_log_file(bool kept) { return kept ? split_log.kept : split_log.removed; }

void split_log_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            if (input.settings->split_enabled) {
                open_for_writing(split_log.kept, input.settings->kept_path, default_kept_name, lost_session_line);
                open_for_writing(split_log.removed, input.settings->removed_path, default_removed_name,
                                 lost_session_line);
            }
            break;
        case report_step::close:
        case report_step::reset:
            close_writer(split_log.kept);
            close_writer(split_log.removed);
            break;
        case report_step::take_call:
        case report_step::after_run: break;
    }
}

}  // namespace korven
