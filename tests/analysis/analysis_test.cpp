/*
 * Feeds small handwritten logs to run_korven, together with a tariff file, and compares the call
 * list KORVEN.TLC and the statistics KORVEN.STT with the expected text. Logs are put together line
 * by line with at, and expected lines with call_line and totals_line, which repeat the column
 * layout of the reports. Since the comparisons take in the whole report, a line too many fails a
 * test just as a wrong field does. Each run gets its own input files, so the tests do not depend
 * on their order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::run_korven;

// Starts with a line break and ends without one, as the lines from call_line do, so header + lines
// gives a whole report and header alone is a report without calls.
const std::string header = "\n    Date:    Time             Phone              Name   Online  ~~$";

// A log line as the terminal program writes it.
std::string at(const char* clock, const std::string& event) {
    // The event starts behind 20 characters: 8 for the date, 8 for the clock and two gaps of 2.
    // The tests on the 89-character limit count on this.
    return "88-05-29  " + std::string(clock) + "  " + event + "\n";
}

std::string call_line(const char* time, const char* phone, const char* name, const char* online, double cost = 0) {
    char line[160];
    // Width and precision are equal, so a text is padded when short and cut when long, and the
    // columns stay in place. The phone is set to the right and the name to the left. The date is
    // the one that at writes.
    std::snprintf(line, sizeof line, "\n%8.8s %8.8s %17.17s %-17.17s %8.8s %6.2f", "88-05-29", time, phone, name,
                  online, cost);
    return line;
}

std::string totals_line(const char* name, const char* phone, int downloads, int uploads, const char* online) {
    char line[160];
    // The columns differ from those of the call list: 25 characters for the name and 15 for the
    // phone, which "0031-20-5550199" fills exactly.
    std::snprintf(line, sizeof line, "\n%-25.25s %15.15s %3d %3d %9.9s", name, phone, downloads, uploads, online);
    return line;
}

TEST(Analysis, CallCompletedByItsOnlineTime) {
    std::string log = at("00:10:00", "Telix Usage Log Opened.") + at("00:13:06", "++ At phone #  : 020-4567") +
                      at("00:13:06", "Connected with : Some BBS") + at("00:13:06", "++ Settings    : 2400,N,8,1") +
                      at("00:17:17", "Download using Zmodem protocol.") + at("00:17:19", "++ File : D:\\DL\\SOME.ZIP") +
                      at("00:41:09", "++ Chars per second : 165") + at("00:41:30", "Elapsed time online 00:28:24") +
                      at("01:23:12", "Exiting Telix.") + at("01:23:12", "Telix Usage Log Closed.");
    // The call lasts 28:24. The expected cost of 3.05 is 3 minutes at 0.15, which is 0.45, and 26
    // at 0.10, which is 2.60: the 25:24 left after the first block count as 26.
    auto result = run_korven({}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", "020- 00:00-23:59 3 0.15 1 0.10\n"}});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("\nDone\n", result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(crlf(header + "\n88-05-29 00:13:06          020-4567  Some BBS         00:28:24   3.05"),
              result.files["KORVEN.TLC"]);
    EXPECT_EQ(crlf("\n Some BBS                        020-4567   1   0  00:28:24"), result.files["KORVEN.STT"]);
    // Without options the two split files must not appear at all, not even empty.
    EXPECT_EQ(0u, result.files.count("KORVEN.USE"));
    EXPECT_EQ(0u, result.files.count("KORVEN.TRS"));
}

TEST(Analysis, OnlineTimeSettledFromTheLog) {
    struct {
        const char* what;
        std::string log;
        // The lines expected below the header, empty when no call may be written. The expected
        // times show the source that won: 00:10:30 can only come from the hang-up at 21:10:30, as
        // the exit at 21:11:00 would give 00:11:00. "error" stands where no clock was found to
        // compute with.
        std::string calls;
    } cases[] = {
        {"hang-up preferred to exit",
         at("21:00:00", "Connected with : A") + at("21:10:30", "Hangup command selected.") +
             at("21:11:00", "Exiting Telix."),
         call_line("21:00:00", "", " A", "00:10:30")},
        {"exit alone", at("21:00:00", "Connected with : A") + at("21:05:00", "Exiting Telix."),
         call_line("21:00:00", "", " A", "00:05:00")},
        {"past midnight",
         at("23:50:00", "Connected with : A") + at("00:10:00", "Hangup command selected.") +
             at("00:11:00", "Exiting Telix."),
         call_line("23:50:00", "", " A", "00:20:00")},
        {"zero online time does not complete",
         at("21:00:00", "Connected with : A") + at("21:00:30", "Elapsed time online 00:00:00") +
             at("21:02:00", "Exiting Telix."),
         call_line("21:00:00", "", " A", "00:02:00")},
        {"no second line for the exit after the online time",
         at("21:00:00", "Connected with : A") + at("21:30:00", "Elapsed time online 00:12:34") +
             at("21:31:00", "Exiting Telix."),
         call_line("21:00:00", "", " A", "00:12:34")},
        {"no clock anywhere", at("21:00:00", "Connected with : A") + "Exiting\n",
         "\n88-05-29 21:00:00                    A                   error   0.00"},
        {"a second connect replaces the first",
         at("21:00:00", "Connected with : First") + at("21:20:00", "Connected with : Second") +
             at("21:25:00", "Exiting Telix."),
         call_line("21:20:00", "", " Second", "00:05:00")},
        {"an open call at the end is not written", at("21:00:00", "Connected with : A"), ""},
        {"completion without a call writes nothing",
         at("21:00:00", "Elapsed time online 00:10:00") + at("21:01:00", "Exiting Telix."), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = run_korven({}, {{"TELIX.USE", crlf(c.log)}, {"KORVEN.PAY", ""}});
        // Compares the whole list, so a call written twice, once for the online time and again for
        // the exit, would show here.
        EXPECT_EQ(crlf(header + c.calls), result.files["KORVEN.TLC"]);
        EXPECT_EQ("", result.err);
    }
}

TEST(Analysis, FieldsFromEachMarkerLine) {
    // The first call has two speed lines after "Upload using" and one after "Download using",
    // which makes 2 uploads and 1 download. It also has a phone number that fills its column and a
    // tab behind the online time. The second call gives a tab before the name and an online time
    // of single digits.
    std::string log = at("09:00:00", "++ At phone #  : 0031-20-5550199") +
                      at("09:00:05", "Connected with : The Longest Board Name In Town") +
                      at("09:01:00", "Upload using Ymodem protocol.") + at("09:01:01", "++ File : C:\\UP\\A.ZIP") +
                      at("09:02:00", "++ Chars per second : 230") + at("09:03:00", "++ Chars per second : 231") +
                      at("09:04:00", "Download using Zmodem protocol.") + at("09:04:01", "++ File : B.ZIP") +
                      at("09:05:00", "++ Chars per second : 99999") + at("09:20:00", "Elapsed time online 00:20:00\t") +
                      // After a completion the direction is gone: a speed line alone counts as a download.
                      at("10:00:00", "++ At phone #  :    555") + at("10:00:01", "Connected with :\tTabbed") +
                      at("10:00:02", "++ Chars per second : 1") + at("10:10:00", "Elapsed time online 0:3:7");
    auto result = run_korven({}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
    // The long name is cut differently in the two reports: to " The Longest Boar" in the 17
    // columns here and to " The Longest Board Name I" in the 25 of the statistics. "0:3:7" must
    // come out as it was read, not as 00:03:07.
    EXPECT_EQ(crlf(header + call_line("09:00:05", "0031-20-5550199", " The Longest Board Name In Town", "00:20:00") +
                   call_line("10:00:01", "555", "Tabbed", "0:3:7")),
              result.files["KORVEN.TLC"]);
    EXPECT_EQ(crlf(totals_line(" The Longest Board Name In Town", "0031-20-5550199", 1, 2, "00:20:00") +
                   totals_line("Tabbed", "555", 1, 0, "0:3:7")),
              result.files["KORVEN.STT"]);
}

TEST(Analysis, FirstMarkerOfTheTableDecides) {
    // "Settings" comes before "++ File :", so this file name is never taken; the speed line
    // repeats the last file name and protocol, which nothing prints, and counts all the same.
    std::string log = at("09:00:00", "Connected with : A") + at("09:00:01", "Download using Zmodem protocol.") +
                      at("09:00:02", "++ File : Settings.ZIP") + at("09:00:03", "++ Chars per second : 100") +
                      at("09:00:04", "++ Chars per second : 100") + at("09:00:09", "Elapsed time online 00:00:09");
    auto result = run_korven({}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
    // Two downloads from two speed lines, though the log names one file. The phone column is blank
    // because no phone line came before.
    EXPECT_EQ(crlf(totals_line(" A", "", 2, 0, "00:00:09")), result.files["KORVEN.STT"]);
}

TEST(Analysis, MarkerBeyondThe89thCharacterIsNotFound) {
    // The line's first piece ends inside the marker: 20 + 60 + 9 characters.
    std::string padding(60, '.');
    // The first piece ends with "Elapsed t" and the next begins with "ime online", so neither
    // holds the whole marker.
    std::string log = at("09:00:00", "Connected with : A") + at("09:00:01", padding + "Elapsed time online 00:01:00") +
                      at("09:02:00", "Exiting Telix.");
    auto result = run_korven({}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
    // The 00:02:00 comes from the exit at 09:02:00. Had the marker been found, the call would have
    // ended with its 00:01:00.
    EXPECT_EQ(crlf(header + call_line("09:00:00", "", " A", "00:02:00")), result.files["KORVEN.TLC"]);
}

TEST(Analysis, AMarkerEndingAtThe89thCharacterIsFoundAndOneEndingAtThe90thIsNot) {
    // A line is read in pieces of 89 characters: 20 before the event, then the padding, then "Exiting".
    struct {
        std::size_t marker_end;  // the character the marker ends at
        std::string call_list;
    } cases[] = {
        {89, header + call_line("09:00:00", "", " A", "00:02:00")},
        {90, header},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker_end);
        // Fills the gap between the 20 characters of at and the 7 of "Exiting": 62 dots put the
        // last letter at 89, and 63 put it at 90. In the second case the call stays open to the
        // end of the log and is not written, so the header stands alone.
        std::string padding(c.marker_end - 20 - std::strlen("Exiting"), '.');
        std::string log = at("09:00:00", "Connected with : A") + at("09:02:00", padding + "Exiting");
        auto result = run_korven({}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
        EXPECT_EQ(crlf(c.call_list), result.files["KORVEN.TLC"]);
    }
}

TEST(Analysis, MarkerLinesCutShort) {
    // Each marker stands here without the value or the clock that normally goes with it. The first
    // line has no date either, so its words "x" and "Connected" land in the date and time columns,
    // the latter cut to "Connecte". No line gives a usable online time, hence "error" in both
    // reports.
    std::string log = "x Connected with :\n" + at("09:00:00", "Download using") + "Chars per second\n" +
                      "a Elapsed time online \n" + "Hangup command selected.\n" + "Exiting\n";
    auto result = run_korven({}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(crlf(header + "\n       x Connecte                                        error   0.00"),
              result.files["KORVEN.TLC"]);
    // The speed line counts as a download even without a number behind it.
    EXPECT_EQ(crlf(totals_line("", "", 1, 0, "error")), result.files["KORVEN.STT"]);
}

}  // namespace
}  // namespace korven
