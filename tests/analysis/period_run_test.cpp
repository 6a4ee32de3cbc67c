// Whole runs with a period of dates, the month-by-month table and the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::run_korven;

// One session of one call on the given log date: 10 minutes online, one download, to 020-.
std::string session(const std::string& date, const std::string& name) {
    auto at = [&date](const char* clock, const std::string& event) {
        return date + "  " + clock + "  " + event + "\n";
    };
    return at("10:00:00", "Telix Usage Log Opened.") + at("10:00:05", "++ At phone #  : 020-4567") +
           at("10:00:05", "Connected with : " + name) + at("10:01:00", "Download using Zmodem protocol.") +
           at("10:01:02", "++ File : C:\\DL\\A.ZIP") + at("10:02:00", "++ Chars per second : 200") +
           at("10:10:05", "Elapsed time online 00:10:00") + at("10:11:00", "Telix Usage Log Closed.");
}

// A session without a call, which the automatic split removes.
std::string idle_session(const std::string& date) {
    return date + "  11:00:00  Telix Usage Log Opened.\n" + date + "  11:00:01  Telix Usage Log Closed.\n";
}

const std::string tariff = "020- 00:00-23:59 3 0.15 1 0.10\n";  // a 10-minute call costs 1.25

// A log of one call on each of these dates, each to a system named after its date.
const std::vector<std::string> log_dates = {"91-10-31", "91-11-01", "91-11-30", "91-12-01", "92-02-29",
                                            "99-12-31", "00-01-01", "79-12-31", "80-01-01", "9x-11-01"};

std::string dated_log() {
    std::string log;
    for (const std::string& date : log_dates) {
        log += session(date, "BBS " + date) + idle_session(date);
    }
    return log;
}

// The dates of the call list's lines, in order.
std::vector<std::string> listed_dates(const std::string& call_list) {
    std::vector<std::string> dates;
    std::istringstream lines(call_list);
    std::string line;
    std::getline(lines, line);  // the empty first line
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        dates.push_back(line.substr(0, 8));
    }
    return dates;
}

// The names of the statistics' lines, in order, without the blanks that pad them.
std::vector<std::string> listed_systems(const std::string& statistics) {
    std::vector<std::string> names;
    std::istringstream lines(statistics);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line != "\r") {
            std::string name = line.substr(0, 25);
            names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
        }
    }
    return names;
}

TEST(PeriodRun, OnlyCallsInsideThePeriodReachTheReports) {
    struct {
        std::vector<std::string> options;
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
        SCOPED_TRACE(c.options.empty() ? "no period" : c.options[0]);
        auto result = run_korven(c.options, {{"TELIX.USE", dated_log()}, {"KORVEN.PAY", tariff}});
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("\nDone\n", result.out);
        EXPECT_EQ(c.err, result.err);
        EXPECT_EQ(c.dates, listed_dates(result.files["KORVEN.TLC"]));
        std::vector<std::string> systems;
        for (const std::string& date : c.dates) {
            systems.push_back(" BBS " + date);
        }
        std::sort(systems.begin(), systems.end());
        EXPECT_EQ(systems, listed_systems(result.files["KORVEN.STT"]));
    }
}

TEST(PeriodRun, TheSessionSplitIsTheSameWithOrWithoutAPeriod) {
    auto whole = run_korven({"/P", "/D"}, {{"TELIX.USE", dated_log()}, {"KORVEN.PAY", tariff}});
    auto november = run_korven({"/P", "/D", "--from=1991-11", "--to=1991-11"},
                               {{"TELIX.USE", dated_log()}, {"KORVEN.PAY", tariff}});
    ASSERT_FALSE(whole.files["KORVEN.USE"].empty());
    EXPECT_EQ(whole.files["KORVEN.USE"], november.files["KORVEN.USE"]);
    EXPECT_EQ(whole.files["KORVEN.TRS"], november.files["KORVEN.TRS"]);
}

