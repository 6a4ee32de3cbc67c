// A CSV field is quoted exactly when it holds a quote, a comma, a carriage return or a line feed.
#include <gtest/gtest.h>

#include <string>

#include "report/rows.h"

namespace korven {
namespace {

TEST(CsvField, QuotedWhenItHoldsAQuoteACommaOrALineBreak) {
    struct {
        std::string text;
        std::string field;
    } cases[] = {
        {"", ""},
        {"Night Owl's Nest", "Night Owl's Nest"},
        {R"(The "Best" BBS)", R"("The ""Best"" BBS")"},
        {R"(")", R"("""")"},
        {"Harbour, the", "\"Harbour, the\""},
        {"two\rlines", "\"two\rlines\""},
        {"two\nlines", "\"two\nlines\""},
        {" leading and trailing ", " leading and trailing "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.field, csv_field(c.text));
    }
}

}  // namespace
}  // namespace korven
