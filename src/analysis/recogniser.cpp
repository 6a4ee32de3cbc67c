#include <cstring>
#include <limits>

#include "analysis/analysis.h"
#include "report/report.h"
#include "run/files.h"
#include "run/messages.h"
#include "run/settings.h"
#include "run/text.h"
#include "timetext/timetext.h"

namespace korven {

analysis_state analysis{};

namespace {

// ---------------------------------------------------------------- the input format

enum class marker_action {
    log_opened, online_time, connected, phone, settings, download, upload,
    file_name, speed, exiting, voice, hangup, log_closed
};

struct marker_row {
    const char* text;       // found anywhere in a line, letter case distinct
    marker_action action;   // what a line that holds it does
};

// Searched in this order; the first marker a line holds decides what it does. A new kind of
// line is one more row here and one more case in handle_marker.
constexpr marker_row marker_table[] = {
    {"Telix Usage Log Opened.", marker_action::log_opened},
    {"Elapsed time online ", marker_action::online_time},
    {"Connected with :", marker_action::connected},
    {"At phone #", marker_action::phone},
    {"Settings", marker_action::settings},
    {"Download using", marker_action::download},
    {"Upload using", marker_action::upload},
    {"++ File :", marker_action::file_name},
    {"Chars per second", marker_action::speed},
    {"Exiting", marker_action::exiting},
    {"Voice", marker_action::voice},
    {"Hangup command selected.", marker_action::hangup},
    {"Telix Usage Log Closed", marker_action::log_closed},
};

constexpr char word_delimiters[] = " \t\n";
// Every letter of "Elapsed time online" is a delimiter here, so the token is the duration behind it.
constexpr char online_delimiters[] = " Elapsed time on line\n";
constexpr char before_name_delimiters[] = ":\t\n";
constexpr char name_delimiters[] = "\t\n";
constexpr char before_phone_delimiters[] = ":#\t\n";
constexpr char phone_delimiters[] = " :#\t\n";
constexpr char before_file_delimiters[] = " ++:\t\n";
constexpr char speed_delimiters[] = " ++ Chars per second:";
constexpr char zero_time[] = "00:00:00";
constexpr std::size_t zero_time_length = sizeof zero_time - 1;

constexpr char default_log_name[] = "TELIX.USE";
constexpr char default_call_list_name[] = "KORVEN.TLC";
constexpr char default_kept_name[] = "KORVEN.USE";
constexpr char default_removed_name[] = "KORVEN.TRS";
constexpr char default_statistics_name[] = "KORVEN.STT";

// ---------------------------------------------------------------- taking tokens

void skip_tokens(const char*& cursor, const char* delimiters, int count) {
    token dropped;
    for (int i = 0; i < count; ++i) {
        take_token(cursor, delimiters, dropped);
    }
}

// The next token into a field; the empty text when the line has no more tokens.
template <std::size_t capacity>
void take_into(const char*& cursor, const char* delimiters, char (&field)[capacity]) {
    token taken{};
    if (take_token(cursor, delimiters, taken)) {
        copy_text(field, taken.start, taken.length);
    } else {
        field[0] = '\0';
    }
}

std::int16_t speed_value(const char* text) {
    std::int32_t value = read_decimal(text);
    constexpr std::int32_t low = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t high = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(value < low ? low : value > high ? high : value);
}

// ---------------------------------------------------------------- what each line does

void take_online_time(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 2);
    token online;
    if (!take_token(cursor, online_delimiters, online)) {
        return;  // no time at all counts as zero time
    }
    if (online.length >= zero_time_length && std::memcmp(online.start, zero_time, zero_time_length) == 0) {
        return;
    }
    copy_text(analysis.call_record.online, online.start, online.length);
    finish_call();
    reset_call();
    analysis.session_has_no_call = false;
}

void take_connection(const char* cursor) {
    call_fields& call = analysis.call_record;
    take_into(cursor, word_delimiters, call.date);
    take_into(cursor, word_delimiters, call.time);
    skip_tokens(cursor, before_name_delimiters, 1);
    take_into(cursor, name_delimiters, call.name);
    analysis.call_finished = false;
    analysis.session_has_no_call = false;
}

void take_phone(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 3);
    skip_tokens(cursor, before_phone_delimiters, 1);
    take_into(cursor, phone_delimiters, analysis.call_record.phone);
    analysis.session_has_no_call = false;
}

