/*
 * Runs `--check-tariffs` on small tariff files and compares the text it prints, its exit status
 * and the files left behind. The tables of cases hold a file and the lines expected for it;
 * `lines_of` and `warnings_of` pick those lines out of the whole output, so a case does not depend
 * on the rest of the listing. Two tests tie the check to other code: one holds its bands against
 * `in_time_band`, minute by minute, the other holds its total against `count_tariff_mistakes`. The
 * latter is called inside the test process and opens files by relative name, so that test changes
 * the current folder and has to put it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/program_run.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"
#include "support/whole_run.h"
#include "tariff/tariff.h"
#include "tariff/tariff_check.h"

namespace korven {
namespace {

using testing_support::read_file;
using testing_support::run_korven;
using testing_support::scratch_folder;
using testing_support::write_file;

// Read from the source tree, so the test sees the example as it stands there and not a copy of its
// text.
std::string example_tariffs() {
    return read_file(std::filesystem::path(KORVEN_SOURCE_DIR) / "examples" / "KORVEN.PAY");
}

// The lines of a check that start with `start`, each with its line feed.
std::string lines_of(const std::string& out, const std::string& start) {
    std::string found;
    std::istringstream lines(out);
    // `getline` takes the line feed off and the line below puts one back, so a last line that
    // ended without a line feed comes out with one as well.
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(start)) {
            found += line + "\n";
        }
    }
    return found;
}

// The warnings of a check, one per line, without their indent.
std::string warnings_of(const std::string& out) {
    std::string warnings;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The indent and the word take 13 characters, the number cut off below; the two have to
        // change together. The closing "Warnings: 6" begins at the margin with a capital and is
        // not picked up.
        if (line.starts_with("    warning: ")) {
            warnings += line.substr(13) + "\n";
        }
    }
    return warnings;
}

// Each case is a whole file, since some warnings need an earlier row to arise. Overlaps follow
// from the open ends of a day band: 08:00-18:00 holds 08:01-17:59 and 17:00-20:00 holds
// 17:01-19:59, so the shared minutes are 17:01-17:59. A case with an empty `warnings` guards
// against false alarms.
TEST(TariffCheck, EachLikelyMistakeHasItsWarning) {
    struct {
        const char* what;
        std::string file;
        std::string warnings;
    } cases[] = {
        {"lone hyphen", "020- 08:00 - 18:00 3 0.15 1 0.10\n",
         "the band's end is a lone \"-\" (a blank stands before the hyphen): every later field moves one place\n"
         "first minutes \"18:00\" is read as 18\n"},
        {"decimal comma", "0031- 00:00-23:59 1 0,90 0.5 0.40\n", "rate \"0,90\" is read as 0\n"},
        {"trailing letter", "0031- 00:00-23:59 1.5x 0.90 0.5 0.40\n", "first minutes \"1.5x\" is read as 1.5\n"},
        {"no number", "0031- 00:00-23:59 1 0.90 half 0.40\n", "unit minutes \"half\" is read as 0\n"},
        {"prefix without hyphen", "555 07:00-19:00 1 0.12 4 0.12\n",
         "prefix \"555\" lacks its trailing \"-\": no call matches it\n"},
        {"prefix of two groups", "040-5- 10:00-11:00 1 1 1 1\n",
         "prefix \"040-5-\" holds a \"-\" before its end: no call matches it\n"},
        {"comment behind a row", "089- 18:00 08:00 2 0.20 1.5 0.23 // night\n",
         "a row with \"//\" behind it is skipped whole: comments need lines of their own\n"},
        {"band start not HH:MM", "020- 8:00-18:00 3 0.15 1 0.10\n", "band start \"8:00\" is not a time HH:MM\n"},
        {"band end past the day", "020- 08:00-25:00 3 0.15 1 0.10\n", "band end \"25:00\" is not a time HH:MM\n"},
        {"band end too long", "020- 08:00-18:000 3 0.15 1 0.10\n", "band end \"18:000\" is not a time HH:MM\n"},
        {"band end half an hour past the day", "020- 18:00-24:30 3 0.15 1 0.10\n",
         "band end \"24:30\" is not a time HH:MM\n"},
        {"band end at the end of the day", "020- 18:00-24:00 3 0.15 1 0.10\n", ""},
        {"empty band", "030- 12:00-12:00 1 1 1 1\n", "the band holds no minute: the row never prices a call\n"},
        {"short row", "020- 08:00-18:00 3\n", "a row needs seven fields: this line adds none\n"},
        {"overlap",
         "020- 08:00-18:00 3 0.15 1 0.10\n"
         "020- 17:00-20:00 3 0.05 2 0.10\n",
         "its band overlaps that of line 1, which wins at 17:01-17:59\n"},
        {"overlap of a prefix in the other letter case",
         "abc- 08:00-18:00 3 0.15 1 0.10\n"
         "ABC- 17:00-20:00 3 0.05 2 0.10\n",
         "its band overlaps that of line 1, which wins at 17:01-17:59\n"},
        {"covered by one row",
         "020- 18:00 08:00 3 0.05 2 0.10\n"
         "// a comment between\n"
         "020- 22:00-23:00 3 0.15 1 0.10\n",
         "never used: line 1 takes every minute of its band first\n"},
        {"covered by two rows, and a row that wins nothing is no cover",
         "020- 08:00-12:00 1 1 1 1\n"
         "020- 09:00-10:00 1 1 1 1\n"
         "020- 11:00-14:00 1 1 1 1\n"
         "020- 10:00-13:00 1 1 1 1\n",
         "never used: line 1 takes every minute of its band first\n"
         "its band overlaps that of line 1, which wins at 11:01-11:59\n"
         "never used: lines 1, 3 take every minute of its band first\n"},
        {"other prefixes and touching bands do not overlap",
         "020- 08:00-18:00 3 0.15 1 0.10\n"
         "021- 08:00-18:00 3 0.15 1 0.10\n"
         "020- 18:00 08:00 3 0.05 2 0.10\n",
         ""},
        {"blank lines, headers and separators", "\n   \t\nPrefix First\n----------\n// note\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = run_korven({"--check-tariffs"}, {{"KORVEN.PAY", c.file}});
        // One warning is enough for status 1, however many there are; a file without any gives 0.
        EXPECT_EQ(c.warnings.empty() ? 0 : 1, result.status);
        EXPECT_EQ(c.warnings, warnings_of(result.out));
        EXPECT_EQ("", result.err);
        // The files counted include the input, so 1 stands for KORVEN.PAY alone.
        EXPECT_EQ(1U, result.files.size()) << "no report may be written";
    }
}

TEST(TariffCheck, EachLineSaysHowItWasRead) {
    auto result = run_korven({"--check-tariffs", "/$rates.pay"},
                             {{"rates.pay",
                               "// rates\r\nPrefix Band First minutes\n----------\n\n020- 9 \n"
                               "020- 08:00- 18:00 3 0.15 1 0.10 extra\n020- 18:00 08:00 3 0.05 2 0.10"},
                              {"TELIX.USE", "91-11-14  10:00:00  Connected with : A\n"}});
    EXPECT_EQ(1, result.status);
    // The day band leaves out both its ends: 08:01 to 17:59 is 599 minutes. The band past midnight
    // holds both of its ends: 481 minutes from 00:00 to 08:00 and 360 from 18:00 to 23:59, 841
    // together. As 599 + 841 = 1440, the prefix has no unpriced minute and no line about one
    // stands before the count.
    EXPECT_EQ(
        "\nLine 1: // rates"
        "\n    skipped: a comment (holds \"//\")"
        "\nLine 2: Prefix Band First minutes"
        "\n    skipped: a header word (holds \"First\")"
        "\nLine 3: ----------"
        "\n    skipped: a separator (holds \"----------\")"
        "\nLine 4: "
        "\n    ignored: a blank line"
        "\nLine 5: 020- 9 "
        "\n    ignored: 2 of seven fields"
        "\n    warning: a row needs seven fields: this line adds none"
        "\nLine 6: 020- 08:00- 18:00 3 0.15 1 0.10 extra"
        "\n    row: prefix 020-, band 08:00 to 18:00, first block 3 min at 0.15 a minute, unit 1 min at 0.1"
        "\n    band: 599 minutes, 08:01-17:59"
        "\nLine 7: 020- 18:00 08:00 3 0.05 2 0.10"
        "\n    row: prefix 020-, band 18:00 to 08:00, first block 3 min at 0.05 a minute, unit 2 min at 0.1"
        "\n    band: 841 minutes, 00:00-08:00, 18:00-23:59"
        "\n\nWarnings: 1\n",
        result.out);
    // The two files are the inputs, the tariff file and the log.
    EXPECT_EQ(2U, result.files.size()) << "the log is not read and no report is written";
}

// The rows of a prefix are taken together, whatever their letter case. For AB- the first row holds
// 06:00 to 05:00 past midnight and the last adds 04:01-05:29, which leaves 05:30-05:59, 30
// minutes. The b- and B- rows cover the day between them, because 12:00 to 00:00 includes the
// 12:00 and the 00:00 that the other row leaves out, so that prefix has no line.
TEST(TariffCheck, NamesTheMinutesOfTheDayThatNoRowOfAPrefixHolds) {
    struct {
        const char* what;
        std::string file;
        std::string unpriced;
    } cases[] = {
        {"a band holds neither of its ends", "0031- 00:00-23:59 1 0.90 0.5 0.40\n",
         "No row of prefix 0031- prices a call connected at 00:00, 23:59 (2 of the day's 1440 minutes)\n"},
        {"three bands leave the minute where two of them meet",
         "040- 08:00-12:00 1 1 1 0\n040- 12:00-18:00 1 2 1 0\n040- 18:00 08:00 1 3 1 0\n",
         "No row of prefix 040- prices a call connected at 12:00 (1 of the day's 1440 minutes)\n"},
        {"a day band and a night band past midnight cover the day",
         "020- 08:00-18:00 3 0.15 1 0.10\n020- 18:00 08:00 3 0.05 2 0.10\n", ""},
        {"a band that holds no minute leaves the whole day", "030- 12:00-12:00 1 1 1 1\n",
         "No row of prefix 030- prices a call connected at 00:00-23:59 (1440 of the day's 1440 minutes)\n"},
        {"prefixes in file order, one in either letter case, named as first written",
         "z- 00:00-23:59 1 1 1 1\n"
         "b- 00:00-12:00 1 1 1 1\n"
         "AB- 06:00 05:00 1 1 1 1\n"
         "B- 12:00 00:00 1 1 1 1\n"
         "ab- 04:00-05:30 1 1 1 1\n",
         "No row of prefix z- prices a call connected at 00:00, 23:59 (2 of the day's 1440 minutes)\n"
         "No row of prefix AB- prices a call connected at 05:30-05:59 (30 of the day's 1440 minutes)\n"},
        {"lines that are no rows price nothing and name no prefix",
         "020- 08:00-18:00 1 1 1 1 // day\n020- 18:00\n// 021- 08:00-18:00 1 1 1 1\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = run_korven({"--check-tariffs"}, {{"KORVEN.PAY", c.file}});
        EXPECT_EQ(c.unpriced, lines_of(result.out, "No row of prefix "));
        // The expected status comes from the warnings of the same output, because some of these
        // files earn warnings of their own, such as the band 12:00-12:00 and the short row. A file
        // with unpriced minutes and no warning has to end with 0.
        EXPECT_EQ(warnings_of(result.out).empty() ? 0 : 1, result.status) << "unpriced minutes are no warning";
        EXPECT_EQ("", result.err);
    }
}

// The two bands mirror each other, so the counts can be checked against one another: 06:00-18:00
// holds 719 minutes and leaves 721, and 18:00 to 06:00 holds 721 and leaves 719.
TEST(TariffCheck, UnpricedMinutesStandBetweenTheLinesAndTheCount) {
    auto result = run_korven({"--check-tariffs"}, {{"KORVEN.PAY", "7- 06:00-18:00 1 1 1 1\n8- 18:00 06:00 1 1 1 1\n"}});
    EXPECT_EQ(0, result.status);
    // Comparing the end of the output holds the order: the band of the last row, the unpriced
    // minutes by prefix, then the count.
    EXPECT_TRUE(
        result.out.ends_with("\n    band: 721 minutes, 00:00-06:00, 18:00-23:59\n"
                             "\nNo row of prefix 7- prices a call connected at 00:00-06:00, 18:00-23:59"
                             " (721 of the day's 1440 minutes)"
                             "\nNo row of prefix 8- prices a call connected at 06:01-17:59"
                             " (719 of the day's 1440 minutes)"
                             "\n\nNo warning\n"))
        << result.out;
}

constexpr int minutes_per_day = 24 * 60;

// The minutes a band holds, as a row of 1440 marks, from the runs that the check gives ("08:01-17:59, 18:00").
std::string minutes_of_runs(const std::string& runs) {
    std::string marks(minutes_per_day, '.');
    // Needs a clock of exactly HH:MM, as the check prints it; the minutes begin at the fourth
    // character.
    auto minute_of = [](const std::string& clock) {
        return std::stoi(clock.substr(0, 2)) * 60 + std::stoi(clock.substr(3));
    };
    std::istringstream list(runs);
    // `std::ws` drops the blank behind each comma; left in, it would shift the fixed positions
    // used below by one.
    for (std::string run; std::getline(list >> std::ws, run, ',');) {
        // The word that stands in place of runs when a band holds no minute, as for 12:00-12:00.
        if (run == "none") {
            break;
        }
        int first = minute_of(run.substr(0, 5));
        // A single minute is printed as five characters, "18:00"; a longer run has its last minute
        // from the seventh character on, behind the hyphen.
        int last = run.size() > 5 ? minute_of(run.substr(6, 5)) : first;
        // The last minute belongs to the run: "08:01-17:59" sets 599 marks.
        for (int minute = first; minute <= last; ++minute) {
            marks[minute] = 'x';
        }
    }
    return marks;
}

// The check works out the minutes of a band and the pricing decides call by call; this test fails
// when the two part ways. The list therefore also holds bands that are no proper times, such as
// "99:99", ":30" or "abc", for which the rule is whatever `in_time_band` answers.
TEST(TariffCheck, ABandHoldsTheMinutesWhoseCallsThePricingPutsInIt) {
    const std::pair<const char*, const char*> bands[] = {
        {"08:00", "18:00"}, {"18:00", "08:00"}, {"00:00", "23:59"}, {"12:00", "12:00"}, {"23:59", "00:00"},
        {"00:01", "00:00"}, {"7:30", "9:00"},   {"24:00", "00:00"}, {"00:00", "24:00"}, {"99:99", "00:00"},
        {"08:60", "09:00"}, {"12", "13"},       {":30", "1:"},      {"abc", "12:00"},   {"23:59:30", "00:00:30"},
        {"10:00", "-1:00"}, {"08:00", "08:01"}, {"08:01", "08:00"},
    };
    for (const auto& [start, end] : bands) {
        SCOPED_TRACE(std::string(start) + " " + end);
        // A blank and not a hyphen parts the two times, so that the hyphen of "-1:00" stays in the
        // end field.
        auto result =
            run_korven({"--check-tariffs"}, {{"KORVEN.PAY", std::string("1- ") + start + " " + end + " 1 1 1 1\n"}});
        std::string band = lines_of(result.out, "    band: ");
        ASSERT_FALSE(band.empty()) << result.out;
        // The first comma stands behind the count of minutes; later commas part the runs and have
        // to stay. Without the assertion above, an output with no band line would be cut at a
        // meaningless place.
        std::string runs = band.substr(band.find(", ") + 2);
        // Takes off the line feed that `lines_of` put there.
        runs.pop_back();
        std::string priced(minutes_per_day, '.');
        for (int minute = 0; minute < minutes_per_day; ++minute) {
            char clock[16];
            // Half a minute past, so the seconds would show if they counted: a call at 08:00:30
            // must fare as one at 08:00.
            std::snprintf(clock, sizeof clock, "%02d:%02d:30", minute / 60, minute % 60);
            // A row keeps five characters of each time, so "23:59:30" is cut to "23:59" here too;
            // uncut, the pricing would be asked about a band that no row holds. A result of 0
            // means inside the band.
            if (in_time_band(clock, std::string(start).substr(0, 5).c_str(), std::string(end).substr(0, 5).c_str()) ==
                0) {
                priced[minute] = 'x';
            }
        }
        EXPECT_EQ(priced, minutes_of_runs(runs));
    }
}

TEST(TariffCheck, MistakesAreCountedAsTheCheckCountsThemWithoutAWord) {
    const std::string file =
        "020- 08:00 - 18:00 3 0.15 1 0.10\n"
        "0031- 00:00-23:59 1 0,90 0.5 0.40\n"
        "089- 18:00 08:00 2 0.20 1.5 0.23 // night\n"
        "0031- 08:00-09:00 1 0.90 0.5 0.40\n"
        "020- 09:00\n";
    auto checked = run_korven({"--check-tariffs", "/$rates.pay"}, {{"rates.pay", file}});
    // Holds the total the check prints, so that the 6 expected further down is known to be its
    // number.
    ASSERT_TRUE(checked.out.ends_with("\n\nWarnings: 6\n")) << checked.out;

    scratch_folder folder("mistakes");
    write_file(folder / "rates.pay", file);
    std::filesystem::path before = std::filesystem::current_path();
    // The default KORVEN.PAY is looked for in the current folder, so the calls have to run from
    // within the scratch folder.
    std::filesystem::current_path(folder.path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int given = count_tariff_mistakes("rates.pay");
    int none = count_tariff_mistakes(nullptr);  // no KORVEN.PAY in the folder
    // Written only after the call with no name; had it been there before, `none` would count its
    // decimal comma and be 1.
    write_file(folder / "KORVEN.PAY", "0031- 00:00-23:59 1 0,90 0.5 0.40\n");
    int fallen_back = count_tariff_mistakes("missing.pay");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // Put back before the results are compared, so that later tests of the same process start from
    // the folder they expect.
    std::filesystem::current_path(before);

    EXPECT_EQ(6, given);
    EXPECT_EQ(0, none);
    EXPECT_EQ(1, fallen_back) << "the default file, as a run falls back to it";
    EXPECT_EQ("", out);
    EXPECT_EQ("", err);
}

// In caret notation a control byte shows as the character 64 places further on: 0x1b as ^[ and
// 0x07 as ^G, while 0x7f shows as ^?. The tab between the fields is left as it is.
TEST(TariffCheck, OnATerminalControlBytesShowAsCarets) {
    scratch_folder folder("check-terminal");
    write_file(folder / "KORVEN.PAY",
               "// \x1b]0;owned\x07 title\n"
               "\x1b[2J- 08:00-18:00 1 1\t1 1\x7f\n");
    auto shown = testing_support::run_on_terminal(folder.path(), {{"--check-tariffs"}});
    auto piped = run_korven({"--check-tariffs"}, {{"KORVEN.PAY", read_file(folder / "KORVEN.PAY")}});

    EXPECT_EQ(1, shown.status);
    // The terminal turns each line feed into a carriage return and a line feed, hence the ending
    // that the piped output lacks.
    EXPECT_NE(std::string::npos, shown.out.find("Line 1: // ^[]0;owned^G title\r\n")) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("Line 2: ^[[2J- 08:00-18:00 1 1\t1 1^?\r\n")) << shown.out;
    // The prefix is printed a second time as a field of the row, and that copy needs the carets as
    // much as the line itself.
    EXPECT_NE(std::string::npos, shown.out.find("row: prefix ^[[2J-, band")) << shown.out;
    EXPECT_EQ(std::string::npos, shown.out.find_first_of("\x1b\x07\x7f")) << "no control byte reaches the terminal";
    // Into a file or a pipe the bytes stay as the file holds them.
    EXPECT_NE(std::string::npos, piped.out.find("Line 2: \x1b[2J- 08:00-18:00 1 1\t1 1\x7f\n")) << piped.out;
}

// Holds the example to the check: a change to either that brings up a warning fails here.
TEST(TariffCheck, TheExampleFileHasNoWarning) {
    auto result = run_korven({"--check-tariffs"}, {{"KORVEN.PAY", example_tariffs()}});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", warnings_of(result.out));
    EXPECT_TRUE(result.out.ends_with("\n\nNo warning\n"));
    EXPECT_EQ("", result.err);
}

// The named file is tried first and the default second, and the messages go to the error output
// while the listing stays empty. The status is 1 although no warning was counted.
TEST(TariffCheck, AMissingTariffFileIsSaidAsARunSaysIt) {
    auto result = run_korven({"--check-tariffs", "/$none.pay"}, {});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ(
        "\nCannot open none.pay file\nTrying default KORVEN.PAY\nCannot open default KORVEN.PAY"
        "\nNever mind, prices calculated will be all zero"
        "\nThink of using the example KORVEN.PAY or read documentation\n         which shows you how to build one !\n",
        result.err);
    // No input was given, so any file here would be one the check had made.
    EXPECT_TRUE(result.files.empty());
}

}  // namespace
}  // namespace korven
