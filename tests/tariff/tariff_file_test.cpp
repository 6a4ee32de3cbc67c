/*
 * Writes tariff text to a scratch file, reads it with `load_tariffs` and compares the rows and the
 * messages that result. `load` does this for the tests: it clears the shared table, loads, copies
 * the list out in its order and clears the table again, so that no test sees the rows of another.
 * The tests cover how a line is split into fields, how numbers are read, which lines are skipped
 * or reported, and where a long line or the text ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/whole_file.h"
#include "tariff/tariff.h"

namespace korven {
namespace {

// Holds the texts as strings of its own, so a row outlives the table it was copied from.
struct row_text {
    std::string prefix, start, end;
    float first_minutes, first_rate, unit_minutes, unit_price;
};

bool operator==(const row_text& a, const row_text& b) {
    // NaN is unequal to itself, so two of them are matched by name. Zeros of either sign compare
    // equal.
    auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return a.prefix == b.prefix && a.start == b.start && a.end == b.end && same(a.first_minutes, b.first_minutes) &&
           same(a.first_rate, b.first_rate) && same(a.unit_minutes, b.unit_minutes) && same(a.unit_price, b.unit_price);
}

// Lets a failed comparison print its rows field by field; the bars show where a field begins and
// ends.
std::ostream& operator<<(std::ostream& out, const row_text& r) {
    return out << "[" << r.prefix << "|" << r.start << "|" << r.end << "|" << r.first_minutes << "|" << r.first_rate
               << "|" << r.unit_minutes << "|" << r.unit_price << "]";
}

struct loaded {
    std::vector<row_text> rows;
    std::string err;
};

loaded load(const std::string& bytes) {
    testing_support::scratch_folder folder("tariff");
    std::string path = (folder / "KORVEN.PAY").string();
    testing_support::write_file(path, bytes);
    reset_tariff_state();
    testing::internal::CaptureStderr();
    load_tariffs(path.c_str());
    loaded result{{}, testing::internal::GetCapturedStderr()};
    // The copy has to be made before the reset below, which ends the life of the list.
    for (const tariff_entry* row = tariffs.tariff_list; row != nullptr; row = row->next) {
        result.rows.push_back({row->prefix, row->band_start, row->band_end, row->first_minutes, row->first_rate,
                               row->unit_minutes, row->unit_price});
    }
    reset_tariff_state();
    return result;
}

// The hyphen parts the band only when it directly follows the start time. A field that is no
// number counts as 0 and does not drop the row, and fields past the seventh are ignored. A line
// that gives no row is expected as an empty list.
TEST(TariffFile, FieldRules) {
    struct {
        const char* line;
        std::vector<row_text> rows;
    } cases[] = {
        {"020- 08:00-18:00 3 0.15 1 0.10\n", {{"020-", "08:00", "18:00", 3, 0.15f, 1, 0.10f}}},
        {"020- 08:00 18:00 3 0.15 1 0.10\n", {{"020-", "08:00", "18:00", 3, 0.15f, 1, 0.10f}}},
        {"020- 08:00- 18:00 3 0.15 1 0.10\n", {{"020-", "08:00", "18:00", 3, 0.15f, 1, 0.10f}}},
        {"\t020-\t\t08:00-18:00\t3  0.15   1 0.10\r\n", {{"020-", "08:00", "18:00", 3, 0.15f, 1, 0.10f}}},
        // a hyphen after a blank is the end field, and every later field shifts
        {"020- 08:00 - 18:00 3 0.15 1 0.10\n", {{"020-", "08:00", "-", 18, 3, 0.15f, 1}}},
        {"0031- 00:00-23:59 1 0.90 0.5 0.40 extra fields\n", {{"0031-", "00:00", "23:59", 1, 0.90f, 0.5f, 0.40f}}},
        {"1- 0,5 1,5 0,5 1,5 1e1 x\n", {{"1-", "0,5", "1,5", 0, 1, 10, 0}}},         // a decimal comma ends a number
        {"2- 18:00:00 08:00:00 1 1 1 1\n", {{"2-", "18:00", "08:00", 1, 1, 1, 1}}},  // bands keep 5 characters
        {"3- 01:00 02:00 nan inf 1e40 -0\n", {{"3-", "01:00", "02:00", 0, 0, INFINITY, -0.0f}}},
        {"Prefix Band First Rate Unit Price\n", {}},
        {"a minutes b c d e f\n", {}},  // "minutes" anywhere skips the line
        {"--------------------------\n", {}},
        {"020- 08:00-18:00 3 0.15 1 0.10 // day\n", {}},
        {"first 08:00-18:00 3 0.15 1 0.10\n", {{"first", "08:00", "18:00", 3, 0.15f, 1, 0.10f}}},
        {"0049 08:00-18:00 3 0.15 1 0.10\n", {{"0049", "08:00", "18:00", 3, 0.15f, 1, 0.10f}}},
        {"", {}},
        {"   \t\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.rows, load(c.line).rows);
    }
}

// The longest decimal beginning of the field counts, and 0 when there is none. An exponent without
// digits is left off, so "1e+" is 1. Range is judged on the whole value: 0.0001e404 is 1e400, too
// large for a float, and becomes infinity.
TEST(TariffFile, NumbersAreDecimalTextOnly) {
    struct {
        const char* field;
        float value;
    } cases[] = {
        {"3", 3},
        {"0x3", 0},
        {"0x1p4", 0},
        {"nan", 0},
        {"NAN", 0},
        {"inf", 0},
        {"infinity", 0},
        {"-inf", 0},
        {"1.5x", 1.5f},
        {"0,90", 0},
        {"1e400", INFINITY},
        {"-1e400", -INFINITY},
        {"1e-400", 0},
        {"0.0001e404", INFINITY},
        {"1e", 1},
        {"1e+", 1},
        {"2e+1", 20},
        {"2E-1", 0.2f},
        {"+4", 4},
        {"-4.25", -4.25f},
        {"1.", 1},
        {".5", 0.5f},
        {".", 0},
        {"+", 0},
        {"-.e1", 0},
        {"007", 7},
        {"1e99999999999999999999", INFINITY},
        {"1e-99999999999999999999", 0},
        {"12345678901234567890123", 1.2345679e22f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The field stands in the place of the first minutes, and the zeros fill the row up to
        // seven fields.
        std::vector<row_text> rows = load(std::string("9- 01:00 02:00 ") + c.field + " 0 0 0\n").rows;
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(c.value, rows[0].first_minutes);
    }
    // Leading white space of any kind is passed over; the field itself is delimited by blanks and tabs only.
    std::vector<row_text> rows = load("9- 01:00 02:00 \v\f\r5 0 0 0\n").rows;
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(5, rows[0].first_minutes);
}

TEST(TariffFile, KeepsFileOrderAndReportsShortLines) {
    std::string file =
        "Prefix  Band         First minutes  Rate   Unit  Price\n"
        "------------------------------------------------------\n"
        "\n"
        "020-    08:00-18:00  3              0.15   1     0.10\n"
        "020-    08:00 18:00\n"
        "089-    18:00 08:00  3              0.05   2     0.10\n"
        "   \n";
    loaded result = load(file);
    ASSERT_EQ(2u, result.rows.size());
    EXPECT_EQ("020-", result.rows[0].prefix);
    EXPECT_EQ("089-", result.rows[1].prefix);
    EXPECT_EQ("\nIgnored tariff line 5: fewer than seven fields", result.err);
}

TEST(TariffFile, LongLinesKeepTheirFirst255Bytes) {
    std::string padding(200, ' ');
    // Fields within the first 255 bytes make a row; the rest of the line is skipped, whatever it holds.
    std::string kept = "7-" + padding + "01:00-02:00 1 2 3 4";
    // `kept` is 2 + 200 + 19 = 221 bytes, so 34 blanks fill the line to 255 and the 9- row begins
    // at byte 256, where it is dropped.
    loaded result =
        load(kept + std::string(255 - kept.size(), ' ') + "9- 01:00-02:00 1 2 3 4\n" + "8- 01:00-02:00 1 2 3 4\n");
    ASSERT_EQ(2u, result.rows.size());
    EXPECT_EQ((row_text{"7-", "01:00", "02:00", 1, 2, 3, 4}), result.rows[0]);
    EXPECT_EQ("8-", result.rows[1].prefix);
    // The part cut off is not taken for a line of its own, which would be reported here.
    EXPECT_EQ("", result.err);
    // A seventh field that would begin at byte 256 is cut off: the line is short, and counts as one line.
    std::string six = "7- 01:00-02:00 1 2 3";
    // The 4 lands on byte 256. The third line is short too, and its number shows that the cut line
    // moved the count by one only.
    result = load(six + std::string(255 - six.size(), ' ') + "4\n8- 01:00-02:00 1 2 3 4\n" + six + "\n");
    ASSERT_EQ(1u, result.rows.size());
    EXPECT_EQ("\nIgnored tariff line 1: fewer than seven fields\nIgnored tariff line 3: fewer than seven fields",
              result.err);
}

TEST(TariffFile, TextFileConventions) {
    // The byte 0x1A ends the text as in DOS files: the 6- row before it counts without a line end,
    // and the 7- row behind it is not read. The literal is split there because the 7 would
    // otherwise be taken as a further digit of the escape.
    loaded result = load(
        "5- 01:00-02:00 1 2 3 4\r\n6- 01:00-02:00 1 2 3 4\x1A"
        "7- 01:00-02:00 1 2 3 4\n");
    ASSERT_EQ(2u, result.rows.size());
    EXPECT_EQ("6-", result.rows[1].prefix);
}

}  // namespace
}  // namespace korven
