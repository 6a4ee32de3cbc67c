#include "support/report_layout.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace korven::testing_support {

namespace {

const char call_list_header[] = "    Date:    Time             Phone              Name   Online  ~~$";

// The lines of a report, each begun by CR LF and holding neither; false when a line is not begun so.
bool split_report(const std::string& file, std::vector<std::string>& lines) {
    std::size_t at = 0;
    while (at < file.size()) {
        if (file.compare(at, 2, "\r\n") != 0) {
            return false;
        }
        at += 2;
        std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) {
            end = file.size();
        }
        lines.push_back(file.substr(at, end - at));
        at = end;
    }
    return true;
}

bool holds_line_break(const std::string& line) { return line.find_first_of("\r\n") != std::string::npos; }

bool blank_at(const std::string& line, std::initializer_list<std::size_t> columns) {
    return std::ranges::all_of(columns, [&line](std::size_t column) { return line[column] == ' '; });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits from `at` on; moves `at` past them. False when there are none.
bool skip_digits(const std::string& text, std::size_t& at) {
    std::size_t start = at;
    while (at < text.size() && is_digit(text[at])) {
        ++at;
    }
    return at > start;
}

// "%6.2f" of any float: blanks, then an optional sign, then digits, a point and two digits, or inf or nan.
bool is_printed_cost(const std::string& text) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) {
        return false;
    }
    if (text[at] == '-') {
        ++at;
    }
    if (text.compare(at, std::string::npos, "inf") == 0 || text.compare(at, std::string::npos, "nan") == 0) {
        return true;
    }
    return skip_digits(text, at) && at + 3 == text.size() && text[at] == '.' && is_digit(text[at + 1]) &&
           is_digit(text[at + 2]);
}

// The online total of a statistics line: nine bytes of "%9.9s", or a longer time in hours that
// keeps every hour digit.
bool is_total_online(const std::string& text) {
    if (text.size() == 9) {
        return true;
    }
    std::size_t at = 0;
    return skip_digits(text, at) && at >= 4 && at + 6 == text.size() && text[at] == ':' && is_digit(text[at + 1]) &&
           is_digit(text[at + 2]) && text[at + 3] == ':' && is_digit(text[at + 4]) && is_digit(text[at + 5]);
}

}  // namespace

std::string call_list_fault(const std::string& file) {
    std::vector<std::string> lines;
    if (!split_report(file, lines)) {
        return "call list: a line that does not begin with CR LF";
    }
    if (lines.empty() || lines[0] != call_list_header) {
        return "call list: no header line";
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // date 1-8, time 10-17, number 19-35, system 37-53, online 55-62, cost from 64 on
        if (line.size() < 69 || holds_line_break(line)) {
            return "call list: a call line cut short or broken: [" + line + "]";
        }
        if (!blank_at(line, {8, 17, 35, 53, 62})) {
            return "call list: a column out of place: [" + line + "]";
        }
        if (!is_printed_cost(line.substr(63))) {
            return "call list: a cost that is not a number with two decimals: [" + line + "]";
        }
    }
    return "";
}

std::string statistics_fault(const std::string& file) {
    std::vector<std::string> lines;
    if (!split_report(file, lines)) {
        return "statistics: a line that does not begin with CR LF";
    }
    for (const std::string& line : lines) {
        // name 1-25, first number 27-41, then the downloads, the uploads and the online total
        if (line.size() < 59 || holds_line_break(line)) {
            return "statistics: a line cut short or broken: [" + line + "]";
        }
        if (!blank_at(line, {25, 41})) {
            return "statistics: a column out of place: [" + line + "]";
        }
        std::size_t at = line.find_first_not_of(' ', 41);
        bool counts = at != std::string::npos && skip_digits(line, at) && line[at] == ' ';
        if (counts) {
            at = line.find_first_not_of(' ', at);
            counts = at != std::string::npos && skip_digits(line, at) && at < line.size() && line[at] == ' ';
        }
        if (!counts || !is_total_online(line.substr(at + 1))) {
            return "statistics: counts or online total out of their columns: [" + line + "]";
        }
    }
    return "";
}

std::string lines_of_log_fault(const std::string& file, const std::string& log) {
    std::size_t in_log = 0;
    std::size_t at = 0;
    while (at < file.size()) {
        std::size_t end = file.find("\r\n", at);
        // Only a last line that the log did not end can come without its line end.
        std::string line = end == std::string::npos ? file.substr(at) : file.substr(at, end - at) + "\n";
        if (line.find('\r') != std::string::npos) {
            return "a carriage return inside a line: [" + line + "]";
        }
        std::size_t found = log.find(line, in_log);
        if (found == std::string::npos) {
            return "a line that is not the log's next: [" + line + "]";
        }
        in_log = found + line.size();
        at = end == std::string::npos ? file.size() : end + 2;
    }
    return "";
}

std::vector<std::string> lines_of(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = text.find(end, at);
        lines.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next == std::string::npos ? text.size() : next + end.size();
    }
    return lines;
}

std::vector<std::string> table_after(const std::string& out, const std::string& first_column) {
    std::vector<std::string> table;
    bool inside = false;
    for (const std::string& line : lines_of(out)) {
        if (inside && line.empty()) {
            break;
        }
        if (inside) {
            table.push_back(line);
        }
        inside = inside || line.starts_with(first_column + " ");
    }
    return table;
}

}  // namespace korven::testing_support
