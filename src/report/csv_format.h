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
/// Each add_ appends a field and the separator behind it to a row. A text of the log: converted from
/// code page 437 and quoted where needed; cleaned (and always quoted, so that a spreadsheet told to keep
/// quoted fields as text keeps "082") when the style says so. A name loses the log's blank in front.
void add_text(std::string& row, const char* text, const csv_style& style);
void add_name(std::string& row, const char* name, const csv_style& style);
/// A field as it stands: a date, a word of the program's own.
void add_field(std::string& row, std::string_view field, const csv_style& style);
void add_number(std::string& row, long long number, const csv_style& style);
/// "%.2f" of the cost widened to double, and of the seconds as minutes, with the style's decimal mark.
void add_cost(std::string& row, float cost, const csv_style& style);
void add_minutes(std::string& row, std::int64_t seconds, const csv_style& style);
/// The row's last separator becomes its line feed; the row is written.
void end_row(text_writer& file, std::string& row);
/// A number text ("1.25", "inf") with the style's decimal mark.
void add_decimal(std::string& row, std::string_view number, const csv_style& style);
std::string csv_number(std::string number, const csv_style& style);

/// The name without the one blank the log puts in front of it.
const char* without_leading_blank(const char* name);
/// UTF-8 of the code page 437 text, every control byte but tab (0x00 to 0x1F, 0x7F) as U+FFFD.
std::string cleaned_utf8(const char* text);

}  // namespace korven
