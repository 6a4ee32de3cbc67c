#include "tariff/tariff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/files.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/text.h"

namespace korven {

tariff_state tariffs{};

namespace {

constexpr char default_tariff_name[] = "KORVEN.PAY";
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

bool is_skipped(const char* line) {
    return std::any_of(std::begin(tariff_skip_markers), std::end(tariff_skip_markers),
                       [line](const char* marker) { return std::strstr(line, marker) != nullptr; });
}

bool take_field(const char*& cursor, const delimiter_set& delimiters, std::string& field) {
    token taken;
    if (!take_token(cursor, delimiters, taken)) {
        return false;
    }
    field.assign(taken.start, taken.length);
    return true;
}

float read_number(const std::string& field) { return read_tariff_number(field, nullptr); }

void add_row(const std::string (&fields)[field_count]) {
    tariffs.tariff_list =
        append_tariff(tariffs.tariff_list, fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                      read_number(fields[3]), read_number(fields[4]), read_number(fields[5]), read_number(fields[6]));
}

void read_tariff_line(const std::string& line, int line_number) {
    // The line ends at its first NUL byte, as a text does.
    const char* cursor = line.c_str();
    if (is_skipped(cursor)) {
        return;
    }
    std::string fields[field_count];
    int found = split_tariff_fields(cursor, fields);
    if (found == field_count) {
        add_row(fields);
    } else if (found > 0) {
        print_error(msg::short_tariff_line, line_number);
    }
}

// The remembered tail serves the list that load_tariffs builds; any other list is walked.
tariff_entry* last_row_of(tariff_entry* list) {
    if (list == tariffs.tariff_list && tariffs.last_row != nullptr) {
        return tariffs.last_row;
    }
    while (list->next != nullptr) {
        list = list->next;
    }
    return list;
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

bool tariff_line_skipped(const char* line) { return is_skipped(line); }

int split_tariff_fields(const char* line, std::string (&fields)[tariff_field_count]) {
    int found = 0;
    while (found < field_count && take_field(line, field_delimiters[found], fields[found])) {
        ++found;
    }
    return found;
}

float read_tariff_number(const std::string& field, std::size_t* used) {
    char* end = nullptr;
    auto value = static_cast<float>(std::strtod(field.c_str(), &end));
    if (used != nullptr) {
        *used = static_cast<std::size_t>(end - field.c_str());
    }
    return value;
}

bool open_tariff_file(text_reader& file, const char* tariff_path) {
    if (open_for_reading(file, tariff_path, default_tariff_name)) {
        return true;
    }
    print_error(msg::prices_all_zero);
    print_error(msg::use_example_tariffs);
    print_error(msg::how_to_build_one);
    return false;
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
        last_row_of(list)->next = row;
    }
    tariffs.last_row = row;
    return list;
}

void load_tariffs(const char* tariff_path) {
    static text_reader file;
    if (!open_tariff_file(file, tariff_path)) {
        return;
    }
    std::string line;
    for (int line_number = 1; read_line(file, line); ++line_number) {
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
