// Totals of calls: by month, the money and duration texts, and the month table and the page against
// the call list's own column.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "report/rows.h"
#include "report/totals.h"
#include "support/seeded.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::run_korven;

// Builds a call as the totals receive it, from a date text in the log's own YY-MM-DD form. An
// unpriced call keeps the cost it is given: only the cause changes, so a test can see that such a
// call is counted as unpriced while its cost, such as 0.10, still adds to the sum.
completed_call call_of(const char* log_date, std::int32_t seconds, float cost, long downloads, long uploads,
                       bool priced = true) {
    completed_call call{};
    call.log_date = log_date;
    // A date that cannot be read, such as month 14 or the text "bad", leaves date_known false, and
    // that sends the call to the undated sums.
    call.date_known = read_log_date(log_date, call.date);
    call.online_seconds = seconds;
    call.cost = cost;
    call.cause = priced ? price_cause::priced : price_cause::no_row;
    call.downloads = downloads;
    call.uploads = uploads;
    return call;
}

// The reference the money texts are held against. Infinities and NaNs go through it too, so that
// the expected spelling is the one the C library in use prints.
std::string printf_text(double value) {
    // The largest finite double has 309 digits before the point, so with sign, point, two decimals
    // and the closing zero it still fits.
    char text[512];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The calls go in out of date order, and none falls in December or January. The two November calls
// must merge into 630 seconds and 1.75, and the two months between must appear with zero sums.
TEST(Totals, MonthsBetweenTheFirstAndTheLastAreThereWithZeros) {
    totals_by_month by_month;
    add_to_month(by_month, call_of("91-11-30", 600, 1.25f, 2, 1));
    add_to_month(by_month, call_of("92-02-01", 60, 0.10f, 0, 0, false));
    add_to_month(by_month, call_of("91-11-01", 30, 0.5f, 1, 0));
    std::vector<month_totals> months = every_month(by_month);
    // This has to stop the test on failure, because the loop below takes its bound from months and
    // would read past the four expected rows if there were more.
    ASSERT_EQ(4U, months.size());
    struct {
        int year;
        int month;
        long calls;
        std::int64_t seconds;
        const char* cost;
        long downloads;
        long uploads;
        long unpriced;
    } expected[] = {
        {1991, 11, 2, 630, "1.75", 3, 1, 0},
        {1991, 12, 0, 0, "0.00", 0, 0, 0},
        {1992, 1, 0, 0, "0.00", 0, 0, 0},
        {1992, 2, 1, 60, "0.10", 0, 0, 1},
    };
    for (std::size_t i = 0; i < months.size(); ++i) {
        SCOPED_TRACE(i);
        const totals& sums = months[i].sums;
        EXPECT_EQ(expected[i].year, months[i].year);
        EXPECT_EQ(expected[i].month, months[i].month);
        EXPECT_EQ(expected[i].calls, sums.calls);
        EXPECT_EQ(expected[i].seconds, sums.online_seconds);
        EXPECT_EQ(expected[i].cost, money_text(sums.cost));
        EXPECT_EQ(expected[i].downloads, sums.downloads);
        EXPECT_EQ(expected[i].uploads, sums.uploads);
        EXPECT_EQ(expected[i].unpriced, sums.unpriced_calls);
    }
    // The total covers the same three calls: 630 + 60 seconds and 1.75 + 0.10.
    totals total = total_of(by_month);
    EXPECT_EQ(3, total.calls);
    EXPECT_EQ(690, total.online_seconds);
    EXPECT_EQ("1.85", money_text(total.cost));
    EXPECT_EQ(3, total.downloads);
    EXPECT_EQ(1, total.uploads);
    EXPECT_EQ(1, total.unpriced_calls);
}

// There is no month 14, so the second call has no month to belong to. It must not create a row in
// every_month, but its 1.00 must still reach the total of 3.00.
TEST(Totals, CallsWithoutADateAreKeptApartAndInTheTotal) {
    totals_by_month by_month;
    add_to_month(by_month, call_of("91-11-14", 100, 2.0f, 0, 0));
    add_to_month(by_month, call_of("91-14-14", 50, 1.0f, 1, 0));
    EXPECT_EQ(1U, every_month(by_month).size());
    EXPECT_EQ(1, by_month.undated.calls);
    EXPECT_EQ("1.00", money_text(by_month.undated.cost));
    EXPECT_EQ(2, total_of(by_month).calls);
    EXPECT_EQ("3.00", money_text(total_of(by_month).cost));
}

// Each sum is that of the call list's column: every cost as "%.2f" rounds it, added exactly; a cost
// that is not finite, or cents beyond 128 bits, give the "%.2f" of the sum itself.
TEST(Money, SumsAreThoseOfTheCallListsColumn) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Near 3.4e38, which is 3.4e40 cents, while a signed 128-bit integer ends near 1.7e38. One
    // such cost is already too large to hold as cents.
    constexpr float most = std::numeric_limits<float>::max();
    const float nan = std::nanf("");
    struct {
        std::vector<float> costs;
        std::string text;
    } cases[] = {
        {{}, "0.00"},
        {{0.45f, 0.55f}, "1.00"},
        {{0.125f, 0.125f}, "0.24"},  // each shows 0.12; their float sum would show 0.25
        {{0.135f, 2.675f}, "2.81"},  // 0.14 and 2.67
        {{-1.5f, 0.25f}, "-1.25"},
        {{-1e-9f}, "0.00"},  // the call list's "-0.00" adds nothing
        {{1234567.9f, 0.01f}, "1234567.89"},
        {{1e17f, 1e17f}, "199999996861349888.00"},
        {{1e17f, -1e17f, 0.01f}, "0.01"},
        {{9.3e18f, 9.3e18f}, "18600000601458737152.00"},  // beyond 64 bits of cents
        {{inf, 1.0f}, printf_text(HUGE_VAL)},
        {{1.0f, -inf}, printf_text(-HUGE_VAL)},
        {{inf, -inf}, printf_text(HUGE_VAL + -HUGE_VAL)},
        {{2.0f, nan, 1e17f}, printf_text(2.0 + static_cast<double>(nan))},
        {{most, most}, printf_text(2.0 * most)},  // cents beyond 128 bits
    };
    // Each case is summed twice, once cost by cost and once through two partial sums, and both
    // must give the same text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        money sum{};
        for (float cost : c.costs) {
            add_cost(sum, cost);
        }
        EXPECT_EQ(c.text, money_text(sum));
        // Added in two parts, as months make a year, the sum is the same.
        money first{};
        money second{};
        // Costs at even positions go to one part and those at odd positions to the other. For
        // 1e17, -1e17 and 0.01 the first part holds 1e17 and one cent, which a double would round
        // away, and the merge must still leave 0.01. For inf and -inf each part holds one
        // infinity, so add_money must carry these as well for the result to be a NaN.
        for (std::size_t i = 0; i < c.costs.size(); ++i) {
            add_cost(i % 2 == 0 ? first : second, c.costs[i]);
        }
        add_money(first, second);
        EXPECT_EQ(c.text, money_text(first));
    }
}

