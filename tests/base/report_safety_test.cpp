// Reports never land on an input or on each other, and an interrupted or failed run leaves the
// previous reports as they were: real runs of the program in a folder of their own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/report_files.h"
#include "run/run.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/seeded.h"
#include "support/whole_file.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::program_call;
using testing_support::program_outcome;
using testing_support::read_file;
using testing_support::run_program;

// A session with one completed call to one of `systems` systems, in the log's own CR LF.
std::string session(int number, int systems = 500) {
    // The number picks both names: session(501) calls 020-1501 and reaches "System 1", since 501 %
    // 500 is 1. Different numbers give different phones, while systems repeat after `systems`
    // sessions.
    std::string system = "System " + std::to_string(number % systems);
    return crlf("91-11-14 19:00:00 Telix Usage Log Opened.\n91-11-14 19:00:05 ++ At phone #  : 020-" +
                std::to_string(1000 + number) + "\n91-11-14 19:00:10 Connected with : " + system +
                "\n91-11-14 19:07:20 Elapsed time online 00:07:10\n91-11-14 19:08:00 Telix Usage Log Closed.\n");
}

// Numbers start at 0, so the text is the same for the same arguments. Tests build it again to
// compare a kept log byte for byte.
std::string sessions(int count, int systems = 500) {
    std::string log;
    for (int i = 0; i < count; ++i) {
        log += session(i, systems);
    }
    return log;
}

const std::string tariffs = "020- 00:00 23:59 3 0.15 1 0.10\n";
// How a call list begins; the tests use it to tell which report landed in a file.
const std::string call_list_header = "\r\n    Date:    Time             Phone              Name   Online  ~~$";

// Lays out a usage log and a tariff file under the names the program looks for by itself, then
// starts the real program in that folder. Tests compare the folder before and after, along with
// the status and both output streams.
class ReportSafety : public testing::Test {
protected:
    void SetUp() override {
        make("TELIX.USE", sessions(3));
        make("KORVEN.PAY", tariffs);
    }

    // The old entry is removed first, so the bytes go into a new file: other hard links keep what
    // they had, a symlink is replaced and not followed, and a read-only file is no obstacle. The
    // mode is set explicitly, as the umask would otherwise have a say in it.
    void make(const std::string& name, const std::string& bytes, fs::perms mode = fs::perms(0644)) const {
        fs::remove(folder / name);
        testing_support::write_file(folder / name, bytes);
        fs::permissions(folder / name, mode);
    }
    std::string bytes(const std::string& name) const { return read_file(folder / name); }
    // Follows a symlink, so the mode is that of the file it leads to.
    fs::perms mode(const std::string& name) const { return fs::status(folder / name).permissions(); }

    // Every entry below the folder, by its path, with its bytes (symlinks as "-> target").
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            std::string name = entry.path().lexically_relative(folder).string();
            // Symlinks are tested first because is_regular_file follows them, and a link would
            // then be recorded as a copy of its target.
            if (entry.is_symlink()) {
                entries[name] = "-> " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_regular_file()) {
                entries[name] = read_file(entry.path());
            } else {
                // Folders and pipes end up here. A named pipe must not be opened for its contents,
                // as the read would wait for a writer.
                entries[name] = "(other)";
            }
        }
        return entries;
    }

    program_outcome run(const std::vector<std::string>& arguments) const {
        return run_program(folder, program_call{arguments, "", {}});
    }

    // Declared before folder, which is initialised from it. The path is taken once, so the tests
    // that call renew rely on it staying the same.
    testing_support::scratch_folder scratch{"safety"};
    fs::path folder = scratch.path();
};

