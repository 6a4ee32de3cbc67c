// Every allocation the program makes for its own records is made to fail in turn, during a
// whole run; the run must still end well, say only what it says when memory runs out, write
// well-formed reports and leak nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "run/memory.h"
#include "support/whole_run.h"

namespace korven {
namespace {

using testing_support::run_korven;
using testing_support::run_result;

std::string example(const char* name) {
    std::ifstream in(std::filesystem::path(KORVEN_SOURCE_DIR) / "examples" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Removes the allowed messages from the front of `stream` one by one; what is left was not allowed.
std::string strip_messages(std::string stream, std::initializer_list<const char*> allowed) {
    for (bool progress = true; progress && !stream.empty();) {
        progress = false;
        for (const char* message : allowed) {
            if (stream.rfind(message, 0) == 0) {
                stream.erase(0, std::string(message).size());
                progress = true;
            }
        }
    }
    return stream;
}

// Every line of the file matches the layout; the file is a series of "\r\n" + line.
void expect_lines(const std::string& file, const std::regex& first_line, const std::regex& line,
                  const std::string& what) {
    std::size_t at = 0;
    int number = 0;
    while (at < file.size()) {
        ASSERT_EQ(0u, file.compare(at, 2, "\r\n")) << what << ": line " << number;
        std::size_t next = file.find("\r\n", at + 2);
        std::string text = file.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        EXPECT_TRUE(std::regex_match(text, number == 0 ? first_line : line)) << what << ": [" << text << "]";
        at = next == std::string::npos ? file.size() : next;
        ++number;
    }
}

// A split file holds lines of the log only, in log order, each ending in CR LF.
void expect_log_lines(const std::string& file, const std::string& log, const std::string& what) {
    std::size_t in_log = 0;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty()) << what;
        ASSERT_EQ('\r', line.back()) << what;
        std::size_t found = log.find(line + "\n", in_log);
        ASSERT_NE(std::string::npos, found) << what << ": " << line;
        in_log = found + line.size() + 1;
    }
}

class AllocationFailure : public testing::TestWithParam<failure_mode> {
protected:
    void check_run(long nth, const run_result& result) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", strip_messages(result.err, {"\nNot enough memory for _dup_chaine",
                                                  "\nError 11 : Not enough memory in allocating line in sess1",
                                                  "\n           Data might be truncated"}));
        EXPECT_EQ("\nDone\n", strip_messages(result.out, {"\nNot enough memory"}));
        static const std::regex header(R"(    Date:    Time             Phone              Name   Online  ~~\$)");
        static const std::regex call(R"([^\r\n]{8} [^\r\n]{8} [^\r\n]{17} [^\r\n]{17} [^\r\n]{8} +-?[0-9]+\.[0-9]{2})");
        static const std::regex totals(R"([^\r\n]{25} [^\r\n]{15} +[0-9]+ +[0-9]+ [^\r\n]{9})");
        ASSERT_TRUE(result.files.count("KORVEN.TLC"));
        expect_lines(result.files.at("KORVEN.TLC"), header, call, "call list");
        ASSERT_TRUE(result.files.count("KORVEN.STT"));
        expect_lines(result.files.at("KORVEN.STT"), totals, totals, "statistics");
        for (const char* split : {"KORVEN.USE", "KORVEN.TRS"}) {
            if (result.files.count(split)) {
                expect_log_lines(result.files.at(split), log, split);
            }
        }
        EXPECT_EQ(0, blocks_outstanding()) << "leaked blocks";
    }

    std::string log = example("TELIX.USE");
};

TEST_P(AllocationFailure, EveryAllocationOfAWholeRun) {
    std::map<std::string, std::string> inputs{{"TELIX.USE", log}, {"KORVEN.PAY", example("KORVEN.PAY")}};
    std::set<std::string> messages_seen;
    long nth = 1;
    for (;; ++nth) {
        fail_allocation(nth, GetParam());
        run_result result = run_korven({"/PKORVEN.USE", "/DKORVEN.TRS"}, inputs);
        long failed = allocations_failed();
        fail_allocation(0, GetParam());
        if (failed == 0) {
            break;  // the run needed fewer allocations: every one has been made to fail
        }
        check_run(nth, result);
        if (HasFatalFailure()) {
            return;
        }
        messages_seen.insert(result.err.substr(0, result.err.find('\n', 1)));
        messages_seen.insert(result.out.substr(0, result.out.find('\n', 1)));
    }
    reset_memory_state();
    EXPECT_GT(nth, 200) << "the fixture should need a few hundred allocations";
    // Each kind of failure was met somewhere in the loop.
    EXPECT_TRUE(messages_seen.count("\nNot enough memory for _dup_chaine"));
    EXPECT_TRUE(messages_seen.count("\nError 11 : Not enough memory in allocating line in sess1"));
    EXPECT_TRUE(messages_seen.count("\nNot enough memory"));
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationFailure, testing::Values(failure_mode::once, failure_mode::from_then_on),
                         [](const testing::TestParamInfo<failure_mode>& info) {
                             return info.param == failure_mode::once ? "Once" : "FromThenOn";
                         });

}  // namespace
}  // namespace korven
