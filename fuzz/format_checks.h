// Strict readers of the formats the exports are written in, for the fuzz targets: each one says
// what is wrong with a file (an empty text when nothing is) and keeps what a cross-check needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korven::fuzzing {

/// The first fault of the bytes as UTF-8 (RFC 3629: no overlong form, no surrogate, nothing above
/// U+10FFFF, no sequence cut short); empty when they are valid.
std::string utf8_fault(std::string_view bytes);

/// What a CSV file must look like: its separator, whether it begins with a byte-order mark, and
/// whether its texts are cleaned (no control byte but the tab: the program replaces them) or kept
/// as the log has them, as the calls and the transfers always were without a dialect named.
struct csv_rules {
    char separator = ',';
    bool byte_order_mark = false;
    bool cleaned = true;
};

/// The rows of a CSV file read by RFC 4180 and nothing looser: every row ends with CR LF, a field is
/// either quoted (quotes inside doubled) or holds no quote, separator, CR or LF; every row has the
/// fields of the first; all of it UTF-8. `fault` is empty when the file is sound.
struct csv_table {
    std::vector<std::vector<std::string>> rows;
    std::string fault;
};
csv_table read_csv(std::string_view file, const csv_rules& rules);

/// A JSON value as a strict RFC 8259 parser reads it: numbers and strings kept as their text (a
/// string unescaped only for the escapes that stand for ASCII).
struct json_value {
    enum class kind { null, boolean, number, string, array, object };
    kind type = kind::null;
    std::string text;                // a number's or a string's text
    std::vector<json_value> items;   // an array's values, or an object's in the order written
    std::vector<std::string> names;  // an object's member names, one for each of its items

    /// The member of that name, or nullptr (also when this is no object).
    const json_value* member(std::string_view name) const;
};
struct json_document {
    json_value root;
    std::string fault;  // empty when the whole text is one JSON value and nothing else
};
json_document read_json(std::string_view text);

/// The first fault of a page: it must be valid UTF-8 with CR LF line ends and no other control
/// byte but the tab (nor a C1 control), begin with "<!DOCTYPE html>", end with "</html>" and its
/// line end, and have every element closed in order (void and self-closed ones aside, the text of
/// <style> and <script> taken raw), no raw "<" and no "&" that begins no character reference.
std::string html_fault(std::string_view page);

}  // namespace korven::fuzzing
