// Runs the real program on every case folder and compares every byte it produced.
//
// A case folder holds: `args` (one argument per line, optional), `stdin` (optional), `in/`
// (files laid into an empty scratch folder, the run's current directory), and `expected/`
// with `status`, `stdout`, `stderr` and `files/` (every file the run creates or changes).
// With --launcher=PROGRAM the program is run by that one (wine, for korven.exe).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path program;
std::string launcher;  // the program that runs `program`, or empty
fs::path scratch_root;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> read_arguments(const fs::path& path) {
    std::vector<std::string> arguments;
    if (!fs::exists(path)) {
        return arguments;
    }
    std::istringstream lines(read_file(path));
    for (std::string line; std::getline(lines, line);) {
        arguments.push_back(line);
    }
    return arguments;
}

// Every regular file below `folder`, by its path relative to it.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
        }
    }
    return files;
}

struct outcome {
    int status;
    std::string out;
    std::string err;
};

outcome run_program(const fs::path& folder, const std::vector<std::string>& arguments, const fs::path& input) {
    fs::path out_path = folder.parent_path() / (folder.filename().string() + ".stdout");
    fs::path err_path = folder.parent_path() / (folder.filename().string() + ".stderr");
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(120);
        }
        int in = open(fs::exists(input) ? input.c_str() : "/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) {
            _exit(121);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        std::string name = program.string();
        if (!launcher.empty()) {
            argv.push_back(launcher.data());
        }
        argv.push_back(name.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(122);
    }
    int status = 0;
    waitpid(child, &status, 0);
    outcome result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(out_path),
                   read_file(err_path)};
    fs::remove(out_path);
    fs::remove(err_path);
    return result;
}

class case_test : public testing::Test {
public:
    explicit case_test(fs::path folder) : case_folder(std::move(folder)) {}

    void TestBody() override {
        fs::path scratch = scratch_root / case_folder.filename();
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        if (fs::exists(case_folder / "in")) {
            fs::copy(case_folder / "in", scratch, fs::copy_options::recursive);
        }
        outcome got = run_program(scratch, read_arguments(case_folder / "args"), case_folder / "stdin");
        fs::path expected = case_folder / "expected";
        EXPECT_EQ(std::to_string(got.status) + "\n", read_file(expected / "status"));
        EXPECT_EQ(read_file(expected / "stdout"), got.out) << "standard output";
        EXPECT_EQ(read_file(expected / "stderr"), got.err) << "standard error";

        std::map<std::string, std::string> inputs = files_below(case_folder / "in");
        std::map<std::string, std::string> wanted = files_below(expected / "files");
        std::map<std::string, std::string> found = files_below(scratch);
        for (const auto& [name, bytes] : wanted) {
            ASSERT_TRUE(found.count(name)) << "missing file " << name;
            EXPECT_EQ(bytes, found[name]) << "file " << name;
        }
        for (const auto& [name, bytes] : found) {
            if (!wanted.contains(name)) {
                ASSERT_TRUE(inputs.count(name)) << "unexpected file " << name;
                EXPECT_EQ(inputs[name], bytes) << "input file changed: " << name;
            }
        }
        if (!HasFailure()) {
            fs::remove_all(scratch);
        }
    }

private:
    fs::path case_folder;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    constexpr std::string_view launcher_option = "--launcher=";
    if (argc == 4 && std::string_view(argv[1]).starts_with(launcher_option)) {
        launcher = argv[1] + launcher_option.size();
        --argc;
        ++argv;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s [--launcher=PROGRAM] PROGRAM CASES_FOLDER\n", argv[0]);
        return 2;
    }
    program = fs::absolute(argv[1]);
    fs::path cases = fs::absolute(argv[2]);
    scratch_root = fs::temp_directory_path() / ("korven-e2e-" + std::to_string(getpid()));
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(cases)) {
        if (entry.is_directory()) {
            folders.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        testing::RegisterTest("EndToEnd", folder.filename().c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [folder]() -> testing::Test* { return new case_test(folder); });
    }
    int result = RUN_ALL_TESTS();
    if (result == 0) {
        std::error_code ignored;
        fs::remove_all(scratch_root, ignored);
    }
    return result;
}
