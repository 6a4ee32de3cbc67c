#include "run/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/files.h"
#include "base/memory.h"
#include "base/messages.h"

namespace korven {

namespace {

// What the command line has to say, withheld until its end: asked for the usage or the version, the
// program does that alone and says nothing else.
std::string withheld;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        std::size_t end = withheld.size();
        withheld.resize(end + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(withheld.data() + end, static_cast<std::size_t>(length) + 1, format, again);
        withheld.resize(end + static_cast<std::size_t>(length));
    }
    va_end(again);
}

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

// The key of a switch argument, its second character ('\0' for none), with the UTF-8 pound sign
// taken for the code page's; `value` is set to where the path begins, behind the key.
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
    return static_cast<unsigned char>(argument[1]);
}

// `value` is where the path begins, behind the key.
void apply_switch(const switch_row& row, const char* value, run_settings& settings) {
    if (row.path != nullptr) {
        char*& path = settings.*row.path;
        release_memory(path);
        path = _dup_chaine(value);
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
        say(msg::not_a_command, argument);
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
    word,       // no value: sets its flag
    file,       // =FILE, a path
    text,       // =TEXT, a few bytes without control characters
    choice,     // =one of the row's values
    number,     // =N, a whole number from 1 to a million
    first_day,  // =DATE: the period starts on the first day the date names
    last_day,   // =DATE: the period ends on the last day the date names
};

using option_field =
    std::variant<bool run_settings::*, char * run_settings::*, long run_settings::*, period run_settings::*,
                 html_calls_rule run_settings::*, csv_dialect run_settings::*, system_order run_settings::*>;

struct option_row {
    std::string_view name;    // as written, with its two hyphens
    option_kind kind;         // what it takes
    option_field field;       // the setting it sets
    std::string_view values;  // a choice's values, in the order of its enum after the first; else the value's name
    std::string_view help;    // the line of --help
};

// One row per option, in the order --help lists them and an unknown name is matched; a new option
// is one more row and one more field of run_settings.
const option_row option_table[] = {
    {"--from", option_kind::first_day, &run_settings::dates, "DATE",
     "only the calls from this day (YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY)"},
    {"--to", option_kind::last_day, &run_settings::dates, "DATE", "only the calls up to this day"},
    {"--monthly", option_kind::word, &run_settings::monthly, "", "the totals month by month after the run"},
    {"--csv", option_kind::file, &run_settings::csv_path, "FILE",
     "one row per call, for spreadsheets (- for standard output)"},
    {"--transfers", option_kind::file, &run_settings::transfers_path, "FILE",
     "one row per file transfer (- for standard output)"},
    {"--html", option_kind::file, &run_settings::html_path, "FILE",
     "a web page with the calls and charts (- for standard output)"},
    {"--html-calls", option_kind::choice, &run_settings::html_calls, "all|none",
     "every call on the page, or none (default: all up to 2,000)"},
    {"--currency", option_kind::text, &run_settings::currency, "TEXT",
     "the currency shown with every cost of the page"},
    {"--check-tariffs", option_kind::word, &run_settings::check_tariffs, "", "only say how the tariff file reads"},
    {"--tariffs", option_kind::file, &run_settings::tariff_path, "FILE", "the tariff file, as /$FILE"},
    {"--summary", option_kind::word, &run_settings::summary, "",
     "the summary of the run on standard error, even off a terminal"},
    {"--help", option_kind::word, &run_settings::show_help, "", "this text (also -h and /?)"},
    {"--version", option_kind::word, &run_settings::show_version, "", "the version"},
    {"--csv-dialect", option_kind::choice, &run_settings::dialect, "rfc4180|spreadsheet|spreadsheet-semicolon",
     "how the CSV files are written"},
    {"--systems", option_kind::file, &run_settings::systems_path, "FILE", "one row per system, for spreadsheets"},
    {"--json", option_kind::file, &run_settings::json_path, "FILE", "the whole run as one JSON document"},
    {"--yearly", option_kind::word, &run_settings::yearly, "", "the totals year by year after the run"},
    {"--top", option_kind::number, &run_settings::top_count, "N",
     "the N systems of most cost and of most online time after the run"},
    {"--sort", option_kind::choice, &run_settings::order, "cost|time|calls|name", "the order of --systems and --top"},
};

// The forms that ask for the usage alone, beside --help.
constexpr std::string_view help_forms[] = {"-h", "/?"};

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
std::string nearest_option(std::string_view argument) {
    std::string_view name = argument.substr(0, argument.find('='));
    const option_row* nearest = &option_table[0];
    for (const option_row& row : option_table) {
        if (name_distance(name, row.name) < name_distance(name, nearest->name)) {
            nearest = &row;
        }
    }
    return std::string(nearest->name);
}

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

// Whether the argument after an option is its value: never a switch or an option of its own
// (/Tcalls.tlc, --monthly), each an argument of its own as it always was; a lone "-" is a file name.
bool takes_as_value(std::string_view next) { return next == "-" || !(next.starts_with('/') || next.starts_with('-')); }

constexpr std::size_t longest_currency = 8;  // bytes: "DM", "NLG", "EUR", a UTF-8 sign or two

bool acceptable_currency(std::string_view text) {
    return text.size() <= longest_currency && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

// The place of the value among the choices of the row, from 1; 0 for none of them.
int choice_number(std::string_view values, std::string_view value) {
    int number = 1;
    for (std::size_t start = 0;; ++number) {
        std::size_t end = values.find('|', start);
        if (values.substr(start, end - start) == value) {
            return number;
        }
        if (end == std::string_view::npos) {
            return 0;
        }
        start = end + 1;
    }
}

// Digits only, from 1 to a million (more systems than any log holds); 0 for anything else.
long whole_number(const char* value) {
    constexpr long largest_count = 1000000;
    long count = 0;
    for (const char* at = value; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9' || count > largest_count) {
            return 0;
        }
        count = count * 10 + (*at - '0');
    }
    return count <= largest_count ? count : 0;
}

// `value` is what follows "=" or the next argument, not empty; false after the message when it is refused.
bool take_value(const option_row& row, const char* argument, const char* value, run_settings& settings) {
    switch (row.kind) {
        case option_kind::word: break;
        case option_kind::text:
            if (!acceptable_currency(value)) {
                say(msg::currency_too_long, value, static_cast<int>(longest_currency));
                return false;
            }
            [[fallthrough]];
        case option_kind::file: {
            char*& text = settings.*std::get<char * run_settings::*>(row.field);
            release_memory(text);
            text = _dup_chaine(value);
            return true;
        }
        case option_kind::choice: {
            int number = choice_number(row.values, value);
            if (number == 0) {
                std::string names(row.values);
                std::replace(names.begin(), names.end(), '|', ',');
                for (std::size_t at = names.find(','); at != std::string::npos; at = names.find(',', at + 2)) {
                    names.insert(at + 1, " ");
                }
                say(msg::option_needs_choice, argument, names.c_str());
                return false;
            }
            std::visit(
                [&](auto field) {
                    using setting = std::remove_reference_t<decltype(settings.*field)>;
                    if constexpr (std::is_enum_v<setting>) {
                        settings.*field = static_cast<setting>(number);
                    }
                },
                row.field);
            return true;
        }
        case option_kind::number: {
            long count = whole_number(value);
            if (count == 0) {
                say(msg::option_needs_count, argument, std::string(row.name).c_str());
                return false;
            }
            settings.*std::get<long run_settings::*>(row.field) = count;
            return true;
        }
        case option_kind::first_day:
        case option_kind::last_day: {
            calendar_date first{};
            calendar_date last{};
            if (!read_option_date(value, first, last)) {
                say(msg::not_a_date, argument);
                return false;
            }
            period& dates = settings.*std::get<period run_settings::*>(row.field);
            if (row.kind == option_kind::first_day) {
                dates = {true, first, dates.has_to, dates.to};
            } else {
                dates = {dates.has_from, dates.from, true, last};
            }
            return true;
        }
    }
    return false;
}

// `value` is what follows "=", or the next argument (--from 1991), or nullptr.
bool take_option(const option_row& row, const char* argument, const char* value, run_settings& settings) {
    if (row.kind == option_kind::word) {
        if (value != nullptr) {
            say(msg::option_takes_no_value, argument);
            return false;
        }
        settings.*std::get<bool run_settings::*>(row.field) = true;
        return true;
    }
    if (value == nullptr || *value == '\0') {
        std::string name(row.name);
        std::string example(row.values.substr(0, row.values.find('|')));
        say(msg::option_needs_value, name.c_str(), name.c_str(), example.c_str());
        return false;
    }
    return take_value(row, argument, value, settings);
}

// After the last argument, when every option was taken: a --from after --to is refused.
bool period_accepted(const period& dates) {
    if (dates.has_from && dates.has_to && dates.to < dates.from) {
        say(msg::from_after_to, iso_date(dates.from).c_str(), iso_date(dates.to).c_str());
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
    withheld.clear();
    bool accepted = true;
    for (int i = 1; i < argument_count; ++i) {
        const char* argument = arguments[i];
        if (const option_row* row = find_option(argument)) {
            const char* value = nullptr;
            if (argument[row->name.size()] == '=') {
                value = argument + row->name.size() + 1;
            } else if (row->kind != option_kind::word && i + 1 < argument_count && takes_as_value(arguments[i + 1])) {
                value = arguments[++i];
            }
            accepted = take_option(*row, argument, value, settings) && accepted;
        } else if (std::ranges::find(help_forms, argument) != std::end(help_forms)) {
            settings.show_help = true;
        } else if (looks_like_option(argument)) {
            say(msg::unknown_option, argument, nearest_option(argument).c_str());
            accepted = false;
        } else {
            take_switch(argument, settings);
        }
    }
    accepted = period_accepted(settings.dates) && accepted;
    if (settings.show_help || settings.show_version) {
        bool help = settings.show_help;
        bool version = settings.show_version;
        release_settings(settings);
        settings.show_help = help;
        settings.show_version = !help && version;
        accepted = true;
    } else {
        print_error("%s", withheld.c_str());
    }
    withheld = std::string();
    return accepted;
}

void release_settings(run_settings& settings) {
    for (const switch_row& row : switch_table) {
        if (row.path != nullptr) {
            release_memory(settings.*row.path);
            settings.*row.path = nullptr;
        }
    }
    for (const option_row& row : option_table) {
        if (const auto* text = std::get_if<char * run_settings::*>(&row.field)) {
            release_memory(settings.**text);
            settings.** text = nullptr;
        }
    }
    settings = run_settings{};
}

void print_usage() {
    print_out("%s", msg::usage_switches);
    for (const option_row& row : option_table) {
        std::string form(row.name);
        if (row.kind != option_kind::word) {
            form += "=" + std::string(row.values);
        }
        print_out("  %-23s %.*s\n", form.c_str(), static_cast<int>(row.help.size()), row.help.data());
    }
    print_out("%s", msg::usage_end);
}

}  // namespace korven
