#include "support/whole_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/run.h"

namespace fs = std::filesystem;

namespace korven::testing_support {

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Points a standard stream at a file for the length of a run.
class redirected {
public:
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
    static int runs = 0;
    fs::path root =
        fs::temp_directory_path() / ("korven-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    fs::path folder = root / "work";
    fs::remove_all(root);
    fs::create_directories(folder);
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
    std::fflush(stdout);
    std::fflush(stderr);
    {
        redirected in(STDIN_FILENO, root / "stdin", O_RDONLY);
        redirected out(STDOUT_FILENO, root / "stdout", O_WRONLY | O_CREAT | O_TRUNC);
        redirected err(STDERR_FILENO, root / "stderr", O_WRONLY | O_CREAT | O_TRUNC);
        status = run(static_cast<int>(argv.size()), argv.data()) & 0xFF;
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
    fs::remove_all(root);
    return result;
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
