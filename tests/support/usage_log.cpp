/*
 * Builds log texts from small pieces and picks the dates back out of a finished call list.
 * Sessions are put together from single lines ending in a bare line feed, and the dated log
 * strings such sessions together; the daily log formats its own lines and already carries CR LF.
 */
#include "support/usage_log.h"

#include <cstdio>
#include <sstream>

namespace korven::testing_support {

std::string log_line(const std::string& date, const char* clock, const std::string& event) {
    return date + "  " + clock + "  " + event + "\n";
}

// The connection at 10:00:05 and the end at 10:10:05 agree with the ten minutes stated.
std::string one_call_session(const std::string& date, const std::string& name) {
    return log_line(date, "10:00:00", "Telix Usage Log Opened.") +
           log_line(date, "10:00:05", "++ At phone #  : 020-4567") +
           log_line(date, "10:00:05", "Connected with : " + name) +
           log_line(date, "10:01:00", "Download using Zmodem protocol.") +
           log_line(date, "10:01:02", "++ File : C:\\DL\\A.ZIP") +
           log_line(date, "10:02:00", "++ Chars per second : 200") +
           log_line(date, "10:10:05", "Elapsed time online 00:10:00") +
           log_line(date, "10:11:00", "Telix Usage Log Closed.");
}

std::string idle_session(const std::string& date) {
    return log_line(date, "11:00:00", "Telix Usage Log Opened.") +
           log_line(date, "11:00:01", "Telix Usage Log Closed.");
}

std::string daily_calls_log(int calls) {
    std::string log;
    for (int i = 0; i < calls; ++i) {
        // A year here has 12 months of 28 days, 336 calls: call 27 falls on 91-01-28, call 28 on
        // 91-02-01 and call 336 on 92-01-01. Every date is thus valid in any month.
        int year = 91 + i / 336;
        int month = i / 28 % 12 + 1;
        int day = i % 28 + 1;
        char date[16];
        // The year wraps to two digits: call 3024 has year 100 and is written 00-01-01.
        std::snprintf(date, sizeof date, "%02d-%02d-%02d", year % 100, month, day);
        // From 1 to 600 minutes: call 599 lasts 10:00:00 and call 600 starts over at 00:01:00.
        int minutes = i % 600 + 1;
        char line[200];
        std::snprintf(line, sizeof line,
                      "%s  10:00:00  Connected with : BBS %d\r\n%s  10:00:00  ++ At phone #  : 020-%d\r\n"
                      "%s  10:00:00  Elapsed time online %02d:%02d:00\r\n",
                      date, i % 7, date, i, date, minutes / 60, minutes % 60);
        log += line;
    }
    return log;
}

const std::vector<std::string> log_dates = {"91-10-31", "91-11-01", "91-11-30", "91-12-01", "92-02-29",
                                            "99-12-31", "00-01-01", "79-12-31", "80-01-01", "9x-11-01"};

std::string dated_log() {
    std::string log;
    for (const std::string& date : log_dates) {
        log += one_call_session(date, "BBS " + date) + idle_session(date);
    }
    return log;
}

std::vector<std::string> listed_dates(const std::string& call_list) {
    std::vector<std::string> dates;
    std::istringstream lines(call_list);
    std::string line;
    std::getline(lines, line);  // the empty first line
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        // The date fills the first eight columns. Lines are cut at the line feed, so a carriage
        // return stays at the end, out of the way.
        dates.push_back(line.substr(0, 8));
    }
    return dates;
}

}  // namespace korven::testing_support
