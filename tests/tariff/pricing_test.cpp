#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tariff/tariff.h"

namespace korven {
namespace {

class Pricing : public testing::Test {
protected:
    void SetUp() override {
        reset_tariff_state();
        add("020-", "08:00", "18:00", 3, 0.15f, 1, 0.10f);
        add("020-", "18:00", "08:00", 3, 0.05f, 2, 0.10f);
        add("0031-", "00:00", "23:59", 1, 0.90f, 0.5f, 0.40f);
    }
    void TearDown() override { reset_tariff_state(); }

    static void add(const char* prefix, const char* start, const char* end, float first_minutes, float first_rate,
                    float unit_minutes, float unit_price) {
        tariffs.tariff_list =
            append_tariff(tariffs.tariff_list, prefix, start, end, first_minutes, first_rate, unit_minutes, unit_price);
    }

    // The cost as the call list prints it.
    static std::string printed_cost(const char* prefix, const char* connect, const char* online) {
        price_call(tariffs.tariff_list, prefix, connect, online);
        char text[64];
        std::snprintf(text, sizeof text, "%6.2f", static_cast<double>(tariffs.call_cost));
        return text;
    }
};

TEST_F(Pricing, WorkedExamples) {
    struct {
        const char* prefix;
        const char* connect;
        const char* online;
        const char* cost;
    } cases[] = {
        {"020-", "10:15:00", "00:02:30", "  0.45"},  // below the first block: the block whole
        {"020-", "10:15:00", "00:02:59", "  0.45"},  // seconds below a minute never count
        {"020-", "10:15:00", "00:03:00", "  0.55"},  // reaching the block pays one unit
        {"020-", "10:15:00", "00:07:10", "  0.95"},
        {"020-", "18:00:20", "00:08:00", "  0.45"},   // 18:00 is not inside 08-18; past midnight includes it
        {"020-", "08:00:05", "00:08:00", "  0.45"},   // 08:00 is the end of the night band, included
        {"0031-", "12:00:00", "00:02:05", "  2.10"},  // half-minute units
        {"0031-", "00:00:30", "00:02:05", "  0.00"},  // neither end of 00:00-23:59 lies in it
        {"0031-", "23:59:10", "00:02:05", "  0.00"},
        {"020-", "10:15:00", "error", "  0.45"},      // "error" is priced as 0 seconds
        {"089-", "10:15:00", "00:07:10", "  0.00"},   // no row for the prefix
        {nullptr, "10:15:00", "00:07:10", "  0.00"},  // a call without a prefix
        {"020-", "10:15:00", "-1:00:00", "  0.45"},   // negative seconds: the same formula
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix ? c.prefix : "(none)") + " " + c.connect + " " + c.online);
        EXPECT_EQ(c.cost, printed_cost(c.prefix, c.connect, c.online));
    }
}

TEST_F(Pricing, PrefixIgnoresLetterCaseOnlyAndNeedsItsHyphen) {
    add("ab-", "00:00", "12:00", 1, 1, 1, 0);
    add("0049", "00:00", "12:00", 1, 2, 1, 0);
    EXPECT_EQ("  1.00", printed_cost("AB-", "10:00:00", "00:00:10"));
    EXPECT_EQ("  0.00", printed_cost("0049-", "10:00:00", "00:00:10"));
}

TEST_F(Pricing, FirstFittingRowWins) {
    reset_tariff_state();
    add("040-", "00:00", "20:00", 1, 1.00f, 1, 0);
    add("040-", "06:00", "22:00", 1, 2.00f, 1, 0);
    EXPECT_EQ("  1.00", printed_cost("040-", "10:00:00", "00:00:10"));
    EXPECT_EQ("  2.00", printed_cost("040-", "21:00:00", "00:00:10"));
}

TEST_F(Pricing, EveryRowOfAPrefixIsTried) {
    reset_tariff_state();
    // A first block of one minute at the row's price and free units: a call of 5 minutes costs the row's price.
    add("050-", "00:00", "06:00", 1, 1.00f, 1, 0);
    add("050-", "06:00", "12:00", 1, 2.00f, 1, 0);
    add("050-", "12:00", "18:00", 1, 3.00f, 1, 0);
    EXPECT_EQ("  1.00", printed_cost("050-", "03:00:00", "00:05:00"));
    EXPECT_EQ("  2.00", printed_cost("050-", "10:00:00", "00:05:00"));
    EXPECT_EQ("  3.00", printed_cost("050-", "15:00:00", "00:05:00"));
}

