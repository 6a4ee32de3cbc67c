#include "tariff/tariff_check.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/text.h"
#include "tariff/tariff.h"

namespace korven {

namespace {

// ---------------------------------------------------------------- the report's layout

// Each line of the file is shown, then what the reader made of it, indented; a summary ends it.
constexpr char line_format[] = "\nLine %d: %s";
constexpr char skipped_format[] = "\n    skipped: %s (holds \"%s\")";
constexpr char blank_text[] = "\n    ignored: a blank line";
constexpr char short_row_format[] = "\n    ignored: %d of seven fields";
constexpr char row_format[] =
    "\n    row: prefix %s, band %s to %s, first block %g min at %g a minute, unit %g min at %g";
constexpr char band_format[] = "\n    band: %d minutes, %s";
constexpr char warning_format[] = "\n    warning: %s";
constexpr char no_warning_text[] = "\n\nNo warning\n";
constexpr char warnings_format[] = "\n\nWarnings: %d\n";

// Why a line that holds a marker is skipped, the first of these that it holds.
struct skip_reason {
    const char* marker;  // one of tariff_skip_markers
    const char* reason;  // what the line is taken for
};
constexpr skip_reason skip_reasons[] = {
    {"//", "a comment"},
    {"----------", "a separator"},
    {"First", "a header word"},
    {"minutes", "a header word"},
};

// Every marker the reader skips a line for has its reason here, and no other.
constexpr bool reasons_cover_the_markers() {
    if (std::size(skip_reasons) != std::size(tariff_skip_markers)) {
        return false;
    }
    return std::ranges::all_of(tariff_skip_markers, [](std::string_view marker) {
        return std::ranges::any_of(skip_reasons, [marker](const skip_reason& skip) { return skip.marker == marker; });
    });
}
static_assert(reasons_cover_the_markers(), "each skip marker of the tariff reader needs its reason");

constexpr const char* number_names[] = {"first minutes", "rate", "unit minutes", "unit price"};

// ---------------------------------------------------------------- the minutes of a band

constexpr int minutes_per_day = 24 * 60;
using minute_set = std::bitset<minutes_per_day>;

std::string clock_of(int minute) {
    char clock[24];
    std::snprintf(clock, sizeof clock, "%02d:%02d", minute / 60, minute % 60);
    return clock;
}

// Every minute of the day whose clock text the band holds, as the pricing tests a connect time.
minute_set band_minutes(const char* band_start, const char* band_end) {
    static const std::vector<std::string> clocks = [] {
        std::vector<std::string> texts;
        texts.reserve(minutes_per_day);
        for (int minute = 0; minute < minutes_per_day; ++minute) {
            texts.push_back(clock_of(minute));
        }
        return texts;
    }();
    minute_set minutes;
    for (int minute = 0; minute < minutes_per_day; ++minute) {
        minutes[minute] = in_time_band(clocks[minute].c_str(), band_start, band_end) == 0;
    }
    return minutes;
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

// A row read before the current one, for the overlaps.
struct checked_row {
    int line_number;     // where it stands in the file
    std::string prefix;  // its prefix as read
    minute_set minutes;  // the minutes its band holds
    minute_set wins;     // those of them that no earlier row of its prefix holds: where it prices a call
};

struct check_state {
    int warnings;                   // warnings written so far
    std::vector<checked_row> rows;  // the rows read so far, in file order
};

void warn(check_state& check, const std::string& text) {
    print_out(warning_format, text.c_str());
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

// Prefixes that the pricing takes for one, letters A to Z equal to their lower-case forms.
bool same_prefix(const std::string& a, const std::string& b) {
    prefix_order before;
    return !before(a.c_str(), b.c_str()) && !before(b.c_str(), a.c_str());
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
void check_overlaps(check_state& check, checked_row& row) {
    std::vector<const checked_row*> winners;
    for (const checked_row& earlier : check.rows) {
        if (same_prefix(earlier.prefix, row.prefix) && (earlier.wins & row.minutes).any()) {
            row.wins &= ~earlier.wins;
            winners.push_back(&earlier);
        }
    }
    if (winners.empty() || row.minutes.none()) {
        return;
    }
    if (row.wins.none()) {
        std::string lines;
        for (const checked_row* earlier : winners) {
            lines += (lines.empty() ? "" : ", ") + std::to_string(earlier->line_number);
        }
        warn(check,
             (winners.size() == 1 ? "never used: line " + lines + " takes" : "never used: lines " + lines + " take") +
                 std::string(" every minute of its band first"));
        return;
    }
    for (const checked_row* earlier : winners) {
        warn(check, "its band overlaps that of line " + std::to_string(earlier->line_number) + ", which wins at " +
                        minute_runs(earlier->wins & row.minutes));
    }
}

// ---------------------------------------------------------------- one line

// A comment behind a row makes the reader skip the whole row.
bool row_before_comment(const std::string& line) {
    std::size_t comment = line.find("//");
    return comment != std::string::npos && line.find_first_not_of(" \t") < comment;
}

void check_skipped(check_state& check, const std::string& line) {
    for (const skip_reason& skip : skip_reasons) {
        if (line.find(skip.marker) != std::string::npos) {
            print_out(skipped_format, skip.reason, skip.marker);
            break;
        }
    }
    if (row_before_comment(line)) {
        warn(check, "a row with \"//\" behind it is skipped whole: comments need lines of their own");
    }
}

void check_row(check_state& check, const std::string (&fields)[tariff_field_count], int line_number) {
    float numbers[4];
    std::size_t used[4];
    for (int i = 0; i < 4; ++i) {
        numbers[i] = read_tariff_number(fields[3 + i], &used[i]);
    }
    // The row keeps five characters of each band text, as append_tariff does.
    char band_start[band_text_size];
    char band_end[band_text_size];
    copy_text(band_start, fields[1].c_str());
    copy_text(band_end, fields[2].c_str());
    print_out(row_format, fields[0].c_str(), band_start, band_end, static_cast<double>(numbers[0]),
              static_cast<double>(numbers[1]), static_cast<double>(numbers[2]), static_cast<double>(numbers[3]));
    minute_set minutes = band_minutes(band_start, band_end);
    checked_row row{line_number, fields[0], minutes, minutes};
    print_out(band_format, static_cast<int>(row.minutes.count()), minute_runs(row.minutes).c_str());

    check_band_texts(check, fields[1], fields[2]);
    check_numbers(check, fields, numbers, used);
    check_prefix(check, fields[0]);
    if (row.minutes.none()) {
        warn(check, "the band holds no minute: the row never prices a call");
    }
    check_overlaps(check, row);
    check.rows.push_back(std::move(row));
}

void check_line(check_state& check, std::string line, int line_number) {
    // The line ends at its first NUL byte, as the reader sees it.
    line.resize(std::strlen(line.c_str()));
    std::string shown = line;
    while (!shown.empty() && shown.back() == '\n') {
        shown.pop_back();
    }
    print_out(line_format, line_number, shown.c_str());
    if (tariff_line_skipped(line.c_str())) {
        check_skipped(check, line);
        return;
    }
    std::string fields[tariff_field_count];
    int found = split_tariff_fields(line.c_str(), fields);
    if (found == 0) {
        print_out(blank_text);
    } else if (found < tariff_field_count) {
        print_out(short_row_format, found);
        warn(check, "a row needs seven fields: this line adds none");
    } else {
        check_row(check, fields, line_number);
    }
}

}  // namespace

int check_tariffs(const char* tariff_path) {
    static text_reader file;
    if (!open_tariff_file(file, tariff_path)) {
        return 1;
    }
    check_state check{};
    // Each line as the reader takes it: its first bytes only, however long the line.
    char line[tariff_line_size];
    for (int line_number = 1; read_tariff_text_line(file, line); ++line_number) {
        check_line(check, line, line_number);
    }
    close_reader(file);
    if (check.warnings == 0) {
        print_out(no_warning_text);
    } else {
        print_out(warnings_format, check.warnings);
    }
    return check.warnings == 0 ? 0 : 1;
}

}  // namespace korven
