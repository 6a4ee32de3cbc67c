#include "run/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/losses.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/platform.h"

namespace korven {

namespace {

// ---- The switch table ---------------------------------------------------------------------------

enum switch_flag : unsigned { no_flag = 0, split_flag = 1, manual_flag = 2, memory_flag = 4 };

struct switch_row {
    unsigned char key;          // the second character of the argument, matched byte for byte
    char* run_settings::*path;  // the path it sets, or nullptr for a switch without a value
    unsigned flags;             // the flags it sets
};

// One row per accepted key; a new switch is one more row.
constexpr switch_row switch_table[] = {
    {'u', &run_settings::log_path, no_flag},
    {'U', &run_settings::log_path, no_flag},
    {'d', &run_settings::removed_path, split_flag},
    {'D', &run_settings::removed_path, split_flag},
    {'p', &run_settings::kept_path, split_flag},
    {'P', &run_settings::kept_path, split_flag},
    {'t', &run_settings::call_list_path, no_flag},
    {'T', &run_settings::call_list_path, no_flag},
    {'s', &run_settings::statistics_path, no_flag},
    {'S', &run_settings::statistics_path, no_flag},
    {'$', &run_settings::tariff_path, no_flag},
    {0x9C, &run_settings::tariff_path, no_flag},  // the pound sign of code page 437
    {'m', nullptr, manual_flag | split_flag},
    {'M', nullptr, manual_flag | split_flag},
    {'x', nullptr, memory_flag},
};

// The pound sign as a UTF-8 terminal types it: the same key as the code page's one byte.
constexpr std::string_view utf8_pound = "\xC2\xA3";

// The key of a switch argument, its second character ('\0' for none), with the pound sign as UTF-8
// or as the system passes it taken for the code page's; `value` is set to where the path begins,
// behind the key.
unsigned char switch_key(const char* argument, const char*& value) {
    if (argument[0] == '\0' || argument[1] == '\0') {
        value = "";
        return '\0';
    }
    if (std::string_view(argument + 1).starts_with(utf8_pound)) {
        value = argument + 1 + utf8_pound.size();
        return 0x9C;
    }
    value = argument + 2;
    auto key = static_cast<unsigned char>(argument[1]);
    return is_pound_sign_of_arguments(key) ? 0x9C : key;
}

// A copy of a path of the command line. When memory cannot hold it, the file it names is not the one
// read or written: the run is no success then.
char* copy_of_path(const char* value) {
    char* path = _dup_chaine(value);
    if (path == nullptr) {
        note_loss(lost_report);
    }
    return path;
}

// `value` is where the path begins, behind the key.
void apply_switch(const switch_row& row, const char* value, run_settings& settings) {
    if (row.path != nullptr) {
        char*& path = settings.*row.path;
        release_memory(path);
        path = copy_of_path(value);
    }
    settings.split_enabled |= (row.flags & split_flag) != 0;
    settings.manual_mode |= (row.flags & manual_flag) != 0;
    settings.memory_report |= (row.flags & memory_flag) != 0;
}

// A switch argument: warned about when it does not begin with "/", then taken by the row of its
// second character, if any.
void take_switch(const char* given, run_settings& settings) {
    char* argument = _dup_chaine(given);
    if (argument == nullptr) {
        note_loss(lost_report);  // what the switch asked for is not done
        return;
    }
    if (argument[0] != '/') {
        print_error(msg::not_a_command, argument);
    }
    const char* value = nullptr;
    unsigned char key = switch_key(argument, value);
    for (const switch_row& row : switch_table) {
        if (row.key == key && key != '\0') {
            apply_switch(row, value, settings);
            break;
        }
    }
    release_memory(argument);
}

// ---- The option table ---------------------------------------------------------------------------

enum class option_kind {
    flag,       // no value: sets a flag
    path,       // =FILE, not empty
    from_date,  // =DATE, the first day of the period
    to_date,    // =DATE, the last day of the period
    calls,      // =all or =none: which calls the page lists
    currency,   // =TEXT, a few bytes without control characters
    dialect,    // =NAME, a CSV dialect
    order,      // =ORDER, the order of the systems
    count,      // =N, a whole number above zero
};

struct option_row {
    std::string_view name;      // as written, with its two hyphens
    option_kind kind;           // what it takes and sets
    bool run_settings::*flag;   // the flag it sets, for a flag
    char* run_settings::*path;  // the path it sets, for a path
};

// One row per option; a new option is one more row (and a new kind one more case in take_option).
constexpr option_row option_table[] = {
    {"--from", option_kind::from_date, nullptr, nullptr},
    {"--to", option_kind::to_date, nullptr, nullptr},
    {"--monthly", option_kind::flag, &run_settings::monthly, nullptr},
    {"--csv", option_kind::path, nullptr, &run_settings::csv_path},
    {"--transfers", option_kind::path, nullptr, &run_settings::transfers_path},
    {"--html", option_kind::path, nullptr, &run_settings::html_path},
    {"--html-calls", option_kind::calls, nullptr, nullptr},
    {"--currency", option_kind::currency, nullptr, &run_settings::currency},
    {"--check-tariffs", option_kind::flag, &run_settings::check_tariffs, nullptr},
    {"--tariffs", option_kind::path, nullptr, &run_settings::tariff_path},
    {"--summary", option_kind::flag, &run_settings::summary, nullptr},
    {"--help", option_kind::flag, &run_settings::show_help, nullptr},
    {"--version", option_kind::flag, &run_settings::show_version, nullptr},
    {"--csv-dialect", option_kind::dialect, nullptr, nullptr},
    {"--systems", option_kind::path, nullptr, &run_settings::systems_path},
    {"--json", option_kind::path, nullptr, &run_settings::json_path},
    {"--yearly", option_kind::flag, &run_settings::yearly, nullptr},
    {"--top", option_kind::count, nullptr, nullptr},
    {"--sort", option_kind::order, nullptr, nullptr},
};

// The forms that ask for the usage alone, whatever else the command line holds.
constexpr std::string_view help_forms[] = {"--help", "-h", "/?"};

// An argument that is meant as a long option: two hyphens and a letter.
bool looks_like_option(std::string_view argument) {
    return argument.size() > 2 && argument.starts_with("--") &&
           std::isalpha(static_cast<unsigned char>(argument[2])) != 0;
}

// The edit distance of two names, letters compared without their case (Levenshtein, one row at a time).
std::size_t name_distance(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            std::size_t replaced = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, replaced});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option whose name lies nearest the name of the argument (before any "="); the first of equals.
std::string_view nearest_option(std::string_view argument) {
    std::string_view name = argument.substr(0, argument.find('='));
    const option_row* nearest = &option_table[0];
    for (const option_row& row : option_table) {
        if (name_distance(name, row.name) < name_distance(name, nearest->name)) {
            nearest = &row;
        }
    }
    return nearest->name;
}

template <typename value_type>
struct choice {
    std::string_view name;  // as the option's value writes it
    value_type value;       // what it sets
};

constexpr choice<csv_dialect> dialect_choices[] = {
    {"rfc4180", csv_dialect::rfc4180},
    {"spreadsheet", csv_dialect::spreadsheet},
    {"spreadsheet-semicolon", csv_dialect::spreadsheet_semicolon},
};
constexpr char dialect_names[] = "rfc4180, spreadsheet, spreadsheet-semicolon";

constexpr choice<system_order> order_choices[] = {
    {"cost", system_order::cost},
    {"time", system_order::time},
    {"calls", system_order::calls},
    {"name", system_order::name},
};
constexpr char order_names[] = "cost, time, calls, name";

// The row whose name the argument holds, alone or before "="; nullptr for none.
const option_row* find_option(std::string_view argument) {
    for (const option_row& row : option_table) {
        if (argument.starts_with(row.name) &&
            (argument.size() == row.name.size() || argument[row.name.size()] == '=')) {
            return &row;
        }
    }
    return nullptr;
}

// Each gives false, after its message, when it refuses the value.
bool take_date(const option_row& row, const char* argument, const char* value, period& dates) {
    calendar_date first{};
    calendar_date last{};
    if (value == nullptr || !read_option_date(value, first, last)) {
        print_error(msg::not_a_date, argument);
        return false;
    }
    if (row.kind == option_kind::from_date) {
        dates = {true, first, dates.has_to, dates.to};
    } else {
        dates = {dates.has_from, dates.from, true, last};
    }
    return true;
}

bool take_path(const option_row& row, const char* argument, const char* value, run_settings& settings) {
    if (value == nullptr || *value == '\0') {
        print_error(msg::option_needs_file, argument, std::string(row.name).c_str());
        return false;
    }
    char*& path = settings.*row.path;
    release_memory(path);
    path = copy_of_path(value);
    return true;
}

bool take_html_calls(const option_row& row, const char* argument, const char* value, run_settings& settings) {
    if (value == nullptr || *value == '\0') {
        print_error(msg::option_needs_value, argument, std::string(row.name).c_str());
        return false;
    }
    if (std::strcmp(value, "all") != 0 && std::strcmp(value, "none") != 0) {
        print_error(msg::html_calls_choice, value);
        return false;
    }
    settings.html_calls = value[0] == 'a' ? html_calls_rule::all : html_calls_rule::none;
    return true;
}

constexpr std::size_t longest_currency = 8;  // bytes: "DM", "NLG", "EUR", a UTF-8 sign or two

bool take_currency(const option_row& row, const char* argument, const char* value, run_settings& settings) {
    if (value == nullptr || *value == '\0') {
        print_error(msg::option_needs_value, argument, std::string(row.name).c_str());
        return false;
    }
    std::string_view text(value);
    if (text.size() > longest_currency || std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) {
        print_error(msg::currency_too_long, value, static_cast<int>(longest_currency));
        return false;
    }
    return take_path(row, argument, value, settings);
}

template <typename value_type, std::size_t count>
bool take_choice(const choice<value_type> (&choices)[count], const char* names, const char* argument, const char* value,
                 value_type& setting) {
    for (const choice<value_type>& known : choices) {
        if (value != nullptr && known.name == value) {
            setting = known.value;
            return true;
        }
    }
    print_error(msg::option_needs_choice, argument, names);
    return false;
}

// Digits only, from 1 to a million: more systems than any log holds.
bool take_count(const option_row& row, const char* argument, const char* value, long& setting) {
    constexpr long largest_count = 1000000;
    long count = 0;
    bool digits = value != nullptr && *value != '\0';
    for (const char* at = value; digits && *at != '\0'; ++at) {
        digits = *at >= '0' && *at <= '9' && count <= largest_count;
        count = count * 10 + (*at - '0');
    }
    if (!digits || count < 1 || count > largest_count) {
        print_error(msg::option_needs_count, argument, std::string(row.name).c_str());
        return false;
    }
    setting = count;
    return true;
}

// `value` is what follows "=", or the next argument (--from 1991), or nullptr.
bool take_option(const option_row& row, const char* argument, const char* value, run_settings& settings) {
    switch (row.kind) {
        case option_kind::flag:
            if (value != nullptr) {
                print_error(msg::option_takes_no_value, argument);
                return false;
            }
            settings.*row.flag = true;
            return true;
        case option_kind::path: return take_path(row, argument, value, settings);
        case option_kind::from_date:
        case option_kind::to_date: return take_date(row, argument, value, settings.dates);
        case option_kind::calls: return take_html_calls(row, argument, value, settings);
        case option_kind::currency: return take_currency(row, argument, value, settings);
        case option_kind::dialect:
            return take_choice(dialect_choices, dialect_names, argument, value, settings.dialect);
        case option_kind::order: return take_choice(order_choices, order_names, argument, value, settings.order);
        case option_kind::count: return take_count(row, argument, value, settings.top_count);
    }
    return false;
}

// After the last argument, when every option was taken: a --from after --to is refused.
bool period_accepted(const period& dates) {
    if (dates.has_from && dates.has_to && dates.to < dates.from) {
        print_error(msg::from_after_to, iso_date(dates.from).c_str(), iso_date(dates.to).c_str());
        return false;
    }
    return true;
}

}  // namespace