TEST_F(ReportSafety, NoReportOverAnInputOrAnotherReport) {
    // Each row lays out its links, runs once and compares the whole error text. A refused report
    // goes to its default name, and the run still succeeds unless that name is refused too.
    struct {
        const char* what;
        std::function<void(const fs::path&)> lay_out;
        std::vector<std::string> arguments;
        std::string err;
        const char* report_in_path;  // a file that holds the first report of the run afterwards, or none
    } cases[] = {
        {"the tariff file",
         nullptr,
         {"/TKORVEN.PAY"},
         "\nRefusing to overwrite the tariff file KORVEN.PAY\nTrying default KORVEN.TLC",
         nullptr},
        {"the tariff file through a symlink",
         [](const fs::path& at) { fs::create_symlink("KORVEN.PAY", at / "rates"); },
         {"/Srates"},
         "\nRefusing to overwrite the tariff file rates\nTrying default KORVEN.STT",
         nullptr},
        {"the tariff file through a hard link",
         [](const fs::path& at) { fs::create_hard_link(at / "KORVEN.PAY", at / "hard"); },
         {"/Thard"},
         "\nRefusing to overwrite the tariff file hard\nTrying default KORVEN.TLC",
         nullptr},
        {"a tariff file given by path, and its default name",
         [](const fs::path& at) { fs::rename(at / "KORVEN.PAY", at / "KORVEN.TLC"); },
         {"/$KORVEN.TLC", "/S./KORVEN.TLC"},
         "\nRefusing to overwrite the tariff file KORVEN.TLC\nCannot open default KORVEN.TLC"
         "\nRefusing to overwrite the tariff file ./KORVEN.TLC\nTrying default KORVEN.STT",
         nullptr},
        {"the usage log through a hard link",
         [](const fs::path& at) { fs::create_hard_link(at / "TELIX.USE", at / "log"); },
         {"/Plog"},
         "\nRefusing to overwrite the usage log log\nTrying default KORVEN.USE",
         nullptr},
        {"two reports to a new file",
         nullptr,
         {"/TSAME", "/SSAME"},
         "\nRefusing to write two reports to SAME\nTrying default KORVEN.STT",
         "SAME"},
        {"two reports to a file that exists",
         [](const fs::path& at) { testing_support::write_file(at / "SAME", "old"); },
         {"/TSAME", "/SSAME"},
         "\nRefusing to write two reports to SAME\nTrying default KORVEN.STT",
         "SAME"},
        {"both split files in one",
         nullptr,
         {"/PSPLIT", "/D./SPLIT"},
         "\nRefusing to write two reports to ./SPLIT\nTrying default KORVEN.TRS",
         nullptr},
        {"a symlink to a file yet to be made",
         [](const fs::path& at) {
             // The folder has to exist for sub/../NEW to resolve, as the system walks through sub
             // before it goes up again. The link leads nowhere until the first report makes NEW.
             fs::create_directory(at / "sub");
             fs::create_symlink("sub/../NEW", at / "later");
         },
         {"/Tlater", "/SNEW"},
         "\nRefusing to write two reports to NEW\nTrying default KORVEN.STT",
         "NEW"},
        {"the same file through a linked folder",
         [](const fs::path& at) {
             // linked/X and sub/../sub/X both end at sub/X, a file that neither spelling names
             // directly and that does not exist yet.
             fs::create_directory(at / "sub");
             fs::create_directory_symlink("sub", at / "linked");
         },
         {"/Tlinked/X", "/Ssub/../sub/X"},
         "\nRefusing to write two reports to sub/../sub/X\nTrying default KORVEN.STT",
         "sub/X"},
        {"a report over the default name of an earlier one",
         nullptr,
         {"/SKORVEN.TLC"},
         "\nRefusing to write two reports to KORVEN.TLC\nTrying default KORVEN.STT",
         nullptr},
        {"two new reports whose names differ in letter case",
         nullptr,
         {"/Tx.tlc", "/SX.TLC"},
         "\nRefusing to write two reports to X.TLC\nTrying default KORVEN.STT",
         "x.tlc"},
        {"a report named as a default report in other letters",
         nullptr,
         {"/Skorven.Tlc"},
         "\nRefusing to write two reports to korven.Tlc\nTrying default KORVEN.STT",
         nullptr},
        {"the usage log in other letters",
         nullptr,
         {"/Ptelix.use"},
         "\nRefusing to overwrite the usage log telix.use\nTrying default KORVEN.USE",
         nullptr},
        {"the tariff file in other letters",
         nullptr,
         {"/Skorven.pay"},
         "\nRefusing to overwrite the tariff file korven.pay\nTrying default KORVEN.STT",
         nullptr},
        {"devices take any number of reports",
         nullptr,
         {"/T/dev/null", "/S/dev/null", "/P/dev/null", "/D/dev/null"},
         "",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch.renew();
        make("TELIX.USE", sessions(3));
        make("KORVEN.PAY", tariffs);
        // A row that gives nullptr holds an empty function, and calling that would throw.
        if (c.lay_out) {
            c.lay_out(folder);
        }
        // One row renames the tariff file to KORVEN.TLC, so its name is looked up before the run.
        std::string tariff_file = fs::exists(folder / "KORVEN.PAY") ? "KORVEN.PAY" : "KORVEN.TLC";
        // The expected status follows from the expected messages: falling back to a default is
        // still a success, but a default that cannot be opened leaves a report unwritten and gives
        // 1.
        bool missing_default = c.err.find("Cannot open default") != std::string::npos;
        program_outcome outcome = run(c.arguments);
        EXPECT_EQ(missing_default ? 1 : 0, outcome.status);
        EXPECT_EQ("\nDone\n", outcome.out);
        EXPECT_EQ(c.err, outcome.err);
        // Both inputs must come through byte for byte, which also catches a refusal that comes
        // after the file was already emptied.
        EXPECT_EQ(sessions(3), bytes("TELIX.USE"));
        EXPECT_EQ(tariffs, bytes(tariff_file));
        if (c.report_in_path != nullptr) {
            EXPECT_TRUE(bytes(c.report_in_path).starts_with(call_list_header)) << bytes(c.report_in_path);
        }
        for (const auto& [name, contents] : tree()) {
            EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
        }
    }
}

TEST_F(ReportSafety, ExportsAreKeptApartAsReportsAre) {
    // No /T is given, yet KORVEN.TLC is taken, because the call list goes there by default.
    // Exports have no default name to fall back to, so a refusal means the export is not written.
    program_outcome outcome = run({"--csv=KORVEN.PAY", "--transfers=./KORVEN.TLC"});
    EXPECT_EQ(1, outcome.status);  // neither export is written
    EXPECT_EQ("\nDone\n", outcome.out);
    EXPECT_EQ("\nRefusing to overwrite the tariff file KORVEN.PAY\nRefusing to write two reports to ./KORVEN.TLC",
              outcome.err);
    EXPECT_EQ(tariffs, bytes("KORVEN.PAY"));
    EXPECT_TRUE(bytes("KORVEN.TLC").starts_with(call_list_header));

    outcome = run({"--csv=calls.csv"});
    EXPECT_EQ(0, outcome.status);
    EXPECT_TRUE(bytes("calls.csv").starts_with("date,time,phone")) << bytes("calls.csv");
}

TEST_F(ReportSafety, AReportTakesItsTargetsPlaceWithItsPermissions) {
    make("KORVEN.TLC", "old calls", fs::perms(0640));
    fs::create_directory(folder / "sub");
    make("sub/stats", "old statistics", fs::perms(0604));
    fs::create_symlink("sub/stats", folder / "stats");
    // The umask can be read only by setting it, so it is set to 0 and put back at once. The
    // program inherits it, and with 022 a new report gets 0666 & ~022 = 0644.
    mode_t mask = umask(0);
    umask(mask);

    program_outcome outcome = run({"/Sstats", "/PKORVEN.USE"});
    EXPECT_EQ(0, outcome.status);
    EXPECT_EQ("", outcome.err);
    std::map<std::string, std::string> entries = tree();
    // The names are compared as a complete list, so an extra file fails the test as surely as a
    // lacking one. KORVEN.TRS is expected although /P alone was given.
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& [name, contents] : entries) {
        names.push_back(name);
    }
    // No temporary is left, and the symlink still leads to the statistics.
    EXPECT_EQ((std::vector<std::string>{"KORVEN.PAY", "KORVEN.TLC", "KORVEN.TRS", "KORVEN.USE", "TELIX.USE", "stats",
                                        "sub", "sub/stats"}),
              names);
    EXPECT_EQ("-> sub/stats", entries["stats"]);
    EXPECT_TRUE(entries["KORVEN.TLC"].starts_with(call_list_header));
    EXPECT_EQ(sessions(3), entries["KORVEN.USE"]);
    // The new statistics are in the file behind the link, whose own folder and mode were kept; the
    // link itself was not turned into a file.
    EXPECT_NE("old statistics", entries["sub/stats"]);
    EXPECT_TRUE(entries["sub/stats"].starts_with("\r\n System 0 ")) << entries["sub/stats"];
    EXPECT_EQ(fs::perms(0640), mode("KORVEN.TLC"));
    EXPECT_EQ(fs::perms(0604), mode("sub/stats"));
    EXPECT_EQ(fs::perms(0666 & ~mask), mode("KORVEN.USE"));
}

