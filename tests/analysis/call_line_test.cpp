// The call list's line, put together by hand, against what printf makes of the same call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "analysis/analysis.h"
#include "run/text.h"

namespace korven {
namespace {

// Fixed seeds: every run tests the same inputs.
std::mt19937 seeded(unsigned seed) { return std::mt19937(seed); }

std::string printf_line(const call_fields& call, float cost) {
    // Large enough for the widest line: 64 characters up to the cost, and 43 for the largest
    // negative float with its sign and two decimals. A cut line would make the comparison
    // worthless.
    char line[512];
    int length = std::snprintf(line, sizeof line, "\n%8.8s %8.8s %17.17s %-17.17s %8.8s %6.2f", call.date, call.time,
                               call.phone, call.name, call.online, static_cast<double>(cost));
    // Built from the length, not up to a NUL, so that the comparison covers exactly what was
    // written. formatted_line does the same with the length that format_call_line returns.
    return {line, static_cast<std::size_t>(length)};
}

std::string formatted_line(const call_fields& call, float cost) {
    char line[call_line_capacity];
    std::size_t length = format_call_line(call, cost, line);
    // Checks the returned length against the same capacity constant that sizes the buffer, so a
    // line longer than call_line_capacity promises is reported here.
    EXPECT_LE(length, sizeof line);
    return {line, length};
}

// A text of any length the field holds, of any bytes but NUL.
template <std::size_t capacity>
void random_text(std::mt19937& random, char (&field)[capacity]) {
    // The length runs from 0 to capacity - 1, which leaves room for the terminating NUL. Taking
    // the field as an array reference lets the compiler supply its capacity.
    std::string text(random() % capacity, ' ');
    for (char& c : text) {
        // Gives 1 to 255, so that no NUL ends the text early.
        c = static_cast<char>(random() % 255 + 1);
    }
    copy_text(field, text.c_str(), text.size());
}

TEST(CallLine, SameAsPrintfForAnyFields) {
    std::mt19937 random = seeded(17);
    for (int round = 0; round < 20000; ++round) {
        call_fields call{};
        random_text(random, call.date);
        random_text(random, call.time);
        random_text(random, call.phone);
        random_text(random, call.name);
        random_text(random, call.online);
        // Costs from 0.00 to 999.99 stay within the six columns; wider ones are left to the next
        // test.
        float cost = static_cast<float>(random() % 100000) / 100.0f;
        ASSERT_EQ(printf_line(call, cost), formatted_line(call, cost)) << round;
    }
}

TEST(CallLine, SameAsPrintfForAnyCost) {
    // The texts stay fixed here, so a difference can only come from the cost.
    call_fields call{};
    copy_text(call.date, "88-05-29");
    copy_text(call.time, "10:15:00");
    copy_text(call.phone, "020-5551234");
    copy_text(call.name, " Some BBS");
    copy_text(call.online, "00:07:10");
    // Halfway cases (0.125, 2.675), the sign of zero, the largest and smallest floats, infinities, NaNs.
    const float special[] = {0.0f,
                             -0.0f,
                             0.005f,
                             0.015f,
                             0.125f,
                             0.375f,
                             2.675f,
                             -2.675f,
                             999.995f,
                             1e7f,
                             -123456.789f,
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::min(),
                             std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::quiet_NaN()};
    for (float cost : special) {
        ASSERT_EQ(printf_line(call, cost), formatted_line(call, cost)) << cost;
    }
    // Every kind of float, from their bits.
    std::mt19937 random = seeded(19);
    for (int round = 0; round < 200000; ++round) {
        // One 32-bit draw fills a float exactly, and copying the bytes reaches NaNs, infinities
        // and denormals too. The texts are compared, not the floats, so a NaN can match.
        std::uint32_t bits = random();
        float cost;
        std::memcpy(&cost, &bits, sizeof cost);
        // Shows the bits on failure, because a printed float would not tell one NaN from another.
        ASSERT_EQ(printf_line(call, cost), formatted_line(call, cost)) << bits;
    }
}

}  // namespace
}  // namespace korven
