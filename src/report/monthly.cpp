#include "report/monthly.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>

#include "base/messages.h"

namespace korven {

namespace {

struct monthly_state {
    std::map<int, month_totals> months;  // the months that hold a call, by month_key
    month_totals undated;                // the calls whose date cannot be read
};

monthly_state monthly{};

// The table's layout: every line begins with a line break; a blank line ends the table.
constexpr char header_format[] = "\n%-7s %7s %12s %13s %9s %7s";
constexpr char line_format[] = "\n%-7s %7ld %12s %13s %9ld %7ld";
constexpr char end_of_table[] = "\n";
constexpr char undated_label[] = "undated";
constexpr char total_label[] = "Total";

int month_key(int year, int month) { return year * 12 + (month - 1); }

void add_call(month_totals& totals, const completed_call& call) {
    ++totals.calls;
    totals.online_seconds += call.online_seconds;
    totals.cost_cents = saturating_add(totals.cost_cents, cost_in_cents(call.cost));
    totals.downloads += call.downloads;
    totals.uploads += call.uploads;
}

void add_totals(month_totals& sum, const month_totals& part) {
    sum.calls += part.calls;
    sum.online_seconds += part.online_seconds;
    sum.cost_cents = saturating_add(sum.cost_cents, part.cost_cents);
    sum.downloads += part.downloads;
    sum.uploads += part.uploads;
}

// HH:MM:SS with as many hour digits as the total needs.
std::string duration_of(std::int64_t seconds) {
    const char* sign = seconds < 0 ? "-" : "";
    std::uint64_t magnitude =
        seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%s%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, sign, magnitude / 3600,
                  magnitude % 3600 / 60, magnitude % 60);
    return text;
}

void print_line(const char* label, const month_totals& totals) {
    print_out(line_format, label, totals.calls, duration_of(totals.online_seconds).c_str(),
              cents_text(totals.cost_cents).c_str(), totals.downloads, totals.uploads);
}

}  // namespace

void add_to_monthly(const completed_call& call) {
    if (!call.date_known) {
        add_call(monthly.undated, call);
        return;
    }
    int key = month_key(call.date.year, call.date.month);
    auto [place, added] = monthly.months.try_emplace(key, month_totals{call.date.year, call.date.month, 0, 0, 0, 0, 0});
    add_call(place->second, call);
}

std::vector<month_totals> month_by_month() {
    std::vector<month_totals> months;
    if (monthly.months.empty()) {
        return months;
    }
    int last = monthly.months.rbegin()->first;
    for (int key = monthly.months.begin()->first; key <= last; ++key) {
        auto found = monthly.months.find(key);
        months.push_back(found != monthly.months.end() ? found->second
                                                       : month_totals{key / 12, key % 12 + 1, 0, 0, 0, 0, 0});
    }
    return months;
}

month_totals undated_totals() { return monthly.undated; }

month_totals all_months_total() {
    month_totals sum = monthly.undated;
    for (const auto& [key, totals] : monthly.months) {
        add_totals(sum, totals);
    }
    sum.year = sum.month = 0;
    return sum;
}

void print_monthly_table() {
    print_out(header_format, "Month", "Calls", "Online", "Cost", "Downloads", "Uploads");
    for (const month_totals& totals : month_by_month()) {
        char label[16];
        std::snprintf(label, sizeof label, "%04d-%02d", totals.year, totals.month);
        print_line(label, totals);
    }
    if (monthly.undated.calls > 0) {
        print_line(undated_label, monthly.undated);
    }
    print_line(total_label, all_months_total());
    print_out(end_of_table);
}

void reset_monthly_state() { monthly = monthly_state{}; }

}  // namespace korven
