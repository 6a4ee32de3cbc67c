// Whole runs of the statistics: calls merged by system as the call record keeps its name.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <map>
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

// Thousands of systems, far more than the slots of those merged last: each keeps its own sums, however
// its name falls among the others'.
TEST(StatisticsRun, ManySystemsCalledInTurnKeepTheirOwnSums) {
    constexpr int systems = 3000;
    auto minutes = [](int system, int round) { return round == 0 ? system % 50 + 1 : system * 7 % 50 + 1; };
    std::string log;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < systems; ++i) {
            int system = round == 0 ? i : systems - 1 - i;
            char online[32];
            std::snprintf(online, sizeof online, "00:%02d:00", minutes(system, round));
            log += at("10:00:00", "Connected with : BBS " + std::to_string(system)) +
                   at("11:00:00", std::string("Elapsed time online ") + online);
        }
    }
    auto result = run_korven({}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", ""}});
    const std::string& statistics = result.files["KORVEN.STT"];
    std::map<std::string, std::string> totals;  // by name, the online total of its line
    for (std::size_t at = statistics.find("\r\n"); at != std::string::npos;) {
        std::size_t end = statistics.find("\r\n", at + 2);
        std::string line = statistics.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        std::string name = line.substr(0, 25);
        name = name.substr(name.find_first_not_of(' '), name.find_last_not_of(' ') - name.find_first_not_of(' ') + 1);
        totals[name] = line.substr(line.find_last_of(' ') + 1);
        at = end;
    }
    ASSERT_EQ(static_cast<std::size_t>(systems), totals.size()) << statistics.substr(0, 500);
    for (int system = 0; system < systems; ++system) {
        int sum = minutes(system, 0) + minutes(system, 1);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%02d:%02d:00", sum / 60, sum % 60);
        EXPECT_EQ(expected, totals["BBS " + std::to_string(system)]) << system;
    }
}

}  // namespace
}  // namespace korven
