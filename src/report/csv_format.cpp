#include "report/csv_format.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "base/codepage.h"
#include "base/files.h"
#include "report/rows.h"
#include "report/totals.h"

namespace korven {

namespace {

constexpr char byte_order_mark[] = "\xEF\xBB\xBF";

// Appends the code page 437 text as UTF-8: `cleaned`, each control byte but tab as U+FFFD; `quoted`,
// each quote doubled. Only the bytes that change stop the runs handed to the converter whole.
void append_utf8(std::string& out, std::string_view text, bool cleaned, bool quoted) {
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        bool control = cleaned && is_control_byte(text[at]) && text[at] != '\t';
        if (control || (quoted && text[at] == '"')) {
            append_cp437_as_utf8(out, text.substr(run, at - run));
            out += control ? replacement_character : "\"";
            run = control ? at + 1 : at;  // a quote stays in the run, behind the one put in front of it
        }
    }
    append_cp437_as_utf8(out, text.substr(run));
}

}  // namespace

// The named dialects return cleaned styles. unnamed, like a value outside the enumeration, leaves
// the switch and gets the comma style without cleaning.
csv_style style_of(csv_dialect dialect) {
    switch (dialect) {
        case csv_dialect::unnamed: break;
        case csv_dialect::rfc4180: return {false, ',', '.', true};
        case csv_dialect::spreadsheet: return {true, ',', '.', true};
        case csv_dialect::spreadsheet_semicolon: return {true, ';', ',', true};
    }
    return {false, ',', '.', false};
}

void open_csv_export(text_writer& file, const char* path, const csv_style& style, std::string_view columns,
                     unsigned shows) {
    if (path == nullptr || !open_export_for_writing(file, path, shows)) {
        return;
    }
    if (style.byte_order_mark) {
        write_text(file, byte_order_mark, sizeof byte_order_mark - 1);
    }
    std::string header = std::string(columns) + ',';  // a row of its own
    std::replace(header.begin(), header.end(), ',', style.separator);
    end_row(file, header);
}

const char* without_leading_blank(const char* name) { return name[0] == ' ' ? name + 1 : name; }

std::string cleaned_utf8(const char* text) {
    std::string clean;
    append_utf8(clean, text, true, false);
    return clean;
}

// Most texts are printable ASCII without a quote or the separator, found with their end in one look
// at each byte and copied as they stand.
void add_text(std::string& row, const char* text, const csv_style& style) {
    const char* given = text != nullptr ? text : "";
    const char* plain_end = given;
    while (*plain_end >= 0x20 && *plain_end < 0x7F && *plain_end != '"' && *plain_end != style.separator) {
        ++plain_end;
    }
    std::string_view rest = *plain_end != '\0' ? std::string_view(plain_end) : std::string_view();
    bool quoted = style.cleaned || std::any_of(rest.begin(), rest.end(), [&style](char c) {
                      return c == '"' || c == style.separator || c == '\r' || c == '\n';  // as RFC 4180 quotes
                  });
    if (quoted) {
        row += '"';
    }
    row.append(given, static_cast<std::size_t>(plain_end - given));
    if (!rest.empty()) {
        append_utf8(row, rest, style.cleaned, quoted);
    }
    if (quoted) {
        row += '"';
    }
    row += style.separator;
}

void add_name(std::string& row, const char* name, const csv_style& style) {
    add_text(row, style.cleaned && name != nullptr ? without_leading_blank(name) : name, style);
}

void add_field(std::string& row, std::string_view field, const csv_style& style) {
    row += field;
    row += style.separator;
}

void add_number(std::string& row, long long number, const csv_style& style) {
    char digits[24];
    add_field(row, {digits, std::to_chars(std::begin(digits), std::end(digits), number).ptr}, style);
}

void add_decimal(std::string& row, std::string_view number, const csv_style& style) {
    row += number;
    std::replace(row.end() - static_cast<std::ptrdiff_t>(number.size()), row.end(), '.', style.decimal_mark);
    row += style.separator;
}

void add_cost(std::string& row, float cost, const csv_style& style) {
    char text[longest_cost_text];
    add_decimal(row, {put_cost_text(std::end(text), cost), std::end(text)}, style);
}

// std::to_chars with a precision writes what printf writes with it, at a quarter of the cost.
void add_minutes(std::string& row, std::int64_t seconds, const csv_style& style) {
    char text[48];
    auto minutes = static_cast<double>(seconds) / 60;
    add_decimal(row, {text, std::to_chars(text, std::end(text), minutes, std::chars_format::fixed, 2).ptr}, style);
}

void end_row(text_writer& file, std::string& row) {
    row.back() = '\n';  // the writer puts the CR in front, as RFC 4180 asks
    write_text(file, row.data(), row.size());
}

std::string csv_number(std::string number, const csv_style& style) {
    std::replace(number.begin(), number.end(), '.', style.decimal_mark);
    return number;
}

}  // namespace korven
