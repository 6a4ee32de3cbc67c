// Drives whole runs of the program inside the test process, in a scratch folder.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace korven::testing_support {

struct run_result {
    int status;                                // what run() returned, as the process would report it
    std::string out;                           // the standard output stream
    std::string err;                           // the standard error stream
    std::map<std::string, std::string> files;  // every file in the folder afterwards, by name
};

/// Lays `inputs` into a fresh scratch folder, runs the program there with `arguments` and
/// `input` as its standard input, and collects what it printed and wrote.
run_result run_korven(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& inputs,
                      const std::string& input = "");

/// The text with a carriage return before every line feed, as the program writes files.
std::string crlf(const std::string& text);

/// The files with the minute each page says it was written at ("on YYYY-MM-DD HH:MM from") blanked, so
/// that two runs a minute apart compare equal.
std::map<std::string, std::string> without_time_written(std::map<std::string, std::string> files);

}  // namespace korven::testing_support
