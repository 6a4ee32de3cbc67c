#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "analysis/analysis.h"
#include "base/text.h"
#include "report/exports.h"
#include "report/html_export.h"
#include "report/period.h"
#include "report/report.h"
#include "run/options.h"
#include "tariff/tariff.h"
#include "timetext/timetext.h"

namespace korven {

namespace {

// The call list's layout: the header line once, then one line per completed call.
constexpr char header_format[] = "\n%8.8s:%8.8s %17.17s %17.17s %8.8s  %s";
// A call line, as format_call_line writes it.
constexpr char call_format[] = "\n%8.8s %8.8s %17.17s %-17.17s %8.8s %6.2f";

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

// A text as "%W.Ws" (right-aligned) or "%-W.Ws" (left-aligned) writes it: cut to `width`
// characters, padded with blanks to `width`.
char* put_column(char* out, const char* text, std::size_t width, bool left_aligned) {
    std::size_t length = strnlen(text, width);
    std::size_t padding = width - length;
    if (!left_aligned) {
        out = std::fill_n(out, padding, ' ');
    }
    out = std::copy_n(text, length, out);
    return left_aligned ? std::fill_n(out, padding, ' ') : out;
}

// A sign, the digits of the largest float, the full stop and two decimals.
constexpr std::size_t longest_price = 1 + (std::numeric_limits<float>::max_exponent10 + 1) + 1 + 2;
// The line feed, then the five texts, each with the blank behind it, before the price.
constexpr std::size_t call_columns = 1 + (8 + 1) + (8 + 1) + (17 + 1) + (17 + 1) + (8 + 1);
static_assert(call_columns + longest_price <= call_line_size, "a call line with any price fits its buffer");

// A float widened to double as "%6.2f" writes it. Below 2^24 the cost times 100 is exact in a
// double (24 bits times the 5 of 25, times 4), and rounding it to an integer, ties to even, is the
// rounding printf makes; from 2^24 on a float is a whole number, below 2^128.
char* put_price(char* out, float cost) {
    constexpr std::size_t price_width = 6;
    char text[longest_price];
    char* end = text + sizeof text;
    char* start = end;
    double magnitude = std::fabs(static_cast<double>(cost));
    if (std::isnan(cost) || std::isinf(cost)) {
        std::string_view word = std::isnan(cost) ? "nan" : "inf";
        start = std::copy_backward(word.begin(), word.end(), start);
    } else {
        unsigned __int128 whole = 0;
        unsigned cents = 0;
        if (magnitude < 0x1p24) {
            auto hundredths = static_cast<std::uint64_t>(std::nearbyint(magnitude * 100));
            whole = hundredths / 100;
            cents = static_cast<unsigned>(hundredths % 100);
        } else {
            whole = static_cast<unsigned __int128>(magnitude);
        }
        *--start = static_cast<char>('0' + cents % 10);
        *--start = static_cast<char>('0' + cents / 10);
        *--start = '.';
        do {
            *--start = static_cast<char>('0' + static_cast<unsigned>(whole % 10));
            whole /= 10;
        } while (whole != 0);
    }
    if (std::signbit(cost)) {
        *--start = '-';
    }
    auto length = static_cast<std::size_t>(end - start);
    if (length < price_width) {
        out = std::fill_n(out, price_width - length, ' ');
    }
    return std::copy(start, end, out);
}

// The call's line into the call list; with compare_call_lines on, checked against printf too.
void write_call_line(const call_fields& call, float cost) {
    char line[call_line_size];
    std::size_t length = format_call_line(line, call.date, call.time, call.phone, call.name, call.online, cost);
    if (analysis.compare_call_lines) {
        char reference[call_line_size];
        int printed = std::snprintf(reference, sizeof reference, call_format, call.date, call.time, call.phone,
                                    call.name, call.online, static_cast<double>(cost));
        if (printed < 0 || static_cast<std::size_t>(printed) != length || std::memcmp(reference, line, length) != 0) {
            ++analysis.call_lines_unlike_printf;
        }
    }
    write_text(analysis.call_list, line, length);
}

// The completed call as the exports take it.
completed_call exported_call(const call_fields& call, float cost) {
    completed_call done{};
    done.log_date = call.date;
    done.date_known = read_log_date(call.date, done.date);
    done.time = call.time;
    done.phone = call.phone;
    done.name = call.name;
    done.online = call.online;
    done.online_seconds = parse_clock_text(call.online);
    done.cost = cost;
    done.downloads = count_transfers(reports.download_list);
    done.uploads = count_transfers(reports.upload_list);
    done.first_download = reports.download_list.head;
    done.first_upload = reports.upload_list.head;
    return done;
}

}  // namespace

std::size_t format_call_line(char (&out)[call_line_size], const char* date, const char* time, const char* phone,
                             const char* name, const char* online, float cost) {
    char* end = out;
    *end++ = '\n';
    end = put_column(end, date, 8, false);
    *end++ = ' ';
    end = put_column(end, time, 8, false);
    *end++ = ' ';
    end = put_column(end, phone, 17, false);
    *end++ = ' ';
    end = put_column(end, name, 17, true);
    *end++ = ' ';
    end = put_column(end, online, 8, false);
    *end++ = ' ';
    end = put_price(end, cost);
    return static_cast<std::size_t>(end - out);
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
    if (html_report_wanted()) {
        note_html_log_call(call.date);
    }
    // A call outside the period is settled and closed, but leaves no trace in any report.
    if (call_in_period(run_options.dates, call.date)) {
        insert_totals(reports.statistics_tree, call.name, call.phone, call.online,
                      count_transfers(reports.download_list), count_transfers(reports.upload_list));
        write_call_line(call, tariffs.call_cost);
        if (exports_wanted()) {
            char prefix[sizeof(call_fields::phone) + 1];
            completed_call done = exported_call(call, tariffs.call_cost);
            done.priced = tariffs.call_priced;
            done.prefix = dialling_prefix(call.phone, prefix) ? prefix : nullptr;
            export_call(done);
        }
    }
    analysis.call_finished = true;
}

void reset_call() {
    analysis.call_record = call_fields{};
    free_transfers(reports.download_list);
    free_transfers(reports.upload_list);
    analysis.transfer_direction = direction::none;
}

}  // namespace korven
