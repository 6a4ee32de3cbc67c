// Whole runs with a period of dates: only the period's calls reach the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::dated_log;
using testing_support::listed_dates;
using testing_support::log_dates;
using testing_support::run_korven;

const std::string tariff = "020- 00:00-23:59 3 0.15 1 0.10\n";  // a 10-minute call costs 1.25

// The names of the statistics' lines, in order, without the blanks that pad them.
std::vector<std::string> listed_systems(const std::string& statistics) {
    // Padding is cut at the last character that is not a blank: " BBS 91-11-01" padded to 25
    // columns has that at index 12, so 13 characters stay. The blank in front is kept as part of
    // the name, and a column of blanks alone gives an empty name, since npos + 1 is 0.
    std::vector<std::string> names;
    std::istringstream lines(statistics);
    for (std::string line; std::getline(lines, line);) {
        // getline takes off only the line feed, so an empty line of a CRLF file arrives as a lone
        // "\r".
        if (!line.empty() && line != "\r") {
            std::string name = line.substr(0, 25);
            names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
        }
    }
    return names;
}

TEST(PeriodRun, OnlyCallsInsideThePeriodReachTheReports) {
    // Both ends of a period belong to it, and an end given as a month or year reaches to its last
    // day: --to=1991-11 still takes 91-11-30. Two-digit years run from 1980 to 2079, which is why
    // 79-12-31 passes --from=2000 while 80-01-01 passes --to=1991-10-31.
    struct {
        std::vector<std::string> options;
        // In the order KORVEN.TLC lists them, which need not be by date: 91-10-31 stands before
        // 80-01-01.
        std::vector<std::string> dates;  // the calls listed
        const char* err;                 // beyond the messages of every run
    } cases[] = {
        {{"--from=1991-11", "--to=1991-11"},
         {"91-11-01", "91-11-30"},
         "\nCalls outside the period because their date cannot be read: 1"},
        {{"--from=91-11-30", "--to=1991-12-01"},
         {"91-11-30", "91-12-01"},
         "\nCalls outside the period because their date cannot be read: 1"},
        {{"--from=1991-11-01", "--to=1991-11-01"},
         {"91-11-01"},
         "\nCalls outside the period because their date cannot be read: 1"},
        {{"--from=1992-02-29", "--to=1992"},
         {"92-02-29"},
         "\nCalls outside the period because their date cannot be read: 1"},
        {{"--from=1999-12-31", "--to=2000-01-01"},
         {"99-12-31", "00-01-01"},
         "\nCalls outside the period because their date cannot be read: 1"},
        {{"--to=1991-10-31"},
         {"91-10-31", "80-01-01"},
         "\nCalls outside the period because their date cannot be read: 1"},
        {{"--from=2000"}, {"00-01-01", "79-12-31"}, "\nCalls outside the period because their date cannot be read: 1"},
        {{"--from=2080"}, {}, "\nCalls outside the period because their date cannot be read: 1"},
        {{}, log_dates, ""},  // without a period every call counts, its date read or not
    };
    for (const auto& c : cases) {
        // The last case has no options, so options[0] may be read only after the check for empty.
        SCOPED_TRACE(c.options.empty() ? "no period" : c.options[0]);
        auto result = run_korven(c.options, {{"TELIX.USE", dated_log()}, {"KORVEN.PAY", tariff}});
        // A call left out for its unreadable date is reported on the error stream but does not
        // make the run fail.
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("\nDone\n", result.out);
        EXPECT_EQ(c.err, result.err);
        EXPECT_EQ(c.dates, listed_dates(result.files["KORVEN.TLC"]));
        std::vector<std::string> systems;
        for (const std::string& date : c.dates) {
            systems.push_back(" BBS " + date);
        }
        // The statistics are ordered by name as text, so 00-01-01 comes before 99-12-31 there,
        // though it is the later date.
        std::sort(systems.begin(), systems.end());
        EXPECT_EQ(systems, listed_systems(result.files["KORVEN.STT"]));
    }
}

TEST(PeriodRun, TheSessionSplitIsTheSameWithOrWithoutAPeriod) {
    auto whole = run_korven({"/P", "/D"}, {{"TELIX.USE", dated_log()}, {"KORVEN.PAY", tariff}});
    auto november = run_korven({"/P", "/D", "--from=1991-11", "--to=1991-11"},
                               {{"TELIX.USE", dated_log()}, {"KORVEN.PAY", tariff}});
    // A file that was not written reads as empty here, and two empty texts would compare equal, so
    // the kept sessions must first be seen to exist.
    ASSERT_FALSE(whole.files["KORVEN.USE"].empty());
    EXPECT_EQ(whole.files["KORVEN.USE"], november.files["KORVEN.USE"]);
    EXPECT_EQ(whole.files["KORVEN.TRS"], november.files["KORVEN.TRS"]);
}

}  // namespace
}  // namespace korven
