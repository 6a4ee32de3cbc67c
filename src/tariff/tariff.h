// The tariff file and the pricing of a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "base/memory.h"
#include "base/text_reader.h"

namespace korven {

/// The tariff file read when no /$ names one, or the one named cannot be opened.
inline constexpr char default_tariff_name[] = "KORVEN.PAY";

inline constexpr int band_text_size = 6;      // at most 5 characters, HH:MM, and the terminator
inline constexpr int tariff_field_count = 7;  // prefix, band start and end, four numbers
/// The format's lines are short: a line keeps its first 255 bytes, and the rest of a longer one is skipped.
inline constexpr std::size_t tariff_line_size = 256;

/// The number of a line of the tariff file, counted from 1; no file has as many lines as it counts.
using tariff_line_number = unsigned long long;

/// A line holding a marker, anywhere and in this case, is skipped: a header, a separator or a comment.
struct tariff_skip_marker {
    const char* marker;  // the text that marks the line
    const char* reason;  // what a line holding it is taken for
};
/// The markers in the order their reasons are given: a line holding several is taken for the first.
inline constexpr tariff_skip_marker tariff_skip_markers[] = {
    {"//", "a comment"},
    {"----------", "a separator"},
    {"First", "a header word"},
    {"minutes", "a header word"},
};

/// One row of the tariff file.
struct tariff_entry {
    char* prefix;                     // dialling prefix with its trailing "-", owned
    char band_start[band_text_size];  // start of the band of the day, HH:MM
    char band_end[band_text_size];    // end of the band of the day, HH:MM
    std::int32_t start_clock;         // band_start as band_clock_value reads it
    std::int32_t end_clock;           // band_end likewise
    float first_minutes;              // length of the first block, in minutes
    float first_rate;                 // price of one minute of the first block
    float unit_minutes;               // length of every further unit, in minutes
    float unit_price;                 // price of one further unit
    tariff_entry* next;               // the following row in file order
    tariff_entry* next_of_prefix;     // the following row with the same prefix, in file order
};

/// Prefixes in the order of their bytes, letters A to Z taken as their lower-case forms: the
/// prefixes that the order counts as equal are the ones a call's prefix matches.
struct prefix_order {
    using is_transparent = void;
    bool operator()(const char* a, const char* b) const;
};

/// The rows of one prefix, in file order.
struct prefix_rows {
    tariff_entry* first;  // the first row with the prefix
    tariff_entry* last;   // the last one, where the next row of the prefix is linked
};

/// The rows of tariff_list by prefix, each key the prefix of its first row.
using prefix_index =
    std::map<const char*, prefix_rows, prefix_order, record_allocator<std::pair<const char* const, prefix_rows>>>;

/// Whether a row priced a call and, when none did, why: no row has its prefix, the rows of its prefix
/// leave its connect minute out, or it has no usable online time ("error", set where the call completes).
enum class price_cause { priced, no_row, no_band, no_time };

struct tariff_state {
    tariff_entry* tariff_list;    // the rows in file order
    tariff_entry* last_row;       // the tail of tariff_list, so that appending does not walk it
    prefix_index rows_by_prefix;  // the rows of tariff_list found by their prefix
    float call_cost;              // cost of the call priced last
    price_cause call_cause;       // whether a row priced the call priced last, or why none did
    const char* file_name;        // the tariff file read, as opened; nullptr when none could be
};

extern tariff_state tariffs;

/// Reads the tariff file (the given path or KORVEN.PAY) into tariff_list.
void load_tariffs(const char* tariff_path);
/// Opens the tariff file as load_tariffs does, with the messages of a missing one; false when none opens.
bool open_tariff_file(text_reader& file, const char* tariff_path);
/// Reads the next line as the reader takes it, its first tariff_line_size - 1 bytes; false at the end.
bool read_tariff_text_line(text_reader& file, char (&line)[tariff_line_size]);
/// Opens the tariff file as open_tariff_file does, printing nothing; false when none opens.
bool open_tariff_file_quietly(text_reader& file, const char* tariff_path);
/// The marker for which the line is skipped (a header, a separator or a comment), or nullptr for a line read.
const tariff_skip_marker* tariff_skip_marker_of(const char* line);
/// Takes the fields of a line that is not skipped, each terminated in place on the delimiter that ended it
/// (so the line is changed), and gives how many it found, at most tariff_field_count.
int split_tariff_fields(char* line, char* (&fields)[tariff_field_count]);
/// A number field as a row holds it, decimal text only; `used`, when given, receives how many
/// characters the number took (0 when the field does not begin with one).
float read_tariff_number(const char* field, std::size_t* used);
/// Appends a row to `list`, which is tariff_list, copying the prefix and at most 5 characters of
/// each band text, and indexes it by its prefix. Returns the head of the list; leaves the list
/// as it was when memory runs out.
tariff_entry* append_tariff(tariff_entry* list, const char* prefix, const char* band_start, const char* band_end,
                            float first_minutes, float first_rate, float unit_minutes, float unit_price);
/// Sets call_cost from the first row of `list`, which is tariff_list, whose prefix and band fit the
/// call (0 when none does), and call_cause to whether one does or why none does; returns `list`. The rows are found
/// through rows_by_prefix.
tariff_entry* price_call(tariff_entry* list, const char* prefix, const char* connect_time, const char* online);
/// 0 when the connect time lies in the band, -1 when it does not.
int in_time_band(const char* connect_time, const char* band_start, const char* band_end);
/// A clock text as the bands compare it: hours * 100 + minutes, the seconds left out.
std::int32_t band_clock_value(const char* text);
/// Releases every row; for tests and the end of a run.
void reset_tariff_state();

}  // namespace korven
