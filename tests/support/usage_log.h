// Usage logs and the reports' texts that whole-run tests build their cases from.
#pragma once

#include <string>
#include <vector>

namespace korven::testing_support {

/// A line of the usage log as the terminal program writes it, with a line feed.
std::string log_line(const std::string& date, const char* clock, const std::string& event);

/// One session of one call on the log date: to 020-4567 and the system `name`, 10 minutes online,
/// one download.
std::string one_call_session(const std::string& date, const std::string& name);

/// A log of one session with one call, as the program itself would get it (CR LF): 1991-11-14
/// 19:03:40, to 020-6241187 and " Harbour Lights BBS", 00:10:00 online, no transfer.
inline const std::string one_call_log =
    "91-11-14 19:00:00 Telix Usage Log Opened.\r\n"
    "91-11-14 19:03:40 Connected with : Harbour Lights BBS\r\n"
    "91-11-14 19:03:40 At phone # 020-6241187\r\n"
    "91-11-14 19:13:40 Elapsed time online 00:10:00\r\n"
    "91-11-14 19:20:00 Telix Usage Log Closed.\r\n";

/// A session without a call, which the automatic split removes.
std::string idle_session(const std::string& date);

/// The dates of dated_log's calls, in log order: around the ends of months, of a leap February and of
/// the century window, and one that cannot be read.
extern const std::vector<std::string> log_dates;
/// A log of one call on each of log_dates, each to a system named "BBS " and its date, each session
/// followed by an idle one.
std::string dated_log();

/// A log of `calls` calls, one a day of 28 days a month from 1991-01-01, each to its own number and
/// one of seven systems, the n-th (from 0) lasting n modulo 600 minutes and one more.
std::string daily_calls_log(int calls);

/// The call list's first line, as written before CR LF.
inline const std::string call_list_header = "\n    Date:    Time             Phone              Name   Online  ~~$";

/// The log dates of the call list's lines, in order.
std::vector<std::string> listed_dates(const std::string& call_list);

}  // namespace korven::testing_support
