#include "tariff/tariff.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>

#include "base/files.h"
#include "base/losses.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/text.h"

namespace korven {

tariff_state tariffs{};

namespace {

constexpr int field_count = tariff_field_count;

// The delimiters of each field, in the order the fields stand on a line. The band start alone
// ends at a hyphen too, so that 08:00-18:00 is two fields.
constexpr delimiter_set field_delimiters[field_count] = {
    delimiter_set(" \t\n"),   // prefix
    delimiter_set(" -\t\n"),  // band start
    delimiter_set(" \t\n"),   // band end
    delimiter_set(" \t\n"),   // first minutes
    delimiter_set(" \t\n"),   // first rate
    delimiter_set(" \t\n"),   // unit minutes
    delimiter_set(" \t\n"),   // unit price
};

// Takes the next field and terminates it in place, on the delimiter that ended it (already passed).
bool take_field(char*& cursor, const delimiter_set& delimiters, char*& field) {
    const char* next = cursor;
    token taken;
    if (!take_token(next, delimiters, taken)) {
        return false;
    }
    field = cursor + (taken.start - cursor);
    cursor += next - cursor;
    field[taken.length] = '\0';
    return true;
}

// The end of the digits from `p`.
const char* skip_digits(const char* p) {
    while (is_digit(*p)) {
        ++p;
    }
    return p;
}

// The exponent at `p`, with its sign; beyond any exponent a double can take, it stays there.
long long exponent_value(const char* p) {
    constexpr long long far_beyond = 1LL << 40;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    long long value = 0;
    for (; is_digit(*p); ++p) {
        value = std::min(value * 10 + (*p - '0'), far_beyond);
    }
    return negative ? -value : value;
}

// Whether a decimal number too large or too small for a double is too large: the power of ten of its
// first significant digit is above zero.
bool overflows(const char* digits, const char* end) {
    long long power = 0;
    const char* p = digits;
    while (*p == '0') {
        ++p;
    }
    if (is_digit(*p)) {
        power = skip_digits(p) - p;  // digits before the point, the first significant one included
    } else if (*p == '.') {
        const char* first = p + 1;
        while (*first == '0') {
            ++first;
        }
        power = -(first - (p + 1));
    }
    const char* exponent = std::find_if(digits, end, [](char c) { return c == 'e' || c == 'E'; });
    if (exponent != end) {
        power += exponent_value(exponent + 1);
    }
    return power > 0;
}

// The decimal number at the start of a field, as the tariff format reads it: white space, an optional
// sign, digits with an optional full stop, an optional exponent; 0 when the field begins otherwise.
// Only decimal text is a number (no hexadecimal, no nan, no inf), whatever the locale.
double read_decimal_prefix(const char* field, const char** number_end) {
    const char* p = field;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    const char* digits = p;
    const char* end = skip_digits(p);
    bool has_digits = end != p;
    if (*end == '.') {
        const char* fraction_end = skip_digits(end + 1);
        has_digits = has_digits || fraction_end != end + 1;
        end = fraction_end;
    }
    *number_end = field;
    if (!has_digits) {
        return 0.0;
    }
    if (*end == 'e' || *end == 'E') {
        const char* exponent = end + 1;
        if (*exponent == '+' || *exponent == '-') {
            ++exponent;
        }
        if (is_digit(*exponent)) {
            end = skip_digits(exponent);
        }
    }
    *number_end = end;
    double value = 0.0;
    auto [stop, error] = std::from_chars(digits, end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        value = overflows(digits, end) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

float read_number(const char* field) { return read_tariff_number(field, nullptr); }

// A row that memory cannot hold is said and counted: the calls it would price cost 0.00, so the run
// is no success.
void add_row(char* (&fields)[field_count], tariff_line_number line_number) {
    const tariff_entry* last = tariffs.last_row;
    tariffs.tariff_list = append_tariff(tariffs.tariff_list, fields[0], fields[1], fields[2], read_number(fields[3]),
                                        read_number(fields[4]), read_number(fields[5]), read_number(fields[6]));
    if (tariffs.last_row == last) {
        note_loss(lost_tariff_row);
        print_error(msg::no_memory_for_tariff_row, line_number);
    }
}

void read_tariff_line(char* line, tariff_line_number line_number) {
    // The line ends at its first NUL byte, as a text does.
    if (tariff_skip_marker_of(line) != nullptr) {
        return;
    }
    char* fields[field_count];
    int found = split_tariff_fields(line, fields);
    if (found == field_count) {
        add_row(fields, line_number);
    } else if (found > 0) {
        print_error(msg::short_tariff_line, line_number);
    }
}

// Adds the row behind the others of its prefix; false when memory runs out for a new prefix.
bool index_row(tariff_entry* row) {
    try {
        auto [place, first] = tariffs.rows_by_prefix.try_emplace(row->prefix, prefix_rows{row, row});
        if (!first) {
            place->second.last->next_of_prefix = row;
            place->second.last = row;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

const tariff_skip_marker* tariff_skip_marker_of(const char* line) {
    const auto* marker = std::ranges::find_if(tariff_skip_markers, [line](const tariff_skip_marker& skip) {
        return std::strstr(line, skip.marker) != nullptr;
    });
    return marker == std::end(tariff_skip_markers) ? nullptr : marker;
}

int split_tariff_fields(char* line, char* (&fields)[tariff_field_count]) {
    char* cursor = line;
    int found = 0;
    while (found < field_count && take_field(cursor, field_delimiters[found], fields[found])) {
        ++found;
    }
    return found;
}

float read_tariff_number(const char* field, std::size_t* used) {
    const char* end;
    auto value = static_cast<float>(read_decimal_prefix(field, &end));
    if (used != nullptr) {
        *used = static_cast<std::size_t>(end - field);
    }
    return value;
}

static_assert(tariff_line_size - 1 < read_block_size, "a tariff line must fit a block of its reader");

bool read_tariff_text_line(text_reader& file, char (&line)[tariff_line_size]) {
    std::size_t length = read_piece(file, line, sizeof line);
    if (length == 0) {
        return false;
    }
    if (line[length - 1] != '\n' && length == sizeof line - 1) {
        char rest[tariff_line_size];
        for (std::size_t more; (more = read_piece(file, rest, sizeof rest)) != 0 && rest[more - 1] != '\n';) {
        }
    }
    return true;
}

bool open_tariff_file(text_reader& file, const char* tariff_path) {
    if (open_for_reading(file, tariff_path, default_tariff_name, "--tariffs=")) {
        return true;
    }
    print_error(msg::prices_all_zero);
    print_error(msg::use_example_tariffs);
    print_error(msg::how_to_build_one);
    return false;
}

bool open_tariff_file_quietly(text_reader& file, const char* tariff_path) {
    return (tariff_path != nullptr && open_reader(file, tariff_path)) || open_reader(file, default_tariff_name);
}

tariff_entry* append_tariff(tariff_entry* list, const char* prefix, const char* band_start, const char* band_end,
                            float first_minutes, float first_rate, float unit_minutes, float unit_price) {
    auto* row = static_cast<tariff_entry*>(allocate_memory(sizeof(tariff_entry)));
    if (row == nullptr) {
        return list;
    }
    row->prefix = _dup_chaine(prefix);
    if (row->prefix == nullptr) {
        release_memory(row);
        return list;
    }
    copy_text(row->band_start, band_start);
    copy_text(row->band_end, band_end);
    row->start_clock = band_clock_value(row->band_start);
    row->end_clock = band_clock_value(row->band_end);
    row->first_minutes = first_minutes;
    row->first_rate = first_rate;
    row->unit_minutes = unit_minutes;
    row->unit_price = unit_price;
    row->next = nullptr;
    row->next_of_prefix = nullptr;
    if (!index_row(row)) {
        release_memory(row->prefix);
        release_memory(row);
        return list;
    }
    if (list == nullptr) {
        list = row;
    } else {
        tariffs.last_row->next = row;
    }
    tariffs.last_row = row;
    return list;
}

void load_tariffs(const char* tariff_path) {
    static text_reader file;
    if (!open_tariff_file(file, tariff_path)) {
        return;
    }
    protect_tariff_file(file);
    tariffs.file_name = file.name;
    char line[tariff_line_size];
    for (tariff_line_number line_number = 1; read_tariff_text_line(file, line); ++line_number) {
        read_tariff_line(line, line_number);
    }
    close_reader(file);
}

void reset_tariff_state() {
    for (tariff_entry* row = tariffs.tariff_list; row != nullptr;) {
        tariff_entry* next = row->next;
        release_memory(row->prefix);
        release_memory(row);
        row = next;
    }
    tariffs.rows_by_prefix.clear();
    tariffs = tariff_state{};
}

}  // namespace korven
