// The summary of the run: on standard error after everything else, on a terminal or with --summary,
// and never otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/usage_log.h"
#include "support/whole_file.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::run_korven;
using testing_support::run_on_terminal;

// A priced call, three calls with an online time that no row prices (two prefixes), one of them
// undated, and a call whose online time nothing gives ("error").
const std::string log_text =
    "91-11-14 19:00:00 Telix Usage Log Opened.\n"
    "91-11-14 19:03:40 Connected with : Harbour Lights BBS\n"
    "91-11-14 19:03:40 At phone # 020-6241187\n"
    "91-11-14 19:13:40 Elapsed time online 00:10:00\n"
    "91-11-14 19:15:00 Connected with : Isar Mailbox\n"
    "91-11-14 19:15:00 At phone # 089-3117420\n"
    "91-11-14 19:20:00 Elapsed time online 00:05:00\n"
    "91-11-15 19:21:00 Connected with : Isar Mailbox\n"
    "91-11-15 19:21:00 At phone # 089-3117420\n"
    "91-11-15 19:22:00 Elapsed time online 00:01:00\n"
    "xx-11-15 19:25:00 Connected with : Munich Node\n"
    "91-11-15 19:25:00 At phone # 0049-89-555\n"
    "91-11-15 19:27:00 Elapsed time online 00:02:00\n"
    "91-11-16 19:30:00 Connected with : Lost Line\n"
    "91-11-16 19:30:00 At phone # 030-1001\n"
    "Exiting Telix.\n"
    "91-11-16 19:40:00 Telix Usage Log Closed.\n";
// One row that prices 020-, and two likely mistakes: a prefix without its "-", a number read in part.
const std::string tariffs =
    "020- 00:00 24:00 1 0.25 1 0.25\n"
    "0031 08:00 18:00 1 0.5 1 0.5\n"
    "0032- 08:00 18:00 1 0,5 1 0.5\n";
// The input of most cases here. The keys are the names the files get in the run's folder, the
// values their whole content, so a change to either text shifts the counts that several cases
// expect.
const std::map<std::string, std::string> inputs = {{"TELIX.USE", log_text}, {"KORVEN.PAY", tariffs}};

// The figures follow from the inputs: 10 + 5 + 1 + 2 minutes make 00:18:00, and the call with the
// online time error adds none. The whole 2.75 is the cost of the 020- call. The other four split
// by cause into 3 without a row and 1 without an online time, and each cause lists its own
// prefixes. The last line names calls.csv, so a case that compares with this text must ask for
// that export.
const std::string whole_log_summary =
    "\nSummary of the run"
    "\n  Read: the usage log TELIX.USE, the tariff file KORVEN.PAY"
    "\n  Calls reported (the whole log): 5, online 00:18:00, cost 2.75"
    "\n  Calls that no tariff row priced, so they cost nothing: 4"
    "\n    no row for their prefix: 3"
    "\n      089-: 2"
    "\n      0049-: 1"
    "\n    no usable online time (error): 1"
    "\n      030-: 1"
    "\n  Calls with the online time error: 1"
    "\n  Likely mistakes in the tariff file: 2; run korven --check-tariffs"
    "\n  Calls whose date cannot be read: 1"
    "\n  Written: KORVEN.TLC"
    "\n  Written: KORVEN.STT"
    "\n  Written: calls.csv"
    "\n";

TEST(Summary, NamesWhatTheRunFoundAfterTheMonthTable) {
    auto result = run_korven({"--summary", "--monthly", "--csv=calls.csv"}, inputs);
    EXPECT_EQ(0, result.status);
    // The whole of standard error is compared, so any other message there would fail the case too.
    EXPECT_EQ(whole_log_summary, result.err);
    // Position 0 means that the output begins with Done and the month table follows at once; the
    // rest of the table is left open.
    EXPECT_EQ(0U, result.out.find("\nDone\n\nMonth")) << result.out;
    // The reports are what they are without it.
    auto plain = run_korven({"--monthly", "--csv=calls.csv"}, inputs);
    // Without the option, and with standard error not a terminal, the same inputs leave standard
    // error empty, even with the likely mistakes in the tariff file.
    EXPECT_EQ("", plain.err);
    EXPECT_EQ(plain.out, result.out);
    EXPECT_EQ(plain.files, result.files);
}

