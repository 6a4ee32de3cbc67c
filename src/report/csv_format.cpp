#include "report/csv_format.h"

#include <algorithm>
#include <cstdio>

#include "base/codepage.h"
#include "base/files.h"
#include "report/rows.h"

namespace korven {

namespace {

constexpr char byte_order_mark[] = "\xEF\xBB\xBF";

// RFC 4180's quoting with the style's separator in place of the comma.
// (A loop of its own: find_first_of asks memchr about every byte of the field in turn, which made
// --transfers cost as much again as the reports beside it.)
std::string quoted_field(std::string_view text, const csv_style& style, bool always) {
    auto special = [&style](char c) { return c == '"' || c == style.separator || c == '\r' || c == '\n'; };
    if (!always && std::none_of(text.begin(), text.end(), special)) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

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
    std::string header(columns);
    for (char& c : header) {
        c = c == ',' ? style.separator : c;
    }
    header += '\n';
    write_text(file, header.data(), header.size());
}

const char* without_leading_blank(const char* name) { return name[0] == ' ' ? name + 1 : name; }

std::string cleaned_utf8(const char* text) {
    std::string clean;
    for (const char* at = text; *at != '\0'; ++at) {
        if (is_control_byte(*at) && *at != '\t') {
            clean += replacement_character;
        } else {
            clean += cp437_to_utf8(std::string_view(at, 1));
        }
    }
    return clean;
}

std::string csv_text(const char* text, const csv_style& style) {
    const char* given = text != nullptr ? text : "";
    if (!style.cleaned) {
        return csv_field(cp437_to_utf8(given));
    }
    return quoted_field(cleaned_utf8(given), style, true);
}

std::string csv_name(const char* name, const csv_style& style) {
    return csv_text(style.cleaned && name != nullptr ? without_leading_blank(name) : name, style);
}

std::string csv_number(std::string number, const csv_style& style) {
    for (char& c : number) {
        c = c == '.' ? style.decimal_mark : c;
    }
    return number;
}

std::string csv_minutes(std::int64_t seconds, const csv_style& style) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(seconds) / 60);
    return csv_number(text, style);
}

void add_field(std::string& row, const std::string& field, const csv_style& style) {
    row += field;
    row += style.separator;
}

void end_row(text_writer& file, std::string& row, const std::string& last_field) {
    row += last_field;
    row += '\n';  // the writer puts the CR in front, as RFC 4180 asks
    write_text(file, row.data(), row.size());
}

std::string csv_field(std::string_view text) { return quoted_field(text, {false, ',', '.', false}, false); }

}  // namespace korven
