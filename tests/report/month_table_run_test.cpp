// Whole runs of the month-by-month table: printed after Done, with the period's calls only.
#include <gtest/gtest.h>

#include <string>

#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::dated_log;
using testing_support::listed_dates;
using testing_support::one_call_session;
using testing_support::run_korven;

const std::string tariff = "020- 00:00-23:59 3 0.15 1 0.10\n";  // a 10-minute call costs 1.25

// Five ten-minute calls at 1.25 make 6.25 and 00:50:00. The period opens on the last day of
// October, yet that month still has a row for its one call, and January, which has none, is shown
// with zeros because it lies between months with calls.
TEST(MonthTableRun, TheMonthlyTableSumsThePeriodsCallsAfterDone) {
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
    // The call list must hold as many calls as the Total row counts, so the table and the list
    // agree on what the period covers.
    EXPECT_EQ(5U, listed_dates(result.files["KORVEN.TLC"]).size());
}

// The date 9x-11-01 cannot be read, so that call belongs to no month. With --from it gets no row;
// without a period it is listed after the months and counts in the total: 1.25 + 1.25 = 2.50.
TEST(MonthTableRun, WithoutAPeriodTheUndatedCallsHaveTheirOwnLine) {
    auto result = run_korven(
        {"--monthly", "--from=1991-11"},
        {{"TELIX.USE", one_call_session("9x-11-01", "A") + one_call_session("91-11-02", "B")}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(std::string::npos, result.out.find("undated"));
    result = run_korven(
        {"--monthly"},
        {{"TELIX.USE", one_call_session("9x-11-01", "A") + one_call_session("91-11-02", "B")}, {"KORVEN.PAY", tariff}});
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

}  // namespace
}  // namespace korven
