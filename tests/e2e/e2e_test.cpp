// Runs the real program on every case folder and compares every byte it produced.
//
// A case folder holds: `args` (one argument per line, optional), `stdin` (optional), `in/`
// (files laid into an empty scratch folder, the run's current directory), and `expected/`
// with `status`, `stdout`, `stderr` and `files/` (every file the run creates or changes).
// With --launcher=PROGRAM the program is run by that one (wine, for korven.exe).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace {

using korven::testing_support::program_call;
using korven::testing_support::read_file;

// The words that start the program under test, a launcher first if there is one, before a case's arguments.
std::vector<std::string> program;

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

class case_test : public testing::Test {
public:
    explicit case_test(fs::path folder) : case_folder(std::move(folder)) {}

    void TestBody() override {
        korven::testing_support::scratch_folder scratch("e2e-" + case_folder.filename().string());
        if (fs::exists(case_folder / "in")) {
            fs::copy(case_folder / "in", scratch.path(), fs::copy_options::recursive);
        }
        program_call call{read_arguments(case_folder / "args"), read_file(case_folder / "stdin"), {}};
        call.program = program;
        auto got = korven::testing_support::run_program(scratch.path(), call);
        fs::path expected = case_folder / "expected";
        EXPECT_EQ(std::to_string(got.status) + "\n", read_file(expected / "status"));
        EXPECT_EQ(read_file(expected / "stdout"), got.out) << "standard output";
        EXPECT_EQ(read_file(expected / "stderr"), got.err) << "standard error";

        std::map<std::string, std::string> inputs = files_below(case_folder / "in");
        std::map<std::string, std::string> wanted = files_below(expected / "files");
        std::map<std::string, std::string> found = files_below(scratch.path());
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
        if (HasFailure()) {
            scratch.keep();
            std::fprintf(stderr, "the run's folder is kept: %s\n", scratch.path().c_str());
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
        program.emplace_back(argv[1] + launcher_option.size());
        --argc;
        ++argv;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s [--launcher=PROGRAM] PROGRAM CASES_FOLDER\n", argv[0]);
        return 2;
    }
    program.push_back(fs::absolute(argv[1]).string());
    fs::path cases = fs::absolute(argv[2]);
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
    return RUN_ALL_TESTS();
}
