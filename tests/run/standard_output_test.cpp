// A report written through the program's own standard output: a file the shell opened, or a pipe.
// The data stays clean, and a standard output that cannot take a table of the run is no success.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/usage_log.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace korven {
namespace {

using testing_support::program_call;
using testing_support::read_file;
using testing_support::run_program;

const std::string& log_text = testing_support::one_call_log;
// The 600 seconds are the same time as 00:10:00, and the cost is zero because the folder has no
// tariff file. The system name keeps the blank that follows the comma.
const std::string csv_rows =
    "date,time,phone,system,online seconds,online,cost,downloads,uploads\r\n"
    "1991-11-14,19:03:40,020-6241187, Harbour Lights BBS,600,00:10:00,0.00,0,0\r\n";
// Lines here begin with their line break, so the last one ends without any. The name is cut to fit
// its column.
const std::string call_list =
    "\r\n    Date:    Time             Phone              Name   Online  ~~$"
    "\r\n91-11-14 19:03:40       020-6241187  Harbour Lights B 00:10:00   0.00";
// One call makes the month row and the total row equal. The text starts with Done because both go
// to the same stream.
const std::string month_table =
    "\nDone\n"
    "\nMonth     Calls       Online          Cost Downloads Uploads"
    "\n1991-11       1     00:10:00          0.00         0       0"
    "\nTotal         1     00:10:00          0.00         0       0\n";
const std::string no_tariffs =
    "\nCannot open default KORVEN.PAY\nNever mind, prices calculated will be all zero"
    "\nThink of using the example KORVEN.PAY or read documentation\n         which shows you how to build one !\n";

// What the program wrote into the pipe of its standard output, and how it ended.
struct piped {
    // The exit status, or 128 plus the signal number if a signal ended the program: signal 11
    // gives 139.
    int status;
    std::string out;
};

class StandardOutput : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        testing_support::write_file(folder / "TELIX.USE", log_text);
    }

    // Sets the arguments alone; the rest of the call keeps its defaults.
    static program_call with(const std::vector<std::string>& arguments) {
        program_call call;
        call.arguments = arguments;
        return call;
    }

    // The program with its standard output into a pipe, its standard error into /dev/null.
    piped through_pipe(const std::vector<std::string>& arguments) const {
        int ends[2];
        EXPECT_EQ(0, pipe(ends));
        pid_t child = fork();
        if (child == 0) {
            // The const_cast is there for the signature of execv, which does not change the
            // strings. The first entry is also the path that is run, after the change of folder,
            // so it has to hold from there too.
            std::vector<char*> argv{const_cast<char*>(KORVEN_BINARY)};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            // Opened for both directions, as it serves as standard error and as a standard input
            // that is at its end at once.
            int quiet = open("/dev/null", O_RDWR);
            dup2(ends[1], STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            dup2(quiet, STDIN_FILENO);
            close(ends[0]);
            if (chdir(folder.c_str()) != 0) {
                // _exit leaves out the exit handlers and stdio buffers copied from the test
                // process. The codes 120 and 121 tell a failed folder change from a failed start.
                _exit(120);
            }
            execv(argv[0], argv.data());
            _exit(121);
        }
        // The parent must drop its own write end, or the read loop below would never see the end
        // of the pipe.
        close(ends[1]);
        std::string out;
        char buffer[4096];
        // The pipe is emptied before the wait; a child blocked on a full pipe would never end, and
        // both sides would hang.
        for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(got));
        }
        close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out};
    }

    // The exit status of the program with its standard output on `path`, its standard error quiet.
    int status_with_output_to(const char* path, const std::vector<std::string>& arguments) const {
        pid_t child = fork();
        if (child == 0) {
            std::vector<char*> argv{const_cast<char*>(KORVEN_BINARY)};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            // Nothing is created here, so the path must exist already. It is opened before the
            // folder change and therefore counts from the folder of the test process.
            int out = open(path, O_WRONLY);
            int quiet = open("/dev/null", O_RDWR);
            dup2(out, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            if (chdir(folder.c_str()) != 0) {
                _exit(120);
            }
            execv(argv[0], argv.data());
            _exit(121);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Declared before folder, whose initial value is built from it; members are initialised in the
    // order of declaration.
    testing_support::scratch_folder scratch{"stdout"};
    fs::path folder = scratch / "work";
};

TEST_F(StandardOutput, AReportGoesThroughItAloneAndTheRestToStandardError) {
    // A lone hyphen, attached or as the next argument, means standard output, and so do device
    // paths that lead to it. Done and the month table then move to standard error, so that the
    // report has the stream to itself.
    struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--csv=-", "--monthly"}, csv_rows},
        {{"--csv", "-", "--monthly"}, csv_rows},
        {{"/T/dev/stdout", "--monthly"}, call_list},
        {{"/T/proc/self/fd/1", "--monthly"}, call_list},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        auto outcome = run_program(folder, with(c.arguments));  // the standard output is a file here
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ(c.out, outcome.out);
        EXPECT_EQ(no_tariffs + month_table, outcome.err);
        // The same arguments once more with a pipe, which has no position to seek to and nothing
        // to truncate.
        auto through = through_pipe(c.arguments);
        EXPECT_EQ(0, through.status);
        EXPECT_EQ(c.out, through.out);
    }
    // The hyphen must not have been taken as a file name.
    EXPECT_FALSE(fs::exists(folder / "-"));
}

TEST_F(StandardOutput, AFileOpenedForAppendingKeepsWhatItHeld) {
    // The file lies beside the work folder. With O_APPEND every write goes to its end, so "old"
    // would be lost only if the program truncated the file or opened it anew for overwriting.
    int out = open((folder.parent_path() / "appended").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(3, write(out, "old", 3));
    pid_t child = fork();
    if (child == 0) {
        int quiet = open("/dev/null", O_RDWR);
        dup2(out, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) {
            _exit(120);
        }
        // The null that ends a variable argument list needs the cast to be passed as a pointer.
        execl(KORVEN_BINARY, "korven", "--csv=-", static_cast<char*>(nullptr));
        _exit(121);
    }
    close(out);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ("old" + csv_rows, read_file(folder.parent_path() / "appended"));
}

TEST_F(StandardOutput, ATableItCannotTakeIsNoSuccess) {
    // Writes to /dev/full fail as on a full disk; systems without the device skip the test.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Without a table of its own the run is as it always was, whatever became of Done.
    EXPECT_EQ(0, status_with_output_to("/dev/full", {}));
    // A table that was asked for and lost makes the status 1. The last check runs --monthly on
    // /dev/null, which takes everything, to show that the option itself is not the cause.
    EXPECT_EQ(1, status_with_output_to("/dev/full", {"--monthly"}));
    EXPECT_EQ(1, status_with_output_to("/dev/full", {"--check-tariffs"}));
    EXPECT_EQ(0, status_with_output_to("/dev/null", {"--monthly"}));
}

TEST_F(StandardOutput, AFileOfAnOptionThatCannotBeWrittenSaysWhy) {
    fs::create_directory(folder / "adir");
    const std::pair<std::string, std::string> cases[] = {
        {"--html=adir", "\nCannot write adir: Is a directory"},
        {"--csv=adir/", "\nCannot write adir/: Is a directory"},
        {"--transfers=nowhere/t.csv", "\nCannot write nowhere/t.csv: No such file or directory"},
    };
    for (const auto& [argument, message] : cases) {
        SCOPED_TRACE(argument);
        auto outcome = run_program(folder, with({argument}));
        EXPECT_EQ(1, outcome.status);
        // Just the end is compared, because the messages about the absent tariff file come first.
        EXPECT_TRUE(outcome.err.ends_with(message)) << outcome.err;
    }
}

}  // namespace
}  // namespace korven