TEST(PeriodRun, TheMonthlyTableSumsThePeriodsCallsAfterDone) {
    auto result = run_korven({"--from=1991-10-31", "--to=1992-02", "--monthly"},
                             {{"TELIX.USE", dated_log()}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(
        "\nDone\n"
        "\nMonth     Calls       Online          Cost Downloads Uploads"
        "\n1991-10       1     00:10:00          1.25         1       0"
        "\n1991-11       2     00:20:00          2.50         2       0"
        "\n1991-12       1     00:10:00          1.25         1       0"
        "\n1992-01       0     00:00:00          0.00         0       0"
        "\n1992-02       1     00:10:00          1.25         1       0"
        "\nTotal         5     00:50:00          6.25         5       0"
        "\n",
        result.out);
    EXPECT_EQ(5U, listed_dates(result.files["KORVEN.TLC"]).size());
}

TEST(PeriodRun, WithoutAPeriodTheUndatedCallsHaveTheirOwnLine) {
    auto result =
        run_korven({"--monthly", "--from=1991-11"},
                   {{"TELIX.USE", session("9x-11-01", "A") + session("91-11-02", "B")}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(std::string::npos, result.out.find("undated"));
    result = run_korven({"--monthly"},
                        {{"TELIX.USE", session("9x-11-01", "A") + session("91-11-02", "B")}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(
        "\nDone\n"
        "\nMonth     Calls       Online          Cost Downloads Uploads"
        "\n1991-11       1     00:10:00          1.25         1       0"
        "\nundated       1     00:10:00          1.25         1       0"
        "\nTotal         2     00:20:00          2.50         2       0"
        "\n",
        result.out);
    EXPECT_EQ("", result.err);
}

TEST(PeriodRun, ARefusedOptionStopsTheRunBeforeAnythingIsReadOrWritten) {
    struct {
        std::vector<std::string> options;
        const char* err;
    } cases[] = {
        {{"--from=1991-02-30"},
         "\nRefusing --from=1991-02-30: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"--to=91-13-01", "--csv=calls.csv"},
         "\nRefusing --to=91-13-01: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"--from=1991-12", "--to=1991-11", "--monthly"},
         "\nRefusing --from and --to: the first day 1991-12-01 is after the last day 1991-11-30"},
        {{"--check-tariffs", "--from=1991-13"},
         "\nRefusing --from=1991-13: not a real date of the form YYYY-MM-DD, YY-MM-DD, YYYY-MM or YYYY"},
        {{"/P", "--csv"}, "\nRefusing --csv: the option needs a file name, as in --csv=FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        // No tariff file: a run that read it would say so.
        auto result = run_korven(c.options, {{"TELIX.USE", dated_log()}});
        EXPECT_EQ(2, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(c.err, result.err);
        EXPECT_EQ(1U, result.files.size()) << "no file may be created";
    }
}

TEST(PeriodRun, ExportsAreRefusedWhenTheyNameTheUsageLog) {
    std::string log = session("91-11-14", "A");
    auto result = run_korven({"--csv=TELIX.USE", "--transfers=./TELIX.USE", "--monthly"},
                             {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(1, result.status);  // an export that is not written is a report lost
    EXPECT_EQ(
        "\nRefusing to overwrite the usage log TELIX.USE"
        "\nRefusing to overwrite the usage log ./TELIX.USE",
        result.err);
    EXPECT_EQ(log, result.files["TELIX.USE"]);
    EXPECT_EQ(1U, listed_dates(result.files["KORVEN.TLC"]).size());
    EXPECT_NE(std::string::npos, result.out.find("\n1991-11       1"));
}

TEST(PeriodRun, CsvRowsQuoteAndConvertTheLogsTexts) {
    std::string log = session("91-11-14", "M\x81nchen \"Box\", 2") + session("91-11-15", "Plain");
    auto result = run_korven({"--csv=calls.csv", "--transfers=transfers.csv", "--from=1991-11-15"},
                             {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(crlf("date,time,phone,system,online seconds,online,cost,downloads,uploads\n"
                   "1991-11-15,10:00:05,020-4567, Plain,600,00:10:00,1.25,1,0\n"),
              result.files["calls.csv"]);
    result = run_korven({"--csv=calls.csv", "--transfers=transfers.csv"}, {{"TELIX.USE", log}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(crlf("date,time,phone,system,online seconds,online,cost,downloads,uploads\n"
                   "1991-11-14,10:00:05,020-4567,\" M\xC3\xBCnchen \"\"Box\"\", 2\",600,00:10:00,1.25,1,0\n"
                   "1991-11-15,10:00:05,020-4567, Plain,600,00:10:00,1.25,1,0\n"),
              result.files["calls.csv"]);
    EXPECT_EQ(crlf("date,time,system,direction,protocol,file,cps\n"
                   "1991-11-14,10:00:05,\" M\xC3\xBCnchen \"\"Box\"\", 2\",download,Zmodem,C:\\DL\\A.ZIP,200\n"
                   "1991-11-15,10:00:05, Plain,download,Zmodem,C:\\DL\\A.ZIP,200\n"),
              result.files["transfers.csv"]);
}

}  // namespace
}  // namespace korven
