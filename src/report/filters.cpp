// --system and --number: which calls of the period the reports take, beside the period itself.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "report/csv_format.h"
#include "report/rows.h"

namespace korven {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// A number without what people write between its digits: "0031-20 665/0219" is "0031206650219".
std::string without_separators(std::string_view number) {
    std::string kept;
    std::copy_if(number.begin(), number.end(), std::back_inserter(kept),
                 [](char c) { return std::string_view(" -/().").find(c) == std::string_view::npos; });
    return kept;
}

// The name is compared as the log holds it and as UTF-8, so that "München" typed on a UTF-8 terminal
// finds the log's code page 437 bytes.
bool system_wanted(const std::vector<std::string>& wanted, const char* name) {
    std::string as_logged = lower_ascii(name);
    std::string as_utf8 = lower_ascii(cleaned_utf8(name));
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& text) {
        std::string sought = lower_ascii(text);
        return as_logged.find(sought) != std::string::npos || as_utf8.find(sought) != std::string::npos;
    });
}

bool number_wanted(const std::vector<std::string>& wanted, const char* phone) {
    std::string digits = without_separators(phone);
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](const std::string& prefix) { return digits.starts_with(without_separators(prefix)); });
}

}  // namespace

bool kept_by_filters(const run_settings& settings, const completed_call& call) {
    return (settings.system_filters.empty() || system_wanted(settings.system_filters, call.name)) &&
           (settings.number_filters.empty() || number_wanted(settings.number_filters, call.phone));
}

}  // namespace korven