TEST(Summary, TheCurrencyFollowsTheCost) {
    auto result = run_korven({"--summary", "--currency=DM"}, inputs);
    EXPECT_EQ(0, result.status);
    // The line break at the end of the text sought pins the currency as the last thing on the
    // line.
    EXPECT_NE(std::string::npos,
              result.err.find("\n  Calls reported (the whole log): 5, online 00:18:00, cost 2.75 DM\n"))
        << result.err;
}

TEST(Summary, APeriodWithoutCallsNamesTheDatesOfTheLog) {
    // The year alone stands for its first day, as the expected 2095-01-01 shows. The /T argument
    // puts calls.txt in the place of KORVEN.TLC among the files written.
    auto result = run_korven({"--summary", "--from=2095", "/Tcalls.txt"}, inputs);
    EXPECT_EQ(0, result.status);
    // The tariff mistakes and the undated call are still counted, since they belong to the files
    // read and not to the period, while the lines about unpriced calls go when there are none. The
    // text is compared from the summary on, so messages before it are allowed. If the summary were
    // missing, substr would throw and the case would fail.
    EXPECT_EQ(
        "\nSummary of the run"
        "\n  Read: the usage log TELIX.USE, the tariff file KORVEN.PAY"
        "\n  Calls reported (from 2095-01-01): 0, online 00:00:00, cost 0.00"
        "\n  Likely mistakes in the tariff file: 2; run korven --check-tariffs"
        "\n  Calls whose date cannot be read: 1"
        "\n  The period holds no call; the calls of the log run from 1991-11-14 to 1991-11-16"
        "\n  Written: calls.txt"
        "\n  Written: KORVEN.STT"
        "\n",
        result.err.substr(result.err.find("\nSummary")));
}

TEST(Summary, AReportNotWrittenIsSaid) {
    // The dot is the run's own folder, which cannot be opened as a file to write, so this export
    // fails while the summary still comes.
    auto result = run_korven({"--summary", "--csv=."}, inputs);
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find("\n  Not every report was written whole: see the messages above\n"))
        << result.err;
}

TEST(Summary, ATerminalOnStandardErrorShowsItUnasked) {
    testing_support::scratch_folder folder("summary-terminal");
    for (const auto& [name, bytes] : inputs) {
        testing_support::write_file(folder / name, bytes);
    }
    testing_support::program_call call;
    call.arguments = {"--csv=calls.csv"};
    auto shown = run_on_terminal(folder.path(), call);
    EXPECT_EQ(0, shown.status);
    // A terminal carries both output streams as one and turns each line feed into CR LF, so Done
    // and the summary are expected together in one converted text.
    EXPECT_EQ(crlf("\nDone\n" + whole_log_summary), shown.out);
}

TEST(Summary, ControlBytesFromTheLogReachATerminalOnlyAsCarets) {
    // An escape sequence that retitles a terminal, in a number that the summary shows, and one that
    // clears it, in a name that the tables show.
    testing_support::scratch_folder folder("summary-control-bytes");
    // The literal is split after \x07 because a hex escape takes every hex digit that follows:
    // joined to the 7 it would be read as \x077. There is no tariff file, so the call goes
    // unpriced and its prefix, control bytes included, gets a line in the summary.
    testing_support::write_file(folder / "TELIX.USE",
                                "91-11-14 19:03:40 At phone # 0\x1b]0;x\x07"
                                "7-1\n"
                                "91-11-14 19:03:40 Connected with : Evil\x1b[2J\tBBS\n"
                                "91-11-14 19:13:40 Elapsed time online 00:10:00\n");
    testing_support::program_call call;
    // Both tables are asked for so that the name with the escape sequence is on the screen as well
    // as the number.
    call.arguments = {"--monthly", "--top=3"};
    auto shown = run_on_terminal(folder.path(), call);
    EXPECT_EQ(0, shown.status);
    EXPECT_EQ(std::string::npos, shown.out.find('\x1b')) << shown.out;
    EXPECT_EQ(std::string::npos, shown.out.find('\x07')) << shown.out;
    // Caret notation shows a control byte as ^ and the character 0x40 above it: 0x1b becomes ^[
    // and 0x07 becomes ^G.
    EXPECT_NE(std::string::npos, shown.out.find("\n      0^[]0;x^G7-: 1")) << shown.out;
    // Off the terminal the summary keeps the log's own bytes.
    auto result = run_korven({"--summary"}, {{"TELIX.USE", testing_support::read_file(folder / "TELIX.USE")}});
    EXPECT_NE(std::string::npos, result.err.find("\n      0\x1b]0;x\x07"
                                                 "7-: 1"))
        << result.err;
}