TEST_F(ReportSafety, AReportWithASecondHardLinkIsReplacedWhileItsOtherNamesKeepTheOldOne) {
    // Made by a run of its own from the same inputs, so the report can be compared in full and not
    // just by its header.
    const std::string fresh_calls =
        testing_support::run_korven({}, {{"TELIX.USE", sessions(3)}, {"KORVEN.PAY", tariffs}}).files.at("KORVEN.TLC");
    // Longer than the new report: no byte of the old one may be left behind it.
    const std::string old_calls(3 * fresh_calls.size(), 'o');
    make("KORVEN.TLC", old_calls, fs::perms(0640));
    make("KORVEN.STT", "old statistics");
    fs::create_hard_link(folder / "KORVEN.TLC", folder / "calls-copy");
    fs::create_hard_link(folder / "KORVEN.STT", folder / "stats-copy");
    program_outcome outcome = run({});
    EXPECT_EQ(0, outcome.status);
    EXPECT_EQ(
        "\nKORVEN.TLC has other names (hard links), which keep the previous report"
        "\nKORVEN.STT has other names (hard links), which keep the previous report",
        outcome.err);
    EXPECT_EQ(fresh_calls, bytes("KORVEN.TLC"));
    EXPECT_TRUE(bytes("KORVEN.STT").starts_with("\r\n System 0 ")) << bytes("KORVEN.STT");
    EXPECT_EQ(old_calls, bytes("calls-copy"));
    EXPECT_EQ("old statistics", bytes("stats-copy"));
    // One link means that the report is a new file and no longer shares its data with calls-copy,
    // while the mode of the old file was carried over.
    EXPECT_EQ(1u, fs::hard_link_count(folder / "KORVEN.TLC"));
    EXPECT_EQ(fs::perms(0640), mode("KORVEN.TLC"));
}

