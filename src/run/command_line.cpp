#include "run/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/files.h"
#include "base/losses.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/platform.h"
#include "base/text.h"

namespace korven {

namespace {

// What the command line has to say, withheld until its end: asked for the usage or the version, the
// program does that alone and says nothing else.
std::string withheld;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list arguments;
    va_list again;
    va_start(arguments, format);
    va_copy(again, arguments);
    std::string line(static_cast<std::size_t>(std::max(0, std::vsnprintf(nullptr, 0, format, arguments))), '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    va_end(arguments);
    withheld += line;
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
    each,       // =TEXT, which may be given again: every value is kept, in order
};

using enum option_kind;

using option_field = std::variant<bool run_settings::*, char * run_settings::*, long run_settings::*,
                                  period run_settings::*, html_calls_rule run_settings::*, csv_dialect run_settings::*,
                                  system_order run_settings::*, std::vector<std::string> run_settings::*>;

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
    {"--from", first_day, &run_settings::dates, "DATE",
     "only the calls from this day (YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY)"},
    {"--to", last_day, &run_settings::dates, "DATE", "only the calls up to this day"},
    {"--monthly", word, &run_settings::monthly, "", "the totals month by month after the run"},
    {"--csv", file, &run_settings::csv_path, "FILE", "one row per call, for spreadsheets (- for standard output)"},
    {"--transfers", file, &run_settings::transfers_path, "FILE", "one row per file transfer (- for standard output)"},
    {"--html", file, &run_settings::html_path, "FILE", "a web page with the calls and charts (- for standard output)"},
    {"--html-calls", choice, &run_settings::html_calls, "all|none",
     "every call on the page, or none (default: all up to 2,000)"},
    {"--currency", text, &run_settings::currency, "TEXT", "the currency shown with every cost of the page"},
    {"--check-tariffs", word, &run_settings::check_tariffs, "", "only say how the tariff file reads"},
    {"--tariffs", file, &run_settings::tariff_path, "FILE", "the tariff file, as /$FILE"},
    {"--summary", word, &run_settings::summary, "", "the summary of the run on standard error, even off a terminal"},
    {"--help", word, &run_settings::show_help, "", "this text (also -h and /?)"},
    {"--version", word, &run_settings::show_version, "", "the version"},
    {"--csv-dialect", choice, &run_settings::dialect, "rfc4180|spreadsheet|spreadsheet-semicolon",
     "how the CSV files are written"},
    {"--systems", file, &run_settings::systems_path, "FILE", "one row per system, for spreadsheets"},
    {"--json", file, &run_settings::json_path, "FILE", "the whole run as one JSON document"},
    {"--yearly", word, &run_settings::yearly, "", "the totals year by year after the run"},
    {"--top", number, &run_settings::top_count, "N",
     "the N systems of most cost and of most online time after the run"},
    {"--sort", choice, &run_settings::order, "cost|time|calls|name", "the order of --systems and --top"},
    {"--skip-repeats", word, &run_settings::skip_repeats, "", "leave out every call that repeats an earlier one"},
    {"--hangup-ends-call", word, &run_settings::hangup_ends_call, "",
     "a hang-up line completes the call, for logs without online-time lines"},
    {"--no-write", word, &run_settings::no_write, "", "read the log and print what is asked, but write no file"},
    {"--system", each, &run_settings::system_filters, "TEXT", "only the calls of systems whose name holds TEXT"},
    {"--number", each, &run_settings::number_filters, "PREFIX", "only the calls of numbers that begin with PREFIX"},
    {"--log", each, &run_settings::logs, "FILE", "the usage log instead of /U, - for standard input; again for more"},
    {"--daily", word, &run_settings::daily, "", "the totals day by day after the run"},
    {"--weekly", word, &run_settings::weekly, "", "the totals week by week after the run"},
    {"--hours", word, &run_settings::hours, "", "the calls and online time by weekday and hour after the run"},
    {"--per-year", word, &run_settings::per_year, "", "--top and --systems one block a year"},
    {"--tables", file, &run_settings::tables_path, "FILE", "the tables asked for as CSV, or JSON for FILE.json"},
    {"--decimal-comma", word, &run_settings::decimal_comma, "", "a decimal comma in the page and the summary: 12,20"},
};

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

// The place of the value among the choices of the row, from 1; 0 for none of them.
int choice_number(std::string_view values, std::string_view value) {
    std::string all = "|" + std::string(values) + "|";
    std::size_t at =
        value.find('|') == std::string_view::npos ? all.find("|" + std::string(value) + "|") : std::string::npos;
    return at == std::string::npos
               ? 0
               : static_cast<int>(std::count(all.begin(), all.begin() + static_cast<long>(at), '|')) + 1;
}

// Digits only, from 1 to a million (more systems than any log holds); 0 for anything else.
long whole_number(std::string_view value) {
    constexpr long largest_count = 1000000;
    value.remove_prefix(std::min(value.find_first_not_of('0'), value.size()));
    bool digits = value.size() <= 7 && std::all_of(value.begin(), value.end(), is_digit);
    long count = digits ? std::strtol(std::string(value).c_str(), nullptr, 10) : 0;
    return count <= largest_count ? count : 0;
}

// `value` is what follows "=", or the next argument (--from 1991), or nullptr; false after the message
// when the option is refused.
bool take_option(const option_row& row, const char* argument, const char* value, run_settings& settings) {
    if (row.kind == word) {
        if (value != nullptr) {
            say(msg::option_takes_no_value, argument);
            return false;
        }
        settings.*std::get<bool run_settings::*>(row.field) = true;
        return true;
    }
    std::string name(row.name);
    if (value == nullptr || *value == '\0') {
        say(msg::option_needs_value, name.c_str(), name.c_str(),
            std::string(row.values.substr(0, row.values.find('|'))).c_str());
        return false;
    }
    std::string_view given(value);
    switch (row.kind) {
        case word: break;
        case each:
            (settings.*std::get<std::vector<std::string> run_settings::*>(row.field)).emplace_back(value);
            return true;
        case text:
            if (given.size() > longest_currency || std::any_of(given.begin(), given.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                })) {
                say(msg::currency_too_long, value, static_cast<int>(longest_currency));
                return false;
            }
            [[fallthrough]];
        case file: {
            char*& path = settings.*std::get<char * run_settings::*>(row.field);
            release_memory(path);
            path = copy_of_path(value);
            return true;
        }
        case choice: {
            int number = choice_number(row.values, given);
            if (number == 0) {
                say(msg::option_needs_choice, argument, std::string(row.values).c_str());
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
        case number: {
            long count = whole_number(value);
            if (count == 0) {
                say(msg::option_needs_count, argument, name.c_str());
                return false;
            }
            settings.*std::get<long run_settings::*>(row.field) = count;
            return true;
        }
        case first_day:
        case last_day: {
            calendar_date first{};
            calendar_date last{};
            if (!read_option_date(value, first, last)) {
                say(msg::not_a_date, argument);
                return false;
            }
            period& dates = settings.*std::get<period run_settings::*>(row.field);
            dates = row.kind == first_day ? period{true, first, dates.has_to, dates.to}
                                          : period{dates.has_from, dates.from, true, last};
            return true;
        }
    }
    return false;
}

// Options that need one another, or exclude a switch; false after the message when they do not agree.
bool options_agree(const run_settings& settings) {
    bool agree = true;
    auto refuse = [&](bool refused, const char* why) {
        if (refused) {
            say(msg::option_conflict, why);
            agree = false;
        }
    };
    refuse(settings.log_path != nullptr && !settings.logs.empty(), "--log: /U names the usage log too");
    refuse(settings.logs.size() > most_usage_logs, "--log: a run reads at most 64 logs");
    refuse(settings.per_year && settings.top_count == 0 && settings.systems_path == nullptr,
           "--per-year: it needs --top or --systems");
    refuse(settings.tables_path != nullptr &&
               !(settings.monthly || settings.yearly || settings.daily || settings.weekly || settings.hours),
           "--tables: it needs --monthly, --yearly, --daily, --weekly or --hours");
    return agree;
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
            } else if (row->kind != word && i + 1 < argument_count && takes_as_value(arguments[i + 1])) {
                value = arguments[++i];
            }
            accepted = take_option(*row, argument, value, settings) && accepted;
        } else if (std::string_view(argument) == "-h" || std::string_view(argument) == "/?") {
            settings.show_help = true;
        } else if (looks_like_option(argument)) {
            say(msg::unknown_option, argument, nearest_option(argument).c_str());
            accepted = false;
        } else {
            take_switch(argument, settings);
        }
    }
    const period& dates = settings.dates;
    if (dates.has_from && dates.has_to && dates.to < dates.from) {
        say(msg::from_after_to, iso_date(dates.from).c_str(), iso_date(dates.to).c_str());
        accepted = false;
    }
    accepted = options_agree(settings) && accepted;
    if (!settings.logs.empty() && settings.log_path == nullptr) {
        settings.log_path = copy_of_path(settings.logs.front().c_str());  // the log that the page and JSON name
    }
    if (settings.show_help || settings.show_version) {
        run_settings asked{};
        asked.show_help = settings.show_help;
        asked.show_version = !settings.show_help;
        release_settings(settings);
        settings = asked;
        return true;
    }
    print_error("%s", withheld.c_str());
    return accepted;
}

void release_settings(run_settings& settings) {
    // A path that two rows set (/$ and --tariffs) is released once: it is nullptr the second time.
    for (const switch_row& row : switch_table) {
        if (row.path != nullptr) {
            release_memory(std::exchange(settings.*row.path, nullptr));
        }
    }
    for (const option_row& row : option_table) {
        if (const auto* path = std::get_if<char * run_settings::*>(&row.field)) {
            release_memory(std::exchange(settings.**path, nullptr));
        }
    }
    settings = run_settings{};
}

void print_usage() {
    print_out("%s", msg::usage_switches);
    for (const option_row& row : option_table) {
        std::string form(row.name);
        if (row.kind != word) {
            form += "=" + std::string(row.values);
        }
        print_out("  %-23s %.*s\n", form.c_str(), static_cast<int>(row.help.size()), row.help.data());
    }
    print_out("%s", msg::usage_end);
}

}  // namespace korven
