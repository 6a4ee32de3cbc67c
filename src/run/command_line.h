// The command line: every switch and long option read, in one loop over the arguments, into the one
// record of settings that the run hands down, each part taking what it needs.
#pragma once

#include "report/settings.h"

namespace korven {

/// Reads the arguments after the program's name into `settings`, which starts empty: a long option
/// (GNU form, --name, --name=value, or --name value where the value begins with neither "/" nor "-")
/// stores its value or is refused with a message naming it; two hyphens and a letter that name no
/// option are refused with the nearest option; every other argument goes to the switch table as it
/// always has. A help form or --version anywhere sets its flag alone, with nothing else read or said.
/// False when an option was refused or --from lies after --to: the run must stop, with status 2,
/// before anything is read or written.
bool read_command_line(int argument_count, const char* const* arguments, run_settings& settings);
/// The characters of a switch argument after its first two, as a new text (nullptr when out of memory).
char* switch_value(const char* argument);
/// Releases the paths and clears every setting.
void release_settings(run_settings& settings);
/// Prints the usage on the standard output: the switches, then a line for each row of the option table.
void print_usage();

}  // namespace korven