// Holds two texts of the same cost against printf: the sum of that single cost, and the text
// put_cost_text writes. They differ for small negative costs, where only the second keeps "-0.00".
TEST(Money, OneCostShowsAsPrintfShowsIt) {
    std::mt19937 random = testing_support::seeded(31);
    // Chosen edges: both zeros, values beside a half cent, the limit of 24-bit precision (16777217
    // has no float of its own and becomes 16777216), cents beyond 64 bits, and the extremes of the
    // type.
    std::vector<float> costs = {0.0f,
                                -0.0f,
                                0.005f,
                                0.015f,
                                2.675f,
                                99.995f,
                                16777215.0f,
                                16777217.0f,
                                3e20f,
                                -7e30f,
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::denorm_min()};
    // Random bit patterns, not random values, spread the costs over the whole range of exponents.
    // About one in 256 has the highest exponent, so several hundred infinities and NaNs, nearly
    // all NaNs, are expected among them.
    for (int round = 0; round < 200000; ++round) {
        // The generator's result type may be wider than 32 bits, and bit_cast needs both sides to
        // have the same size.
        costs.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    }
    for (float cost : costs) {
        std::string expected = printf_text(static_cast<double>(cost));
        if (expected == "-0.00") {
            expected = "0.00";  // a sum of cents has no sign of its own
        }
        money sum{};
        add_cost(sum, cost);
        // The bit pattern is shown on failure because it identifies the cost exactly, even a NaN
        // or a value whose decimal text is rounded.
        ASSERT_EQ(expected, money_text(sum)) << std::bit_cast<std::uint32_t>(cost);
        // The text is written backwards from the end of this buffer. put_cost_text returns where
        // it starts, and no closing zero is relied on.
        char text[longest_cost_text];
        char* end = std::end(text);
        // Printed afresh, since expected may have lost the sign of "-0.00" above.
        std::string printed = printf_text(static_cast<double>(cost));
#if defined(_WIN32)
        // mingw-w64's printf drops a NaN's sign, which the call list's text keeps as glibc's does.
        printed = std::isnan(cost) && std::signbit(cost) ? "-nan" : printed;
#endif
        ASSERT_EQ(printed, std::string(put_cost_text(end, cost), end));
    }
}

