#include "run/command_line.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/memory.h"
#include "base/messages.h"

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

void apply_switch(const switch_row& row, const char* argument, run_settings& settings) {
    if (row.path != nullptr) {
        char*& path = settings.*row.path;
        release_memory(path);
        path = switch_value(argument);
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
        return;
    }
    if (argument[0] != '/') {
        print_error(msg::not_a_command, argument);
    }
    auto key = static_cast<unsigned char>(argument[0] == '\0' ? '\0' : argument[1]);
    for (const switch_row& row : switch_table) {
        if (row.key == key && key != '\0') {
            apply_switch(row, argument, settings);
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
    {"--check-tariffs", option_kind::flag, &run_settings::check_tariffs, nullptr},
    {"--csv-dialect", option_kind::dialect, nullptr, nullptr},
    {"--systems", option_kind::path, nullptr, &run_settings::systems_path},
    {"--json", option_kind::path, nullptr, &run_settings::json_path},
    {"--yearly", option_kind::flag, &run_settings::yearly, nullptr},
    {"--top", option_kind::count, nullptr, nullptr},
    {"--sort", option_kind::order, nullptr, nullptr},
};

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
    path = _dup_chaine(value);
    return true;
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

bool take_option(const option_row& row, const char* argument, run_settings& settings) {
    const char* value = argument[row.name.size()] == '=' ? argument + row.name.size() + 1 : nullptr;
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
    bool accepted = true;
    for (int i = 1; i < argument_count; ++i) {
        if (const option_row* row = find_option(arguments[i])) {
            accepted = take_option(*row, arguments[i], settings) && accepted;
        } else {
            take_switch(arguments[i], settings);
        }
    }
    return accepted && period_accepted(settings.dates);
}

void release_settings(run_settings& settings) {
    for (char* run_settings::*path :
         {&run_settings::log_path, &run_settings::call_list_path, &run_settings::kept_path, &run_settings::removed_path,
          &run_settings::statistics_path, &run_settings::tariff_path, &run_settings::csv_path,
          &run_settings::transfers_path, &run_settings::html_path, &run_settings::systems_path,
          &run_settings::json_path}) {
        release_memory(settings.*path);
    }
    settings = run_settings{};
}

}  // namespace korven