TEST(Summary, NamesTwentyPrefixesOfACauseTheMostCallsFirstEqualOnesByName) {
    // 25 prefixes of one unpriced call each, given in the reverse of their name order, and one of three.
    std::string log;
    auto call = [&log](const std::string& phone) {
        log += testing_support::log_line("91-11-14", "19:00:00", "At phone # " + phone);
        log += testing_support::log_line("91-11-14", "19:00:00", "Connected with : BBS " + phone);
        log += testing_support::log_line("91-11-14", "19:10:00", "Elapsed time online 00:10:00");
    };
    for (int prefix = 124; prefix >= 100; --prefix) {
        call("0" + std::to_string(prefix) + "-55");
    }
    // The prefix with the most calls comes last in the log and last by name, so only its count can
    // put it first in the list.
    for (int i = 0; i < 3; ++i) {
        call("0999-55");
    }
    auto result = run_korven({"--summary"}, {{"TELIX.USE", log}, {"KORVEN.PAY", tariffs}});
    std::string expected = "\n    no row for their prefix: 28\n      0999-: 3";
    // With 0999- on the first line, 19 places are left of the twenty: 0100- to 0118-. The six from
    // 0119- to 0124- fall into the closing line, and the head counts calls, 25 + 3 = 28.
    for (int prefix = 100; prefix < 119; ++prefix) {
        expected += "\n      0" + std::to_string(prefix) + "-: 1";
    }
    expected += "\n      and 6 more: korven --check-tariffs lists them\n";
    EXPECT_NE(std::string::npos, result.err.find(expected)) << result.err;
}

TEST(Summary, TellsTheCallsWithoutABandApartFromThoseWithoutARow) {
    // 020- is priced all day, 0031- only by day: its call at night has rows, but none for its minute.
    const std::string night_log =
        "91-11-14 21:00:00 At phone # 0031-20-665\n"
        "91-11-14 21:00:00 Connected with : Dutch Connection\n"
        "91-11-14 21:05:00 Elapsed time online 00:05:00\n";
    auto result =
        run_korven({"--summary"}, {{"TELIX.USE", night_log}, {"KORVEN.PAY", "0031- 08:00 18:00 1 0.5 1 0.5\n"}});
    // The cause follows the total directly, so the text also shows that the call is not counted
    // under a missing row.
    EXPECT_NE(std::string::npos, result.err.find("\n  Calls that no tariff row priced, so they cost nothing: 1"
                                                 "\n    rows for their prefix, but none for their connect time: 1"
                                                 "\n      0031-: 1\n"))
        << result.err;
}

TEST(Summary, NamesTheFilesRead) {
    // The second case names files that do not exist and expects the default ones to be read and
    // named instead. The last has no tariff file at all, which the line must say in words.
    struct {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> files;
        const char* read;
    } cases[] = {
        {{"--summary"}, inputs, "\n  Read: the usage log TELIX.USE, the tariff file KORVEN.PAY\n"},
        {{"--summary", "/Umissing.use", "--tariffs=missing.pay"},
         inputs,
         "\n  Read: the usage log TELIX.USE, the tariff file KORVEN.PAY\n"},
        {{"--summary", "/Uother.use", "--tariffs=rates.pay"},
         {{"other.use", log_text}, {"rates.pay", tariffs}},
         "\n  Read: the usage log other.use, the tariff file rates.pay\n"},
        {{"--summary"}, {{"TELIX.USE", log_text}}, "\n  Read: the usage log TELIX.USE, no tariff file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        auto result = run_korven(c.arguments, c.files);
        EXPECT_NE(std::string::npos, result.err.find(c.read)) << result.err;
    }
}

}  // namespace
}  // namespace korven
