// Runs the real program as a process of its own, in a folder, with control over its descriptors.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korven::testing_support {

struct program_outcome {
    int status;       // the exit status, or 128 + the signal that ended it
    std::string out;  // the standard output stream
    std::string err;  // the standard error stream
};

struct program_call {
    std::vector<std::string> arguments{};  // after the program's name
    std::string input{};                   // the standard input stream
    std::vector<int> closed{};             // standard descriptors closed before the program starts
    bool out_to_pipe = false;              // the standard output is a pipe (read into `out`), not a file
    std::string out_file{};                // when not empty, the standard output is this file, opened for
                                           // appending as `>>` opens it, and `out` stays empty
    long file_size_limit = -1;             // bytes a file may grow to, writes beyond failing; -1 for no limit
    long address_space_limit = -1;         // bytes of memory the program may map; -1 for no limit
    int user = -1;                         // the user and group the program runs as; -1 for this one
    std::vector<int> ignored{};            // signals the program starts with ignored, as under nohup
    // The words that start the program, before the arguments: a launcher and its words may come
    // before the program's path, the first word is looked up in PATH. Empty for the program built
    // beside the tests.
    std::vector<std::string> program{};
};

/// Runs the program in `folder` and waits for its end.
program_outcome run_program(const std::filesystem::path& folder, const program_call& call);

/// Starts the program in `folder` without waiting (a process number above 0, or an exception when none
/// can be made); its streams go to files beside the folder (the
/// standard output to `call.out_file` when given; `out_to_pipe` is for run_program).
pid_t start_program(const std::filesystem::path& folder, const program_call& call);
/// Waits for a program that start_program started and collects what it printed.
program_outcome wait_for_program(const std::filesystem::path& folder, pid_t child);

/// Runs the program in `folder` with its standard output and error on a new pseudo-terminal and its
/// standard input from /dev/null (`call.input`, `closed` and the limits are not used), and waits for
/// its end. `out` holds what the terminal showed of both streams (each line feed as CR LF, as a
/// terminal shows it); `err` stays empty.
program_outcome run_on_terminal(const std::filesystem::path& folder, const program_call& call);

/// Every regular file of the folder, by name, with its bytes.
std::vector<std::pair<std::string, std::string>> folder_files(const std::filesystem::path& folder);

}  // namespace korven::testing_support
