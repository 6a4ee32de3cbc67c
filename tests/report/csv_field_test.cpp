// The fields of a CSV row: texts quoted, converted and cleaned as each dialect asks, and the numbers
// with decimals byte for byte as printf writes them, in the dialect's decimal mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "report/csv_format.h"
#include "support/seeded.h"

namespace korven {
namespace {

// unnamed quotes a text when it must and keeps its control bytes; semicolon quotes every text and
// replaces control bytes. Separator and decimal mark differ too, so a mark taken from the wrong
// style shows up.
constexpr csv_style unnamed{false, ',', '.', false};
constexpr csv_style semicolon{true, ';', ',', true};

// The row starts empty, so what comes back is the one field and the separator that add_text puts
// after it; the tests add that separator to the text they expect.
std::string text_field(const char* text, const csv_style& style) {
    std::string row;
    add_text(row, text, style);
    return row;
}

// "%.2f" of the value, its full stop as the style's mark, then the separator.
std::string printf_field(double value, const csv_style& style) {
    // The longest value printed here is the greatest float: 39 digits, a full stop and two
    // decimals, so the text is never cut.
    char text[512];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string field = text;
    // inf and nan hold no full stop and pass through unchanged.
    std::replace(field.begin(), field.end(), '.', style.decimal_mark);
    return field + style.separator;
}

TEST(CsvField, QuotedWhenItHoldsAQuoteACommaOrALineBreak) {
    struct {
        const char* text;
        std::string field;
    } cases[] = {
        {"", ""},
        {nullptr, ""},
        {"Night Owl's Nest", "Night Owl's Nest"},
        {R"(The "Best" BBS)", R"("The ""Best"" BBS")"},
        {R"(")", R"("""")"},
        {"Harbour, the", "\"Harbour, the\""},
        {"two\rlines", "\"two\rlines\""},
        {"two\nlines", "\"two\nlines\""},
        {" leading and trailing ", " leading and trailing "},
        {"a;b", "a;b"},
        {"M\x81nchen", "M\xC3\xBCnchen"},
        {"\x81\"\xDB, \x01", "\"\xC3\xBC\"\"\xE2\x96\x88, \x01\""},  // control bytes kept as they are
    };
    // A semicolon forces no quotes here because this style separates with a comma. Bytes above
    // 0x7F are read as code page 437: 0x81 comes out as C3 BC, 0xDB as E2 96 88.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.field + ",", text_field(c.text, unnamed));
    }
}

TEST(CsvField, CleanedTextsAreAlwaysQuotedWithControlBytesReplaced) {
    struct {
        const char* text;
        std::string field;
    } cases[] = {
        {"", R"("")"},
        {"082", R"("082")"},
        {"a;b,c", R"("a;b,c")"},
        {R"(The "Best")", R"("The ""Best""")"},
        {"tab\there", "\"tab\there\""},
        {"bell\a, cr\r, del\x7F", "\"bell\xEF\xBF\xBD, cr\xEF\xBF\xBD, del\xEF\xBF\xBD\""},
        {"\x01\"\x81\"\xDB", "\"\xEF\xBF\xBD\"\"\xC3\xBC\"\"\xE2\x96\x88\""},
    };
    // A carriage return becomes U+FFFD (EF BF BD) in this style, where the other keeps it inside
    // quotes; a tab is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.field + ";", text_field(c.text, semicolon));
    }
    EXPECT_EQ("\"a\"\xEF\xBF\xBD\xC3\xBC", cleaned_utf8("\"a\"\x01\x81"));  // no quotes around, none doubled
}

TEST(CsvField, NamesLoseTheLogsBlankOnlyWhenCleaned) {
    // One row takes all four fields, so add_name must append. Of the two blanks in "  Two" one
    // goes, and a null name becomes a quoted empty text.
    std::string row;
    add_name(row, " Plain", unnamed);
    add_name(row, " Plain", semicolon);
    add_name(row, "  Two", semicolon);
    add_name(row, nullptr, semicolon);
    EXPECT_EQ(" Plain,\"Plain\";\" Two\";\"\";", row);
}

TEST(CsvField, MinutesAsPrintfWritesThem) {
    // 2^53 + 1 has no exact double: the expected text starts from the rounded value, so
    // add_minutes has to agree with a division in doubles, not with exact arithmetic.
    std::vector<std::int64_t> seconds = {INT32_MAX,
                                         INT32_MIN,
                                         (std::int64_t{1} << 49) - 1,
                                         std::int64_t{1} << 49,
                                         -(std::int64_t{1} << 49),
                                         (std::int64_t{1} << 53) + 1,
                                         std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min()};
    for (std::int64_t s = -100000; s <= 100000; ++s) {
        seconds.push_back(s);  // every third of a hundredth, rounded down and up, with either sign
    }
    std::mt19937 random = testing_support::seeded(7);
    for (int round = 0; round < 100000; ++round) {
        // random() gives 32 bits, so two draws fill 64. The shift keeps the sign: by 63 it leaves
        // 0 or -1, by 0 the whole number.
        auto wide = static_cast<std::int64_t>((std::uint64_t{random()} << 32) | random());
        seconds.push_back(wide >> (random() % 64));  // every size of number
    }
    for (std::int64_t s : seconds) {
        for (const csv_style& style : {unnamed, semicolon}) {
            std::string row;
            add_minutes(row, s, style);
            ASSERT_EQ(printf_field(static_cast<double>(s) / 60, style), row) << s;
        }
    }
}

TEST(CsvField, CostsAsPrintfWritesThemInTheDecimalMark) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float cost;
        const char* text;  // when it is not printf's: a NaN's sign is written on every system
    } cases[] = {
        {1.25f, ""},
        {0.005f, ""},
        {2.675f, ""},
        {-0.0f, ""},
        {-7e30f, ""},
        {std::numeric_limits<float>::max(), ""},
        {std::numeric_limits<float>::infinity(), ""},
        {-std::numeric_limits<float>::infinity(), ""},
        {nan, "nan"},
        {std::copysign(nan, -1.0f), "-nan"},
    };
    // An empty text stands for printf's own. 0.005f lies just below 0.005 and gives 0.00, 2.675f
    // gives 2.67, and negative zero keeps its sign as -0.00.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cost);
        for (const csv_style& style : {unnamed, semicolon}) {
            std::string row;
            add_cost(row, c.cost, style);
            EXPECT_EQ(c.text[0] == '\0' ? printf_field(c.cost, style) : c.text + std::string(1, style.separator), row);
        }
    }
}

}  // namespace
}  // namespace korven
