/*
 * Checks the date readers, the period test and the calendar arithmetic against tables of worked
 * cases, then compares the date writer with printf over edge and random values. Most tests walk a
 * local table and name the current row in a trace, so a failure shows which case broke. The
 * reading tests compare dates through the same writer that the last test checks, so a fault in it
 * can surface in several tests at once.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/seeded.h"
#include "timetext/calendar.h"

namespace korven {
namespace {

std::string text(const calendar_date& date) { return iso_date(date); }

// The window runs from 1980 to 2079. The rows 79 and 80 sit on either side of its seam: 79 gives
// 2079, while 80 gives 1980.
TEST(Period, TwoDigitYearsFollowTheCenturyWindow) {
    struct {
        int two_digits;
        int year;
    } cases[] = {{80, 1980}, {91, 1991}, {99, 1999}, {0, 2000}, {1, 2001}, {79, 2079}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.two_digits);
        EXPECT_EQ(c.year, full_year(c.two_digits));
    }
}

// A log date needs two digits for each part, hyphens between them and nothing after. The day must
// also exist in its month, so 00-02-29 is read but 91-02-29 is refused.
TEST(Period, LogDatesAreReadOnlyWhenRealAndWhole) {
    struct {
        const char* log_date;
        const char* read;  // nullptr: cannot be read
    } cases[] = {
        {"91-11-14", "1991-11-14"},
        {"99-12-31", "1999-12-31"},
        {"00-01-01", "2000-01-01"},
        {"79-06-30", "2079-06-30"},
        {"80-01-01", "1980-01-01"},
        {"00-02-29", "2000-02-29"},  // 2000 is a leap year
        {"96-02-29", "1996-02-29"},
        {"91-02-29", nullptr},
        {"91-13-01", nullptr},
        {"91-00-10", nullptr},
        {"91-11-00", nullptr},
        {"91-04-31", nullptr},
        {"91-11-1", nullptr},
        {"1991-11-14", nullptr},
        {"91/11/14", nullptr},
        {"91-11-14x", nullptr},
        {"", nullptr},
        {"error", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log_date);
        // Year 1 lies outside the window of two-digit years, so no successful read can produce
        // this starting value. Finding it afterwards shows that a refused text did not write to
        // the date.
        calendar_date date{1, 1, 1};
        bool read = read_log_date(c.log_date, date);
        EXPECT_EQ(c.read != nullptr, read);
        EXPECT_EQ(c.read != nullptr ? c.read : "0001-01-01", text(date));  // left alone when not read
    }
}

// A day, a month or a year each widens to the range it covers: 1992-02 runs from the 1st to the
// 29th. Two-digit years are accepted only in a full date, so 91-11 and 91 are refused.
TEST(Period, OptionDatesNameTheirFirstAndLastDay) {
    struct {
        const char* option_date;
        const char* first;  // nullptr: refused
        const char* last;
    } cases[] = {
        {"1991-11-14", "1991-11-14", "1991-11-14"},
        {"91-11-14", "1991-11-14", "1991-11-14"},
        {"05-03-01", "2005-03-01", "2005-03-01"},
        {"1991-11", "1991-11-01", "1991-11-30"},
        {"1991-02", "1991-02-01", "1991-02-28"},
        {"1992-02", "1992-02-01", "1992-02-29"},
        {"1900-02", "1900-02-01", "1900-02-28"},  // a century that is no leap year
        {"2000-02", "2000-02-01", "2000-02-29"},
        {"1991-12", "1991-12-01", "1991-12-31"},
        {"1991", "1991-01-01", "1991-12-31"},
        {"2000-02-29", "2000-02-29", "2000-02-29"},
        {"1991-02-30", nullptr, nullptr},
        {"91-13-01", nullptr, nullptr},
        {"1991-13", nullptr, nullptr},
        {"1991-00", nullptr, nullptr},
        {"1991-1", nullptr, nullptr},
        {"91-11", nullptr, nullptr},
        {"91", nullptr, nullptr},
        {"19911", nullptr, nullptr},
        {"1991-11-14-", nullptr, nullptr},
        {" 1991", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option_date);
        // Both ends start from a marker date, so a refusal that had already filled in one of them
        // would be caught.
        calendar_date first{1, 1, 1};
        calendar_date last{1, 1, 1};
        EXPECT_EQ(c.first != nullptr, read_option_date(c.option_date, first, last));
        EXPECT_EQ(c.first != nullptr ? c.first : "0001-01-01", text(first));
        EXPECT_EQ(c.last != nullptr ? c.last : "0001-01-01", text(last));
    }
}

TEST(Period, BothEndsAreInsideAndEitherMayBeOpen) {
    // Each flag says whether the date after it bounds the period. With false, the date is left
    // empty and must not count, which is why the period from the leap day still holds a day in
    // 2079.
    period november{true, {1991, 11, 1}, true, {1991, 11, 30}};
    period from_leap_day{true, {1992, 2, 29}, false, {}};
    period up_to_1999{false, {}, true, {1999, 12, 31}};
    period one_day{true, {2000, 2, 29}, true, {2000, 2, 29}};
    struct {
        const period* dates;
        calendar_date date;
        bool inside;
    } cases[] = {
        {&november, {1991, 10, 31}, false},    {&november, {1991, 11, 1}, true},
        {&november, {1991, 11, 30}, true},     {&november, {1991, 12, 1}, false},
        {&november, {1990, 11, 15}, false},    {&from_leap_day, {1992, 2, 28}, false},
        {&from_leap_day, {1992, 2, 29}, true}, {&from_leap_day, {2079, 1, 1}, true},
        {&up_to_1999, {1999, 12, 31}, true},   {&up_to_1999, {2000, 1, 1}, false},
        {&one_day, {2000, 2, 28}, false},      {&one_day, {2000, 2, 29}, true},
        {&one_day, {2000, 3, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.date));
        // The case in November 1990 has a month and day that fit the November period but the wrong
        // year, so comparing the parts separately, without the year, would fail here.
        EXPECT_EQ(c.inside, in_period(*c.dates, c.date));
    }
}

// The rows for 1900 and 2000 separate the two century rules: 1900 is not divisible by 400, so its
// February has 28 days, while that of 2000 has 29.
TEST(Calendar, WeekdaysAndMonthLengthsOfTheGregorianCalendar) {
    struct {
        calendar_date date;
        int weekday;  // Monday 0
        int days;     // of its month
    } cases[] = {
        {{1970, 1, 1}, 3, 31},  {{1991, 11, 14}, 3, 30}, {{1992, 2, 29}, 5, 29},  {{1900, 2, 28}, 2, 28},
        {{2000, 2, 29}, 1, 29}, {{2000, 3, 1}, 2, 31},   {{1999, 12, 31}, 4, 31}, {{2079, 12, 31}, 6, 31},
        {{1980, 1, 6}, 6, 31},  {{1601, 1, 1}, 0, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(iso_date(c.date));
        EXPECT_EQ(c.weekday, weekday_of(c.date));
        EXPECT_EQ(c.days, days_in_month(c.date.year, c.date.month));
    }
}

// The writer is expected to format impossible dates too, without checking them. The widths are
// minimums and a minus sign counts towards them: year 7 becomes 0007, year -1 becomes -001, and
// 10000 keeps its five digits.
TEST(IsoDate, WritesWhatPrintfWrites) {
    // The hand-made digits and printf's "%04d-%02d-%02d", on the edges of the fast path and past them.
    std::vector<calendar_date> dates{{1991, 11, 14}, {0, 0, 0},      {9999, 99, 99}, {10000, 1, 1}, {-1, 1, 1},
                                     {2000, 100, 1}, {2000, 1, 100}, {2000, -1, 5},  {7, 3, 9},     {1980, 12, 31}};
    std::mt19937 random = testing_support::seeded(105);
    // Both ranges reach past the edges of their fields, below 0 and above 9999 for years or 99 for
    // months and days, so padded, negative and overlong parts get mixed in one date.
    std::uniform_int_distribution<int> year(-20, 10020);
    std::uniform_int_distribution<int> part(-3, 102);
    for (int i = 0; i < 2000; ++i) {
        dates.push_back({year(random), part(random), part(random)});
    }
    for (const calendar_date& date : dates) {
        // The longest text these ranges can give is 10020-102-102, 13 characters, so nothing is
        // cut off.
        char expected[32];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", date.year, date.month, date.day);
        EXPECT_EQ(expected, iso_date(date)) << date.year << " " << date.month << " " << date.day;
    }
}

}  // namespace
}  // namespace korven
