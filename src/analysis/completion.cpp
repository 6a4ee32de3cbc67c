#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "analysis/analysis.h"
#include "report/report.h"
#include "run/text.h"
#include "tariff/tariff.h"
#include "timetext/timetext.h"

namespace korven {

namespace {

// The call list's layout: the header line once, then one line per completed call (format_call_line).
constexpr char header_format[] = "\n%8.8s:%8.8s %17.17s %17.17s %8.8s  %s";

constexpr char no_time_text[] = "error";
constexpr char phone_separators[] = " -";

bool holds_clock(const char* text) { return std::strchr(text, ':') != nullptr; }

// The first group of the dialled number followed by "-", or false when the number has no group.
bool dialling_prefix(const char* phone, char (&prefix)[sizeof(call_fields::phone) + 1]) {
    phone += std::strspn(phone, phone_separators);
    std::size_t length = std::strcspn(phone, phone_separators);
    if (length == 0) {
        return false;
    }
    std::memcpy(prefix, phone, length);
    prefix[length] = '-';
    prefix[length + 1] = '\0';
    return true;
}

enum class alignment { right, left };

// The text cut to `width` bytes in a field of `width` characters, padded with blanks: "%W.Ws"
// aligns it to the right, "%-W.Ws" to the left.
char* put_field(char* out, const char* text, std::size_t width, alignment side) {
    std::size_t length = strnlen(text, width);
    std::size_t blanks = width - length;
    if (side == alignment::right) {
        out = std::fill_n(out, blanks, ' ');
    }
    out = std::copy_n(text, length, out);
    if (side == alignment::left) {
        out = std::fill_n(out, blanks, ' ');
    }
    return out;
}

// The cost with two decimals, as "%.2f" writes it: the exact value of the float rounded to
// hundredths, a tie to the even one. A float is m * 2^e with a whole m below 2^24, so 100 times it
// is (100 * m) * 2^e, whole or cut by a shift. Costs too large for that, infinities and NaNs go to
// std::to_chars, which writes what printf writes too.
char* put_two_decimals(char* out, float cost) {
    int exponent = 0;
    float fraction = std::frexp(std::fabs(cost), &exponent);  // in [0.5, 1), or 0
    if (!std::isfinite(cost) || exponent > 24 + 32) {
        return std::to_chars(out, out + 48, static_cast<double>(cost), std::chars_format::fixed, 2).ptr;
    }
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 24));  // whole: the float's 24 bits
    int shift = 24 - exponent;                                             // cost = mantissa * 2^-shift
    std::uint64_t hundredths = 0;
    if (shift <= 0) {
        hundredths = mantissa * 100 << -shift;
    } else if (shift < 64) {
        std::uint64_t scaled = mantissa * 100;
        hundredths = scaled >> shift;
        std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && hundredths % 2 == 1)) {
            ++hundredths;
        }
    }
    if (std::signbit(cost)) {
        *out++ = '-';
    }
    out = std::to_chars(out, out + 24, hundredths / 100).ptr;
    *out++ = '.';
    *out++ = static_cast<char>('0' + hundredths % 100 / 10);
    *out++ = static_cast<char>('0' + hundredths % 10);
    return out;
}

// The cost as "%6.2f" writes it: at least six characters, blanks in front.
char* put_cost(char* out, float cost) {
    char digits[48];  // a float written in full: 39 digits at most, a sign, the point and two decimals
    auto length = static_cast<std::size_t>(put_two_decimals(digits, cost) - digits);
    if (length < 6) {
        out = std::fill_n(out, 6 - length, ' ');
    }
    return std::copy_n(digits, length, out);
}

void settle_online_time(call_fields& call) {
    if (holds_clock(call.online)) {
        return;
    }
    if (holds_clock(call.hangup_time)) {
        copy_text(call.online, elapsed_between(call.hangup_time, call.time).text);
    } else if (holds_clock(call.exit_time)) {
        copy_text(call.online, elapsed_between(call.exit_time, call.time).text);
    } else {
        copy_text(call.online, no_time_text);
    }
}

}  // namespace

std::size_t format_call_line(const call_fields& call, float cost, char (&line)[call_line_capacity]) {
    // Built here rather than by a printf call, since one is written for every call.
    char* out = line;
    *out++ = '\n';
    out = put_field(out, call.date, 8, alignment::right);
    *out++ = ' ';
    out = put_field(out, call.time, 8, alignment::right);
    *out++ = ' ';
    out = put_field(out, call.phone, 17, alignment::right);
    *out++ = ' ';
    out = put_field(out, call.name, 17, alignment::left);
    *out++ = ' ';
    out = put_field(out, call.online, 8, alignment::right);
    *out++ = ' ';
    out = put_cost(out, cost);
    return static_cast<std::size_t>(out - line);
}

void write_call_list_header() {
    write_format(analysis.call_list, header_format, "Date", "Time", "Phone", "Name", "Online", "~~$");
}

void settle_call() {
    call_fields& call = analysis.call_record;
    settle_online_time(call);
    char prefix[sizeof(call_fields::phone) + 1];
    bool has_prefix = dialling_prefix(call.phone, prefix);
    price_call(tariffs.tariff_list, has_prefix ? prefix : nullptr, call.time, call.online);
}

void finish_call() {
    if (analysis.call_finished) {
        return;
    }
    settle_call();
    const call_fields& call = analysis.call_record;
    reports.statistics_tree = insert_totals(reports.statistics_tree, call.name, call.phone, call.online);
    char line[call_line_capacity];
    write_text(analysis.call_list, line, format_call_line(call, tariffs.call_cost, line));
    analysis.call_finished = true;
}

void reset_call() {
    analysis.call_record = call_fields{};
    free_transfers(reports.download_list);
    free_transfers(reports.upload_list);
    analysis.transfer_direction = direction::none;
}

}  // namespace korven
