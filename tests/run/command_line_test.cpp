// The command line: the switches as they always were, the long options beside them, into one record.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "run/command_line.h"

namespace korven {
namespace {

// Feeds argument lists to read_command_line and checks what comes back: whether the line was
// accepted, the exact text on standard error, and the fields of one shared record. parse()
// releases that record, runs the reader with standard error captured and leaves the new settings
// in place, so a test has to look at them before it parses again. The fixtures release the record
// after each test, and LongOptions then also expects no memory block to be outstanding.
run_settings given{};  // what the last parse set

// Holds only what the call returns; the settings stay in `given`. The tests compare err whole, so
// one extra line break or message fails them.
struct parsed {
    bool accepted;
    std::string err;
};

// Takes the vector by value because it puts a program name in front. The arguments of a test
// therefore start at index 1, and "korven" itself draws no warning about a stray word.
parsed parse(std::vector<const char*> arguments) {
    // Several tests parse more than once and expect nothing of the earlier line to remain: /x
    // after /Mtrailing must find split_enabled off again.
    release_settings(given);
    arguments.insert(arguments.begin(), "korven");
    // GoogleTest allows one capture of standard error at a time. GetCapturedStderr in the return
    // statement ends it, so an early return between the two would break the next parse.
    testing::internal::CaptureStderr();
    bool accepted = read_command_line(static_cast<int>(arguments.size()), arguments.data(), given);
    return {accepted, testing::internal::GetCapturedStderr()};
}

// Building a std::string from a null pointer is undefined, so null becomes "(absent)". That also
// keeps a path never given apart from one given empty, as by /S.
std::string text(const char* path) { return path == nullptr ? "(absent)" : path; }

class Switches : public testing::Test {
protected:
    // `given` lives on between tests, so the paths of the last parse have to be given back here.
    void TearDown() override { release_settings(given); }
};

TEST_F(Switches, NoArgumentsLeaveEverythingAbsent) {
    EXPECT_EQ("", parse({}).err);
    EXPECT_EQ(nullptr, given.log_path);
    EXPECT_EQ(nullptr, given.tariff_path);
    EXPECT_FALSE(given.split_enabled);
    EXPECT_FALSE(given.manual_mode);
    EXPECT_FALSE(given.memory_report);
}

// One loop covers every path switch with the same value, A. The literal with \x9C is split in two
// because a hex escape would otherwise take the following A as one more hex digit.
TEST_F(Switches, EachPathSwitchInBothCases) {
    struct {
        const char* argument;
        // A pointer to member picks the field each row must fill, so the loop can read a different
        // path each time through given.*c.path.
        char* run_settings::*path;
        // Naming the file for removed or for kept sessions turns splitting on by itself, without
        // the manual mode that /m adds.
        bool splits;
    } cases[] = {
        {"/uA", &run_settings::log_path, false},
        {"/UA", &run_settings::log_path, false},
        {"/dA", &run_settings::removed_path, true},
        {"/DA", &run_settings::removed_path, true},
        {"/pA", &run_settings::kept_path, true},
        {"/PA", &run_settings::kept_path, true},
        {"/tA", &run_settings::call_list_path, false},
        {"/TA", &run_settings::call_list_path, false},
        {"/sA", &run_settings::statistics_path, false},
        {"/SA", &run_settings::statistics_path, false},
        {"/$A", &run_settings::tariff_path, false},
        {"/\x9C"
         "A",
         &run_settings::tariff_path, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ("", parse({c.argument}).err);
        EXPECT_EQ("A", text(given.*c.path));
        EXPECT_EQ(c.splits, given.split_enabled);
        EXPECT_FALSE(given.manual_mode);
    }
}

TEST_F(Switches, FlagsAndKeysThatSelectNothing) {
    // /m switches on two things, manual mode and the split. In /Mtrailing below, the text behind
    // the key does no harm.
    parse({"/m"});
    EXPECT_TRUE(given.manual_mode);
    EXPECT_TRUE(given.split_enabled);
    EXPECT_FALSE(given.memory_report);

    parse({"/Mtrailing"});
    EXPECT_TRUE(given.manual_mode);

    parse({"/x"});
    EXPECT_TRUE(given.memory_report);
    EXPECT_FALSE(given.split_enabled);

    // Letter case matters for this key: /x asks for the memory report and /X does not. A lone
    // slash and keys without a meaning pass without a warning.
    EXPECT_EQ("", parse({"/X", "/", "/Q", "/ZPATH"}).err);
    EXPECT_FALSE(given.memory_report);
    EXPECT_FALSE(given.split_enabled);
    EXPECT_EQ(nullptr, given.log_path);
}

TEST_F(Switches, ValueIsAttachedAndTheLaterWins) {
    // The key is the single character after the slash and everything behind it is the value, so
    // /PC:\LOGS\KEEP.USE gives P the value C:\LOGS\KEEP.USE.
    parse({"/PC:\\LOGS\\KEEP.USE", "/S", "/Ufirst", "/Usecond"});
    EXPECT_EQ("C:\\LOGS\\KEEP.USE", text(given.kept_path));
    EXPECT_EQ("", text(given.statistics_path));  // empty, not absent
    EXPECT_EQ("second", text(given.log_path));
}

TEST_F(Switches, ArgumentsWithoutSlashAreWarnedAboutYetApplied) {
    // The first character decides only about the warning. The second is still read as the key,
    // here U, and the rest as its value.
    EXPECT_EQ("\nOnly commands (/) might precede tokens (-UC:\\TELIX.USE) ", parse({"-UC:\\TELIX.USE"}).err);
    EXPECT_EQ("C:\\TELIX.USE", text(given.log_path));

    // The %s must come out as typed, so the argument may not serve as a format string. The x
    // stands in the first place, not in that of the key, and so selects no memory report.
    EXPECT_EQ(
        "\nOnly commands (/) might precede tokens () "
        "\nOnly commands (/) might precede tokens (x) "
        "\nOnly commands (/) might precede tokens (word %s) ",
        parse({"", "x", "word %s"}).err);
    EXPECT_FALSE(given.memory_report);
}

TEST(SwitchValue, TextAfterTheFirstTwoCharacters) {
    // "/" and "" are shorter than the two characters to be skipped and must give an empty string,
    // not a read past their end. The caller owns the copy and returns it through release_memory.
    for (auto [argument, value] : {std::pair{"/Pabc", "abc"}, {"/P", ""}, {"/", ""}, {"", ""}}) {
        char* copy = switch_value(argument);
        EXPECT_STREQ(value, copy);
        release_memory(copy);
    }
}

class LongOptions : public testing::Test {
protected:
    void TearDown() override {
        release_settings(given);
        // The release has to come first, since paths still held by the record would be counted.
        // Zero then shows that refused and replaced values were given back too.
        EXPECT_EQ(0, blocks_outstanding());
    }
};

TEST_F(LongOptions, EachOptionIsTakenBesideTheSwitches) {
    // /Ulog and /$rates stand among the long options to show that neither kind disturbs the other.
    // The dates are shortened in two ways: 1991-11 lacks its day and becomes 1991-11-01, and
    // 91-12-24 lacks its century and becomes 1991-12-24.
    parsed result = parse({"--from=1991-11", "/Ulog", "--to=91-12-24", "--monthly", "--csv=calls.csv",
                           "--transfers=t.csv", "--html=r.html", "--check-tariffs", "/$rates"});
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ("", result.err);
    const period& dates = given.dates;
    EXPECT_TRUE(dates.has_from);
    EXPECT_EQ("1991-11-01", iso_date(dates.from));
    EXPECT_TRUE(dates.has_to);
    EXPECT_EQ("1991-12-24", iso_date(dates.to));
    EXPECT_TRUE(given.monthly);
    EXPECT_TRUE(given.check_tariffs);
    EXPECT_EQ("calls.csv", text(given.csv_path));
    EXPECT_EQ("t.csv", text(given.transfers_path));
    EXPECT_EQ("r.html", text(given.html_path));
    EXPECT_EQ("log", text(given.log_path));
    EXPECT_EQ("rates", text(given.tariff_path));
}

TEST_F(LongOptions, FromTakesTheFirstDayAndToTheLastOfWhatTheyName) {
    // 1991 alone spans the whole year, and 1992-02 ends on the 29th because 1992 is a leap year.
    // Two-digit years fall into different centuries, 99 into 1999 and 00 into 2000, so the third
    // row is a period of two days running forward. The last row shows that one day may be both
    // ends.
    struct {
        const char* from;
        const char* to;
        const char* first;
        const char* last;
    } cases[] = {
        {"--from=1991", "--to=1991", "1991-01-01", "1991-12-31"},
        {"--from=1992-02", "--to=1992-02", "1992-02-01", "1992-02-29"},
        {"--from=99-12-31", "--to=00-01-01", "1999-12-31", "2000-01-01"},
        {"--from=2000-02-29", "--to=2000-02-29", "2000-02-29", "2000-02-29"},  // --from = --to
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        parsed result = parse({c.from, c.to});
        EXPECT_TRUE(result.accepted);
        EXPECT_EQ(c.first, iso_date(given.dates.from));
        EXPECT_EQ(c.last, iso_date(given.dates.to));
    }
}

TEST_F(LongOptions, AWrongValueIsRefusedWithAMessageNamingTheOption) {
    // The two ends are compared after they are filled out, whichever option comes first: 1991-12
    // becomes 1991-12-01 and 1991-11 becomes 1991-11-30, and the message shows those days. An
    // equals sign with nothing behind it counts as a missing value for --transfers, yet is already
    // too much for --check-tariffs.
    struct {
        std::vector<const char*> arguments;
        const char* err;
    } cases[] = {
        {{"--from=1991-02-30"},
         "\nRefusing --from=1991-02-30: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"--to=91-13-01"},
         "\nRefusing --to=91-13-01: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"--to"}, "\n--to needs a value, as in --to=DATE"},
        {{"--from=1991-12", "--to=1991-11"},
         "\nRefusing --from and --to: the first day 1991-12-01 is after the last day 1991-11-30"},
        {{"--to=1991-11-14", "--from=1991-11-15"},
         "\nRefusing --from and --to: the first day 1991-11-15 is after the last day 1991-11-14"},
        {{"--csv"}, "\n--csv needs a value, as in --csv=FILE"},
        {{"--transfers="}, "\n--transfers needs a value, as in --transfers=FILE"},
        {{"--html"}, "\n--html needs a value, as in --html=FILE"},
        {{"--monthly=yes"}, "\nRefusing --monthly=yes: the option takes no value"},
        {{"--check-tariffs="}, "\nRefusing --check-tariffs=: the option takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        parsed result = parse(c.arguments);
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(c.err, result.err);
    }
}

TEST_F(LongOptions, EveryOtherArgumentKeepsTheWarningAndDoesNothing) {
    // Two dashes alone, or followed by a digit, do not make a long option. Such arguments get the
    // warning for stray words, which leaves the line accepted, and not the refusal of an unknown
    // name.
    parsed result = parse({"--", "--1991", "-monthly", "monthly"});
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(
        "\nOnly commands (/) might precede tokens (--) "
        "\nOnly commands (/) might precede tokens (--1991) "
        "\nOnly commands (/) might precede tokens (-monthly) "
        "\nOnly commands (/) might precede tokens (monthly) ",
        result.err);
    EXPECT_FALSE(given.monthly);
}

TEST_F(LongOptions, AnUnknownNameIsRefusedWithTheNearestOption) {
    // Names must match in letter case, so --FROM and --HELP are refused, though case does not
    // hinder the suggestion. The other rows have letters swapped, missing or added.
    const std::pair<const char*, const char*> cases[] = {
        {"--frmo=1991", "--from"},   {"--FROM=1991", "--from"},  {"--month", "--monthly"},
        {"--monthlyx", "--monthly"}, {"--csvfile", "--csv"},     {"--Check-Tariffs", "--check-tariffs"},
        {"--tarifs=x", "--tariffs"}, {"--summray", "--summary"}, {"--HELP", "--help"},
    };
    for (const auto& [argument, nearest] : cases) {
        SCOPED_TRACE(argument);
        // A valid switch before and a valid option after the unknown name add no text, so the
        // refusal must be the whole message.
        parsed result = parse({"/Tcalls", argument, "--monthly"});
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(std::string("\nRefusing ") + argument + ": no such option, did you mean " + nearest + "?",
                  result.err);
    }
}

TEST_F(LongOptions, AValueMayFollowAfterABlankUnlessItIsASwitchOrAnOption) {
    // A value after a blank is filled out like one after an equals sign: --from 1991 starts on 1
    // January and --to 1991-06 ends on 30 June.
    EXPECT_TRUE(parse({"--from", "1991", "--to", "1991-06", "--tariffs", "rates.pay", "--csv", "-"}).accepted);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ((calendar_date{1991, 1, 1}), given.dates.from);
    EXPECT_EQ((calendar_date{1991, 6, 30}), given.dates.to);
    EXPECT_EQ("rates.pay", text(given.tariff_path));
    EXPECT_EQ("-", text(given.csv_path));  // a lone "-" is the standard output, a file name of ours

    // The argument after the option is one of its own, as the switch rules read it, and the option
    // without its value is refused: nothing is taken for the tariff file, the CSV file or the log.
    struct {
        // The argument that was not taken is still read for itself, which is why -x adds its own
        // warning behind the refusal of --html. A lone dash does not start another option, so
        // --sort answers it with the list of its values.
        std::vector<const char*> arguments;
        const char* err;
    } cases[] = {
        {{"--tariffs", "/Tcalls.tlc"}, "\n--tariffs needs a value, as in --tariffs=FILE"},
        {{"--csv", "--monthly"}, "\n--csv needs a value, as in --csv=FILE"},
        {{"--from", "/UL.USE"}, "\n--from needs a value, as in --from=DATE"},
        {{"--html", "-x"}, "\n--html needs a value, as in --html=FILE\nOnly commands (/) might precede tokens (-x) "},
        {{"--sort", "-"}, "\nRefusing --sort: the option takes one of cost|time|calls|name"},
        {{"--monthly", "--top"}, "\n--top needs a value, as in --top=N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        parsed result = parse(c.arguments);
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(c.err, result.err);
        EXPECT_EQ(nullptr, given.tariff_path);
        EXPECT_EQ(nullptr, given.csv_path);
        EXPECT_EQ(nullptr, given.html_path);
        EXPECT_FALSE(given.dates.has_from);
    }
    parse({"--tariffs", "/Tcalls.tlc"});
    EXPECT_EQ("calls.tlc", text(given.call_list_path));  // the switch still counts
    parse({"--csv", "--monthly"});
    EXPECT_TRUE(given.monthly);
}

TEST_F(LongOptions, EveryRefusalOfTheLineIsSaidInItsOrder) {
    // A refusal does not end the reading: all three faults are reported in one go, and /Tcalls
    // between them adds nothing.
    parsed result = parse({"--top=0", "/Tcalls", "--sort=size", "--frmo=1991"});
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(
        "\nRefusing --top=0: the option needs a whole number above zero, as in --top=N"
        "\nRefusing --sort=size: the option takes one of cost|time|calls|name"
        "\nRefusing --frmo=1991: no such option, did you mean --from?",
        result.err);
}

TEST_F(LongOptions, OfNamesEquallyNearTheFirstInTheTableIsSuggested) {
    // --tp is one edit from --to and from --top: --to comes first.
    EXPECT_EQ("\nRefusing --tp=1991: no such option, did you mean --to?", parse({"--tp=1991"}).err);
    // The nearer name wins: --sort is one added letter away, --to and --top are two edits each.
    EXPECT_EQ("\nRefusing --sor: no such option, did you mean --sort?", parse({"--sor"}).err);
}

TEST_F(LongOptions, HelpAndVersionAnywhereSayNothingElse) {
    for (const char* form : {"--help", "-h", "/?"}) {
        SCOPED_TRACE(form);
        // The unknown name before the help option and the --csv without a value after it would
        // each be refused on their own. Here neither is mentioned and the line counts as accepted.
        parsed result = parse({"--frmo", "x", form, "--csv"});
        EXPECT_TRUE(result.accepted);
        EXPECT_EQ("", result.err);
        EXPECT_TRUE(given.show_help);
        EXPECT_EQ(nullptr, given.csv_path);
    }
    for (std::vector<const char*> line :
         {std::vector<const char*>{"/T", "--version"}, {"--version", "--bogus"}, {"--top=0", "--version", "word"}}) {
        SCOPED_TRACE(line[1]);
        parsed version = parse(line);
        EXPECT_TRUE(version.accepted);
        EXPECT_EQ("", version.err);
        EXPECT_TRUE(given.show_version);
        EXPECT_FALSE(given.show_help);
        // /T alone would set an empty path. Null shows that even a switch standing before
        // --version is dropped.
        EXPECT_EQ(nullptr, given.call_list_path);
    }
}

TEST_F(Switches, ThePoundSignInUtf8SelectsTheTariffFile) {
    // The sign takes two bytes in UTF-8, and both belong to the key: the value has to begin at
    // rates.pay, not at the second byte.
    EXPECT_EQ("", parse({"/\xC2\xA3rates.pay"}).err);
    EXPECT_EQ("rates.pay", text(given.tariff_path));
    parse({"/\xC2"});  // half of the sign is no key
    EXPECT_EQ(nullptr, given.tariff_path);
    EXPECT_TRUE(parse({"--tariffs=other.pay"}).accepted);
    EXPECT_EQ("other.pay", text(given.tariff_path));
}

TEST_F(LongOptions, TheLaterPathWins) {
    // The first path has to be released when the second replaces it, or the count in TearDown
    // would not be zero.
    EXPECT_TRUE(parse({"--csv=first.csv", "--csv=second.csv"}).accepted);
    EXPECT_EQ("second.csv", text(given.csv_path));
}

}  // namespace
}  // namespace korven
