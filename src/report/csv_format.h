// How the CSV exports write their files in each dialect: the byte-order mark, the separator, the
// decimal mark, quoting, and the texts of the log made fit for a spreadsheet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_writer.h"
#include "report/reports.h"

namespace korven {

/// What a dialect makes of a file. Without a dialect named the calls and the transfers are written as
/// they always were (`cleaned` false); a named dialect and the newer exports write cleaned texts.
struct csv_style {
    bool byte_order_mark;  // the file begins with U+FEFF, so that a spreadsheet takes it for UTF-8
    char separator;        // between fields
    char decimal_mark;     // in numbers with decimals
    bool cleaned;          // names without the log's leading blank, control bytes as U+FFFD, texts quoted
};

csv_style style_of(csv_dialect dialect);

/// Opens the export (nothing when `path` is nullptr) and writes the mark and the header row, whose
/// column names are given separated by commas.
void open_csv_export(text_writer& file, const char* path, const csv_style& style, std::string_view columns,
                     unsigned shows);
/// A text of the log as a field: converted from code page 437 and quoted where needed; cleaned (and
/// always quoted, so that a spreadsheet told to keep quoted fields as text keeps "082") when the style
/// says so. A name loses the log's blank in front.
std::string csv_text(const char* text, const csv_style& style);
std::string csv_name(const char* name, const csv_style& style);
/// A number text with the style's decimal mark.
std::string csv_number(std::string number, const csv_style& style);
/// Seconds as minutes with two decimals, in the style's decimal mark.
std::string csv_minutes(std::int64_t seconds, const csv_style& style);
/// Appends the field and the separator behind it; the last field of a row ends it with a line feed.
void add_field(std::string& row, const std::string& field, const csv_style& style);
void end_row(text_writer& file, std::string& row, const std::string& last_field);

/// The name without the one blank the log puts in front of it.
const char* without_leading_blank(const char* name);
/// UTF-8 of the code page 437 text, every control byte but tab (0x00 to 0x1F, 0x7F) as U+FFFD.
std::string cleaned_utf8(const char* text);

}  // namespace korven