TEST_F(ReportSafety, AStandardStreamIsWrittenInPlace) {
    // The standard output is a file here, which the report writes through the program's own
    // descriptor: the call list is the whole of it, and Done goes to the standard error stream.
    // Were the file replaced, the report would have gone to a file that is no more.
    program_outcome outcome = run({"/T/dev/stdout"});
    EXPECT_EQ(0, outcome.status);
    EXPECT_TRUE(outcome.out.starts_with(call_list_header)) << outcome.out;
    // Ending in the last amount shows that the list is complete and that "Done" was not mixed into
    // it.
    EXPECT_TRUE(outcome.out.ends_with("  0.95")) << outcome.out;
    EXPECT_EQ("\nDone\n", outcome.err);
    // The device was accepted as a target, so there was no fallback to the default name.
    EXPECT_FALSE(fs::exists(folder / "KORVEN.TLC"));
}

TEST_F(ReportSafety, AReportThatCannotBeWrittenWholeKeepsItsPreviousContents) {
    // A hundred sessions push both reports over the limit set below, while the three used at the
    // end stay under it.
    make("TELIX.USE", sessions(100));
    make("KORVEN.TLC", "old calls");
    make("KORVEN.STT", "old statistics");
    std::map<std::string, std::string> before = tree();
    program_call call{{}, "", {}};
    call.file_size_limit = 4096;  // the call list needs more, the statistics more than that too
    program_outcome outcome = run_program(folder, call);
    EXPECT_EQ(1, outcome.status);
    EXPECT_EQ("\nDone\n", outcome.out);
    EXPECT_EQ("\nError writing KORVEN.TLC\nError writing KORVEN.STT", outcome.err);
    // Comparing the whole tree covers more than the two old reports: a half-written temporary left
    // in the folder would show as an extra entry.
    EXPECT_EQ(before, tree());

    // Reports that fit the limit are written whole: the status is 0 again.
    make("TELIX.USE", sessions(3));
    outcome = run_program(folder, call);
    EXPECT_EQ(0, outcome.status);
    EXPECT_TRUE(bytes("KORVEN.TLC").starts_with(call_list_header));
}

TEST_F(ReportSafety, AFileThatMayNotBeWrittenCannotBeOpened) {
    make("KORVEN.TLC", "protected", fs::perms(0444));
    make("kept", "protected", fs::perms(0444));
    program_call call{{"/Pkept"}, "", {}};
    // The permission bits do not hold root back, so without the change of user the 0444 files
    // could be written.
    if (geteuid() == 0) {
        // Root may write any file: the run is made as a user who may not.
        call.user = 65534;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            ASSERT_EQ(0, lchown(entry.path().c_str(), 65534, 65534));
        }
        // The folder is given away as well, so that the user may make and rename files in it. The
        // refusal then comes from the mode of the report itself, even though replacing the file
        // would be possible.
        ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
    }
    program_outcome outcome = run_program(folder, call);
    EXPECT_EQ(1, outcome.status);
    EXPECT_EQ("\nDone\n", outcome.out);
    // KORVEN.TLC is already the default and has nowhere else to go, which makes the status 1. The
    // report meant for kept moves on to KORVEN.USE and is written whole.
    EXPECT_EQ("\nCannot open default KORVEN.TLC\nCannot open kept file\nTrying default KORVEN.USE", outcome.err);
    EXPECT_EQ("protected", bytes("KORVEN.TLC"));
    EXPECT_EQ("protected", bytes("kept"));
    EXPECT_EQ(fs::perms(0444), mode("KORVEN.TLC"));
    EXPECT_EQ(sessions(3), bytes("KORVEN.USE"));
}

// The temporaries in `folder` that the process holds open: named ones, and anonymous ones, which the
// system shows as deleted files.
int temporaries_open(pid_t process, const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd")) {
        std::error_code error;
        // A descriptor may be closed between the listing and this read. The error code then leaves
        // an empty path, which is not counted, where the other form would throw.
        std::string file = fs::read_symlink(entry.path(), error).string();
        // The slash keeps out a folder whose name merely begins with this one's.
        bool in_folder = file.starts_with(folder.string() + "/");
        count += in_folder && (file.ends_with(".tmp") || file.ends_with(" (deleted)")) ? 1 : 0;
    }
    return count;
}