// Hours are not cut to two digits, and one minus sign stands before the whole text. INT64_MIN ends
// in :08 where INT64_MAX ends in :07, because its magnitude is one greater and does not fit the
// signed type, so plainly negating it would overflow.
TEST(Money, DurationsOfTotalsKeepEveryHourDigitAndTheirSign) {
    struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"},
                 {59, "00:00:59"},
                 {3725, "01:02:05"},
                 {100 * 3600 + 61, "100:01:01"},
                 {-61, "-00:01:01"},
                 {std::int64_t{INT32_MAX} * 4, "2386092:56:28"},
                 {INT64_MIN, "-2562047788015215:30:08"},
                 {INT64_MAX, "2562047788015215:30:07"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.text, duration_text_of(c.seconds).text);
    }
}

// The report is driven through free calls, and what it gathers outlives each of them. Resetting on
// both sides keeps one test's months out of the next and out of other tests in the same program.
class MonthTable : public testing::Test {
protected:
    void SetUp() override { reset_reports(); }
    void TearDown() override { reset_reports(); }

    // Plays the steps of a run in order: open hands over the settings, take_call hands over one
    // call at a time, and after_run prints the table.
    static std::string printed(const std::vector<completed_call>& calls) {
        run_settings settings{};
        settings.monthly = true;
        month_table_report(report_step::open, {&settings, nullptr});
        for (const completed_call& call : calls) {
            month_table_report(report_step::take_call, {nullptr, &call});
        }
        // Capture starts only after the calls are taken, so the returned text is what after_run
        // alone prints.
        testing::internal::CaptureStdout();
        month_table_report(report_step::after_run, {});
        return testing::internal::GetCapturedStdout();
    }
};

// The years 99 and 00 must be read as 1999 and 2000, which leaves January as the one empty month
// between them. 29 February exists in 2000, so that call is dated. The undated row comes after the
// months, and the total of 3725 + 59 + 1 seconds gives 01:03:05.
TEST_F(MonthTable, EveryMonthTheUndatedAndTheTotal) {
    EXPECT_EQ(
        "\nMonth     Calls       Online          Cost Downloads Uploads"
        "\n1999-12       1     01:02:05         12.50         3       1"
        "\n2000-01       0     00:00:00          0.00         0       0"
        "\n2000-02       1     00:00:59          0.00         0       2"
        "\nundated       1     00:00:01          0.01         0       0"
        "\nTotal         3     01:03:05         12.51         3       3"
        "\n",
        printed({call_of("99-12-31", 3725, 12.5f, 3, 1), call_of("00-02-29", 59, 0.0f, 0, 2),
                 call_of("bad", 1, 0.01f, 0, 0)}));
}

// With no calls there is no first or last month to span, and the undated row is left out as well.
TEST_F(MonthTable, WithoutCallsTheHeaderAndAZeroTotal) {
    EXPECT_EQ(
        "\nMonth     Calls       Online          Cost Downloads Uploads"
        "\nTotal         0     00:00:00          0.00         0       0"
        "\n",
        printed({}));
}

// ---- Whole runs: the totals against the call list's column ---------------------------------------

// The sum of the costs in the call list's last column, worked out from its texts alone.
// The line of the text that begins with `start` (a line feed first).
std::string line_at(const std::string& text, const std::string& start) {
    // The search for the end begins one past the line feed that opens the match, or it would find
    // that one again. On a last line without a line feed the length is far too large, and substr
    // stops at the end of the text.
    std::size_t from = text.find(start);
    return from == std::string::npos ? "" : text.substr(from, text.find('\n', from + 1) - from);
}

