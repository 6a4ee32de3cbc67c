/*
 * Feeds hand-made calls into the month totals and checks what comes out as a vector, as sums and
 * as a printed table. The totals are shared state behind free functions: add_to_monthly puts a
 * call in and the reading functions take no argument, so calls added by one test would be seen by
 * the next without a reset between them. The last test stands apart and checks the rounding of a
 * single cost to cents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/exports.h"
#include "report/monthly.h"

namespace korven {
namespace {

// Whether the call is dated follows from the text alone, through read_log_date; "91-14-14" or
// "bad" therefore makes an undated call.
completed_call call_of(const char* log_date, std::int32_t seconds, float cost, long downloads, long uploads) {
    completed_call call{};
    call.log_date = log_date;
    call.date_known = read_log_date(log_date, call.date);
    call.online_seconds = seconds;
    call.cost = cost;
    call.downloads = downloads;
    call.uploads = uploads;
    return call;
}

// Resets before a test as well as after it, so that a test neither sees older calls nor leaves its
// own behind.
class Monthly : public testing::Test {
protected:
    void SetUp() override { reset_monthly_state(); }
    void TearDown() override { reset_monthly_state(); }
};

// The calls arrive out of date order and November gets two: 600 + 30 = 630 seconds and 125 + 50 =
// 175 cents. December and January must fill the gap up to February.
TEST_F(Monthly, MonthsBetweenTheFirstAndTheLastAreThereWithZeros) {
    add_to_monthly(call_of("91-11-30", 600, 1.25f, 2, 1));
    add_to_monthly(call_of("92-02-01", 60, 0.10f, 0, 0));
    add_to_monthly(call_of("91-11-01", 30, 0.5f, 1, 0));
    std::vector<month_totals> months = month_by_month();
    ASSERT_EQ(4U, months.size());
    struct {
        int year;
        int month;
        long calls;
        std::int64_t seconds;
        std::int64_t cents;
        long downloads;
        long uploads;
    } expected[] = {
        {1991, 11, 2, 630, 175, 3, 1},
        {1991, 12, 0, 0, 0, 0, 0},
        {1992, 1, 0, 0, 0, 0, 0},
        {1992, 2, 1, 60, 10, 0, 0},
    };
    for (std::size_t i = 0; i < months.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].year, months[i].year);
        EXPECT_EQ(expected[i].month, months[i].month);
        EXPECT_EQ(expected[i].calls, months[i].calls);
        EXPECT_EQ(expected[i].seconds, months[i].online_seconds);
        EXPECT_EQ(expected[i].cents, months[i].cost_cents);
        EXPECT_EQ(expected[i].downloads, months[i].downloads);
        EXPECT_EQ(expected[i].uploads, months[i].uploads);
    }
    month_totals total = all_months_total();
    EXPECT_EQ(3, total.calls);
    EXPECT_EQ(690, total.online_seconds);
    EXPECT_EQ(185, total.cost_cents);
    EXPECT_EQ(3, total.downloads);
    EXPECT_EQ(1, total.uploads);
}

// There is no month 14, so the second call is undated: it adds no month, yet its 100 cents bring
// the total to 300.
TEST_F(Monthly, CallsWithoutADateAreKeptApartAndInTheTotal) {
    add_to_monthly(call_of("91-11-14", 100, 2.0f, 0, 0));
    add_to_monthly(call_of("91-14-14", 50, 1.0f, 1, 0));
    EXPECT_EQ(1U, month_by_month().size());
    EXPECT_EQ(1, undated_totals().calls);
    EXPECT_EQ(100, undated_totals().cost_cents);
    EXPECT_EQ(2, all_months_total().calls);
    EXPECT_EQ(300, all_months_total().cost_cents);
}

// Years 99 and 00 are taken as 1999 and 2000, so the rows run across the century in order. The
// seconds 3725 + 59 + 1 = 3785 give 01:03:05.
TEST_F(Monthly, TheTablePrintsEveryMonthTheUndatedAndTheTotal) {
    add_to_monthly(call_of("99-12-31", 3725, 12.5f, 3, 1));
    add_to_monthly(call_of("00-02-29", 59, 0.0f, 0, 2));
    add_to_monthly(call_of("bad", 1, 0.01f, 0, 0));
    testing::internal::CaptureStdout();
    print_monthly_table();
    EXPECT_EQ(
        "\nMonth     Calls       Online          Cost Downloads Uploads"
        "\n1999-12       1     01:02:05         12.50         3       1"
        "\n2000-01       0     00:00:00          0.00         0       0"
        "\n2000-02       1     00:00:59          0.00         0       2"
        "\nundated       1     00:00:01          0.01         0       0"
        "\nTotal         3     01:03:05         12.51         3       3"
        "\n",
        testing::internal::GetCapturedStdout());
}

TEST_F(Monthly, WithoutCallsTheTableHasItsHeaderAndAZeroTotal) {
    testing::internal::CaptureStdout();
    print_monthly_table();
    EXPECT_EQ(
        "\nMonth     Calls       Online          Cost Downloads Uploads"
        "\nTotal         0     00:00:00          0.00         0       0"
        "\n",
        testing::internal::GetCapturedStdout());
}

TEST(Cost, CentsAreTheCallListsRoundedFigure) {
    // The call list rounds the float's exact value, halves to even: 0.125f is exactly 0.125.
    struct {
        float cost;
        const char* text;
        std::int64_t cents;
    } cases[] = {
        {0.0f, "0.00", 0},
        {0.36f, "0.36", 36},
        {0.125f, "0.12", 12},
        {0.375f, "0.38", 38},
        {2.675f, "2.67", 267},
        {0.135f, "0.14", 14},
        {10.10f, "10.10", 1010},
        {-1.5f, "-1.50", -150},
        {1e-9f, "0.00", 0},
        {-1e-9f, "-0.00", 0},
        {1234567.9f, "1234567.88", 123456788},
    };
    // Text and cents must agree: 2.675f lies just below 2.675 and gives 2.67 and 267. They part in
    // the sign of zero, where -1e-9f shows as "-0.00" but has 0 cents.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, cost_text(c.cost));
        EXPECT_EQ(c.cents, cost_in_cents(c.cost));
    }
}

}  // namespace
}  // namespace korven