TEST_F(ReportSafety, AnInterruptedRunLeavesThePreviousReports) {
    // The log comes through a pipe: the run is stopped for certain half-way through it.
    const std::string large_log = sessions(20000);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        scratch.renew();
        make("KORVEN.PAY", tariffs);
        make("KORVEN.TLC", "the last good call list\r\n");
        make("KORVEN.STT", "the last good statistics\r\n");
        make("KORVEN.USE", "the last kept sessions\r\n");
        make("KORVEN.TRS", "the only copy of removed sessions\r\n", fs::perms(0600));
        // A report with a second name stays whole too.
        fs::create_hard_link(folder / "KORVEN.STT", folder / "statistics-copy");
        ASSERT_EQ(0, mkfifo((folder / "live.use").c_str(), 0644));
        std::map<std::string, std::string> before = tree();

        // Started without waiting, since this process has to play the writer at the other end of
        // the pipe.
        pid_t child = testing_support::start_program(folder, program_call{{"/Ulive.use", "/P"}, "", {}});
        // Opening a pipe for writing waits until a reader has opened it, so the program is known
        // to have reached its log when this returns.
        int pipe = open((folder / "live.use").c_str(), O_WRONLY);
        ASSERT_GE(pipe, 0);
        std::size_t half = large_log.size() / 2;
        // The log is over 4 million bytes, so half of it is far more than a pipe holds. The write
        // can return only after the program has read most of it, and so has long been at work.
        ASSERT_EQ(static_cast<ssize_t>(half), write(pipe, large_log.data(), half));
        // Every report is being written by now, into its temporary.
        EXPECT_EQ(4, temporaries_open(child, folder));
        ASSERT_EQ(0, kill(child, signal_number));
        program_outcome outcome = testing_support::wait_for_program(folder, child);
        // Closed after the wait: an earlier close would end the log, and the program might finish
        // normally before the signal took effect.
        close(pipe);
        // An ending by signal is given as 128 plus its number, so SIGTERM, which is 15, gives 143.
        EXPECT_EQ(128 + signal_number, outcome.status);
        EXPECT_EQ(before, tree());
    }
}

// This program's temporaries in the folder.
int named_temporaries(const fs::path& folder) {
    // Counts names in the folder itself, whoever made them and whether or not a process still has
    // them open. That is what makes it fit for looking at what a killed run left.
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        count += entry.path().extension() == ".tmp" ? 1 : 0;
    }
    return count;
}

// The folder's entries without this program's temporaries.
std::map<std::string, std::string> without_temporaries(std::map<std::string, std::string> entries) {
    // The map is taken by value, so the caller's copy keeps its temporaries.
    std::erase_if(entries, [](const auto& entry) { return entry.first.ends_with(".tmp"); });
    return entries;
}

// Gives its tests a run that is stopped in mid-log. The order is lay_out, start, feed_half; the
// test then signals or feeds the rest, closes the pipe and collects the status.
class InterruptedRun : public ReportSafety {
protected:
    // Old reports, one with a second name, and a log that comes through a pipe, fed half-way.
    void lay_out() {
        scratch.renew();
        make("KORVEN.PAY", tariffs);
        make("KORVEN.TLC", "the last good call list\r\n");
        make("KORVEN.STT", "the last good statistics\r\n");
        make("KORVEN.USE", "the last kept sessions\r\n");
        fs::create_hard_link(folder / "KORVEN.STT", folder / "statistics-copy");
        ASSERT_EQ(0, mkfifo((folder / "live.use").c_str(), 0644));
        // Taken last, so it holds the pipe and the second link too. There is no KORVEN.TRS in it,
        // which makes that report a new file in these tests.
        before = tree();
    }
    void feed_half() {
        // Call this after start: the open waits for a reader and would hang without a running
        // program.
        pipe = open((folder / "live.use").c_str(), O_WRONLY);
        ASSERT_GE(pipe, 0);
        ASSERT_EQ(static_cast<ssize_t>(large_log.size() / 2), write(pipe, large_log.data(), large_log.size() / 2));
    }
    void TearDown() override {
        // This matters when a test stops early. Tests that close the pipe themselves set it back
        // to -1, so that a descriptor is not closed twice.
        if (pipe >= 0) {
            close(pipe);
        }
    }

    pid_t start(const std::vector<int>& ignored = {}) const {
        program_call call{arguments, "", {}};
        // These signals are already ignored when the program begins, the state in which nohup
        // leaves SIGHUP.
        call.ignored = ignored;
        return testing_support::start_program(folder, call);
    }
    int status_of(pid_t child) const { return testing_support::wait_for_program(folder, child).status; }

    const std::string large_log = sessions(20000);
    const std::vector<std::string> arguments{"/Ulive.use", "/PKORVEN.USE"};
    std::map<std::string, std::string> before;
    int pipe = -1;
};

