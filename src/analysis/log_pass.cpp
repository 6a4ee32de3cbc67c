// The one pass over the usage log: open the log and the reports, hand every line to the session
// buffer and the recogniser, and at the end close the reports.
#include <string>
#include <string_view>
#include <utility>

#include "analysis/analysis.h"
#include "base/files.h"
#include "base/losses.h"
#include "base/messages.h"
#include "tariff/tariff.h"

namespace korven {

analysis_state::analysis_state() noexcept = default;

analysis_state analysis{};

namespace {

static_assert(line_buffer_size - 1 < read_block_size, "a piece of the log must fit a block of its reader");

// What a file in which no line holds a marker seems to be, from its first piece (a gzip'd one's
// unpacked, where zlib reads it).
const char* what_it_seems(std::string line) {
    constexpr std::pair<std::string_view, const char*> magic_bytes[] = {
        {"\x1F\x8B", "gzip data"}, {"PK\x03\x04", "a zip archive"}, {{"\0", 1}, "bytes 0"}};
    for (const auto& [magic, what] : magic_bytes) {
        if (line.starts_with(magic)) {
            return what;
        }
    }
    char* fields[tariff_field_count];
    bool tariff_line = tariff_skip_marker_of(line.c_str()) != nullptr ||
                       split_tariff_fields(line.data(), fields) == tariff_field_count;
    return tariff_line ? "a tariff file" : "text without a line of a usage log";
}

// Opens the log of --log at `index` ("-" is the standard input), else that of /U or the default name.
bool open_log(const run_settings& settings, std::size_t index) {
    if (settings.logs.empty()) {
        return open_for_reading(analysis.log, settings.log_path, default_log_name, "/U");
    }
    const std::string& name = settings.logs[index];
    bool opened = open_reader(analysis.log, name == "-" ? nullptr : name.c_str());
    if (!opened) {
        print_error(msg::cannot_open_path, name.c_str());
    }
    analysis.log.name = name.c_str();  // "-" too, for the messages
    return opened;
}

}  // namespace

log_outcome analyse_log(const run_settings& settings) {
    analysis.settings = settings;
    analysis.repeats_looked_for = repeats_shown(settings);
    // Every log is opened first: a missing one stops the run before any report, and none is written over.
    std::size_t logs = settings.logs.empty() ? 1 : settings.logs.size();
    for (std::size_t i = 0; i < logs; ++i) {
        if (!open_log(settings, i)) {
            return log_outcome::not_opened;
        }
        protect_usage_log(analysis.log);
        if (logs > 1) {
            close_reader(analysis.log);
        }
    }
    open_reports(settings, settings.logs.empty() ? analysis.log.name : settings.logs[0].c_str());
    std::string first_piece;          // kept until a marker shows the file is a usage log
    const char* first_log = nullptr;  // the log it comes from
    for (std::size_t i = 0; i < logs; ++i) {
        if (logs > 1 && !open_log(settings, i)) {
            note_loss(lost_report);  // gone since it was opened: every report misses its calls
            continue;
        }
        static_assert(line_buffer_size < carried_room, "a line carried into the block read ahead fits in front of it");
        read_ahead(analysis.log);
        text_piece line{};
        // Lines the session buffer had no memory for are said once, at the first and at the end. A split
        // file without them would be incomplete: each keeps its previous contents.
        while (next_piece(analysis.log, line_buffer_size - 1, line)) {
            if (analysis.lines_with_marker == 0 && first_piece.empty()) {
                first_piece.assign(line.text, line.length);
                first_log = analysis.log.name;
            }
            // A session's lines are held for the split, which writes them whole, and for /x, whose
            // figures show the memory they take; a run without either has no use for them.
            bool held = settings.split_enabled || settings.memory_report;
            if (held && !append_session_line(line.text, line.length)) {
                if (losses_of(lost_session_line) == 0) {
                    print_error(msg::no_memory_for_line);
                }
                note_loss(lost_session_line);
            }
            recognise_line(line.text);
        }
        close_reader(analysis.log);
    }
    if (long lines_lost = losses_of(lost_session_line); lines_lost > 0) {
        print_error(msg::lines_lost, lines_lost);
    }
    if (analysis.repeats_unchecked) {
        print_error(msg::repeats_unchecked);
    }
    // With a limited period, the calls left out because their date could not be read.
    if (is_limited(settings.dates) && analysis.undated_calls > 0) {
        print_error(msg::undated_calls, analysis.undated_calls);
    }
    // A file that is no usage log (the tariff file, an archive) would only empty the reports: none is written.
    const char* what = analysis.lines_with_marker == 0 && !first_piece.empty() ? what_it_seems(first_piece) : nullptr;
    close_reports({analysis.log_dates, analysis.undated_calls, analysis.replaced_calls});
    if (what != nullptr) {
        print_error(msg::not_a_usage_log, first_log, what);
        return log_outcome::not_a_log;
    }
    return log_outcome::read;
}

void reset_analysis_state() {
    close_reader(analysis.log);
    free_session_lines(sess1);
    analysis.call_record = call_fields{};
    analysis.pending_transfer = transfer_values{};
    analysis.transfer_direction = direction::none;
    analysis.call_finished = true;
    analysis.session_has_no_call = true;
    analysis.undated_calls = 0;
    analysis.log_dates = date_span{};
    analysis.sessions_closed = 0;
    analysis.keep_every_later = false;
    analysis.replaced_calls = 0;
    analysis.lines_with_marker = 0;
    analysis.calls_seen = decltype(analysis.calls_seen){};  // its memory given back, not only emptied
    analysis.calls_seen_count = 0;
    analysis.repeats_unchecked = false;
    analysis.repeats_looked_for = false;
    analysis.settings = run_settings{};
}

}  // namespace korven
