/*
 * Turns date texts into calendar_date values and answers questions about them: length of a month,
 * weekday, span and period. Both readers rest on read_day, which checks the shape and then the day
 * itself, and writes its result only when both hold. The functions share no state, so they can be
 * called in any order.
 */
#include "timetext/calendar.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace korven {

namespace {

constexpr int last_two_digit_year_of_1900s = 80;  // 80 to 99 are 1980 to 1999; the rest are 20xx

// Reads `count` digits at `text` into `value`; false when any of them is not a digit.
bool read_digits(const char* text, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (!is_digit(text[i])) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool is_real_date(const calendar_date& date) {
    return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= days_in_month(date.year, date.month);
}

// YY-MM-DD or YYYY-MM-DD, year_digits telling which, and nothing behind it.
bool read_day(const char* text, int year_digits, calendar_date& date) {
    const char* month = text + year_digits + 1;
    const char* day = month + 3;
    calendar_date read{};
    // The order of the tests keeps the reading inside the text: a NUL is no digit and no "-", so a
    // short text ends the chain before anything behind it is read.
    if (!read_digits(text, year_digits, read.year) || text[year_digits] != '-' || !read_digits(month, 2, read.month) ||
        month[2] != '-' || !read_digits(day, 2, read.day) || day[2] != '\0') {
        return false;
    }
    if (year_digits == 2) {
        // Widened before the check, because the leap day depends on the century: 00-02-29 is real
        // as 2000-02-29.
        read.year = full_year(read.year);
    }
    if (!is_real_date(read)) {
        return false;
    }
    date = read;
    return true;
}

}  // namespace

int days_in_month(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, since it indexes the table unchecked; is_real_date tests it first
    // for that reason.
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

void widen_span(date_span& span, const calendar_date& date) {
    span.first = span.any ? std::min(span.first, date) : date;
    span.last = span.any ? std::max(span.last, date) : date;
    span.any = true;
}

// Counted from the days since 1970-01-01, a Thursday, by whole eras of 400 years.
int weekday_of(const calendar_date& date) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969,
    // era 4, day_of_year 306 and day_of_era 135080, so days is 584388 + 135080 - 719468 = 0.
    int year = date.year - (date.month <= 2 ? 1 : 0);
    int era = (year >= 0 ? year : year - 399) / 400;
    int year_of_era = year - era * 400;
    int day_of_year = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    long days = static_cast<long>(era) * 146097 + day_of_era - 719468;
    // The second + 7 is for days before 1970, where % can give a negative rest: -4 gives -1, then
    // 6, a Sunday.
    return static_cast<int>(((days + 3) % 7 + 7) % 7);
}

int full_year(int two_digit_year) {
    return two_digit_year >= last_two_digit_year_of_1900s ? 1900 + two_digit_year : 2000 + two_digit_year;
}

bool read_log_date(const char* text, calendar_date& date) { return read_day(text, 2, date); }

bool read_option_date(const char* text, calendar_date& first, calendar_date& last) {
    calendar_date day{};
    // No text fits both forms: the "-" stands at index 4 in one and at index 2 in the other.
    if (read_day(text, 4, day) || read_day(text, 2, day)) {
        first = last = day;
        return true;
    }
    int year = 0;
    int month = 0;
    if (!read_digits(text, 4, year)) {
        return false;
    }
    if (text[4] == '\0') {
        first = {year, 1, 1};
        last = {year, 12, 31};
        return true;
    }
    if (text[4] != '-' || !read_digits(text + 5, 2, month) || text[7] != '\0' || month < 1 || month > 12) {
        return false;
    }
    first = {year, month, 1};
    last = {year, month, days_in_month(year, month)};
    return true;
}

std::string iso_date(const calendar_date& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

bool is_limited(const period& dates) { return dates.has_from || dates.has_to; }

bool in_period(const period& dates, const calendar_date& date) {
    return (!dates.has_from || dates.from <= date) && (!dates.has_to || date <= dates.to);
}

}  // namespace korven
