// Whole runs of the statistics: calls merged by system as the call record keeps its name.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::crlf;
using testing_support::run_korven;

// A log line of the day these cases are on.
std::string at(const char* clock, const std::string& event) {
    return testing_support::log_line("88-05-29", clock, event);
}

TEST(StatisticsRun, NamesDifferingAtTheLastKeptByteAndOneAfter) {
    // The name field keeps 49 bytes after "Connected with :", its leading blank included.
    constexpr std::size_t kept = 49;
    auto call_to = [](const std::string& name) {
        return at("10:00:00", "Connected with :" + name) + at("10:05:00", "Elapsed time online 00:05:00");
    };
    std::string name(kept + 3, 'N');
    name[0] = ' ';
    struct {
        std::size_t differing;  // the byte of the field where the second name differs
        std::size_t lines;      // statistics lines
    } cases[] = {{kept - 1, 2}, {kept, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.differing);
        std::string other = name;
        other[c.differing] = 'M';
        auto result = run_korven({}, {{"TELIX.USE", crlf(call_to(name) + call_to(other))}, {"KORVEN.PAY", ""}});
        const std::string& statistics = result.files["KORVEN.STT"];
        std::size_t lines = 0;
        for (std::size_t at = statistics.find("\r\n"); at != std::string::npos; at = statistics.find("\r\n", at + 2)) {
            ++lines;
        }
        EXPECT_EQ(c.lines, lines) << statistics;
        EXPECT_NE(std::string::npos, statistics.find(c.lines == 1 ? "00:10:00" : "00:05:00")) << statistics;
    }
}

}  // namespace
}  // namespace korven
