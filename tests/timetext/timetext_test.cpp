#include <gtest/gtest.h>

#include <string>

#include "timetext/timetext.h"

namespace korven {
namespace {

TEST(ParseClockText, ReadsFieldsLikeTheLogWritesThem) {
    struct {
        const char* text;
        seconds_count seconds;
    } cases[] = {
        {"00:00:00", 0},
        {"23:59:59", 86399},
        {"01:02:03", 3723},
        {"7:5:3", 25503},
        {"12::34:56", 45296},    // a run of colons is one separator
        {":12:34:56", 45296},    // leading colons are skipped
        {"12:34:56:78", 45296},  // a fourth field is ignored
        {"12:30", 45000},        // missing seconds count 0
        {"error", 0},
        {"", 0},
        {" 1: +2:-3", 3720 - 3},            // white space and a sign before the digits
        {"00:28:24\n", 1704},               // a line end behind the digits does no harm
        {"99999999999:99:99", 2147483647},  // saturates instead of overflowing
        {"-99999999999:00:00", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.seconds, parse_clock_text(c.text));
    }
}

TEST(FormatDuration, WritesTwoDigitsAtLeast) {
    struct {
        seconds_count seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},        {59, "00:00:59"},
        {3723, "01:02:03"},     {36000, "10:00:00"},
        {86399, "23:59:59"},    {360000, "100:00:00"},
        {3599999, "999:59:59"}, {3600000, "1000:00:00"},
        {-5, "00:00:00"},       {2147483647, "596523:14:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_STREQ(c.text, format_duration(c.seconds).text);
    }
}

TEST(ElapsedBetween, GivesEndMinusStartAcrossMidnight) {
    struct {
        const char* end;
        const char* start;
        const char* elapsed;
    } cases[] = {
        {"10:00:00", "10:00:00", "00:00:00"},  {"10:00:00", "09:00:00", "01:00:00"},
        {"23:59:59", "00:00:00", "23:59:59"},  {"12:05:03", "11:59:59", "00:05:04"},
        {"00:10:00", "23:50:00", "00:20:00"},   // the call ran past midnight
        {"00:00:00", "48:00:00", "00:00:00"},   // still negative after a day: nothing
        {"200:00:00", "00:00:00", "99:59:59"},  // the most that eight characters hold
        {"21:10:30", "21:00:00", "00:10:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.end) + " - " + c.start);
        EXPECT_STREQ(c.elapsed, elapsed_between(c.end, c.start).text);
    }
}

TEST(AddDurations, SumsAndGrowsItsHours) {
    struct {
        const char* first;
        const char* second;
        const char* sum;
    } cases[] = {
        {"05:30:00", "04:45:30", "10:15:30"},
        {"99:30:00", "01:00:00", "100:30:00"},
        {"00:00:00", "00:00:00", "00:00:00"},
        {"999:59:59", "00:00:01", "1000:00:00"},
        {"error", "00:01:00", "00:01:00"},
        {"596523:14:07", "01:00:00", "596523:14:07"},  // saturates at the largest count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        EXPECT_STREQ(c.sum, add_durations(c.first, c.second).text);
    }
}

}  // namespace
}  // namespace korven
