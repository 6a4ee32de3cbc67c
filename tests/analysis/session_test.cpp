#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::run_korven;

std::string at(const char* clock, const std::string& event) {
    return "88-05-29  " + std::string(clock) + "  " + event + "\n";
}

const std::string opened = at("08:00:00", "Telix Usage Log Opened.");
const std::string closed = at("09:00:00", "Telix Usage Log Closed.");
const std::string exiting = at("08:59:59", "Exiting Telix.");

// Sessions of the fixture log, each ending with its close marker.
const std::string with_call =
    opened + at("08:01:00", "Connected with : A") + at("08:02:00", "Elapsed time online 00:01:00") + exiting + closed;
const std::string without_call = opened + at("08:00:01", "Elapsed time online 00:00:00") + exiting + closed;
const std::string dialled_only = opened + at("08:00:01", "++ At phone #  : 555-1") + exiting + closed;
const std::string voice_only = opened + at("08:00:01", "Voice call") + closed;
const std::string long_line = opened + at("08:00:01", "Settings " + std::string(300, '%') + " 100% %s %d") + closed;
const std::string tail = opened + at("08:00:01", "Connected with : Unfinished");

TEST(SessionSplit, AutomaticRoutingByCallActivity) {
    struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string kept;
        std::string removed;
    } cases[] = {
        {"/P", {"/P", "/$none"}, with_call + dialled_only + voice_only + long_line, without_call},
        {"/D", {"/D", "/$none"}, with_call + dialled_only + voice_only + long_line, without_call},
    };
    std::string log = with_call + without_call + dialled_only + voice_only + long_line + tail;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = run_korven(c.arguments, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
        EXPECT_EQ(crlf(c.kept), result.files["KORVEN.USE"]);
        EXPECT_EQ(crlf(c.removed), result.files["KORVEN.TRS"]);
        EXPECT_EQ(0, result.status);
    }
}

TEST(SessionSplit, MissingCloseMarkerJoinsTwoSessions) {
    std::string joined = opened + exiting + opened + at("08:00:01", "Settings") + closed;
    auto result = run_korven({"/P"}, {{"TELIX.USE", crlf(without_call + joined)}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(crlf(joined), result.files["KORVEN.USE"]);
    EXPECT_EQ(crlf(without_call), result.files["KORVEN.TRS"]);
}

TEST(SessionSplit, SplitFilesRebuildTheLogByteForByte) {
    // NUL bytes, a very long line and lone line feeds all come back as they were read.
    std::string odd = opened + std::string("Settings \0 inside\n", 18) + std::string(5000, 'x') + "\n\n" + closed;
    std::string log = with_call + odd + without_call;
    auto result = run_korven({"/Pkeep.use", "/Dgone.trs"}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(crlf(with_call + odd), result.files["keep.use"]);
    EXPECT_EQ(crlf(without_call), result.files["gone.trs"]);
}

TEST(SessionSplit, SplitOffWritesNeitherFile) {
    auto result = run_korven({}, {{"TELIX.USE", crlf(with_call)}, {"KORVEN.PAY", ""}});
    EXPECT_EQ(0u, result.files.count("KORVEN.USE"));
    EXPECT_EQ(0u, result.files.count("KORVEN.TRS"));
}

TEST(SessionSplit, BothFilesExistEvenWhenEmpty) {
    auto result = run_korven({"/P"}, {{"TELIX.USE", ""}, {"KORVEN.PAY", ""}});
    EXPECT_EQ("", result.files.at("KORVEN.USE"));
    EXPECT_EQ("", result.files.at("KORVEN.TRS"));
}

TEST(ManualMode, EachQuestionTakesTheNextKeyFromAPipe) {
    const std::string question = "\nKeep lines [Y/n] ? (Default : yes)\n";
    std::string log = with_call + without_call + dialled_only + voice_only + long_line + tail;
    // n and N remove; y, Enter and Escape keep; at the end of input the answer is keep.
    struct {
        std::string keys;
        std::string kept;
        std::string removed;
    } cases[] = {
        {"nyN\r", without_call + voice_only + long_line, with_call + dialled_only},
        {"\x1b\nn", with_call + without_call + voice_only + long_line, dialled_only},
        {"", with_call + without_call + dialled_only + voice_only + long_line, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        auto result = run_korven({"/m"}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}}, c.keys);
        EXPECT_EQ(crlf(c.kept), result.files["KORVEN.USE"]);
        EXPECT_EQ(crlf(c.removed), result.files["KORVEN.TRS"]);
        EXPECT_EQ(with_call + question + without_call + question + dialled_only + question + voice_only + question +
                      long_line + question + "\nDone\n",
                  result.out);
    }
}

TEST(ManualMode, PipedSessionLinesKeepEveryByte) {
    std::string hostile = "88-05-29  08:00:01  \x1b]0;retitled\x07\x01\x7f\tTab" + std::string(1, '\0') + "\n";
    std::string log = opened + hostile + closed;
    auto result = run_korven({"/m"}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}}, "y");
    EXPECT_EQ(log + "\nKeep lines [Y/n] ? (Default : yes)\n\nDone\n", result.out);
    EXPECT_EQ(crlf(log), result.files["KORVEN.USE"]);
}

TEST(MemoryReport, TwoPlausibleLinesPerCloseMarker) {
    auto result = run_korven({"/x"}, {{"TELIX.USE", crlf(with_call + without_call + tail)}, {"KORVEN.PAY", ""}});
    std::istringstream out(result.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(6u, lines.size());  // four reports, then the empty line and "Done"
    for (int i = 0; i < 4; ++i) {
        const std::string& line = lines[i];
        ASSERT_GT(line.size(), 9u);
        EXPECT_EQ("         ", line.substr(line.size() - 9));
        unsigned long long bytes = std::strtoull(line.c_str(), nullptr, 10);
        EXPECT_GT(bytes, 1ull << 20) << line;
        EXPECT_LT(bytes, 1ull << 50) << line;
    }
    EXPECT_EQ("", lines[4]);
    EXPECT_EQ("Done", lines[5]);
}

}  // namespace
}  // namespace korven
