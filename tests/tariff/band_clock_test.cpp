// Clock texts as the bands of the day compare them, against the rule for every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "support/seeded.h"
#include "tariff/tariff.h"

namespace korven {
namespace {

using testing_support::seeded;

// The rule: hours, then minutes, each passing over its separators first (": ", then ": \n"), read
// like strtol, then passing over the rest of its field up to the next separator.
std::int32_t model_band_clock(const std::string& text) {
    const char* p = text.c_str();
    auto field = [&p](const char* separators) {
        while (*p != '\0' && std::strchr(separators, *p) != nullptr) {
            ++p;
        }
        char* end = nullptr;
        long value = std::strtol(p, &end, 10);
        p = end;
        while (*p != '\0' && std::strchr(separators, *p) == nullptr) {
            ++p;
        }
        return static_cast<std::int64_t>(value);
    };
    std::int64_t hours = field(": ");
    std::int64_t minutes = field(": \n");
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        hours * 100 + minutes, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

TEST(BandClock, ReadAsTheRuleSaysInEveryShape) {
    std::mt19937 random = seeded(31);
    const std::string alphabet = "0123456789::: \n-+x";
    for (int round = 0; round < 200000; ++round) {
        std::string text = round % 2 == 0 ? "10:15:00" : (round % 3 == 0 ? "08:00" : "");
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
        ASSERT_EQ(model_band_clock(text), band_clock_value(text.c_str())) << testing::PrintToString(text);
    }
    for (const char* text : {"00:00", "23:59", "10:15:00", "10:155", "1:15", "10:1", "10 15", "10:15\n", "99:99x"}) {
        EXPECT_EQ(model_band_clock(text), band_clock_value(text)) << text;
    }
}

}  // namespace
}  // namespace korven