// Reads the costs back from the printed list, so the expected sum rests on what a reader of the
// list sees and not on the floats behind it.
std::string column_sum(const std::string& call_list) {
    std::istringstream lines(call_list);
    std::string line;
    std::getline(lines, line);  // the empty line before the header
    std::getline(lines, line);  // the header
    // The double serves only to notice infinities and NaNs and to give their text. Finite sums
    // come from the integer cents, which lose nothing.
    double sum = 0;
    __int128 cents = 0;
    while (std::getline(lines, line)) {
        std::string cost = line.substr(line.find_last_of(' ') + 1);
        // Lines end in CR LF and getline removes only the line feed. The last line may have no CR,
        // and then nothing is erased.
        cost.erase(cost.find_last_not_of('\r') + 1);
        sum += std::strtod(cost.c_str(), nullptr);
        std::size_t point = cost.find('.');
        // The texts of infinities and NaNs have no point and so add no cents.
        if (point != std::string::npos) {
            bool negative = cost[0] == '-';
            __int128 value = 0;
            for (char c : cost) {
                // Sign and point are skipped and the digits run together. With two decimals that
                // gives cents: "-1.25" becomes 125 and is then subtracted.
                value = c >= '0' && c <= '9' ? value * 10 + (c - '0') : value;
            }
            cents += negative ? -value : value;
        }
    }
    if (!std::isfinite(sum)) {
        return printf_text(sum);
    }
    // The cents are placed directly, without add_cost, so only the printing is shared with the
    // sums under test.
    money exact{cents, false, 0};
    return money_text(exact);
}

TEST(TotalsRun, TheMonthTableAndThePageAddUpTheCallListsColumn) {
    const std::string call_to = "  Connected with : A BBS\r\n91-11-14  19:03:40  ++ At phone #  : ";
    // Each prefix becomes one call of a minute on the same day. All calls thus fall in 1991-11,
    // and the month row, the Total row and the page must show the same sum.
    auto log_of = [&](const std::vector<std::string>& prefixes) {
        std::string log;
        for (const std::string& prefix : prefixes) {
            log +=
                "91-11-14  19:03:40" + call_to + prefix + "-1\r\n91-11-14  19:04:40  Elapsed time online 00:01:00\r\n";
        }
        return log;
    };
    const std::string tariffs =
        "092- 00:00-23:59 0 0 1 1e400\n"       // one unit of an infinite price: inf
        "093- 00:00-23:59 1 1e400 1 -1e400\n"  // an infinite first minute and no unit at an infinite price: nan
        "094- 00:00-23:59 1 1e17 1 0\n"        // 1e17, beyond 64 bits of cents
        "095- 00:00-23:59 1 0.125 1 0\n";      // a cost the call list rounds down
    // The four logs give an infinite sum, a NaN, a sum too large for 64 bits of cents with a small
    // cost added, and 0.12 twice, which must show as 0.24 and not as the 0.25 of the unrounded
    // costs.
    const std::vector<std::string> logs[] = {{"092", "094"}, {"093", "095"}, {"094", "094", "095"}, {"095", "095"}};
    for (const auto& prefixes : logs) {
        SCOPED_TRACE(prefixes.front() + "," + prefixes.back());
        auto result =
            run_korven({"--monthly", "--html=page.html"}, {{"TELIX.USE", log_of(prefixes)}, {"KORVEN.PAY", tariffs}});
        ASSERT_EQ(0, result.status);
        std::string sum = column_sum(result.files["KORVEN.TLC"]);
        // The spaces on both sides make the whole column match, so that 0.24 is not found inside
        // 10.24.
        EXPECT_NE(std::string::npos, line_at(result.out, "\n1991-11").find(" " + sum + " "));
        EXPECT_NE(std::string::npos, line_at(result.out, "\nTotal").find(" " + sum + " "));
        // The page groups the digits by thin spaces.
        std::string page = std::regex_replace(result.files["page.html"], std::regex("\xE2\x80\x89"), "");
        EXPECT_NE(std::string::npos, page.find("id=\"total-cost\">" + sum + "<"));
        std::size_t month_row = page.find(">1991-11</th>");
        ASSERT_NE(std::string::npos, month_row);
        // The search is cut off at the end of the month's own row, so an equal cost elsewhere on
        // the page cannot satisfy it.
        EXPECT_NE(
            std::string::npos,
            page.substr(month_row, page.find("</tr>", month_row) - month_row).find("data-label=\"Cost\">" + sum + "<"));
    }
}

}  // namespace
}  // namespace korven
