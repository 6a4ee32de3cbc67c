// Whole command lines and what the program does with them: the usage, the version, options refused
// before anything is read, both forms of a value, and the ways of naming the tariff file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/usage_log.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace korven {
namespace {

using testing_support::folder_files;
using testing_support::program_call;
using testing_support::read_file;
using testing_support::run_program;

// One call of 00:10:00 to prefix 020-, priced 2.75 by RATES.PAY; no KORVEN.PAY.
const std::string& log_text = testing_support::one_call_log;
// Kept under a name that is not the default, so the call gets a price only if the command line
// leads to this file.
const std::string rates = "020- 00:00 24:00 1 0.25 1 0.25\r\n";

// Each test runs the program in a folder that starts with only TELIX.USE and RATES.PAY. A run
// without /U therefore finds its log, while one that names no tariff file finds no default either.
// The tests compare the exit status, both output streams and the files left behind.
class CommandOutcomes : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        write("TELIX.USE", log_text);
        write("RATES.PAY", rates);
    }

    void write(const std::string& name, const std::string& bytes) { testing_support::write_file(folder / name, bytes); }

    // Members are initialized in the order of their declaration, and folder is built from scratch,
    // so scratch has to stay first.
    testing_support::scratch_folder scratch{"outcomes"};
    fs::path folder = scratch / "work";
};

program_call with(const std::vector<std::string>& arguments) {
    program_call call;
    call.arguments = arguments;
    return call;
}

// The cost ends the last row and no line break follows it, so the last six characters are the
// padded amount, as in "  2.75". A shorter text is returned whole: size() - 6 would wrap around
// and make substr throw.
std::string cost_of_the_call(const std::string& call_list) {
    return call_list.size() >= 6 ? call_list.substr(call_list.size() - 6) : call_list;
}

TEST_F(CommandOutcomes, HelpAndVersionPrintAloneAndTouchNothing) {
    struct {
        std::vector<std::string> arguments;
        std::string out_begins;
    } cases[] = {
        {{"--help"}, "Usage: korven"}, {{"-h"}, "Usage: korven"},
        {{"/?"}, "Usage: korven"},     {{"/TCALLS", "--frmo=1", "--help"}, "Usage: korven"},
        {{"--version"}, "korven 1."},
    };
    // The snapshot holds names and contents, so a file that is created, changed or removed shows
    // up in the comparison after each run.
    auto before = folder_files(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " ... " + c.arguments.back());
        auto outcome = run_program(folder, with(c.arguments));
        EXPECT_EQ(0, outcome.status);
        // Position 0 means that the output begins with this text. The rest is left open, apart
        // from the two phrases looked for after the loop.
        EXPECT_EQ(0U, outcome.out.find(c.out_begins)) << outcome.out;
        EXPECT_EQ("", outcome.err);
        EXPECT_EQ(before, folder_files(folder));
    }
    EXPECT_NE(std::string::npos, run_program(folder, with({"--version"})).out.find("MIT License"));
    EXPECT_NE(std::string::npos, run_program(folder, with({"--help"})).out.find("--check-tariffs"));
}

TEST_F(CommandOutcomes, AnUnknownOptionIsRefusedBeforeAnythingIsReadOrWritten) {
    // The last two rows also carry valid arguments. Neither the tariff file nor page.html may have
    // any effect once another argument is refused.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frmo=1991"}, "\nRefusing --frmo=1991: no such option, did you mean --from?"},
        {{"--FROM=1991", "--monthly"}, "\nRefusing --FROM=1991: no such option, did you mean --from?"},
        {{"/$RATES.PAY", "--montly"}, "\nRefusing --montly: no such option, did you mean --monthly?"},
        {{"--html", "page.html", "--sumary"}, "\nRefusing --sumary: no such option, did you mean --summary?"},
    };
    auto before = folder_files(folder);
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(message);
        auto outcome = run_program(folder, with(arguments));
        // Status 2 stands for a refused command line, apart from the 255 of a run that finds no
        // log.
        EXPECT_EQ(2, outcome.status);
        EXPECT_EQ("", outcome.out);
        EXPECT_EQ(message, outcome.err);
        EXPECT_EQ(before, folder_files(folder));
    }
}

// Each argument is a switch or an option of its own: an option never takes the next one as its value
// when that begins with "/" or "-"; every refusal is said; --version is done alone.
TEST_F(CommandOutcomes, NoOptionSwallowsTheNextArgument) {
    // KORVEN_TEST_VERSION has to expand to a string literal, because it is joined to its
    // neighbours by placing them side by side.
    const std::string version = "korven " KORVEN_TEST_VERSION "\nMIT License, Copyright (c) 2026 KORVEN developers\n";
    struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--tariffs", "/Tcalls.tlc"}, 2, "", "\n--tariffs needs a value, as in --tariffs=FILE"},
        {{"--csv", "--monthly"}, 2, "", "\n--csv needs a value, as in --csv=FILE"},
        {{"--from", "/UL.USE"}, 2, "", "\n--from needs a value, as in --from=DATE"},
        {{"--tp=1991"}, 2, "", "\nRefusing --tp=1991: no such option, did you mean --to?"},
        {{"--top=0", "--sort=size"},
         2,
         "",
         "\nRefusing --top=0: the option needs a whole number above zero, as in --top=N"
         "\nRefusing --sort=size: the option takes one of cost|time|calls|name"},
        {{"--version", "--bogus"}, 0, version, ""},
    };
    // The first row names this file with /T. The switch is read although --tariffs is refused, so
    // only a run that stops before opening its reports leaves "old calls" in place.
    write("calls.tlc", "old calls");
    auto before = folder_files(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        auto outcome = run_program(folder, with(c.arguments));
        EXPECT_EQ(c.status, outcome.status);
        EXPECT_EQ(c.out, outcome.out);
        EXPECT_EQ(c.err, outcome.err);
        EXPECT_EQ(before, folder_files(folder)) << "nothing is read or written";
    }
}

