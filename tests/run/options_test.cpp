/*
 * Feeds argument lists to parse_switches and compares what ends up in the globals run_options and
 * run_settings, the text on standard error and the verdict of long_options_accepted. The tests go
 * through parse, which clears both globals before it reads the new arguments. Its result carries
 * just the verdict and the messages, so dates, flags and paths are read from the globals
 * afterwards, before the next parse replaces them. TearDown clears them again and checks that no
 * memory block is left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "run/options.h"
#include "run/settings.h"

namespace korven {
namespace {

struct parsed {
    bool accepted;
    std::string err;
};

// The list is taken by value because the program name is put in front of it, as argv[0]. No null
// pointer follows the last argument, so the parser has to stop at the count.
parsed parse(std::vector<const char*> arguments) {
    reset_run_settings();
    reset_run_options();
    arguments.insert(arguments.begin(), "korven");
    testing::internal::CaptureStderr();
    parse_switches(static_cast<int>(arguments.size()), arguments.data());
    // The verdict is asked for while standard error is still captured, so a message printed by
    // this call ends up in err as well.
    bool accepted = long_options_accepted();
    return {accepted, testing::internal::GetCapturedStderr()};
}

// A std::string must not be built from a null pointer; the marker also keeps an absent path apart
// from an empty one.
std::string text(const char* path) { return path == nullptr ? "(absent)" : path; }

class LongOptions : public testing::Test {
protected:
    void TearDown() override {
        reset_run_settings();
        reset_run_options();
        // Counted after both resets, so that what the settings and options still held during the
        // test is not taken for a leak.
        EXPECT_EQ(0, blocks_outstanding());
    }
};

TEST_F(LongOptions, EachOptionIsTakenBesideTheSwitches) {
    parsed result = parse({"--from=1991-11", "/Ulog", "--to=91-12-24", "--monthly", "--csv=calls.csv",
                           "--transfers=t.csv", "--html=r.html", "--check-tariffs", "/$rates"});
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ("", result.err);
    const period& dates = run_options.dates;
    EXPECT_TRUE(dates.has_from);
    EXPECT_EQ("1991-11-01", iso_date(dates.from));
    EXPECT_TRUE(dates.has_to);
    EXPECT_EQ("1991-12-24", iso_date(dates.to));
    EXPECT_TRUE(run_options.monthly);
    EXPECT_TRUE(run_options.check_tariffs);
    EXPECT_EQ("calls.csv", text(run_options.csv_path));
    EXPECT_EQ("t.csv", text(run_options.transfers_path));
    EXPECT_EQ("r.html", text(run_options.html_path));
    EXPECT_EQ("log", text(run_settings.log_path));
    EXPECT_EQ("rates", text(run_settings.tariff_path));
}

// A bare year or month widens to its outer days: --to=1992-02 gives 1992-02-29, as 1992 is a leap
// year. Two-digit years can cross the century, 99 becoming 1999 and 00 becoming 2000. A range of
// one day is accepted.
TEST_F(LongOptions, FromTakesTheFirstDayAndToTheLastOfWhatTheyName) {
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
        EXPECT_EQ(c.first, iso_date(run_options.dates.from));
        EXPECT_EQ(c.last, iso_date(run_options.dates.to));
    }
}

TEST_F(LongOptions, AWrongValueIsRefusedWithAMessageNamingTheOption) {
    // The whole of standard error is compared, so one bad argument gives one message. The range is
    // checked on the widened days, 1991-12-01 against 1991-11-30, and in either order of the two
    // options. An empty value counts as a missing file name, yet is already too much for an option
    // without a value.
    struct {
        std::vector<const char*> arguments;
        const char* err;
    } cases[] = {
        {{"--from=1991-02-30"},
         "\nRefusing --from=1991-02-30: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"--to=91-13-01"},
         "\nRefusing --to=91-13-01: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"--to"}, "\nRefusing --to: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"--from=1991-12", "--to=1991-11"},
         "\nRefusing --from and --to: the first day 1991-12-01 is after the last day 1991-11-30"},
        {{"--to=1991-11-14", "--from=1991-11-15"},
         "\nRefusing --from and --to: the first day 1991-11-15 is after the last day 1991-11-14"},
        {{"--csv"}, "\nRefusing --csv: the option needs a file name, as in --csv=FILE"},
        {{"--transfers="}, "\nRefusing --transfers=: the option needs a file name, as in --transfers=FILE"},
        {{"--html"}, "\nRefusing --html: the option needs a file name, as in --html=FILE"},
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

TEST_F(LongOptions, EveryOtherDoubleHyphenWordKeepsTheWarningAndDoesNothing) {
    // Names must match whole and in lower case: --month is too short, --monthlyx too long. Such
    // words bring a warning but no refusal.
    parsed result = parse({"--month", "--monthlyx", "--csvfile", "--", "--FROM=1991", "--help"});
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(
        "\nOnly commands (/) might precede tokens (--month) "
        "\nOnly commands (/) might precede tokens (--monthlyx) "
        "\nOnly commands (/) might precede tokens (--csvfile) "
        "\nOnly commands (/) might precede tokens (--) "
        "\nOnly commands (/) might precede tokens (--FROM=1991) "
        "\nOnly commands (/) might precede tokens (--help) ",
        result.err);
    EXPECT_FALSE(run_options.monthly);
    EXPECT_FALSE(run_options.dates.has_from);
    EXPECT_EQ(nullptr, run_options.csv_path);
}

TEST_F(LongOptions, TheLaterPathWins) {
    EXPECT_TRUE(parse({"--csv=first.csv", "--csv=second.csv"}).accepted);
    EXPECT_EQ("second.csv", text(run_options.csv_path));
}

}  // namespace
}  // namespace korven
