#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::run_korven;

std::string example_tariffs() {
    std::ifstream in(std::filesystem::path(KORVEN_SOURCE_DIR) / "examples" / "KORVEN.PAY", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The warnings of a check, one per line, without their indent.
std::string warnings_of(const std::string& out) {
    std::string warnings;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("    warning: ")) {
            warnings += line.substr(13) + "\n";
        }
    }
    return warnings;
}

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
        EXPECT_EQ(c.warnings.empty() ? 0 : 1, result.status);
        EXPECT_EQ(c.warnings, warnings_of(result.out));
        EXPECT_EQ("", result.err);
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
    EXPECT_EQ(2U, result.files.size()) << "the log is not read and no report is written";
}

TEST(TariffCheck, TheExampleFileHasNoWarning) {
    auto result = run_korven({"--check-tariffs"}, {{"KORVEN.PAY", example_tariffs()}});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", warnings_of(result.out));
    EXPECT_TRUE(result.out.ends_with("\n\nNo warning\n"));
    EXPECT_EQ("", result.err);
}

TEST(TariffCheck, AMissingTariffFileIsSaidAsARunSaysIt) {
    auto result = run_korven({"--check-tariffs", "/$none.pay"}, {});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ(
        "\nCannot open none.pay file\nTrying default KORVEN.PAY\nCannot open default KORVEN.PAY"
        "\nNever mind, prices calculated will be all zero"
        "\nThink of using the example KORVEN.PAY or read documentation\n         which shows you how to build one !\n",
        result.err);
    EXPECT_TRUE(result.files.empty());
}

}  // namespace
}  // namespace korven