TEST_F(Pricing, SaysWhetherARowPricedTheCallOrWhyNone) {
    add("060-", "00:00", "12:00", 0, 0, 1, 0);  // prices its calls at nothing
    using enum price_cause;
    struct {
        const char* prefix;
        const char* connect;
        price_cause cause;
    } cases[] = {
        {"020-", "10:15:00", priced},  {"089-", "10:15:00", no_row},    // no row for the prefix
        {"060-", "10:00:00", priced},  {"060-", "13:00:00", no_band},   // no band of the prefix holds the time
        {"0031-", "12:00:00", priced}, {"0031-", "23:59:10", no_band},  // the end of 00:00-23:59
        {"020-", "10:15:00", priced},  {nullptr, "10:15:00", no_row},   // a call without a prefix
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix ? c.prefix : "(none)") + " " + c.connect);
        price_call(tariffs.tariff_list, c.prefix, c.connect, "00:05:00");
        EXPECT_EQ(c.cause, tariffs.call_cause);
    }
}

TEST_F(Pricing, RowsThatCannotCountUnitsPayTheirFirstBlock) {
    reset_tariff_state();
    add("1-", "18:00", "08:00", 2, 0.50f, 0, 0.10f);  // unit minutes 0
    add("3-", "18:00", "08:00", 2, 0.50f, __builtin_nanf(""), 0.10f);
    add("4-", "18:00", "08:00", 2, 0.50f, 1e-30f, 0.0f);  // saturated unit count, priced 0 each
    for (const char* prefix : {"1-", "3-", "4-"}) {
        SCOPED_TRACE(prefix);
        EXPECT_EQ("  1.00", printed_cost(prefix, "20:00:00", "01:00:00"));
    }
    add("5-", "18:00", "08:00", 0, 0, 1e-30f, 1.0f);  // 2,147,483,647 units of 1.00, in single precision
    EXPECT_EQ("2147483648.00", printed_cost("5-", "20:00:00", "01:00:00"));
}

TEST_F(Pricing, NegativeUnitMinutesFollowTheFormula) {
    reset_tariff_state();
    add("020-", "08:00", "18:00", 3, 0.15f, -1, 0.10f);
    add("2-", "18:00", "08:00", 2, 0.50f, -1, 0.10f);
    add("6-", "18:00", "08:00", 0, 0, -1e-30f, 1.0f);  // a count below the fewest units is held there
    struct {
        const char* prefix;
        const char* connect;
        const char* online;
        const char* cost;
    } cases[] = {
        {"020-", "10:15:00", "00:07:10", "  0.15"},  // d = (7 - 3) / -1 = -4: -3 units, 0.45 - 0.30
        {"020-", "10:15:00", "00:03:00", "  0.55"},  // d = 0: one unit, as for a positive unit
        {"020-", "10:15:00", "00:04:00", "  0.45"},  // d = -1: no unit
        {"020-", "10:15:00", "00:02:00", "  0.45"},  // below the first block: no unit at all
        {"2-", "20:00:00", "01:00:00", " -4.70"},    // d = -58: -57 units
        {"6-", "20:00:00", "01:00:00", "-2147483648.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + c.online);
        EXPECT_EQ(c.cost, printed_cost(c.prefix, c.connect, c.online));
    }
}

TEST_F(Pricing, EveryStepRoundedToSinglePrecision) {
    // Fused into one multiply-add, the last step would give 33373.63.
    add("7-", "00:00", "12:00", 1, 139.400009f, 1, 1749.16992f);
    EXPECT_EQ("33373.62", printed_cost("7-", "10:00:00", "00:19:00"));
}

TEST(InTimeBand, EndsAndOrders) {
    struct {
        const char* time;
        const char* start;
        const char* end;
        int result;
    } cases[] = {
        {"08:00:00", "08:00", "18:00", -1}, {"08:01:00", "08:00", "18:00", 0}, {"17:59:59", "08:00", "18:00", 0},
        {"18:00:00", "08:00", "18:00", -1}, {"18:00:00", "18:00", "08:00", 0}, {"08:00:59", "18:00", "08:00", 0},
        {"08:01:00", "18:00", "08:00", -1}, {"00:00:00", "18:00", "08:00", 0}, {"12:00:00", "12:00", "12:00", -1},
        {"23:59:00", "00:00", "23:59", -1}, {"12:00:00", "", "23:00", 0},      {"12:00:00", "13", "12", 0},
        {"", "00:00", "00:01", -1},         {"12 30", "12:00", "13:00", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " in " + c.start + "-" + c.end);
        EXPECT_EQ(c.result, in_time_band(c.time, c.start, c.end));
    }
}

}  // namespace
}  // namespace korven
