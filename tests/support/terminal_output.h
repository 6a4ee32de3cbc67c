// Runs the real program with its output on a pseudo-terminal, to see what a user's terminal shows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace korven::testing_support {

/// Runs the program in `folder` with its standard output and error on a new pseudo-terminal and its
/// standard input from /dev/null, and waits for its end. `out` holds what the terminal showed of both
/// streams (each line feed as CR LF, as a terminal shows it); `err` stays empty.
program_outcome run_on_terminal(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

}  // namespace korven::testing_support