TEST_F(InterruptedRun, EverySignalThatEndsTheRunRemovesItsTemporaries) {
    // Left alone, each of these signals ends a process, so each needs handling if the temporaries
    // are to go. SIGKILL is absent because it cannot be caught; the test after next deals with
    // what it leaves.
    std::vector<int> signals{SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1,  SIGUSR2,
                             SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGIO,   SIGSTKFLT};
    for (int signal_number : signals) {
        SCOPED_TRACE(strsignal(signal_number));
        lay_out();
        pid_t child = start();
        feed_half();
        // Three reports replace their files (one of them with a second name), and a new one is made.
        EXPECT_EQ(4, named_temporaries(folder));
        ASSERT_EQ(0, kill(child, signal_number));
        EXPECT_EQ(128 + signal_number, status_of(child));
        close(pipe);
        // lay_out and feed_half run again for the next signal, so the closed descriptor is
        // forgotten here.
        pipe = -1;
        EXPECT_EQ(before, tree());
    }
}

TEST_F(InterruptedRun, ASignalIgnoredWhenTheRunBeganStaysIgnored) {
    lay_out();
    pid_t child = start({SIGHUP});
    feed_half();
    EXPECT_EQ(4, named_temporaries(folder));
    ASSERT_EQ(0, kill(child, SIGHUP));
    // Subtracting the half from the size, and not writing half twice, keeps the last byte of a log
    // of odd length.
    std::size_t half = large_log.size() / 2;
    ASSERT_EQ(static_cast<ssize_t>(large_log.size() - half),
              write(pipe, large_log.data() + half, large_log.size() - half));
    close(pipe);
    pipe = -1;
    EXPECT_EQ(0, status_of(child));
    // The second half was sent after the signal, so a complete copy shows that the run went on
    // reading and did not just end with status 0.
    EXPECT_EQ(large_log, bytes("KORVEN.USE"));
    EXPECT_EQ(0, named_temporaries(folder));
}

