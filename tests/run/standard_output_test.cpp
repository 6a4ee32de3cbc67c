// A report written through the program's own standard output: a file the shell opened, or a pipe.
// The data stays clean, and a standard output that cannot take a table of the run is no success.
#include <gtest/gtest.h>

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

// Runs the program on a log of one call with its standard output on a file, a pipe or a device,
// and checks what arrives there and what goes to standard error. No tariff file is present, so the
// cost is 0.00 and no_tariffs opens the error text. When --csv takes standard output, Done and the
// month table move to standard error; when a switch names that output by its device path, they
// follow the report instead. The later tests look at the exit status when an output cannot be
// written.
const std::string& log_text = testing_support::one_call_log;
const std::string csv_rows =
    "date,time,phone,system,online seconds,online,cost,downloads,uploads\r\n"
    "1991-11-14,19:03:40,020-6241187, Harbour Lights BBS,600,00:10:00,0.00,0,0\r\n";
// Each row begins with its line break instead of ending with one, so "\nDone" can follow directly.
// The name is cut to fit its column, while the CSV row keeps it whole, with its leading blank.
const std::string call_list =
    "\r\n    Date:    Time             Phone              Name   Online  ~~$"
    "\r\n91-11-14 19:03:40       020-6241187  Harbour Lights B 00:10:00   0.00";
// Done is part of this text because it is printed before the table, and the two go to the same
// stream.
const std::string month_table =
    "\nDone\n"
    "\nMonth     Calls       Online          Cost Downloads Uploads"
    "\n1991-11       1     00:10:00          0.00         0       0"
    "\nTotal         1     00:10:00          0.00         0       0\n";
const std::string no_tariffs =
    "\nCannot open default KORVEN.PAY\nNever mind, prices calculated will be all zero"
    "\nThink of using the example KORVEN.PAY or read documentation\n         which shows you how to build one !\n";

class StandardOutput : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        testing_support::write_file(folder / "TELIX.USE", log_text);
    }

    static program_call with(const std::vector<std::string>& arguments, bool out_to_pipe = false) {
        program_call call;
        call.arguments = arguments;
        call.out_to_pipe = out_to_pipe;
        return call;
    }

    // The exit status of the program with its standard output on `path`.
    int status_with_output_to(const char* path, const std::vector<std::string>& arguments) const {
        program_call call = with(arguments);
        call.out_file = path;
        return run_program(folder, call).status;
    }

    testing_support::scratch_folder scratch{"stdout"};
    fs::path folder = scratch / "work";
};

TEST_F(StandardOutput, AReportOfAnOptionGoesThroughItAloneOneOfASwitchBesideDone) {
    struct {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--csv=-", "--monthly"}, csv_rows, no_tariffs + month_table},
        {{"--csv", "-", "--monthly"}, csv_rows, no_tariffs + month_table},
        {{"/T/dev/stdout", "--monthly"}, call_list + month_table, no_tariffs},
        {{"/T/proc/self/fd/1"}, call_list + "\nDone\n", no_tariffs},
    };
    for (const auto& c : cases) {
        // A pipe can be neither emptied nor positioned as a file can, so each report is sent
        // through both and must come out the same.
        for (bool piped : {false, true}) {
            SCOPED_TRACE(c.arguments.front() + (piped ? " into a pipe" : " into a file"));
            auto outcome = run_program(folder, with(c.arguments, piped));
            EXPECT_EQ(0, outcome.status);
            EXPECT_EQ(c.out, outcome.out);
            EXPECT_EQ(c.err, outcome.err);
        }
    }
    // The dash has to mean standard output, with no file of that name created.
    EXPECT_FALSE(fs::exists(folder / "-"));
}

TEST_F(StandardOutput, AFileOpenedForAppendingKeepsWhatItHeld) {
    // Lies beside the work folder, outside the place where the program looks for its inputs and
    // writes its reports.
    fs::path appended = folder.parent_path() / "appended";
    testing_support::write_file(appended, "old");
    EXPECT_EQ(0, status_with_output_to(appended.c_str(), {"--csv=-"}));
    // Nothing follows the rows, because Done goes to standard error when --csv=- is given.
    EXPECT_EQ("old" + csv_rows, read_file(appended));
    // A report of a switch there keeps Done behind it, and a file the shell opened with > is not emptied.
    testing_support::write_file(appended, "old");
    EXPECT_EQ(0, status_with_output_to(appended.c_str(), {"/T/dev/stdout"}));
    EXPECT_EQ("old" + call_list + "\nDone\n", read_file(appended));
}

TEST_F(StandardOutput, ATableItCannotTakeIsNoSuccess) {
    // On Linux every write to /dev/full fails as if the disk were full. Where the device is
    // missing, the test is skipped.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Without a table of its own the run is as it always was, whatever became of Done.
    EXPECT_EQ(0, status_with_output_to("/dev/full", {}));
    EXPECT_EQ(1, status_with_output_to("/dev/full", {"--monthly"}));
    EXPECT_EQ(1, status_with_output_to("/dev/full", {"--check-tariffs"}));
    // The counterpart to the failures above: /dev/null accepts the same table, so the status 1
    // comes from the failed write and not from the option.
    EXPECT_EQ(0, status_with_output_to("/dev/null", {"--monthly"}));
}

TEST_F(StandardOutput, AFileOfAnOptionThatCannotBeWrittenSaysWhy) {
    // A directory can be found by its name but not opened for writing, with or without a slash at
    // the end.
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
        // Only the end is compared, since the messages about the missing tariff file come first.
        EXPECT_TRUE(outcome.err.ends_with(message)) << outcome.err;
    }
}

}  // namespace
}  // namespace korven
