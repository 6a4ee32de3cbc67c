/*
 * Walks the arguments from left to right, offers each to the long options first, and looks up the
 * rest by their second character in a table whose rows name the path and flags to set. Results
 * gather in the shared run_settings, which owns its copied paths until reset_run_settings. An
 * argument that matches no row changes no setting and does not end the loop.
 */
#include "run/settings.h"

#include <cstring>

#include "base/files.h"
#include "base/memory.h"
#include "base/messages.h"
#include "run/options.h"

namespace korven {

switch_settings run_settings{};

namespace {

// One bit each, so a row can combine them: manual_flag | split_flag is 3 and sets both.
enum switch_flag : unsigned { no_flag = 0, split_flag = 1, manual_flag = 2, memory_flag = 4 };

struct switch_row {
    unsigned char key;             // the second character of the argument, matched byte for byte
    char* switch_settings::*path;  // the path it sets, or nullptr for a switch without a value
    unsigned flags;                // the flags it sets
};

// One row per accepted key; a new switch is one more row.
constexpr switch_row switch_table[] = {
    {'u', &switch_settings::log_path, no_flag},
    {'U', &switch_settings::log_path, no_flag},
    {'d', &switch_settings::removed_path, split_flag},
    {'D', &switch_settings::removed_path, split_flag},
    {'p', &switch_settings::kept_path, split_flag},
    {'P', &switch_settings::kept_path, split_flag},
    {'t', &switch_settings::call_list_path, no_flag},
    {'T', &switch_settings::call_list_path, no_flag},
    {'s', &switch_settings::statistics_path, no_flag},
    {'S', &switch_settings::statistics_path, no_flag},
    {'$', &switch_settings::tariff_path, no_flag},
    {0x9C, &switch_settings::tariff_path, no_flag},  // the pound sign of code page 437
    {'m', nullptr, manual_flag | split_flag},
    {'M', nullptr, manual_flag | split_flag},
    {'x', nullptr, memory_flag},
};

const switch_row* find_switch(const char* argument) {
    // An empty argument ends at index 0, so reading its second character would pass the
    // terminator.
    if (argument[0] == '\0') {
        return nullptr;
    }
    // Unsigned, so that a byte such as 0x9C compares as 156 even where char is signed.
    auto key = static_cast<unsigned char>(argument[1]);
    for (const switch_row& row : switch_table) {
        if (row.key == key && key != '\0') {
            return &row;
        }
    }
    return nullptr;
}

// The last path given wins, but flags only accumulate: no later switch turns one off.
void apply_switch(const switch_row& row, const char* argument) {
    if (row.path != nullptr) {
        char*& path = run_settings.*row.path;
        release_memory(path);
        path = switch_value(argument);
    }
    run_settings.split_enabled |= (row.flags & split_flag) != 0;
    run_settings.manual_mode |= (row.flags & manual_flag) != 0;
    run_settings.memory_report |= (row.flags & memory_flag) != 0;
}

}  // namespace

char* switch_value(const char* argument) {
    std::size_t length = std::strlen(argument);
    // A one-character argument has its terminator at index 1, so argument + 2 is used only when
    // the length exceeds 2.
    return _dup_chaine(length > 2 ? argument + 2 : "");
}

void parse_switches(int argument_count, const char* const* arguments) {
    run_settings.split_enabled = false;
    run_settings.manual_mode = false;
    for (int i = 1; i < argument_count; ++i) {
        if (take_long_option(arguments[i])) {
            continue;
        }
        char* argument = _dup_chaine(arguments[i]);
        if (argument == nullptr) {
            continue;
        }
        // The message does not end the handling: "-Ulog.txt" is reported and still sets the log
        // path, since the lookup ignores the first character.
        if (argument[0] != '/') {
            print_error(msg::not_a_command, argument);
        }
        if (const switch_row* row = find_switch(argument)) {
            apply_switch(*row, argument);
        }
        // Safe to release here, because a stored path is a separate copy made by switch_value.
        release_memory(argument);
    }
}

// The paths are released before the record is cleared, as clearing drops the only pointers to
// them.
void reset_run_settings() {
    release_memory(run_settings.log_path);
    release_memory(run_settings.call_list_path);
    release_memory(run_settings.kept_path);
    release_memory(run_settings.removed_path);
    release_memory(run_settings.statistics_path);
    release_memory(run_settings.tariff_path);
    run_settings = switch_settings{};
}

}  // namespace korven
