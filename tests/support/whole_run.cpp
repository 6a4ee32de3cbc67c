/*
 * Runs the program as a function call, with the process's working directory and its three standard
 * descriptors swapped for the length of that call. Inputs go into a work folder, the stream files
 * sit beside it, and both are read back once the descriptors are restored. The two text helpers
 * prepare expected and actual file contents for comparison. The swapped state belongs to the whole
 * process, so runs must not overlap.
 */
#include "support/whole_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "run/run.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace korven::testing_support {

namespace {

// Points a standard stream at a file for the length of a run.
class redirected {
public:
    // The duplicate keeps the original target open, so the destructor can put it back on the same
    // descriptor number.
    redirected(int stream, const fs::path& path, int flags) : stream_(stream), saved_(dup(stream)) {
        int fd = open(path.string().c_str(), flags, 0644);
        dup2(fd, stream_);
        close(fd);
    }
    ~redirected() {
        dup2(saved_, stream_);
        close(saved_);
    }
    redirected(const redirected&) = delete;
    redirected& operator=(const redirected&) = delete;

private:
    int stream_;
    int saved_;
};

}  // namespace

run_result run_korven(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& inputs,
                      const std::string& input) {
    // The stream files stay in the root, outside the work folder, so they never appear among the
    // result's files.
    scratch_folder root("run");
    fs::path folder = root / "work";
    fs::create_directory(folder);
    for (const auto& [name, bytes] : inputs) {
        write_file(folder / name, bytes);
    }
    write_file(root / "stdin", input);

    std::vector<const char*> argv{"korven"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    fs::path before = fs::current_path();
    fs::current_path(folder);
    int status;
    // Text the test had already buffered would otherwise be flushed into the captured files.
    std::fflush(stdout);
    std::fflush(stderr);
    {
        redirected in(STDIN_FILENO, root / "stdin", O_RDONLY);
        redirected out(STDOUT_FILENO, root / "stdout", O_WRONLY | O_CREAT | O_TRUNC);
        redirected err(STDERR_FILENO, root / "stderr", O_WRONLY | O_CREAT | O_TRUNC);
        // A process reports only the low eight bits, so a return of -1 becomes 255.
        status = run(static_cast<int>(argv.size()), argv.data()) & 0xFF;
        // This must come before the block ends: text still buffered would otherwise reach the
        // restored streams and be missing from the result.
        std::fflush(stdout);
        std::fflush(stderr);
    }
    fs::current_path(before);

    run_result result{status, read_file(root / "stdout"), read_file(root / "stderr"), {}};
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            result.files[entry.path().filename().string()] = read_file(entry.path());
        }
    }
    return result;
}

std::map<std::string, std::string> without_time_written(std::map<std::string, std::string> files) {
    static const std::regex written(R"( on \d{4}-\d\d-\d\d \d\d:\d\d from the usage log )");
    for (auto& [name, bytes] : files) {
        // Only the first match in each file is replaced; a second one would keep its time.
        bytes = std::regex_replace(bytes, written, " on (the time written) from the usage log ",
                                   std::regex_constants::format_first_only);
    }
    return files;
}

std::string crlf(const std::string& text) {
    std::string converted;
    for (char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

}  // namespace korven::testing_support
