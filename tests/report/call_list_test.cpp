// The call list's line written without printf, byte for byte against snprintf of its format, and the
// price column of a whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "report/rows.h"
#include "support/seeded.h"
#include "support/usage_log.h"
#include "support/whole_run.h"

namespace korven {
namespace {

constexpr char call_format[] = "\n%8.8s %8.8s %17.17s %-17.17s %8.8s %6.2f";

struct call_texts {
    std::string date, time, phone, name, online;
};

std::string by_printf(const call_texts& t, float cost) {
    char line[256];
    int length = std::snprintf(line, sizeof line, call_format, t.date.c_str(), t.time.c_str(), t.phone.c_str(),
                               t.name.c_str(), t.online.c_str(), static_cast<double>(cost));
    return {line, static_cast<std::size_t>(length)};
}

std::string by_formatter(const call_texts& t, float cost) {
    char line[call_line_size];
    std::size_t length =
        format_call_line(line, t.date.c_str(), t.time.c_str(), t.phone.c_str(), t.name.c_str(), t.online.c_str(), cost);
    return {line, length};
}

using testing_support::crlf;
using testing_support::log_line;
using testing_support::run_korven;
using testing_support::seeded;

const call_texts usual{"88-05-29", "16:54:24", "010-3407557", " Outer Island Systems", "00:09:33"};

TEST(CallLine, TextsOfEveryLengthAndByteInEveryColumn) {
    for (std::size_t length = 0; length <= 20; ++length) {
        for (unsigned byte = 0x01; byte <= 0xFF; ++byte) {
            // Each column gets the text in turn; the others hold a text that shifts with it.
            std::string text(length, static_cast<char>(byte));
            if (length > 1) {
                text[0] = 'a';  // where cutting or padding went wrong, the first byte shows it
            }
            std::string other(20 - length, static_cast<char>(0x21 + byte % 90));
            for (int column = 0; column < 5; ++column) {
                call_texts t{other, other, other, other, other};
                std::string* fields[] = {&t.date, &t.time, &t.phone, &t.name, &t.online};
                *fields[column] = text;
                ASSERT_EQ(by_printf(t, 1.5f), by_formatter(t, 1.5f))
                    << "column " << column << ", length " << length << ", byte " << byte;
            }
        }
    }
}

TEST(CallLine, CostsOfEveryKind) {
    const float costs[] = {
        0.0f,
        -0.0f,
        0.45f,
        0.55f,
        0.95f,
        2.10f,
        -0.45f,
        -1.0f,
        -0.004f,
        -0.005f,
        0.005f,
        0.015f,
        0.125f,
        0.375f,
        2.675f,
        9.995f,
        99.995f,
        999.99f,
        1000.0f,
        1234.5f,
        -99999.99f,
        16777215.0f,
        16777216.0f,
        16777217.0f,
        -16777216.0f,
        1e10f,
        3e20f,
        -7e30f,
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
        std::bit_cast<float>(0x7F800001u),
        std::bit_cast<float>(0xFFC00001u),
    };
    for (float cost : costs) {
        ASSERT_EQ(by_printf(usual, cost), by_formatter(usual, cost)) << std::bit_cast<std::uint32_t>(cost);
    }
}

TEST(CallLine, CostsOfRandomBitsAndAroundEveryCent) {
    std::mt19937 random = seeded(23);
    for (int round = 0; round < 300000; ++round) {
        auto cost = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        ASSERT_EQ(by_printf(usual, cost), by_formatter(usual, cost)) << std::bit_cast<std::uint32_t>(cost);
    }
    // Every half cent up to 1000, with the floats on both sides of it: the roundings printf makes.
    for (int half_cents = 0; half_cents <= 200000; ++half_cents) {
        float near = static_cast<float>(half_cents) / 200.0f;
        for (float cost : {near, std::nextafter(near, 0.0f), std::nextafter(near, 2000.0f), -near}) {
            ASSERT_EQ(by_printf(usual, cost), by_formatter(usual, cost)) << std::bit_cast<std::uint32_t>(cost);
        }
    }
}

TEST(CallListRun, PriceColumnOfManyDifferentCosts) {
    // One cost per whole minute online, more of them than the texts of costs kept, met twice each
    // in a shuffled order; and costs too large for a kept text. Each column must be what "%6.2f"
    // writes for the cost.
    const char* tariff = "020- 00:00-23:59 0 0 1 0.25\n030- 00:00-23:59 0 0 1 123456789\n";
    std::vector<std::pair<std::string, int>> calls;      // phone and minutes online
    for (int minutes = 1; minutes <= 6000; ++minutes) {  // zero online time completes no call
        calls.emplace_back("020-1", minutes);
        calls.emplace_back("020-1", minutes);
    }
    for (int minutes = 1; minutes <= 600; ++minutes) {
        calls.emplace_back("030-1", minutes);
    }
    std::mt19937 random = seeded(23);
    std::shuffle(calls.begin(), calls.end(), random);
    const std::string day = "88-05-29";
    std::string log;
    std::string expected = testing_support::call_list_header;
    for (const auto& [phone, minutes] : calls) {
        char online[24];
        std::snprintf(online, sizeof online, "%02d:%02d:00", minutes / 60, minutes % 60);
        log += log_line(day, "12:00:00", "++ At phone #  : " + phone) +
               log_line(day, "12:00:00", "Connected with : A") +
               log_line(day, "12:30:00", std::string("Elapsed time online ") + online);
        // Every begun minute is a unit: the first block is empty, so the cost is one unit more than the
        // whole minutes, times the unit price as a float.
        float unit_price = phone == "020-1" ? 0.25f : 123456789.0f;
        float cost = static_cast<float>(minutes + 1) * unit_price;
        expected += by_printf({"88-05-29", "12:00:00", phone, " A", online}, cost);
    }
    auto result = run_korven({}, {{"TELIX.USE", crlf(log)}, {"KORVEN.PAY", tariff}});
    EXPECT_EQ(crlf(expected), result.files["KORVEN.TLC"]);
}

}  // namespace
}  // namespace korven
