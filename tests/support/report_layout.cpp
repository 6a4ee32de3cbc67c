#include "support/report_layout.h"

#include <gtest/gtest.h>

#include <regex>

namespace korven::testing_support {

namespace {

// The file is a series of "\r\n" + line; the first line and the others each match their layout.
void expect_lines(const std::string& file, const std::regex& first_line, const std::regex& line, const char* what) {
    std::size_t at = 0;
    int number = 0;
    while (at < file.size()) {
        ASSERT_EQ(0, file.compare(at, 2, "\r\n")) << what << ": line " << number;
        std::size_t next = file.find("\r\n", at + 2);
        std::string text = file.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        EXPECT_TRUE(std::regex_match(text, number == 0 ? first_line : line)) << what << ": [" << text << "]";
        at = next == std::string::npos ? file.size() : next;
        ++number;
    }
}

}  // namespace

void expect_call_list_layout(const std::string& file) {
    static const std::regex header(R"(    Date:    Time             Phone              Name   Online  ~~\$)");
    static const std::regex call(
        R"([^\r\n]{8} [^\r\n]{8} [^\r\n]{17} [^\r\n]{17} [^\r\n]{8} ( *-?[0-9]+\.[0-9]{2}| *-?(nan|inf)))");
    EXPECT_FALSE(file.empty()) << "the call list has at least its header";
    expect_lines(file, header, call, "call list");
}

void expect_statistics_layout(const std::string& file) {
    static const std::regex totals(
        R"([^\r\n]{25} [^\r\n]{15} +[0-9]+ +[0-9]+ ([^\r\n]{9}|[0-9]{4,}:[0-9]{2}:[0-9]{2}))");
    expect_lines(file, totals, totals, "statistics");
}

void expect_lines_of_log(const std::string& file, const std::string& log) {
    std::size_t in_log = 0;
    std::size_t at = 0;
    while (at < file.size()) {
        std::size_t end = file.find("\r\n", at);
        // Only a last line that the log did not end can come without its line end.
        std::string line = end == std::string::npos ? file.substr(at) : file.substr(at, end - at) + "\n";
        ASSERT_EQ(std::string::npos, line.find('\r')) << line;
        std::size_t found = log.find(line, in_log);
        ASSERT_NE(std::string::npos, found) << line;
        in_log = found + line.size();
        at = end == std::string::npos ? file.size() : end + 2;
    }
}

}  // namespace korven::testing_support