TEST_F(InterruptedRun, AfterSigkillTheNextRunRemovesTheTemporariesOfNoLiveRun) {
    lay_out();
    pid_t child = start();
    feed_half();
    EXPECT_EQ(4, temporaries_open(child, folder));
    // A process gets no chance to clean up after SIGKILL, so this is how leftovers come about.
    ASSERT_EQ(0, kill(child, SIGKILL));
    EXPECT_EQ(128 + SIGKILL, status_of(child));
    close(pipe);
    pipe = -1;
    EXPECT_EQ(4, named_temporaries(folder));
    EXPECT_EQ(before, without_temporaries(tree()));

    // A temporary whose lock is held belongs to a live run, whatever process its name gives, on this
    // machine or another: it stays. So does a file of another name.
    make("KORVEN-1-7.tmp", "a live run's");
    make("KORVEN-notes.tmp", "the user's");
    int live = open((folder / "KORVEN-1-7.tmp").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    // The lock lives as long as this descriptor, so it is held until the second run has ended. The
    // process number in the name plays no part in keeping the file.
    ASSERT_EQ(0, flock(live, LOCK_EX));
    make("TELIX.USE", sessions(3));
    // Without /U this run reads TELIX.USE and leaves the pipe alone, which no longer has a writer.
    program_outcome outcome = run({"/PKORVEN.USE"});
    close(live);
    EXPECT_EQ(0, outcome.status);
    EXPECT_EQ("\nKORVEN.STT has other names (hard links), which keep the previous report", outcome.err);
    // The two that remain are the locked one and the user's. The four of the killed run are gone,
    // and so are those this run made for itself.
    EXPECT_EQ(2, named_temporaries(folder));
    EXPECT_EQ("a live run's", bytes("KORVEN-1-7.tmp"));
    EXPECT_EQ("the user's", bytes("KORVEN-notes.tmp"));
    EXPECT_EQ(sessions(3), bytes("KORVEN.USE"));
    EXPECT_EQ("the last good statistics\r\n", bytes("statistics-copy"));
}

TEST_F(InterruptedRun, ARunInAnotherProcessNamespaceLeavesALiveRunsTemporaries) {
    lay_out();
    pid_t child = start();
    feed_half();
    ASSERT_EQ(4, named_temporaries(folder));
    // The other run may see the live one's number as no process of its own, or as one of its own.
    program_call other{{"/Sother.stt", "/Tother.tlc", "/Uother.use"}, "", {}};
    // In a process namespace of its own the program sees other process numbers, so asking whether
    // a number is alive would give a wrong answer about the waiting run.
    other.program = {"unshare", "--pid", "--fork", "--mount-proc", KORVEN_BINARY};
    // The second run has its own log and report names, so the two runs share nothing but the
    // folder and its temporaries.
    make("other.use", sessions(3));
    program_outcome outcome = run_program(folder, other);
    // A failure without a call list is taken to mean that unshare itself was refused. The waiting
    // run is let go and collected first, so that skipping leaves no process behind.
    if (outcome.status != 0 && !fs::exists(folder / "other.tlc")) {
        close(pipe);
        pipe = -1;
        status_of(child);
        GTEST_SKIP() << "no process namespace can be made here: " << outcome.err;
    }
    EXPECT_EQ(0, outcome.status) << outcome.err;
    // Had the second run removed these, the first could not put its reports in place, which the
    // rest of the test goes on to check.
    EXPECT_EQ(4, named_temporaries(folder)) << "the live run's stay";
    std::size_t half = large_log.size() / 2;
    ASSERT_EQ(static_cast<ssize_t>(large_log.size() - half),
              write(pipe, large_log.data() + half, large_log.size() - half));
    close(pipe);
    pipe = -1;
    EXPECT_EQ(0, status_of(child));
    EXPECT_EQ(large_log, bytes("KORVEN.USE"));
    EXPECT_EQ(0, named_temporaries(folder));
}

TEST_F(ReportSafety, SigkillAtAnyInstantLeavesEachReportOldOrWholeNew) {
    const std::vector<std::string> arguments{"/PKORVEN.USE", "/DKORVEN.TRS", "--csv=calls.csv", "--html=page.html"};
    const std::vector<std::string> reports{"KORVEN.TLC", "KORVEN.STT", "KORVEN.USE",
                                           "KORVEN.TRS", "calls.csv",  "page.html"};
    const std::string log = sessions(60000);
    make("TELIX.USE", log);
    // Repeated before each attempt: a report renewed by an earlier one would otherwise pass as new
    // without having been written.
    auto lay_out_old_reports = [&] {
        for (const std::string& report : reports) {
            make(report, "the old " + report + "\r\n");
        }
    };
    // What a run that is left alone writes, and how long it takes.
    auto started = std::chrono::steady_clock::now();
    // One undisturbed run serves twice, as the contents to compare with and as the length of time
    // from which the moments of killing are drawn.
    ASSERT_EQ(0, run(arguments).status);
    auto whole_run = std::chrono::steady_clock::now() - started;
    std::map<std::string, std::string> fresh = tree();

    // The seed repeats the waiting times, but how far a run gets in that time still depends on the
    // machine.
    std::mt19937 random = testing_support::seeded(26);
    std::uniform_int_distribution<long> instant(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count());
    int killed_with_new_reports = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        lay_out_old_reports();
        pid_t child = testing_support::start_program(folder, program_call{arguments, "", {}});
        long after = instant(random);
        std::this_thread::sleep_for(std::chrono::microseconds(after));
        // A run that is already over has not been collected yet, so its process number is still
        // its own and cannot have passed to another process.
        kill(child, SIGKILL);
        testing_support::wait_for_program(folder, child);
        std::map<std::string, std::string> left = without_temporaries(tree());
        int renewed = 0;
        for (const std::string& report : reports) {
            SCOPED_TRACE(report + ", killed after " + std::to_string(after) + " us");
            bool old = left[report] == "the old " + report + "\r\n";
            // A report that is gone altogether fails as well: looking it up gives an empty text,
            // which is neither the old nor the new one.
            EXPECT_TRUE(old || left[report] == fresh[report]) << left[report].substr(0, 100);
            renewed += old ? 0 : 1;
        }
        // Counts the kills that fell between the first replacement and the last, where 1 to 5 of
        // the 6 reports are new. It is printed and not required, because timing decides it.
        killed_with_new_reports += renewed > 0 && renewed < static_cast<int>(reports.size()) ? 1 : 0;
    }
    // The next run leaves no temporary of the killed ones.
    ASSERT_EQ(0, run(arguments).status);
    // The whole tree is compared this time, temporaries included, so leftovers from the attempts
    // would show.
    EXPECT_EQ(fresh, tree());
    std::cout << killed_with_new_reports << " of 50 runs were killed while the reports took their places\n";
}

