// Whatever the files hold, a run ends well and its reports keep their layout.
#include <algorithm>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/log_markers.h"
#include "support/report_layout.h"
#include "support/seeded.h"
#include "support/whole_file.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::call_list_fault;
using testing_support::crlf;
using testing_support::lines_of_log_fault;
using testing_support::run_korven;
using testing_support::run_result;
using testing_support::statistics_fault;

std::string at(const char* clock, const std::string& event) {
    return "88-05-29  " + std::string(clock) + "  " + event + "\n";
}

// One complete call: connected at 10:00:00, with a file transfer, 20 minutes online and the log
// closed at 10:30:00. The cost test below relies on the number 020-1, which its rows' prefix has
// to match, and on the 20 minutes.
const std::string a_call = at("10:00:00", "++ At phone #  : 020-1") + at("10:00:00", "Connected with : Board") +
                           at("10:01:00", "Download using Zmodem protocol.") + at("10:01:01", "++ File : A.ZIP") +
                           at("10:02:00", "++ Chars per second : 100") +
                           at("10:20:00", "Elapsed time online 00:20:00") + at("10:30:00", "Telix Usage Log Closed.");

// Random logs are made of the markers (support/log_markers.h) and of these bytes and texts that
// their fields are made of, so that they reach every kind of line.
const char* const fragments[] = {":", " ", "\t",          "\n",       "\r",       "#",
                                 "-", "+", "99999999999", "00:00:00", "23:59:59", "%s%n"};

// Builds a log of at least `size` bytes; the last piece may run past it. The draws come in order
// from one generator, so adding or moving one changes the logs that the seeds give.
std::string random_log(unsigned seed, std::size_t size) {
    std::mt19937 random = testing_support::seeded(seed);
    std::string log;
    while (log.size() < size) {
        // About a third of the steps add a random byte, NUL and 0x1A included. 0x1A comes up about
        // once in 768 steps (3 x 256) and ends the log as read, so much of a long log may lie
        // behind it.
        if (random() % 3 == 0) {
            log += static_cast<char>(random() % 256);
        } else {
            std::size_t pick = random() % (testing_support::marker_count + std::size(fragments));
            log += pick < testing_support::marker_count ? testing_support::markers_in_order[pick]
                                                        : fragments[pick - testing_support::marker_count];
        }
    }
    return log;
}

// Checks what must hold for a log that is accepted. files.at throws when a report is missing,
// which fails the test, so the run must write the split files too; the callers pass /PKORVEN.USE.
void expect_well_formed(const run_result& result, const std::string& log) {
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("\nDone\n", result.out);
    // The fault functions give an empty text when the layout holds, so a failure message shows the
    // fault itself.
    EXPECT_EQ("", call_list_fault(result.files.at("KORVEN.TLC")));
    EXPECT_EQ("", statistics_fault(result.files.at("KORVEN.STT")));
    // What the split files hold is the log as read: carriage returns dropped, up to the first 0x1A.
    std::string as_read = log.substr(0, log.find('\x1A'));
    std::erase(as_read, '\r');
    for (const char* split : {"KORVEN.USE", "KORVEN.TRS"}) {
        SCOPED_TRACE(split);
        EXPECT_EQ("", lines_of_log_fault(result.files.at(split), as_read));
    }
}

TEST(HostileInput, RandomLogs) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // 20000 bytes leave room for many markers. A log without any would be refused with status
        // 1, as the truncation test shows, and expect_well_formed would fail.
        std::string log = random_log(seed, 20000);
        auto result = run_korven({"/PKORVEN.USE"}, {{"TELIX.USE", log}, {"KORVEN.PAY", "020- 00:00 23:59 1 1 1 1\n"}});
        expect_well_formed(result, log);
        EXPECT_EQ("", result.err);
    }
}

