#include "tariff/tariff_check.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/platform.h"
#include "base/text.h"
#include "base/visible_text.h"
#include "tariff/tariff.h"

namespace korven {

namespace {

// ---------------------------------------------------------------- the report's layout

// Each line of the file is shown, then what the reader made of it, indented; a summary ends it.
constexpr char line_format[] = "\nLine %llu: %s";
constexpr char skipped_format[] = "\n    skipped: %s (holds \"%s\")";
constexpr char blank_text[] = "\n    ignored: a blank line";
constexpr char short_row_format[] = "\n    ignored: %d of seven fields";
constexpr char row_format[] =
    "\n    row: prefix %s, band %s to %s, first block %g min at %g a minute, unit %g min at %g";
constexpr char band_format[] = "\n    band: %d minutes, %s";
constexpr char warning_format[] = "\n    warning: %s";
constexpr char no_warning_text[] = "\n\nNo warning\n";
constexpr char warnings_format[] = "\n\nWarnings: %d\n";
constexpr char before_uncovered[] = "\n";  // a blank line between the lines and the minutes no row holds

constexpr const char* number_names[] = {"first minutes", "rate", "unit minutes", "unit price"};

// ---------------------------------------------------------------- the minutes of a band

constexpr int minutes_per_day = 24 * 60;
using minute_set = std::bitset<minutes_per_day>;

std::string clock_of(int minute) {
    char clock[24];
    std::snprintf(clock, sizeof clock, "%02d:%02d", minute / 60, minute % 60);
    return clock;
}

// The clock value of every minute of the day, as band_clock_value reads its text HH:MM; they ascend.
const std::array<std::int32_t, minutes_per_day>& minute_clocks() {
    static const std::array<std::int32_t, minutes_per_day> clocks = [] {
        std::array<std::int32_t, minutes_per_day> values{};
        for (int minute = 0; minute < minutes_per_day; ++minute) {
            values[minute] = minute / 60 * 100 + minute % 60;
        }
        return values;
    }();
    return clocks;
}

// The first minute whose clock value is above `value`, or minutes_per_day.
int first_minute_after(std::int32_t value) {
    const auto& clocks = minute_clocks();
    return static_cast<int>(std::ranges::upper_bound(clocks, value) - clocks.begin());
}

// The first minute whose clock value is `value` or above, or minutes_per_day.
int first_minute_from(std::int32_t value) {
    const auto& clocks = minute_clocks();
    return static_cast<int>(std::ranges::lower_bound(clocks, value) - clocks.begin());
}

// The minutes from `first` up to, not including, `end`.
minute_set minute_range(int first, int end) {
    minute_set minutes;
    if (first < end) {
        minutes.set();
        minutes >>= minutes_per_day - (end - first);
        minutes <<= first;
    }
    return minutes;
}

// Every minute of the day that the band holds, as the pricing tests a connect time (in_time_band): the
// clocks strictly between the ends, or, past midnight, those up to the end and those from the start.
// The minutes' clock values ascend, so each part is one run, found by a search rather than by testing
// every minute: a file of a million rows is checked in seconds.
minute_set band_minutes(std::int32_t start, std::int32_t end) {
    if (start <= end) {
        return minute_range(first_minute_after(start), first_minute_from(end));
    }
    return minute_range(0, first_minute_after(end)) | minute_range(first_minute_from(start), minutes_per_day);
}

// The runs of minutes in the set, in clock order: "08:01-17:59", "00:00-08:00, 18:00-23:59".
std::string minute_runs(const minute_set& minutes) {
    std::string runs;
    for (int minute = 0; minute < minutes_per_day;) {
        if (!minutes[minute]) {
            ++minute;
            continue;
        }
        int last = minute;
        while (last + 1 < minutes_per_day && minutes[last + 1]) {
            ++last;
        }
        runs += (runs.empty() ? "" : ", ") + clock_of(minute) + (last > minute ? "-" + clock_of(last) : "");
        minute = last + 1;
    }
    return runs.empty() ? "none" : runs;
}

// ---------------------------------------------------------------- the mistakes

// A row that prices a call at some minute of the day, for the overlaps of the later rows.
struct winning_row {
    tariff_line_number line_number;  // where it stands in the file
    minute_set wins;                 // the minutes of its band that no earlier row of its prefix holds
};

// What the rows of one prefix read so far leave to the next.
struct prefix_cover {
    std::string prefix;                // as its first row has it
    minute_set taken;                  // every minute some row of the prefix holds
    std::vector<winning_row> winners;  // the rows that win some minute, in file order; their wins are apart
};

struct check_state {
    bool shown;                                             // the report is written; else only counted
    bool on_terminal;                                       // the report goes to a terminal
    int warnings;                                           // warnings so far
    std::vector<prefix_cover> covers;                       // one for each prefix, in the order they first come
    std::unordered_map<std::string, std::size_t> cover_of;  // the place of a prefix's cover, by folded_prefix
};

// Writes a part of the report; on a terminal the bytes of the file that it holds show their control bytes
// as carets, as manual mode shows the log.
void say(const check_state& check, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(const check_state& check, const char* format, ...) {
    if (!check.shown) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    // Most parts fit the buffer on the stack; a long list of minutes is formatted again at its length.
    char buffer[512];
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    std::string longer;
    const char* text = buffer;
    if (length >= static_cast<int>(sizeof buffer)) {
        longer.resize(static_cast<std::size_t>(length));
        std::vsnprintf(longer.data(), longer.size() + 1, format, again);
        text = longer.data();
    }
    va_end(again);
    auto size = static_cast<std::size_t>(std::max(length, 0));
    if (check.on_terminal) {
        write_visibly(stdout, text, size);
    } else {
        std::fwrite(text, 1, size, stdout);
    }
}

void warn(check_state& check, const std::string& text) {
    say(check, warning_format, text.c_str());
    ++check.warnings;
}

std::string quoted(const std::string& text) { return '"' + text + '"'; }

// HH:MM with hours 00 to 23 and minutes 00 to 59, or 24:00 for the end of the day.
bool is_clock_text(const std::string& text) {
    if (text.size() != 5 || !is_digit(text[0]) || !is_digit(text[1]) || text[2] != ':' || !is_digit(text[3]) ||
        !is_digit(text[4])) {
        return false;
    }
    int hours = (text[0] - '0') * 10 + text[1] - '0';
    int minutes = (text[3] - '0') * 10 + text[4] - '0';
    return (hours < 24 && minutes < 60) || text == "24:00";
}

// The prefix with letters A to Z in their lower-case forms: prefixes that the pricing takes for one
// (prefix_order) have the same.
std::string folded_prefix(std::string prefix) {
    for (char& c : prefix) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return prefix;
}

prefix_cover& cover_of(check_state& check, const std::string& prefix) {
    auto [place, first] = check.cover_of.try_emplace(folded_prefix(prefix), check.covers.size());
    if (first) {
        check.covers.push_back(prefix_cover{prefix, {}, {}});
    }
    return check.covers[place->second];
}

void check_prefix(check_state& check, const std::string& prefix) {
    if (prefix.back() != '-') {
        warn(check, "prefix " + quoted(prefix) + " lacks its trailing " + quoted("-") + ": no call matches it");
    } else if (prefix.find_first_of(" -") != prefix.size() - 1) {
        // A call's prefix is the first group of its number, free of blanks and hyphens, and one "-".
        warn(check, "prefix " + quoted(prefix) + " holds a " + quoted("-") + " before its end: no call matches it");
    }
}

void check_band_texts(check_state& check, const std::string& start, const std::string& end) {
    if (end == "-") {
        warn(check,
             "the band's end is a lone \"-\" (a blank stands before the hyphen): every later field moves one place");
    }
    if (!is_clock_text(start)) {
        warn(check, "band start " + quoted(start) + " is not a time HH:MM");
    }
    if (end != "-" && !is_clock_text(end)) {
        warn(check, "band end " + quoted(end) + " is not a time HH:MM");
    }
}

void check_numbers(check_state& check, const std::string (&fields)[tariff_field_count], const float (&numbers)[4],
                   const std::size_t (&used)[4]) {
    for (int i = 0; i < 4; ++i) {
        const std::string& field = fields[3 + i];
        if (used[i] != field.size()) {
            char value[32];
            std::snprintf(value, sizeof value, "%g", static_cast<double>(numbers[i]));
            warn(check, std::string(number_names[i]) + " " + quoted(field) + " is read as " + value);
        }
    }
}

// The rows of the same prefix before this one price a call of every minute they win; the row gets the rest.
void check_overlaps(check_state& check, prefix_cover& cover, tariff_line_number line_number,
                    const minute_set& minutes) {
    minute_set wins = minutes & ~cover.taken;
    if (minutes.any() && wins != minutes) {
        std::vector<const winning_row*> winners;
        for (const winning_row& earlier : cover.winners) {
            if ((earlier.wins & minutes).any()) {
                winners.push_back(&earlier);
            }
        }
        if (wins.none()) {
            std::string lines;
            for (const winning_row* earlier : winners) {
                lines += (lines.empty() ? "" : ", ") + std::to_string(earlier->line_number);
            }
            warn(check, (winners.size() == 1 ? "never used: line " + lines + " takes"
                                             : "never used: lines " + lines + " take") +
                            std::string(" every minute of its band first"));
        } else {
            for (const winning_row* earlier : winners) {
                warn(check, "its band overlaps that of line " + std::to_string(earlier->line_number) +
                                ", which wins at " + minute_runs(earlier->wins & minutes));
            }
        }
    }
    if (wins.any()) {
        cover.winners.push_back({line_number, wins});
        cover.taken |= wins;
    }
}

// ---------------------------------------------------------------- one line

// A comment behind a row makes the reader skip the whole row.
bool row_before_comment(const std::string& line) {
    std::size_t comment = line.find("//");
    return comment != std::string::npos && line.find_first_not_of(" \t") < comment;
}

void check_skipped(check_state& check, const tariff_skip_marker& skip, const char* line) {
    say(check, skipped_format, skip.reason, skip.marker);
    if (row_before_comment(line)) {
        warn(check, "a row with \"//\" behind it is skipped whole: comments need lines of their own");
    }
}

void check_row(check_state& check, char* (&split)[tariff_field_count], tariff_line_number line_number) {
    std::string fields[tariff_field_count];
    std::copy(std::begin(split), std::end(split), std::begin(fields));
    float numbers[4];
    std::size_t used[4];
    for (int i = 0; i < 4; ++i) {
        numbers[i] = read_tariff_number(split[3 + i], &used[i]);
    }
    // The row keeps five characters of each band text, as append_tariff does.
    char band_start[band_text_size];
    char band_end[band_text_size];
    copy_text(band_start, split[1]);
    copy_text(band_end, split[2]);
    say(check, row_format, split[0], band_start, band_end, static_cast<double>(numbers[0]),
        static_cast<double>(numbers[1]), static_cast<double>(numbers[2]), static_cast<double>(numbers[3]));
    minute_set minutes = band_minutes(band_clock_value(band_start), band_clock_value(band_end));
    say(check, band_format, static_cast<int>(minutes.count()), minute_runs(minutes).c_str());

    check_band_texts(check, fields[1], fields[2]);
    check_numbers(check, fields, numbers, used);
    check_prefix(check, fields[0]);
    if (minutes.none()) {
        warn(check, "the band holds no minute: the row never prices a call");
    }
    check_overlaps(check, cover_of(check, fields[0]), line_number, minutes);
}

void check_line(check_state& check, char* line, tariff_line_number line_number) {
    // The line ends at its first NUL byte, as the reader sees it.
    std::string shown = line;
    while (!shown.empty() && shown.back() == '\n') {
        shown.pop_back();
    }
    say(check, line_format, line_number, shown.c_str());
    if (const tariff_skip_marker* skip = tariff_skip_marker_of(line)) {
        check_skipped(check, *skip, line);
        return;
    }
    char* fields[tariff_field_count];
    int found = split_tariff_fields(line, fields);
    if (found == 0) {
        say(check, blank_text);
    } else if (found < tariff_field_count) {
        say(check, short_row_format, found);
        warn(check, "a row needs seven fields: this line adds none");
    } else {
        check_row(check, fields, line_number);
    }
}

// The minutes of the day at which a call of a prefix costs nothing, since no row of it holds them.
void say_uncovered_minutes(const check_state& check) {
    bool first = true;
    for (const prefix_cover& cover : check.covers) {
        minute_set uncovered = ~cover.taken;
        if (uncovered.none()) {
            continue;
        }
        if (std::exchange(first, false)) {
            say(check, before_uncovered);
        }
        say(check, msg::unpriced_minutes, cover.prefix.c_str(), minute_runs(uncovered).c_str(),
            static_cast<int>(uncovered.count()));
    }
}

// Reads every line of the open file into the check, and closes it.
void check_file(check_state& check, text_reader& file) {
    // Each line as the reader takes it: its first bytes only, however long the line.
    char line[tariff_line_size];
    for (tariff_line_number line_number = 1; read_tariff_text_line(file, line); ++line_number) {
        check_line(check, line, line_number);
    }
    close_reader(file);
}

text_reader& check_reader() {
    static text_reader file;
    return file;
}

}  // namespace

int check_tariffs(const char* tariff_path) {
    text_reader& file = check_reader();
    if (!open_tariff_file(file, tariff_path)) {
        return 1;
    }
    check_state check{};
    check.shown = true;
    check.on_terminal = is_terminal(standard_stream::output);
    check_file(check, file);
    say_uncovered_minutes(check);
    if (check.warnings == 0) {
        say(check, no_warning_text);
    } else {
        say(check, warnings_format, check.warnings);
    }
    // The parts go through the stream's buffer and are flushed once: a flush for each part doubled the time
    // of a file of a million rows. Nothing goes to the error stream meanwhile, and print_error flushes first.
    std::fflush(stdout);
    return check.warnings == 0 ? 0 : 1;
}

int count_tariff_mistakes(const char* tariff_path) {
    text_reader& file = check_reader();
    if (!open_tariff_file_quietly(file, tariff_path)) {
        return 0;
    }
    check_state check{};
    check_file(check, file);
    return check.warnings;
}

}  // namespace korven