char* switch_value(const char* argument) {
    std::size_t length = std::strlen(argument);
    return _dup_chaine(length > 2 ? argument + 2 : "");
}

bool read_command_line(int argument_count, const char* const* arguments, run_settings& settings) {
    // Asked for the usage or the version, the program does that alone and says nothing else.
    for (int i = 1; i < argument_count; ++i) {
        settings.show_help |= std::ranges::find(help_forms, arguments[i]) != std::end(help_forms);
        settings.show_version |= std::string_view(arguments[i]) == "--version";
    }
    if (settings.show_help || settings.show_version) {
        return true;
    }
    bool accepted = true;
    for (int i = 1; i < argument_count; ++i) {
        const char* argument = arguments[i];
        if (const option_row* row = find_option(argument)) {
            const char* value = nullptr;
            if (argument[row->name.size()] == '=') {
                value = argument + row->name.size() + 1;
            } else if (row->kind != option_kind::flag && i + 1 < argument_count) {
                value = arguments[++i];
            }
            accepted = take_option(*row, argument, value, settings) && accepted;
        } else if (looks_like_option(argument)) {
            print_error(msg::unknown_option, argument, std::string(nearest_option(argument)).c_str());
            accepted = false;
        } else {
            take_switch(argument, settings);
        }
    }
    return accepted && period_accepted(settings.dates);
}

void release_settings(run_settings& settings) {
    for (char* run_settings::*path :
         {&run_settings::log_path, &run_settings::call_list_path, &run_settings::kept_path, &run_settings::removed_path,
          &run_settings::statistics_path, &run_settings::tariff_path, &run_settings::csv_path,
          &run_settings::transfers_path, &run_settings::html_path, &run_settings::currency, &run_settings::systems_path,
          &run_settings::json_path}) {
        release_memory(settings.*path);
    }
    settings = run_settings{};
}

}  // namespace korven
