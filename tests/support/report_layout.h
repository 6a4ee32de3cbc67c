// Checks that report files keep their layout, whatever went into them. Each check gives the first
// fault it finds, naming the report and the line, or "" when the file is sound; it knows nothing of
// GoogleTest, so that the fuzz targets check with it too.
#pragma once

#include <string>
#include <vector>

namespace korven::testing_support {

/// Every line of the call list (header, then calls) is complete and in its columns.
std::string call_list_fault(const std::string& file);
/// Every line of the statistics is complete and in its columns.
std::string statistics_fault(const std::string& file);
/// A kept or removed sessions file holds lines of `log` (as read: without carriage returns) only,
/// in log order, each written with CR LF.
std::string lines_of_log_fault(const std::string& file, const std::string& log);

/// The lines of a text, split at `end`; a last line without `end` counts too.
std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\n");
/// The lines of the table that the terminal printed under the header beginning with `first_column`
/// and a blank, up to the empty line that ends it.
std::vector<std::string> table_after(const std::string& out, const std::string& first_column);

}  // namespace korven::testing_support