void take_direction(const char* cursor, direction way) {
    skip_tokens(cursor, word_delimiters, 4);
    take_into(cursor, word_delimiters, analysis.pending_transfer.protocol);
    analysis.transfer_direction = way;
}

void take_file_name(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 2);
    skip_tokens(cursor, before_file_delimiters, 1);
    skip_tokens(cursor, word_delimiters, 1);
    take_into(cursor, word_delimiters, analysis.pending_transfer.file_name);
}

void take_speed(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 2);
    char speed[line_buffer_size];
    take_into(cursor, speed_delimiters, speed);
    transfer_values& transfer = analysis.pending_transfer;
    transfer.cps = speed_value(speed);
    transfer_list& list =
        analysis.transfer_direction == direction::upload ? reports.upload_list : reports.download_list;
    append_transfer(list, transfer.file_name, transfer.protocol, transfer.cps);
}

void take_exit(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 1);
    take_into(cursor, word_delimiters, analysis.call_record.exit_time);
    finish_call();
    reset_call();
}

void take_hangup(const char* cursor) {
    skip_tokens(cursor, word_delimiters, 1);
    take_into(cursor, word_delimiters, analysis.call_record.hangup_time);
}

void handle_marker(marker_action action, const char* line) {
    switch (action) {
        case marker_action::log_opened: break;
        case marker_action::online_time: take_online_time(line); break;
        case marker_action::connected: take_connection(line); break;
        case marker_action::phone: take_phone(line); break;
        case marker_action::settings: analysis.session_has_no_call = false; break;
        case marker_action::download: take_direction(line, direction::download); break;
        case marker_action::upload: take_direction(line, direction::upload); break;
        case marker_action::file_name: take_file_name(line); break;
        case marker_action::speed: take_speed(line); break;
        case marker_action::exiting: take_exit(line); break;
        case marker_action::voice: analysis.session_has_no_call = false; break;
        case marker_action::hangup: take_hangup(line); break;
        case marker_action::log_closed:
            close_session();
            release_session();
            break;
    }
}

// The line is seen as a text: up to its first NUL byte.
void recognise_line(const char* line) {
    for (const marker_row& row : marker_table) {
        if (std::strstr(line, row.text) != nullptr) {
            handle_marker(row.action, line);
            return;
        }
    }
}

// ---------------------------------------------------------------- opening and closing

void open_reports() {
    open_for_writing(analysis.call_list, run_settings.call_list_path, default_call_list_name);
    write_call_list_header();
    if (run_settings.split_enabled || run_settings.manual_mode) {
        open_for_writing(analysis.kept_sessions, run_settings.kept_path, default_kept_name);
        open_for_writing(analysis.removed_sessions, run_settings.removed_path, default_removed_name);
    }
    open_for_writing(analysis.statistics, run_settings.statistics_path, default_statistics_name);
}

void close_files() {
    close_reader(analysis.log);
    close_writer(analysis.kept_sessions);
    close_writer(analysis.removed_sessions);
    close_writer(analysis.call_list);
    close_writer(analysis.statistics);
}

}  // namespace

int analyse_log(const char* log_path) {
    if (!open_for_reading(analysis.log, log_path, default_log_name)) {
        return 1;
    }
    protect_usage_log(analysis.log);
    open_reports();
    char line[line_buffer_size];
    while (std::size_t length = read_piece(analysis.log, line, sizeof line)) {
        if (!append_session_line(line, length)) {
            print_error(msg::no_memory_for_line);
            print_error(msg::data_truncated);
        }
        recognise_line(line);
    }
    write_totals(reports.statistics_tree, analysis.statistics);
    close_files();
    return 0;
}

void reset_analysis_state() {
    close_files();
    free_session_lines(sess1.head);
    sess1 = session_buffer{};
    analysis.call_record = call_fields{};
    analysis.pending_transfer = transfer_values{};
    analysis.transfer_direction = direction::none;
    analysis.call_finished = true;
    analysis.session_has_no_call = true;
}

}  // namespace korven
