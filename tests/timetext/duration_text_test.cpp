// Duration texts, put together by hand, against what printf makes of the same seconds; clock
// texts against the rule for every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "support/seeded.h"
#include "timetext/timetext.h"

namespace korven {
namespace {

using testing_support::seeded;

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

// Clock texts as the rule reads them: up to three fields separated by colons, each read like strtol.
seconds_count model_clock_seconds(const std::string& text) {
    const std::int64_t scales[] = {3600, 60, 1};
    std::int64_t total = 0;
    const char* p = text.c_str();
    for (std::int64_t scale : scales) {
        while (*p == ':') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        total += scale * std::strtol(p, nullptr, 10);
        while (*p != '\0' && *p != ':') {
            ++p;
        }
    }
    return static_cast<seconds_count>(std::clamp<std::int64_t>(total, std::numeric_limits<seconds_count>::min(),
                                                               std::numeric_limits<seconds_count>::max()));
}

TEST(ClockText, ReadAsTheRuleSaysInEveryShape) {
    // Texts near the usual HH:MM:SS: each character of it replaced or added in turn.
    std::mt19937 random = seeded(29);
    const std::string alphabet = "0123456789::: -+x";
    for (int round = 0; round < 200000; ++round) {
        std::string text = round % 2 == 0 ? "12:34:56" : "";
        std::size_t changes = random() % 4;
        for (std::size_t i = 0; i < changes || text.empty(); ++i) {
            std::size_t at = random() % (text.size() + 1);
            char c = alphabet[random() % alphabet.size()];
            if (at < text.size() && random() % 2 == 0) {
                text[at] = c;
            } else {
                text.insert(at, 1, c);
            }
        }
        ASSERT_EQ(model_clock_seconds(text), parse_clock_text(text.c_str())) << text;
    }
    for (const char* text : {"00:00:00", "99:59:59", "12:34:567", "12:34:5", "1:34:56", "12:34:56:78", "12:34:56 ",
                             "12:3a:56", "12-34:56"}) {
        EXPECT_EQ(model_clock_seconds(text), parse_clock_text(text)) << text;
    }
}

}  // namespace
}  // namespace korven