TEST_F(CommandOutcomes, EveryWayOfNamingTheTariffFilePricesTheCall) {
    // The pound sign is given once as the single byte 9C and once as the UTF-8 pair C2 A3. All
    // five forms must lead to the same file and so to the same price.
    const std::vector<std::string> cases[] = {
        {"/$RATES.PAY"},         {"/\x9CRATES.PAY"},         {"/\xC2\xA3RATES.PAY"},
        {"--tariffs=RATES.PAY"}, {"--tariffs", "RATES.PAY"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front());
        auto outcome = run_program(folder, with(arguments));
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ("\nDone\n", outcome.out);
        EXPECT_EQ("", outcome.err);  // no word of a missing KORVEN.PAY
        EXPECT_EQ("  2.75", cost_of_the_call(read_file(folder / "KORVEN.TLC")));
    }
}

TEST_F(CommandOutcomes, AValueTakesEitherForm) {
    for (const auto& arguments : {std::vector<std::string>{"/$RATES.PAY", "--from=1992", "--csv=calls.csv"},
                                  std::vector<std::string>{"/$RATES.PAY", "--from", "1992", "--csv", "calls.csv"}}) {
        SCOPED_TRACE(arguments[1]);
        // Removes the export of the first form, so that the second cannot pass on a file left from
        // the run before.
        fs::remove(folder / "calls.csv");
        auto outcome = run_program(folder, with(arguments));
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ("", outcome.err);
        // The one call of 1991 lies outside the period: the export holds its header alone.
        EXPECT_EQ("date,time,phone,system,online seconds,online,cost,downloads,uploads\r\n",
                  read_file(folder / "calls.csv"));
    }
}

TEST_F(CommandOutcomes, ADefaultInputInOtherLetterCaseIsNamedButNotRead) {
    // Relies on a file system that tells letter case apart; there, telix.use and korven.pay are
    // not the defaults TELIX.USE and KORVEN.PAY.
    fs::rename(folder / "TELIX.USE", folder / "telix.use");
    fs::rename(folder / "RATES.PAY", folder / "korven.pay");
    // Old reports under the default names would show whether a run that fails for want of a log
    // had already emptied them.
    write("KORVEN.TLC", "old calls");
    write("KORVEN.STT", "old statistics");
    auto before = folder_files(folder);
    // A missing tariff file does not stop the run, it only makes the prices zero. The second line
    // is the hint for a name that differs in letter case alone, with the option that would read
    // it.
    const std::string no_tariffs =
        "\nCannot open default KORVEN.PAY\nkorven.pay is here: korven --tariffs=korven.pay reads it"
        "\nNever mind, prices calculated will be all zero"
        "\nThink of using the example KORVEN.PAY or read documentation"
        "\n         which shows you how to build one !\n";
    auto outcome = run_program(folder, with({}));
    // The status comes from the missing log; the second run below lacks the same tariff file and
    // still ends with 0.
    EXPECT_EQ(255, outcome.status);
    EXPECT_EQ("", outcome.out);
    EXPECT_EQ(no_tariffs + "\nCannot open default TELIX.USE\ntelix.use is here: korven /Utelix.use reads it",
              outcome.err);
    EXPECT_EQ(before, folder_files(folder)) << "no report is created or emptied";

    // With the log under its own name the run is whole; the tariff file in other case prices nothing.
    fs::rename(folder / "telix.use", folder / "TELIX.USE");
    auto priced = run_program(folder, with({}));
    EXPECT_EQ(0, priced.status);
    EXPECT_EQ("\nDone\n", priced.out);
    EXPECT_EQ(no_tariffs, priced.err);
    EXPECT_EQ("  0.00", cost_of_the_call(read_file(folder / "KORVEN.TLC")));

    // Of two candidates neither is named.
    fs::rename(folder / "TELIX.USE", folder / "telix.use");
    write("Telix.Use", log_text);
    // telix.use and Telix.Use are both there now, so the message ends without a hint. /U names a
    // file that does not exist, which leads to the default name, and --tariffs opens korven.pay,
    // so nothing is said of tariffs.
    auto two = run_program(folder, with({"/Utelix.log", "--tariffs=korven.pay"}));
    EXPECT_EQ(255, two.status);
    EXPECT_EQ("\nCannot open telix.log file\nTrying default TELIX.USE\nCannot open default TELIX.USE", two.err);
}

}  // namespace
}  // namespace korven
