// The call list: its header line once, then one line per completed call.
#include <algorithm>
#include <cstring>

#include "base/files.h"
#include "report/rows.h"
#include "report/totals.h"

namespace korven {

namespace {

constexpr char header_format[] = "\n%8.8s:%8.8s %17.17s %17.17s %8.8s  %s";

text_writer call_list;  // KORVEN.TLC, open while the log is read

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

// The line feed, then the five texts, each with the blank behind it, before the price.
constexpr std::size_t call_columns = 1 + (8 + 1) + (8 + 1) + (17 + 1) + (17 + 1) + (8 + 1);
static_assert(call_columns + longest_cost_text <= call_line_size, "a call line with any price fits its buffer");

// A float widened to double as "%6.2f" writes it.
char* put_price(char* out, float cost) {
    constexpr std::size_t price_width = 6;
    char text[longest_cost_text];
    char* end = text + sizeof text;
    char* start = put_cost_text(end, cost);
    auto length = static_cast<std::size_t>(end - start);
    out = std::fill_n(out, price_width - std::min(price_width, length), ' ');
    return std::copy(start, end, out);
}

void write_call_line(const completed_call& call) {
    char line[call_line_size];
    std::size_t length =
        format_call_line(line, call.log_date, call.time, call.phone, call.name, call.online, call.cost);
    write_text(call_list, line, length);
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

void call_list_report(report_step step, const report_input& input) {
    switch (step) {
        case report_step::open:
            open_for_writing(call_list, input.settings->call_list_path, default_call_list_name, costs_shown);
            write_format(call_list, header_format, "Date", "Time", "Phone", "Name", "Online", "~~$");
            break;
        case report_step::take_call: write_call_line(*input.call); break;
        case report_step::close:
        case report_step::reset: close_writer(call_list); break;
        case report_step::after_run: break;
    }
}

}  // namespace korven
