// Duration texts, put together by hand, against what printf makes of the same seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "timetext/timetext.h"

namespace korven {
namespace {

// Fixed seeds: every run tests the same inputs.
std::mt19937 seeded(unsigned seed) { return std::mt19937(seed); }

std::string printf_duration(seconds_count seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return text;
}

TEST(DurationText, SameAsPrintfForEverySecondsCount) {
    for (seconds_count seconds = -5; seconds < 400000; ++seconds) {  // every text up to 111 hours
        ASSERT_EQ(printf_duration(seconds), format_duration(seconds).text) << seconds;
    }
    std::mt19937 random = seeded(23);
    for (int round = 0; round < 100000; ++round) {
        auto seconds = static_cast<seconds_count>(random());
        ASSERT_EQ(printf_duration(seconds), format_duration(seconds).text) << seconds;
    }
    for (seconds_count seconds :
         {std::numeric_limits<seconds_count>::max(), std::numeric_limits<seconds_count>::min(), seconds_count{35999},
          seconds_count{36000}, seconds_count{359999}, seconds_count{360000}}) {
        EXPECT_EQ(printf_duration(seconds), format_duration(seconds).text) << seconds;
    }
}

}  // namespace
}  // namespace korven
