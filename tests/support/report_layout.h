// Checks that report files keep their layout, whatever went into them.
#pragma once

#include <string>

namespace korven::testing_support {

/// Every line of the call list (header, then calls) is complete and in its columns.
void expect_call_list_layout(const std::string& file);
/// Every line of the statistics is complete and in its columns.
void expect_statistics_layout(const std::string& file);
/// A kept or removed sessions file holds lines of `log` (as read: without carriage returns) only,
/// in log order, each written with CR LF.
void expect_lines_of_log(const std::string& file, const std::string& log);

}  // namespace korven::testing_support