TEST_F(ReportSafety, OnlyAReportInAFolderThatMayNotBeWrittenIsWrittenInPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to lay out files of other owners";
    }
    constexpr uid_t nobody = 65534;
    const std::string fresh_calls =
        testing_support::run_korven({"/S/dev/null"}, {{"TELIX.USE", sessions(3)}, {"KORVEN.PAY", tariffs}})
            .files.at("KORVEN.TLC");
    // In the first row the user cannot make a temporary in root's folder but may write the 0666
    // file, so that file is used. In the second the user owns the folder and can replace root's
    // file, but cannot give the new one to root.
    struct {
        const char* what;
        uid_t folder_owner;  // who owns the folder (mode 0755): only they may make files in it
        uid_t file_owner;    // who owns the old call list (mode 0666)
        bool same_file;      // the old file is written into; else it is replaced, by a file of the run's user
    } cases[] = {
        {"a folder that may not be written", 0, nobody, true},
        {"an owner that cannot be kept", nobody, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch.renew();
        make("TELIX.USE", sessions(3));
        make("KORVEN.PAY", tariffs);
        // Twice the length of the new report, so writing in place without cutting the file would
        // leave old bytes at its end.
        make("KORVEN.TLC", std::string(2 * fresh_calls.size(), 'o'), fs::perms(0666));
        ASSERT_EQ(0, chown((folder / "KORVEN.TLC").c_str(), c.file_owner, c.file_owner));
        ASSERT_EQ(0, chown(folder.c_str(), c.folder_owner, c.folder_owner));
        fs::permissions(folder, fs::perms(0755));
        struct stat old_file {};
        ASSERT_EQ(0, stat((folder / "KORVEN.TLC").c_str(), &old_file));
        program_call call{{"/S/dev/null"}, "", {}};
        call.user = static_cast<int>(nobody);
        program_outcome outcome = run_program(folder, call);
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ("", outcome.err);
        EXPECT_EQ(fresh_calls, bytes("KORVEN.TLC")) << "the new report whole, and nothing of the old one";
        struct stat new_file {};
        ASSERT_EQ(0, stat((folder / "KORVEN.TLC").c_str(), &new_file));
        // A replacement is made while the old file still exists, so the two cannot have the same
        // inode number. An equal number therefore means that the old file was written into.
        EXPECT_EQ(c.same_file, old_file.st_ino == new_file.st_ino);
        EXPECT_EQ(c.same_file ? c.file_owner : nobody, new_file.st_uid);
        EXPECT_EQ(0, named_temporaries(folder));
        ASSERT_EQ(0, chown(folder.c_str(), 0, 0));
    }
}

TEST_F(ReportSafety, MemoryThatRunsOutLeavesTheReportsThatWouldLackSomething) {
#if defined(__SANITIZE_ADDRESS__)
    // The limit is on mapped address space, and the sanitizer reserves a great deal of that for
    // itself.
    GTEST_SKIP() << "the sanitizer maps more memory than the limit allows";
#endif
    // The whole log is one session when no line opens or closes another: the split must hold all of
    // it at once.
    std::string unclosed = sessions(100000);
    for (const std::string marker : {"Telix Usage Log Closed.", "Telix Usage Log Opened."}) {
        for (std::size_t at = 0; (at = unclosed.find(marker, at)) != std::string::npos;) {
            // Both texts are 23 characters long, so nothing behind the marker has to move. The
            // replaced text no longer matches, and the next search goes on from there.
            unclosed.replace(at, marker.size(), "Telix Usage Log Paused.");
        }
    }
    const std::string closing = "Telix Usage Log Closed.";
    // One real closing line ends the session, so the split has a complete session to write and
    // fails for lack of memory alone.
    unclosed += crlf("91-11-14 23:59:00 " + closing + "\n");
    // The limits are 64 and 20 MiB. The second log takes about 227 bytes for each of its 100000
    // sessions, some 22.7 million in all, against a limit of 20971520, so it cannot be held at
    // once however thriftily it is stored.
    struct {
        const char* what;
        std::string log;
        std::vector<std::string> arguments;
        long limit;                     // bytes of memory the run may map
        std::vector<const char*> kept;  // reports that keep their previous contents
        const char* message;            // what the error stream begins with
    } cases[] = {
        // The page holds no more calls than it shows, but every system, in its list.
        {"a page of many systems",
         sessions(100000, 100000),
         {"--html=h.html"},
         64L << 20,
         {"h.html"},
         "\nNot enough memory for the HTML report h.html: it keeps its previous contents\nError writing h.html"},
        {"a split of one long session",
         unclosed,
         {"/PKORVEN.USE"},
         20L << 20,
         {"KORVEN.USE", "KORVEN.TRS"},
         "\nError 11 : Not enough memory in allocating line in sess1\n           Data might be truncated, log lines "
         "lost: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make("TELIX.USE", c.log);
        for (const char* report : c.kept) {
            make(report, "the previous report\r\n");
        }
        program_call call{c.arguments, "", {}};
        call.address_space_limit = c.limit;
        program_outcome outcome = run_program(folder, call);
        EXPECT_EQ(1, outcome.status);
        EXPECT_EQ("\nDone\n", outcome.out);
        EXPECT_TRUE(outcome.err.starts_with(c.message)) << outcome.err.substr(0, 300);
        // Thousands of lines are lost in the split, so a message for each would go far beyond this
        // length.
        EXPECT_LT(outcome.err.size(), 300u) << "the loss is said once";
        for (const char* report : c.kept) {
            EXPECT_TRUE(bytes(report) == "the previous report\r\n") << report << ": " << bytes(report).substr(0, 100);
        }
        // The call list does not depend on what ran out, so it is still written although the
        // status is 1.
        EXPECT_TRUE(bytes("KORVEN.TLC").starts_with(call_list_header));
    }
}

}  // namespace
}  // namespace korven