TEST(HostileInput, OddBytesAndHugeNumbers) {
    struct {
        const char* what;
        // A std::string, since one case holds NUL bytes: its first text, built with the length 20,
        // would otherwise end after 16 characters.
        std::string log;
    } cases[] = {
        {"only carriage returns", std::string(100000, '\r')},
        {"end mark in the middle", crlf(a_call) + "\x1A" + crlf(a_call)},
        {"NUL bytes", std::string("Connected with :\0 x\n", 20) + std::string(1000, '\0') + "\n" + crlf(a_call)},
        {"one line of several megabytes", std::string(8 << 20, 'x') + "Telix Usage Log Closed\n" + crlf(a_call)},
        {"huge clock texts and speeds",
         at("99999999999:99:99", "Connected with : Huge") +
             "x 99999999999:99:99 ++ At phone # : 99999999999999999999999999999999\n" +
             at("10:00:00", "++ Chars per second : 99999999999999999999") +
             at("10:00:00", "++ Chars per second : -99999999999999999999") +
             at("10:00:00", "Hangup command selected. 99999999999:99:99") + "a 99999999999:99:99 Exiting\n" +
             at("10:00:00", "Connected with : Huge") + at("10:00:00", "Elapsed time online 99999999999:99:99") +
             at("10:00:00", "Connected with : Huge") + at("10:00:00", "Elapsed time online 99:99999999") +
             at("10:00:00", "Telix Usage Log Closed")},
        {"random bytes", random_log(99, 300000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result =
            run_korven({"/PKORVEN.USE"}, {{"TELIX.USE", c.log}, {"KORVEN.PAY", "020- 00:00 23:59 1 1 1 1\n"}});
        expect_well_formed(result, c.log);
        EXPECT_EQ("", result.err);
    }
}

TEST(HostileInput, EveryTruncationOfTheExampleLog) {
    std::string log = testing_support::read_file(std::string(KORVEN_SOURCE_DIR) + "/examples/TELIX.USE");
    std::string tariffs = testing_support::read_file(std::string(KORVEN_SOURCE_DIR) + "/examples/KORVEN.PAY");
    // Guards the loop below: an example that was empty or cut short would let the test pass after
    // next to no runs.
    ASSERT_GT(log.size(), 1000u);
    for (std::size_t length = 0; length <= log.size(); ++length) {
        SCOPED_TRACE("the first " + std::to_string(length) + " bytes");
        std::string prefix = log.substr(0, length);
        auto result = run_korven({"/PKORVEN.USE"}, {{"TELIX.USE", prefix}, {"KORVEN.PAY", tariffs}});
        bool holds_marker = std::ranges::any_of(testing_support::markers_in_order, [&](const char* marker) {
            return prefix.find(marker) != std::string::npos;
        });
        // An empty log is accepted and goes on to the full check; one with bytes but no complete
        // marker is refused.
        if (!prefix.empty() && !holds_marker) {
            // Too short to show a single line of a usage log: refused, and nothing is written.
            EXPECT_EQ(1, result.status);
            EXPECT_TRUE(result.err.starts_with("\nRefusing the usage log TELIX.USE:")) << result.err;
            EXPECT_EQ(0u, result.files.count("KORVEN.TLC"));
            continue;
        }
        EXPECT_EQ("", result.err);
        expect_well_formed(result, prefix);
        if (HasFailure()) {
            break;
        }
    }
}

TEST(HostileInput, TariffFieldsThatAreNoOrdinaryNumbers) {
    struct {
        const char* row;
        // The expected costs are the first minutes times their rate plus the units times their
        // price. nan reads as 0 minutes, so 0 x 1 + 21 x 1 = 21.00; inf reads as a rate of 0, so 1
        // x 0 + 20 x 1 = 20.00. With a unit of 0 or 1e-40 minutes only the first block counts, 2 x
        // 1 = 2.00, and the price of 5 adds nothing.
        const char* cost;
    } cases[] = {
        {"020- 00:00 23:59 nan 1 1 1", " 21.00"},  // no number: 0 minutes of the first block
        {"020- 00:00 23:59 1 inf 1 1", " 20.00"},  // no number: a rate of 0
        {"020- 00:00 23:59 1 1e40 1 1", "   inf"},
        {"020- 00:00 23:59 1 -1e40 1 1", "  -inf"},
        {"020- 00:00 23:59 2 1 0 5", "  2.00"},
        {"020- 00:00 23:59 2 1 1e-40 5", "  2.00"},
        {"020- 00:00 23:59 1e40 1 1 1", "   inf"},
        {"020- 00:00 23:59 1 1 1 1e30", "19999999696486414590219189747712.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto result = run_korven({}, {{"TELIX.USE", crlf(a_call)}, {"KORVEN.PAY", std::string(c.row) + "\n"}});
        const std::string& calls = result.files.at("KORVEN.TLC");
        EXPECT_EQ("", call_list_fault(calls));
        // The list ends without a line end, so what follows the last CR LF is the line of the
        // single call.
        std::string last_line = calls.substr(calls.rfind("\r\n") + 2);
        // Compares from offset 63 to the end of the line, because the cost is padded to six
        // characters but 1e30 makes it far wider.
        EXPECT_EQ(c.cost, last_line.substr(63));
    }
}

TEST(HostileInput, PathsThatCannotBeOpened) {
    // "file" is a plain file, so nothing can be opened below it, even by root.
    std::map<std::string, std::string> inputs{{"TELIX.USE", crlf(a_call)}, {"KORVEN.PAY", ""}, {"file", ""}};
    struct {
        std::vector<std::string> arguments;
        // The whole error text, so the order of the messages counts too. The empty KORVEN.PAY
        // still opens and adds no message of its own.
        std::string err;
        const char* report;  // a default report that the fallback wrote
    } cases[] = {
        {{"/U."}, "\nCannot open . file\nTrying default TELIX.USE", "KORVEN.TLC"},
        {{"/Ufile/x"}, "\nCannot open file/x file\nTrying default TELIX.USE", "KORVEN.TLC"},
        {{"/$."}, "\nCannot open . file\nTrying default KORVEN.PAY", "KORVEN.TLC"},
        {{"/T."}, "\nCannot open . file\nTrying default KORVEN.TLC", "KORVEN.TLC"},
        {{"/Snowhere/stats"}, "\nCannot open nowhere/stats file\nTrying default KORVEN.STT", "KORVEN.STT"},
        {{"/Pfile/kept", "/D."},
         "\nCannot open file/kept file\nTrying default KORVEN.USE\nCannot open . file\nTrying default KORVEN.TRS",
         "KORVEN.USE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        auto result = run_korven(c.arguments, inputs);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("\nDone\n", result.out);
        EXPECT_EQ(c.err, result.err);
        EXPECT_TRUE(result.files.count(c.report));
    }
}

// /dev/full opens like a plain file but fails the writes, so there is no fallback to a default
// name: each report gives one error line and the status is 1, though the run still says Done.
TEST(HostileInput, ReportsThatCannotBeWrittenWhole) {
    auto result = run_korven({"/T/dev/full", "/S/dev/full"}, {{"TELIX.USE", crlf(a_call)}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("\nDone\n", result.out);
    EXPECT_EQ("\nError writing /dev/full\nError writing /dev/full", result.err);
}

// No TELIX.USE is supplied, so the default fails after the directory does. Status 255 sets this
// apart from the 1 of a refused log, and the one file left is the tariff file given: no report was
// begun.
TEST(HostileInput, LogThatIsADirectoryEndsTheRun) {
    auto result = run_korven({"/U."}, {{"KORVEN.PAY", ""}});
    EXPECT_EQ(255, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("\nCannot open . file\nTrying default TELIX.USE\nCannot open default TELIX.USE", result.err);
    EXPECT_EQ(1u, result.files.size());
}

}  // namespace
}  // namespace korven
