/*
 * Matches one argument at a time against a table of long options and either stores its value in
 * the shared run_options or prints a message and marks the whole set as refused. A refusal does
 * not stop the reading, so later arguments are still taken and can print messages of their own.
 * The checks that need the final values, such as the order of the two dates, wait for
 * long_options_accepted after the last argument. The stored texts are copies that run_options owns
 * until reset_run_options.
 */
#include "run/options.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/memory.h"
#include "base/messages.h"

namespace korven {

long_options run_options{};

namespace {

enum class option_kind {
    flag,       // no value: sets a flag
    path,       // =FILE, not empty
    from_date,  // =DATE, the first day of the period
    to_date,    // =DATE, the last day of the period
    text,       // =TEXT, not empty
};

// A date row leaves both member pointers null, because take_date writes into the period itself;
// the other kinds must fill the pointer that their case follows.
struct option_row {
    std::string_view name;      // as written, with its two hyphens
    option_kind kind;           // what it takes and sets
    bool long_options::*flag;   // the flag it sets, for a flag
    char* long_options::*path;  // the path it sets, for a path or a text
};

// One row per option; a new option is one more row.
constexpr option_row option_table[] = {
    {"--from", option_kind::from_date, nullptr, nullptr},
    {"--to", option_kind::to_date, nullptr, nullptr},
    {"--monthly", option_kind::flag, &long_options::monthly, nullptr},
    {"--csv", option_kind::path, nullptr, &long_options::csv_path},
    {"--transfers", option_kind::path, nullptr, &long_options::transfers_path},
    {"--html", option_kind::path, nullptr, &long_options::html_path},
    {"--html-calls", option_kind::text, nullptr, &long_options::html_calls},
    {"--currency", option_kind::text, nullptr, &long_options::currency},
    {"--check-tariffs", option_kind::flag, &long_options::check_tariffs, nullptr},
};

// The row whose name the argument holds, alone or before "="; nullptr for none.
const option_row* find_option(std::string_view argument) {
    for (const option_row& row : option_table) {
        // The character after the name decides: "--html-calls=all" also starts with "--html", but
        // a hyphen follows there, so the search goes on to the longer name.
        if (argument.starts_with(row.name) &&
            (argument.size() == row.name.size() || argument[row.name.size()] == '=')) {
            return &row;
        }
    }
    return nullptr;
}

void refuse(const char* format, const char* argument) {
    print_error(format, argument);
    run_options.refused = true;
}

// Of the two dates read, --from keeps the first and --to the last. A value that cannot be read
// leaves an earlier date in place.
void take_date(const option_row& row, const char* argument, const char* value) {
    period& dates = run_options.dates;
    calendar_date first{};
    calendar_date last{};
    if (value == nullptr || !read_option_date(value, first, last)) {
        refuse(msg::not_a_date, argument);
    } else if (row.kind == option_kind::from_date) {
        dates.has_from = true;
        dates.from = first;
    } else {
        dates.has_to = true;
        dates.to = last;
    }
}

void take_path(const option_row& row, const char* argument, const char* value) {
    if (value == nullptr || *value == '\0') {
        // The message takes the option's name besides the argument, so refuse() does not serve
        // here. The name is copied into a string because a string_view promises no terminator.
        print_error(row.kind == option_kind::text ? msg::option_needs_value : msg::option_needs_file, argument,
                    std::string(row.name).c_str());
        run_options.refused = true;
        return;
    }
    // A repeated option replaces the earlier text, which is released first so that it does not
    // leak.
    char*& path = run_options.*row.path;
    release_memory(path);
    path = _dup_chaine(value);
}

}  // namespace

bool take_long_option(const char* argument) {
    const option_row* row = find_option(argument);
    if (row == nullptr) {
        return false;
    }
    // For "--csv=a.txt" the name has 5 characters, so the value starts at index 6. "--csv" alone
    // gives nullptr, while "--csv=" gives an empty text, which is why a flag refuses even a bare
    // "=".
    const char* value = argument[row->name.size()] == '=' ? argument + row->name.size() + 1 : nullptr;
    switch (row->kind) {
        case option_kind::flag:
            if (value != nullptr) {
                refuse(msg::option_takes_no_value, argument);
            } else {
                run_options.*row->flag = true;
            }
            break;
        case option_kind::path:
        case option_kind::text: take_path(*row, argument, value); break;
        case option_kind::from_date:
        case option_kind::to_date: take_date(*row, argument, value); break;
    }
    // A refused option counts as taken too, which keeps it away from the switch table.
    return true;
}

bool long_options_accepted() {
    const period& dates = run_options.dates;
    // Equal dates pass, as a period of one day.
    if (!run_options.refused && dates.has_from && dates.has_to && dates.to < dates.from) {
        print_error(msg::from_after_to, iso_date(dates.from).c_str(), iso_date(dates.to).c_str());
        run_options.refused = true;
    }
    const char* calls = run_options.html_calls;
    // The comparison is exact, so "All" is refused.
    if (calls != nullptr && std::strcmp(calls, "all") != 0 && std::strcmp(calls, "none") != 0) {
        refuse(msg::html_calls_choice, calls);
    }
    const char* currency = run_options.currency;
    // The limit is 8 bytes, not characters: a euro sign in UTF-8 uses three of them.
    if (currency != nullptr &&
        (std::strlen(currency) > 8 || std::any_of(currency, currency + std::strlen(currency), [](char c) {
             // Without the cast, bytes from 0x80 up would be negative where char is signed and
             // would pass for control characters.
             return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         }))) {
        refuse(msg::currency_too_long, currency);
    }
    return !run_options.refused;
}

void reset_run_options() {
    release_memory(run_options.csv_path);
    release_memory(run_options.transfers_path);
    release_memory(run_options.html_path);
    release_memory(run_options.html_calls);
    release_memory(run_options.currency);
    run_options = long_options{};
}

}  // namespace korven
